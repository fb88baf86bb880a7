// The fixture shared by the update checker's tests: a local HTTP server, a signing key made for
// the test, a temporary data folder and helpers that run one check or download to its end.
#pragma once

#include "TestCrypto.h"
#include "TestHttpServer.h"
#include "update/UpdateChecker.h"
#include "update/UpdateTexts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace brivano::test {

using namespace brivano::update;
using namespace std::chrono_literals;

// An upper bound only: every wait ends as soon as its signal has come.
inline constexpr int kWaitLimitMs = 20000;

// Resource paths below the base URL; the addresses checked in ResourceAddressesHangBelowTheBase
// end in these.
inline const QByteArray kVersionPath = "/brv/update.txt";
inline const QByteArray kInstallerPath = "/download/SetupVXB.exe";
inline const QByteArray kSignaturePath = "/download/SetupVXB.exe.sig";

// The content is reproducible and varies along its length: byte i is (i*131 + i/977) & 0xFF, so
// i=1 gives 131 and i=2 gives 262 & 0xFF = 6. Two calls with the same size give equal bytes, so a
// signature made from one matches the other.
inline QByteArray installerBytes(qsizetype size) {
    QByteArray data(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 131 + i / 977) & 0xFF);
    return data;
}

// An unopenable file and an empty one both give an empty array, so a test can't tell them apart
// through this.
inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct CheckRun {
    QList<VersionCheckResult> results;
};

struct DownloadRun {
    QList<DownloadResult> results;
    QList<QPair<qint64, qint64>> progress; // (total, received)
};

class UpdateCheckerTest : public ::testing::Test {
protected:
    // An ASSERT in SetUp ends the test before its body if no port could be bound.
    void SetUp() override { ASSERT_TRUE(m_server.listen()); }

    UpdateSettings settings(std::chrono::milliseconds stall = 10s) const {
        UpdateSettings s;
        s.baseUrl = m_server.baseUrl();
        s.publicKeyBase64 = m_key.publicKeyBase64();
        s.currentVersion = QStringLiteral("1.0.3.0");
        s.dataFolder = m_dir.path();
        s.stallTimeout = stall;
        return s;
    }

    void serveVersion(const QByteArray& text) {
        CannedResponse response;
        response.body = text;
        m_server.setResponse(kVersionPath, response);
    }

    // Serves an installer with a genuine raw signature; tests then spoil what they need.
    void serveInstaller(const QByteArray& content, qsizetype chunkSize = 0) {
        CannedResponse installer;
        installer.body = content;
        installer.chunkSize = chunkSize;
        m_server.setResponse(kInstallerPath, installer);
        CannedResponse signature;
        signature.body = m_key.sign(content);
        m_server.setResponse(kSignaturePath, signature);
    }

    // The connection is made before checkVersion so a result emitted at once is not lost. qWaitFor
    // spins the event loop until the first result or kWaitLimitMs. The disconnect keeps the
    // lambda, which holds a reference to the local run, from firing after return. isBusy must
    // already be false once the result is out.
    CheckRun check(UpdateChecker& checker) {
        CheckRun run;
        const auto connection = QObject::connect(
            &checker, &UpdateChecker::versionChecked,
            [&run](const VersionCheckResult& result) { run.results.append(result); });
        checker.checkVersion();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !run.results.isEmpty(); }, kWaitLimitMs));
        QObject::disconnect(connection);
        EXPECT_FALSE(checker.isBusy());
        return run;
    }

    // This follows the check pattern. Progress is recorded as (total, received) and also forwarded
    // to onProgress, so a test can act in the middle of a transfer. Waiting ends at the first
    // downloadFinished.
    DownloadRun download(UpdateChecker& checker,
                         const std::function<void(qint64, qint64)>& onProgress = {}) {
        DownloadRun run;
        const auto progress = QObject::connect(&checker, &UpdateChecker::downloadProgress,
                                               [&run, &onProgress](qint64 total, qint64 received) {
                                                   run.progress.append({total, received});
                                                   if (onProgress)
                                                       onProgress(total, received);
                                               });
        const auto finished =
            QObject::connect(&checker, &UpdateChecker::downloadFinished,
                             [&run](const DownloadResult& result) { run.results.append(result); });
        checker.downloadInstaller();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !run.results.isEmpty(); }, kWaitLimitMs));
        QObject::disconnect(progress);
        QObject::disconnect(finished);
        EXPECT_FALSE(checker.isBusy());
        return run;
    }

    // setupFolderEntries includes hidden files, so a hidden leftover in SETUP also counts as an
    // entry.
    QString setupFolder() const { return m_dir.filePath(QStringLiteral("SETUP")); }
    QStringList setupFolderEntries() const {
        return QDir(setupFolder()).entryList(QDir::Files | QDir::Hidden);
    }

    // Members are destroyed in reverse order, so the server goes before the key and the temporary
    // folder.
    QTemporaryDir m_dir;
    SigningKey m_key;
    TestHttpServer m_server;
};

} // namespace brivano::test
