// Hands a command line over to the copy of the program that already runs: the running copy
// listens on a local socket in the user's runtime folder, a second start sends it the paths it
// was given and ends.
//
// A message is the header "BRIVANO-OPEN 1 <bytes>\n" and then that many bytes: the paths in UTF-8,
// each ended by a NUL (which no path holds). The running copy answers "OK\n" to a message it
// understood and closes any other connection without an answer. Only paths travel: what to do
// with them is the receiver's business (it opens them as files, nothing else).
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace brivano::app {

// Where the running copy listens: in the runtime folder, else in the temp folder.
QString InstanceSocketPath(const QString& title);

QByteArray EncodeHandover(const QStringList& paths);
// The paths of one whole message; nothing when `bytes` is not one (a wrong header, a length that
// does not match, text that is not UTF-8, an empty path).
std::optional<QStringList> DecodeHandover(const QByteArray& bytes);

// Second start, before any window: sends `paths` to the copy listening at `socketPath` and waits
// up to `timeoutMs` for its answer. True only when the copy confirmed it took them.
bool SendPathsToRunningInstance(const QString& socketPath, const QStringList& paths, int timeoutMs);

// The running copy's end. GUI thread.
class InstanceServer : public QObject {
    Q_OBJECT
public:
    explicit InstanceServer(QObject* parent = nullptr);
    ~InstanceServer() override;

    // Listens at `socketPath`. The caller holds the instance lock, so a socket file found there
    // was left by a copy that died: it is replaced. False (with the reason) when listening fails;
    // the program then runs without the hand-over.
    bool listen(const QString& socketPath, QString* error);

signals:
    // A well-formed message arrived (and was confirmed).
    void pathsReceived(const QStringList& paths);

private:
    void acceptConnection();
    QLocalServer m_server;
};

} // namespace brivano::app
