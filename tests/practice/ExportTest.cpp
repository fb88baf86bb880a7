// Export of what the musician hears: the name proposed for it, the render made of the session's
// values, and the render on its worker thread with its formats, Cancel and failures.
#include "practice/SessionFixture.h"

#include "playlist/QtPrinters.h"

#include "audio/Decoder.h"
#include "audio/LoopSource.h"
#include "audio/PassGap.h"
#include "audio/fixtures/Fixtures.h"
#include "practice/ExportJob.h"
#include "practice/ExportPlan.h"
#include "settings/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <cmath>
#include <unistd.h>

namespace brivano::practice::test {
namespace {

using render::OutputFormat;
using Kind = ExportOutcome::Kind;

// Each case maps a source path, tempo, pitch and cents offsets and a format to a name. The tempo
// offset appears as a percentage of normal speed (-30 gives 70 %, -12.5 gives 87.5 %), while pitch
// and cents appear only when non-zero, with an explicit sign.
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
    // The stem is 20 two-byte characters plus 60 four-byte ones, so 40 + 240 = 280 UTF-8 bytes,
    // which is over the 255-byte bound checked below, so it must be shortened.
    const QString proposed =
        ExportFileName(QStringLiteral("/music/") + longName + QStringLiteral(".mp3"), -30, 2, 0,
                       OutputFormat::Opus);
    EXPECT_LE(proposed.toUtf8().size(), 255);
    EXPECT_TRUE(proposed.endsWith(QStringLiteral(" (tempo 70 %, pitch +2).opus")))
        << proposed.toStdString();
    // The stem that is kept must be a prefix of the original stem, which means it was cut only at
    // its end.
    EXPECT_TRUE(longName.startsWith(proposed.left(proposed.indexOf(QStringLiteral(" (tempo")))));
    // Encoding to UTF-8 and decoding again gives the same string only if no surrogate pair was
    // split, because a lone surrogate does not survive the round trip.
    EXPECT_EQ(QString::fromUtf8(proposed.toUtf8()), proposed) << "no broken character";
}

// The format pointer is both input and output. A known extension, in any letter case, replaces the
// asked format. Any other name, including one with an unrelated extension such as .txt, gets the
// asked format's extension appended.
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

// Adds a temporary output folder to SessionFixture; each test writes its exports there and then
// checks what the folder holds.
class ExportTest : public SessionFixture {
protected:
    // Creating a QTemporaryDir can fail, and every target path below depends on it.
    ExportTest() { EXPECT_TRUE(m_out.isValid()); }

    QString target(const QString& name) const { return m_out.filePath(name); }

    // Runs the export of `options` to its end (bounded), cancelling it at its first progress
    // when `cancelEarly`.
    ExportOutcome run(const render::RenderOptions& options, bool cancelEarly = false) {
        // Each call uses a fresh ExportJob. The spy is attached before start, so a finished signal
        // is recorded however early it comes.
        ExportJob job;
        QSignalSpy finished(&job, &ExportJob::finished);
        // Connecting progressed to cancel stops the job at its first progress report, which tests
        // Cancel in the middle of a render.
        if (cancelEarly)
            QObject::connect(&job, &ExportJob::progressed, &job, &ExportJob::cancel);
        EXPECT_TRUE(job.start(options));
        // A second start while the first render runs must be refused.
        EXPECT_FALSE(job.start(options)) << "one render at a time";
        // wait runs the event loop for up to 120 000 ms, which lets the worker thread's queued
        // signals arrive.
        EXPECT_TRUE(finished.wait(120'000));
        EXPECT_FALSE(job.running());
        // If finished never came, a default ExportOutcome is returned so that the caller's checks
        // fail instead of reading an empty spy; otherwise the outcome is the first argument of the
        // first emission.
        return finished.isEmpty() ? ExportOutcome{}
                                  : finished.first().first().value<ExportOutcome>();
    }

    // Builds render options for the fixture's session and a file in the output folder. On refusal
    // the reason is printed and default options are returned, so the test goes on and fails on its
    // own checks.
    render::RenderOptions options(const ExportChoice& choice, const QString& file) {
        QString why;
        const auto o = ExportRenderOptions(m_session, choice, target(file), &why);
        EXPECT_TRUE(o) << why.toStdString();
        return o.value_or(render::RenderOptions{});
    }

    QStringList filesInOutput() const {
        // Hidden and System are listed too, so that leftover dot-files or special files such as
        // pipes would show up.
        return QDir(m_out.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    QTemporaryDir m_out;
};

// Decodes a whole file into interleaved samples, which the tests read as two channels per frame.
// If the file does not open, the expectation fails and an empty vector is returned.
std::vector<float> Decoded(const QString& path) {
    std::string error;
    auto decoder = audio::Decoder::open(path.toStdString(), &error);
    EXPECT_TRUE(decoder) << error;
    return decoder ? brivano::test::readToEnd(*decoder) : std::vector<float>{};
}

// Checks what ExportRenderOptions puts into the options, field by field and without rendering:
// first the whole file with the Standard stretcher, then the loop region with Finer and the
// equaliser on.
TEST_F(ExportTest, TheRenderTakesTheSessionsValuesAndPassage) {
    load();
    m_session.setTempo(-30);
    m_session.setPitch(2);
    m_session.setCents(-15);
    m_session.setVolume(80);
    m_session.setPan(-3);
    // The +7 and -3 frame offsets put the pointers between whole seconds, so the check below can
    // see if the region were rounded.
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
    // Pitch and cents may be split differently in the options, so only their sum in semitones
    // (semitones plus cents / 100) is compared with PitchSemitones(2, -15).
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
    // The seconds are turned back into frames at kSampleRate and rounded, and they must equal the
    // pointer frames exactly.
    EXPECT_EQ(std::llround(*o.fromSeconds * audio::kSampleRate), Frames(1.25) + 7);
    EXPECT_EQ(std::llround(*o.toSeconds * audio::kSampleRate), Frames(3.5) - 3);
    EXPECT_EQ(o.repeat, 4);
    ASSERT_TRUE(o.eq);
    // Only band 3 was changed, so band 0 still holds kEqBandDefault.
    EXPECT_EQ((*o.eq)[3], 0);
    EXPECT_EQ((*o.eq)[0], kEqBandDefault);
}

// For each routine, checks the note the dialog shows, and the routine, per-pass tempos and pass
// count put into the loop region's options. It also checks that an export of the whole file
// carries none of them.
TEST_F(ExportTest, TheLoopRegionCarriesTheRoutineAndTheDialogSaysWhatItAdds) {
    struct Case {
        const char* name;
        RoutineSettings routine;
        const char* note;
        std::vector<double> passTempos; // empty: the session's tempo throughout
        int passes;
    };
    // The routines' own number of passes is 2: the export's holds.
    const RoutineSettings pause{.pauseSeconds = 2, .passes = 2};
    const RoutineSettings countIn{.countInClicks = 4, .countInEveryPass = false};
    // The trainer goes from -30 to 0 in steps of 10 with two clean passes per step: -30, -30, -20,
    // -20, -10, -10, then 0 for the rest of the nine passes asked.
    const RoutineSettings trainer{.pauseSeconds = 1.5,
                                  .countInClicks = 2,
                                  .passes = 2,
                                  .trainerOn = true,
                                  .trainerStart = -30,
                                  .trainerTarget = 0,
                                  .trainerStep = 10,
                                  .cleanPassesPerStep = 2};
    // This is the same trainer with stopAtTarget, so it ends after two passes at 0, giving 8
    // passes instead of 9.
    RoutineSettings stops = trainer;
    stops.stopAtTarget = true;
    const Case cases[] = {
        {"none", RoutineSettings{}, "", {}, 9},
        {"pause", pause, "With the routine's 2 s pauses.", {}, 9},
        {"count-in", countIn, "With the routine's count-in before the first pass.", {}, 9},
        {"trainer holding its target",
         trainer,
         "With the routine's 1.5 s pauses, count-in and tempo steps from 70 % to 100 %.",
         {-30, -30, -20, -20, -10, -10, 0, 0, 0},
         9},
        // Two clean passes at the target end the training, and playback with it.
        {"trainer stopping at its target",
         stops,
         "With the routine's 1.5 s pauses, count-in and tempo steps from 70 % to 100 %.",
         {-30, -30, -20, -20, -10, -10, 0, 0},
         8},
    };
    load();
    m_session.setPointers(Frames(1), Frames(2));
    ExportChoice region;
    region.passage = ExportPassage::LoopRegion;
    region.repeats = 9;
    ExportChoice whole;
    for (const Case& c : cases) {
        // setRoutine can refuse settings, and the test stops there if it does.
        ASSERT_TRUE(m_session.setRoutine(c.routine)) << c.name;
        EXPECT_EQ(ExportRoutineNote(c.routine), QString::fromUtf8(c.note)) << c.name;
        const render::RenderOptions o = options(region, QStringLiteral("a.wav"));
        // A plain routine expects an empty LoopRoutine; any other expects the one EngineRoutine
        // derives from the settings.
        const audio::LoopRoutine expected =
            IsPlain(c.routine) ? audio::LoopRoutine{} : EngineRoutine(c.routine, 0);
        EXPECT_EQ(o.routine, expected) << c.name;
        EXPECT_EQ(o.passTempos, c.passTempos) << c.name;
        EXPECT_EQ(o.repeat, c.passes) << c.name;
        if (!c.passTempos.empty()) {
            // The render's base tempo must be the first pass's tempo, not the session's.
            EXPECT_EQ(o.tempoPercent, c.passTempos.front()) << c.name << ": from the start";
        }

        const render::RenderOptions file = options(whole, QStringLiteral("b.wav"));
        EXPECT_EQ(file.routine, audio::LoopRoutine{}) << c.name << ": the whole file plays once";
        EXPECT_TRUE(file.passTempos.empty()) << c.name;
    }
}

// The first refusal is checked before any file is loaded, and its reason is a fixed text. After
// load, each case only checks that the reason contains a key phrase.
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
    // This is one over the allowed count, and the reason must name the range of 1 to 99 repeats.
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
    // Equal start and end pointers enclose no frames, so the loop region is refused while the
    // whole file still exports.
    EXPECT_FALSE(LoopRegionExportable(m_session));
    EXPECT_FALSE(ExportRenderOptions(m_session, region, target(QStringLiteral("c.wav")), &why));
    EXPECT_TRUE(why.contains(QStringLiteral("start pointer"))) << why.toStdString();
    EXPECT_TRUE(ExportRenderOptions(m_session, whole, target(QStringLiteral("c.wav")), &why))
        << "the whole file needs no passage";
}

// Renders the same one-second passage three times at 70 % tempo and +2 semitones, in each format
// and stretcher. It then decodes the result and measures its length, its main frequency and its
// level.
TEST_F(ExportTest, EveryFormatDecodesBackWithTheLengthPitchAndLevelHeard) {
    load();
    m_session.setTempo(-30);
    m_session.setPitch(2);
    m_session.setVolume(50);
    m_session.setPointers(Frames(2), Frames(3)); // one second, three times
    // A shift of +2 semitones multiplies 440 Hz by 2^(2/12), which is about 493.9 Hz.
    const double expectedHz = 440.0 * std::pow(2.0, 2.0 / 12.0);
    // Three passes of 44100 frames at 70 % speed give 132300 / 0.7 = 189000 frames.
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
        // samples holds two channels per frame. The allowed error is 0.5 % of the expected length
        // plus the padding of each encoder.
        EXPECT_NEAR(static_cast<double>(samples.size() / 2), expectedFrames,
                    expectedFrames * 0.005 + c.lengthTolerance)
            << what;
        const auto left = brivano::test::channel(samples, 0);
        // This is one second (44100 frames) centred on the middle of the left channel, away from
        // the seams between passes.
        const auto middle = brivano::test::slice(left, left.size() / 2 - 22050, 44100);
        // The frequency must be within 0.2 % and the RMS within 6 %.
        EXPECT_NEAR(brivano::test::peakFrequencyNear(middle, expectedHz), expectedHz,
                    expectedHz * 0.002)
            << what;
        EXPECT_NEAR(brivano::test::rms(middle), expectedRms, expectedRms * 0.06) << what;
        // Each output is removed after its checks, so an empty folder at the end shows that no
        // temporary files were left behind.
        QFile::remove(target(name));
    }
    EXPECT_TRUE(filesInOutput().isEmpty()) << filesInOutput().join(' ').toStdString();
}

// The clicks of a count-in, as the player makes them: full level on their first frame.
constexpr float kAccentLevel = 0.7f;
// This is the level of every later click on its first frame; only the first click of a count-in
// has the accent level.
constexpr float kBeatLevel = 0.45f;

// Checks the rendered loop frame by frame. Before each pass, the gap (pause, then clicks) must be
// silent except for the clicks. Between its seam fades, each passage must equal the decoded source
// samples exactly.
TEST_F(ExportTest, TheRoutinesPausesAndClicksLieAtExactFramesBetweenThePasses) {
    load();
    constexpr double kFrom = 2.0;
    constexpr double kTo = 3.0;
    m_session.setPointers(Frames(kFrom), Frames(kTo));
    const std::vector<float> song = Decoded(SessionFixture::songFile());
    // This is the passage length in frames, and each pass must hold exactly this many frames.
    const std::int64_t passage = Frames(kTo) - Frames(kFrom);

    struct Case {
        const char* name;
        double pause;
        int clicks;
        int bpm;
        bool everyPass;
        int passes;
    };
    const Case cases[] = {
        {"no routine", 0, 0, 120, true, 3},
        {"pause only", 0.5, 0, 120, true, 3},
        {"count-in only", 0, 3, 240, true, 3},
        {"pause and count-in", 0.75, 2, 100, true, 3},
        {"pause, count-in before the first pass", 0.25, 4, 300, false, 3},
        // One pass goes round the engine's loop too, for its count-in.
        {"one pass with pause and count-in", 0.5, 2, 120, true, 1},
    };
    for (const Case& c : cases) {
        const RoutineSettings routine{.pauseSeconds = c.pause,
                                      .countInClicks = c.clicks,
                                      .countInBpm = c.bpm,
                                      .countInEveryPass = c.everyPass};
        ASSERT_TRUE(m_session.setRoutine(routine)) << c.name;
        ExportChoice choice;
        choice.passage = ExportPassage::LoopRegion;
        choice.repeats = c.passes;
        choice.stretcher = audio::StretchEngine::Standard;
        const ExportOutcome outcome = run(options(choice, QStringLiteral("loop.wav")));
        ASSERT_EQ(outcome.kind, Kind::Written) << c.name << ": " << outcome.error.toStdString();
        const std::vector<float> out = Decoded(target(QStringLiteral("loop.wav")));
        // Reads one sample from the interleaved stereo output at index frame * 2 + channel.
        const auto sample = [&out](std::int64_t frame, int ch) {
            return out[static_cast<std::size_t>(frame * 2 + ch)];
        };

        // These are the frames between clicks, rounded; for example 120 bpm at 44100 frames per
        // second gives 60 * 44100 / 120 = 22050.
        const std::int64_t beat = std::llround(60.0 * audio::kSampleRate / c.bpm);
        std::int64_t frame = 0;
        for (int pass = 0; pass < c.passes; ++pass) {
            const std::string label = std::string(c.name) + ", pass " + std::to_string(pass + 1);
            // The export starts with the count-in alone, as playback at the loop's start does.
            const std::int64_t pause = pass == 0 ? 0 : Frames(c.pause);
            // Clicks always come before pass 1, and before later passes only when countInEveryPass
            // is set.
            const int clicks = pass == 0 || c.everyPass ? c.clicks : 0;
            const std::int64_t gap = pause + clicks * beat;
            ASSERT_LE(frame + gap + passage, static_cast<std::int64_t>(out.size() / 2)) << label;
            for (std::int64_t f = 0; f < gap; ++f) {
                const std::int64_t sinceClick = f - pause;
                // Frames still inside the pause get click -1. After the pause, click is the beat
                // index and intoClick the offset within it; for example beat 22050, pause 0 and f
                // 22051 give click 1 and intoClick 1.
                const int click = sinceClick >= 0 ? static_cast<int>(sinceClick / beat) : -1;
                const std::int64_t intoClick = sinceClick - click * beat;
                for (int ch = 0; ch < 2; ++ch) {
                    const float v = sample(frame + f, ch);
                    // A click's first frame must carry its level. Pause frames, and frames at
                    // least kClickFrames into a beat, must be exactly zero. The rest of each click
                    // is not checked.
                    if (click >= 0 && intoClick == 0) {
                        ASSERT_NEAR(v, click == 0 ? kAccentLevel : kBeatLevel, 1e-3)
                            << label << ": click " << click << " on its beat";
                    } else if (click < 0 || intoClick >= audio::PassGap::kClickFrames) {
                        ASSERT_EQ(v, 0.0f) << label << ": a sound in the gap at " << f;
                    }
                }
            }
            frame += gap;
            // The passage as the file has it, but for its short fades at the seams.
            constexpr std::int64_t kFade = audio::LoopSource::kSeamFadeFrames;
            // Frames within kSeamFadeFrames of either end are skipped; every other frame must
            // match the source exactly.
            for (std::int64_t f = kFade; f < passage - kFade; ++f) {
                for (int ch = 0; ch < 2; ++ch) {
                    ASSERT_EQ(sample(frame + f, ch),
                              song[static_cast<std::size_t>((Frames(kFrom) + f) * 2 + ch)])
                        << label << ": passage frame " << f;
                }
            }
            frame += passage;
        }
        // Nothing may follow the last pass, so the total length must equal the sum of all gaps and
        // passages.
        EXPECT_EQ(static_cast<std::int64_t>(out.size() / 2), frame)
            << c.name << ": the export ends with the last pass";
        QFile::remove(target(QStringLiteral("loop.wav")));
    }
}

// Runs of sound in `left` (samples louder than `floor`) separated by silences longer than
// `minSilence` frames: their (first frame, length).
std::vector<std::pair<std::int64_t, std::int64_t>> SoundRuns(const std::vector<float>& left,
                                                             float floor, std::int64_t minSilence) {
    std::vector<std::pair<std::int64_t, std::int64_t>> runs;
    // quiet starts at minSilence so that the first loud sample opens a run, even at frame 0.
    std::int64_t quiet = minSilence;
    for (std::size_t i = 0; i < left.size(); ++i) {
        const auto f = static_cast<std::int64_t>(i);
        if (std::abs(left[i]) <= floor) {
            ++quiet;
            continue;
        }
        // A new run opens only after at least minSilence quiet frames; shorter dips are taken into
        // the previous run.
        if (quiet >= minSilence)
            runs.emplace_back(f, 0);
        quiet = 0;
        // The run's length stretches to this loud sample inclusive, so any short quiet stretches
        // inside it are counted.
        runs.back().second = f + 1 - runs.back().first;
    }
    return runs;
}

// The trainer goes from -30 to -10 in steps of 10 and stops at its target: three passes expected
// at 70 %, 80 % and 90 % speed with one-second pauses, although five repeats are asked.
TEST_F(ExportTest, ATrainersPassesAreEachRenderedAtTheirOwnTempo) {
    load();
    m_session.setPointers(Frames(2), Frames(4));
    const RoutineSettings routine{.pauseSeconds = 1.0,
                                  .trainerOn = true,
                                  .trainerStart = -30,
                                  .trainerTarget = -10,
                                  .trainerStep = 10,
                                  .stopAtTarget = true};
    ASSERT_TRUE(m_session.setRoutine(routine));
    const double ratios[] = {0.7, 0.8, 0.9};
    for (const auto stretcher : {audio::StretchEngine::Standard, DefaultExportStretcher()}) {
        const std::string name = brivano::test::stretcherName(stretcher);
        ExportChoice choice;
        choice.passage = ExportPassage::LoopRegion;
        choice.repeats = 5; // the trainer stops after its third pass
        choice.stretcher = stretcher;
        const ExportOutcome outcome = run(options(choice, QStringLiteral("trainer.wav")));
        ASSERT_EQ(outcome.kind, Kind::Written) << name << ": " << outcome.error.toStdString();
        const std::vector<float> left =
            brivano::test::channel(Decoded(target(QStringLiteral("trainer.wav"))), 0);

        // Silences longer than half a second split the runs. The one-second pauses separate the
        // passes, and shorter quiet stretches stay inside a run.
        const auto runs = SoundRuns(left, 1e-3f, Frames(0.5));
        ASSERT_EQ(runs.size(), std::size(ratios)) << name;
        for (std::size_t pass = 0; pass < runs.size(); ++pass) {
            // Within 10 ms, the fades at the passage's ends counted.
            EXPECT_NEAR(static_cast<double>(runs[pass].second), Frames(2) / ratios[pass], 441)
                << name << ", pass " << pass + 1;
            if (pass > 0) {
                // The pause is the distance from the end of the previous run to the start of this
                // one.
                const std::int64_t pause =
                    runs[pass].first - (runs[pass - 1].first + runs[pass - 1].second);
                EXPECT_NEAR(static_cast<double>(pause), Frames(1), 441)
                    << name << ": the pause before pass " << pass + 1;
            }
        }
        QFile::remove(target(QStringLiteral("trainer.wav")));
    }
}

// Writes an older file at the target, then cancels at the first progress. The older contents must
// survive, and no other file may be left beside it.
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
    // Only the older file remains: no partial output and no temporary file.
    EXPECT_EQ(filesInOutput(), QStringList{QStringLiteral("song.opus")});
}

// Each case must fail with a reason, leave any older file at the target unchanged and add no file
// to the output folder.
TEST_F(ExportTest, AFolderThatCannotTakeTheFileOrAFullDiskLeaveNothingAndSaySo) {
    load();
    m_session.setTempo(-30);
    ASSERT_TRUE(QDir(m_out.path()).mkdir(QStringLiteral("locked")));
    // The owner may read and enter the folder but not write in it, so creating a file there fails
    // for a user other than root.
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
        // A file is put at the target first, so the test can check that a failed render leaves it
        // as it was.
        if (c.olderFile) {
            QFile file(c.file);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(older);
        }
        QString why;
        ExportChoice choice;
        // The format comes from the target's extension. Every case uses an extension that
        // outputFormatOf knows, so the dereference has a value.
        choice.format = *render::outputFormatOf(c.file.toStdString());
        choice.stretcher = audio::StretchEngine::Standard;
        const auto o = ExportRenderOptions(m_session, choice, c.file, &why);
        ASSERT_TRUE(o) << why.toStdString();
        ExportOutcome outcome;
        {
            // The size limit lives only in this block, which ends right after the render, so the
            // checks and the later cases run without it.
            std::optional<testing::FileSizeLimit> limit;
            if (c.fileSizeLimit > 0) {
                limit.emplace(static_cast<rlim_t>(c.fileSizeLimit));
                ASSERT_TRUE(limit->active());
            }
            outcome = run(*o);
        }
        // Writing past the size limit must fail the render, and its reason must name the error.
        EXPECT_EQ(outcome.kind, Kind::Failed) << c.name;
        EXPECT_TRUE(outcome.error.contains(QLatin1String(c.reason)))
            << c.name << ": " << outcome.error.toStdString();
        if (c.olderFile) {
            QFile file(c.file);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), older) << c.name;
        }
    }
    // Only the two older files written by the test remain; the failed renders added nothing.
    EXPECT_EQ(filesInOutput(), (QStringList{QStringLiteral("b.wav"), QStringLiteral("c.mp3")}));
    // The locked folder must stay empty, which shows the refused write left no partial file there.
    EXPECT_TRUE(QDir(m_out.filePath(QStringLiteral("locked"))).isEmpty());
    EXPECT_FALSE(QFile::exists(QStringLiteral("/proc/brivano-export.flac")));
}

} // namespace
} // namespace brivano::practice::test
