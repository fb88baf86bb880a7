// Export of what the musician hears: the name proposed for it, the render made of the session's
// values, and the render on its worker thread with its formats, Cancel and failures.
#include "practice/SessionFixture.h"

#include "playlist/QtPrinters.h"

#include "audio/Decoder.h"
#include "audio/fixtures/Fixtures.h"
#include "practice/ExportJob.h"
#include "practice/ExportPlan.h"
#include "settings/FileSizeLimit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <cmath>
#include <unistd.h>

namespace brivano::practice::test {
namespace {

using render::OutputFormat;
using Kind = ExportOutcome::Kind;

// The worker's results come back through the event loop.
void EnsureApplication() {
    static int argc = 1;
    static char name[] = "test_practice";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        static QCoreApplication app(argc, argv);
}

TEST(ExportFileName, NamesTheValuesHeardAndStaysAValidFileName) {
    struct Case {
        const char* source;
        double tempo, pitch, cents;
        OutputFormat format;
        const char* expected;
    };
    const Case cases[] = {
        {"/music/Song.mp3", -30, 2, 0, OutputFormat::Mp3, "Song (tempo 70 %, pitch +2).mp3"},
        // Neutral: the tempo is still named, so the name never equals the source's.
        {"/music/Song.wav", 0, 0, 0, OutputFormat::Wav, "Song (tempo 100 %).wav"},
        {"/music/Song.flac", 25, -3, -15, OutputFormat::Flac,
         "Song (tempo 125 %, pitch -3, cents -15).flac"},
        {"/music/Song.ogg", -75, 0, 35, OutputFormat::Opus, "Song (tempo 25 %, cents +35).opus"},
        {"/music/Song.wav", -12.5, 0, 0, OutputFormat::Wav, "Song (tempo 87.5 %).wav"},
        // Only the last extension goes.
        {"/music/live.take2.m4a", -10, 1, 0, OutputFormat::Wav,
         "live.take2 (tempo 90 %, pitch +1).wav"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExportFileName(QString::fromUtf8(c.source), c.tempo, c.pitch, c.cents, c.format),
                  QString::fromUtf8(c.expected))
            << c.source;
    }

    // A name at the file system's limit, in characters of several bytes (two, and four: a
    // surrogate pair in the string), is cut before the values and never inside a character.
    const QString longName =
        QString(20, QChar(0x00E9)) + QString::fromUcs4(U"\U0001F3B8").repeated(60);
    const QString proposed =
        ExportFileName(QStringLiteral("/music/") + longName + QStringLiteral(".mp3"), -30, 2, 0,
                       OutputFormat::Opus);
    EXPECT_LE(proposed.toUtf8().size(), 255);
    EXPECT_TRUE(proposed.endsWith(QStringLiteral(" (tempo 70 %, pitch +2).opus")))
        << proposed.toStdString();
    EXPECT_TRUE(longName.startsWith(proposed.left(proposed.indexOf(QStringLiteral(" (tempo")))));
    EXPECT_EQ(QString::fromUtf8(proposed.toUtf8()), proposed) << "no broken character";
}

TEST(ExportTargetPath, AKnownExtensionChoosesTheFormatElseTheChosenOneIsAdded) {
    struct Case {
        const char* chosen;
        OutputFormat asked;
        const char* path;
        OutputFormat format;
    };
    const Case cases[] = {
        {"/out/a.mp3", OutputFormat::Mp3, "/out/a.mp3", OutputFormat::Mp3},
        {"/out/a.FLAC", OutputFormat::Wav, "/out/a.FLAC", OutputFormat::Flac},
        {"/out/a", OutputFormat::Opus, "/out/a.opus", OutputFormat::Opus},
        {"/out/a (tempo 70 %)", OutputFormat::Wav, "/out/a (tempo 70 %).wav", OutputFormat::Wav},
        {"/out/a.txt", OutputFormat::Mp3, "/out/a.txt.mp3", OutputFormat::Mp3},
    };
    for (const Case& c : cases) {
        OutputFormat format = c.asked;
        EXPECT_EQ(ExportTargetPath(QString::fromUtf8(c.chosen), &format),
                  QString::fromUtf8(c.path));
        EXPECT_EQ(format, c.format) << c.chosen;
    }
}

class ExportTest : public SessionFixture {
protected:
    ExportTest() {
        EnsureApplication();
        EXPECT_TRUE(m_out.isValid());
    }

    QString target(const QString& name) const { return m_out.filePath(name); }

    // Runs the export of `options` to its end (bounded), cancelling it at its first progress
    // when `cancelEarly`.
    ExportOutcome run(const render::RenderOptions& options, bool cancelEarly = false) {
        ExportJob job;
        QSignalSpy finished(&job, &ExportJob::finished);
        if (cancelEarly)
            QObject::connect(&job, &ExportJob::progressed, &job, &ExportJob::cancel);
        EXPECT_TRUE(job.start(options));
        EXPECT_FALSE(job.start(options)) << "one render at a time";
        EXPECT_TRUE(finished.wait(120'000));
        EXPECT_FALSE(job.running());
        return finished.isEmpty() ? ExportOutcome{}
                                  : finished.first().first().value<ExportOutcome>();
    }

    render::RenderOptions options(const ExportChoice& choice, const QString& file) {
        QString why;
        const auto o = ExportRenderOptions(m_session, choice, target(file), &why);
        EXPECT_TRUE(o) << why.toStdString();
        return o.value_or(render::RenderOptions{});
    }

    QStringList filesInOutput() const {
        return QDir(m_out.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    QTemporaryDir m_out;
};

std::vector<float> Decoded(const QString& path) {
    std::string error;
    auto decoder = audio::Decoder::open(path.toStdString(), &error);
    EXPECT_TRUE(decoder) << error;
    return decoder ? brivano::test::readToEnd(*decoder) : std::vector<float>{};
}

TEST_F(ExportTest, TheRenderTakesTheSessionsValuesAndPassage) {
    load();
    m_session.setTempo(-30);
    m_session.setPitch(2);
    m_session.setCents(-15);
    m_session.setVolume(80);
    m_session.setPan(-3);
    m_session.setPointers(Frames(1.25) + 7, Frames(3.5) - 3);

    ExportChoice choice;
    choice.format = OutputFormat::Flac;
    choice.stretcher = audio::StretchEngine::Standard;
    render::RenderOptions o = options(choice, QStringLiteral("a.flac"));
    EXPECT_EQ(QString::fromStdString(o.input), SessionFixture::songFile());
    EXPECT_EQ(QString::fromStdString(o.output), target(QStringLiteral("a.flac")));
    EXPECT_EQ(o.format, OutputFormat::Flac);
    EXPECT_FALSE(o.finer);
    EXPECT_EQ(o.tempoPercent, -30);
    EXPECT_EQ(o.pitchSemitones + o.cents / 100.0, PitchSemitones(2, -15));
    EXPECT_EQ(o.volume, 80);
    EXPECT_EQ(o.pan, -3);
    EXPECT_FALSE(o.eq) << "the equaliser is off";
    EXPECT_FALSE(o.fromSeconds || o.toSeconds) << "the whole file";
    EXPECT_EQ(o.repeat, 1);
    EXPECT_GE(o.threads, 1);

    // The loop region: its exact frames, repeated; the equaliser once it is on.
    m_session.setEqBand(3, 0);
    m_session.setEqOn(true);
    choice.passage = ExportPassage::LoopRegion;
    choice.repeats = 4;
    choice.stretcher = audio::StretchEngine::Finer;
    o = options(choice, QStringLiteral("b.flac"));
    EXPECT_TRUE(o.finer);
    ASSERT_TRUE(o.fromSeconds && o.toSeconds);
    EXPECT_EQ(std::llround(*o.fromSeconds * audio::kSampleRate), Frames(1.25) + 7);
    EXPECT_EQ(std::llround(*o.toSeconds * audio::kSampleRate), Frames(3.5) - 3);
    EXPECT_EQ(o.repeat, 4);
    ASSERT_TRUE(o.eq);
    EXPECT_EQ((*o.eq)[3], 0);
    EXPECT_EQ((*o.eq)[0], kEqBandDefault);
}

TEST_F(ExportTest, WhatCannotBeExportedIsRefusedWithAReason) {
    ExportChoice whole;
    QString why;
    EXPECT_FALSE(ExportRenderOptions(m_session, whole, target(QStringLiteral("a.wav")), &why));
    EXPECT_EQ(why, QStringLiteral("No audio file is loaded."));

    load();
    struct Case {
        const char* name;
        ExportChoice choice;
        QString target;
        const char* reason;
    };
    ExportChoice region;
    region.passage = ExportPassage::LoopRegion;
    ExportChoice tooMany = region;
    tooMany.repeats = kMaxExportRepeats + 1;
    // The loaded file itself, also under another spelling of its path.
    const QString source = SessionFixture::songFile();
    const QString roundabout = QFileInfo(source).absolutePath() + QStringLiteral("/../") +
                               QFileInfo(QFileInfo(source).absolutePath()).fileName() +
                               QStringLiteral("/") + QFileInfo(source).fileName();
    const Case cases[] = {
        {"the loaded file", whole, source, "cannot replace the audio file it is made from"},
        {"the loaded file by another path", whole, roundabout, "cannot replace"},
        {"too many repeats", tooMany, target(QStringLiteral("b.wav")), "1 to 99 times"},
    };
    for (const Case& c : cases) {
        why.clear();
        EXPECT_FALSE(ExportRenderOptions(m_session, c.choice, c.target, &why)) << c.name;
        EXPECT_TRUE(why.contains(QLatin1String(c.reason))) << c.name << ": " << why.toStdString();
    }

    // Pointers that enclose nothing.
    m_session.setPointers(Frames(4), Frames(4));
    EXPECT_FALSE(LoopRegionExportable(m_session));
    EXPECT_FALSE(ExportRenderOptions(m_session, region, target(QStringLiteral("c.wav")), &why));
    EXPECT_TRUE(why.contains(QStringLiteral("start pointer"))) << why.toStdString();
    EXPECT_TRUE(ExportRenderOptions(m_session, whole, target(QStringLiteral("c.wav")), &why))
        << "the whole file needs no passage";
}

TEST_F(ExportTest, EveryFormatDecodesBackWithTheLengthPitchAndLevelHeard) {
    load();
    m_session.setTempo(-30);
    m_session.setPitch(2);
    m_session.setVolume(50);
    m_session.setPointers(Frames(2), Frames(3)); // one second, three times
    const double expectedHz = 440.0 * std::pow(2.0, 2.0 / 12.0);
    const double expectedFrames = 3 * 44100 / 0.7;
    // The tone's level is 0.5 peak; at volume 50 its RMS is a quarter of full scale / sqrt 2.
    const double expectedRms = 0.25 / std::sqrt(2.0);
    struct Case {
        OutputFormat format;
        audio::StretchEngine stretcher;
        double lengthTolerance; // frames: encoders add a little at the ends
    };
    const Case cases[] = {
        {OutputFormat::Wav, audio::StretchEngine::Standard, 0},
        {OutputFormat::Flac, audio::StretchEngine::Standard, 0},
        {OutputFormat::Mp3, audio::StretchEngine::Standard, 2400},
        {OutputFormat::Opus, audio::StretchEngine::Standard, 1200},
        {OutputFormat::Wav, audio::StretchEngine::Finer, 0},
    };
    for (const Case& c : cases) {
        ExportChoice choice;
        choice.passage = ExportPassage::LoopRegion;
        choice.repeats = 3;
        choice.format = c.format;
        choice.stretcher = c.stretcher;
        const QString name = QStringLiteral("out.") + QLatin1String(render::extensionOf(c.format));
        const ExportOutcome outcome = run(options(choice, name));
        const std::string what = std::string(render::extensionOf(c.format)) + " " +
                                 brivano::test::stretcherName(c.stretcher);
        ASSERT_EQ(outcome.kind, Kind::Written) << what << ": " << outcome.error.toStdString();
        EXPECT_EQ(outcome.path, target(name));

        const std::vector<float> samples = Decoded(target(name));
        EXPECT_NEAR(static_cast<double>(samples.size() / 2), expectedFrames,
                    expectedFrames * 0.005 + c.lengthTolerance)
            << what;
        const auto left = brivano::test::channel(samples, 0);
        const auto middle = brivano::test::slice(left, left.size() / 2 - 22050, 44100);
        EXPECT_NEAR(brivano::test::peakFrequencyNear(middle, expectedHz), expectedHz,
                    expectedHz * 0.002)
            << what;
        EXPECT_NEAR(brivano::test::rms(middle), expectedRms, expectedRms * 0.06) << what;
        QFile::remove(target(name));
    }
    EXPECT_TRUE(filesInOutput().isEmpty()) << filesInOutput().join(' ').toStdString();
}

TEST_F(ExportTest, CancelLeavesNoFileAndAnOlderOneUntouched) {
    load();
    m_session.setTempo(-50);
    const QString file = target(QStringLiteral("song.opus"));
    {
        QFile older(file);
        ASSERT_TRUE(older.open(QIODevice::WriteOnly));
        older.write("an older export");
    }
    ExportChoice choice;
    choice.format = OutputFormat::Opus;
    choice.stretcher = DefaultExportStretcher();
    const ExportOutcome outcome = run(options(choice, QStringLiteral("song.opus")), true);
    EXPECT_EQ(outcome.kind, Kind::Cancelled) << outcome.error.toStdString();
    QFile older(file);
    ASSERT_TRUE(older.open(QIODevice::ReadOnly));
    EXPECT_EQ(older.readAll(), QByteArray("an older export"));
    EXPECT_EQ(filesInOutput(), QStringList{QStringLiteral("song.opus")});
}

TEST_F(ExportTest, AFolderThatCannotTakeTheFileOrAFullDiskLeaveNothingAndSaySo) {
    load();
    m_session.setTempo(-30);
    ASSERT_TRUE(QDir(m_out.path()).mkdir(QStringLiteral("locked")));
    QFile::setPermissions(m_out.filePath(QStringLiteral("locked")),
                          QFile::ReadOwner | QFile::ExeOwner);
    struct Case {
        const char* name;
        QString file;
        const char* reason;
        std::uint64_t fileSizeLimit = 0; // as when the disk fills up (0: none)
        bool olderFile = false;
    };
    std::vector<Case> cases = {
        {"missing folder", target(QStringLiteral("no/such/a.wav")), "cannot write"},
        // Even root cannot make files here.
        {"folder of the system's", QStringLiteral("/proc/brivano-export.flac"), "cannot write"},
        {"disk full while stretching", target(QStringLiteral("b.wav")), "File too large",
         44100 * 4 / 2, true},
        // The stretch is made into a temporary file before the encoder takes it.
        {"disk full for an MP3 file", target(QStringLiteral("c.mp3")), "File too large", 20000,
         true},
    };
    if (::geteuid() != 0) // root writes in any folder
        cases.push_back(
            {"unwritable folder", m_out.filePath(QStringLiteral("locked/d.mp3")), "cannot write"});
    const QByteArray older("RIFF an older export");
    for (const Case& c : cases) {
        if (c.olderFile) {
            QFile file(c.file);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(older);
        }
        QString why;
        ExportChoice choice;
        choice.format = *render::outputFormatOf(c.file.toStdString());
        choice.stretcher = audio::StretchEngine::Standard;
        const auto o = ExportRenderOptions(m_session, choice, c.file, &why);
        ASSERT_TRUE(o) << why.toStdString();
        ExportOutcome outcome;
        {
            std::optional<testing::FileSizeLimit> limit;
            if (c.fileSizeLimit > 0) {
                limit.emplace(static_cast<rlim_t>(c.fileSizeLimit));
                ASSERT_TRUE(limit->active());
            }
            outcome = run(*o);
        }
        EXPECT_EQ(outcome.kind, Kind::Failed) << c.name;
        EXPECT_TRUE(outcome.error.contains(QLatin1String(c.reason)))
            << c.name << ": " << outcome.error.toStdString();
        if (c.olderFile) {
            QFile file(c.file);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), older) << c.name;
        }
    }
    EXPECT_EQ(filesInOutput(), (QStringList{QStringLiteral("b.wav"), QStringLiteral("c.mp3")}));
    EXPECT_TRUE(QDir(m_out.filePath(QStringLiteral("locked"))).isEmpty());
    EXPECT_FALSE(QFile::exists(QStringLiteral("/proc/brivano-export.flac")));
}

} // namespace
} // namespace brivano::practice::test
