// The practice routine: the speed trainer's rules as a sequence of passes, the routine's limits,
// what the engine is asked to play, tap tempo, the status text, and the whole routine played on
// the session: the trainer's tempo per pass, the passes limit, the stop at the target.
#include "practice/SessionFixture.h"

#include <QSignalSpy>
#include <string>
#include <vector>

namespace brivano::practice::test {
namespace {

using audio::PlaybackState;

// Builds settings with the trainer on and every other field at the RoutineSettings defaults, so
// each case differs from the defaults only in its trainer values.
RoutineSettings trainer(int start, int target, int step, int clean, bool stop = false) {
    RoutineSettings r;
    r.trainerOn = true;
    r.trainerStart = start;
    r.trainerTarget = target;
    r.trainerStep = step;
    r.cleanPassesPerStep = clean;
    r.stopAtTarget = stop;
    return r;
}

// Tempos are slider values with 0 as the original speed. A step moves toward the target and never
// past it, so -30 with a step of 20 goes to -10 and then 0, not 10.
TEST(SpeedTrainer, StepsHoldsBacksOffAndStopsPassByPass) {
    // Events: 'c' a clean pass ends, 'm' a pass marked missed ends, 'b' back off during a pass.
    struct Case {
        const char* name;
        RoutineSettings settings;
        const char* events;
        std::vector<int> tempos; // after each event
        bool finished;
    };
    // Trace of "cbccc" with two clean passes per step. The first c counts 1 at -30. The b drops to
    // -40 at once and clears the count. The next c ends the pass that was backed off in and is not
    // counted. The last two count 1 and 2, which moves the tempo to -30.
    const Case cases[] = {
        {"up every pass, then hold", trainer(-30, 0, 10, 1), "ccccc", {-20, -10, 0, 0, 0}, false},
        {"the last step stops at the target", trainer(-30, 0, 20, 1), "cc", {-10, 0}, false},
        {"every second clean pass; a missed one does not count",
         trainer(-30, 0, 10, 2),
         "cmcc",
         {-30, -30, -20, -20},
         false},
        {"down when the target is below the start",
         trainer(0, -20, 15, 1),
         "ccc",
         {-15, -20, -20},
         false},
        {"back off: one step back at once, that pass not counted",
         trainer(-30, 0, 10, 1),
         "cbcc",
         {-20, -30, -30, -20},
         false},
        {"back off counting down goes up", trainer(0, -20, 10, 1), "cb", {-10, 0}, false},
        {"back off stays within the slider", trainer(-70, 0, 10, 1), "bc", {-75, -75}, false},
        {"the clean count starts again after a back off",
         trainer(-30, 0, 10, 2),
         "cbccc",
         {-30, -40, -40, -40, -30},
         false},
        {"stop at the target after its clean passes",
         trainer(-10, 0, 10, 2, true),
         "cccc",
         {-10, 0, 0, 0},
         true},
        {"hold at the target", trainer(-10, 0, 10, 1, false), "cccc", {0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SpeedTrainer t;
        t.start(c.settings);
        // Before any pass ends, the tempo is the start value with no step taken.
        EXPECT_EQ(t.tempo(), c.settings.trainerStart) << c.name;
        const std::string events = c.events;
        ASSERT_EQ(events.size(), c.tempos.size()) << c.name;
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (events[i] == 'b') {
                t.backOff();
            } else {
                // markMissed comes before passEnded because the mark applies to the pass still
                // running; passEnded then ends that pass without counting it.
                if (events[i] == 'm')
                    t.markMissed();
                t.passEnded();
            }
            EXPECT_EQ(t.tempo(), c.tempos[i]) << c.name << ", event " << i;
        }
        EXPECT_EQ(t.finished(), c.finished) << c.name;
    }
}

TEST(SpeedTrainer, KnowsWhenTheNextCleanPassEndsTheTraining) {
    SpeedTrainer t;
    t.start(trainer(-10, 0, 10, 2, true));
    t.passEnded();
    // The target is 0, stop is on and two clean passes are needed there, so after the next
    // passEnded one clean pass has counted at the target and the one after it would be the last.
    t.passEnded(); // now at the target, none of its two clean passes played
    EXPECT_FALSE(t.lastPassIfClean());
    t.passEnded();
    EXPECT_TRUE(t.lastPassIfClean());
    // A mark on the running pass means it would not count, so it can no longer be the last.
    t.markMissed();
    EXPECT_FALSE(t.lastPassIfClean()) << "a missed pass does not end it";
    t.passEnded();
    EXPECT_TRUE(t.lastPassIfClean());

    // start replaces the settings. With stopAtTarget false the trainer holds at the target, so the
    // answer stays false however many passes end.
    t.start(trainer(-10, 0, 10, 1, false));
    t.passEnded();
    EXPECT_FALSE(t.lastPassIfClean()) << "holding at the target never ends";
}

TEST(RoutineSettings, ValuesOutOfRangeAreRefused) {
    const RoutineSettings fine;
    // The defaults must be valid. Each spoiled copy then moves one field just outside its accepted
    // range, e.g. 9 clicks, 29 or 301 bpm, or -76 or 76 on the slider.
    EXPECT_TRUE(IsValid(fine));
    struct Bad {
        const char* name;
        void (*spoil)(RoutineSettings&);
    };
    const Bad bad[] = {
        {"negative pause", [](RoutineSettings& r) { r.pauseSeconds = -0.1; }},
        {"pause over 10 s", [](RoutineSettings& r) { r.pauseSeconds = 10.01; }},
        {"9 clicks", [](RoutineSettings& r) { r.countInClicks = 9; }},
        {"negative clicks", [](RoutineSettings& r) { r.countInClicks = -1; }},
        {"bpm too slow", [](RoutineSettings& r) { r.countInBpm = 29; }},
        {"bpm too fast", [](RoutineSettings& r) { r.countInBpm = 301; }},
        {"100 passes", [](RoutineSettings& r) { r.passes = 100; }},
        {"negative passes", [](RoutineSettings& r) { r.passes = -1; }},
        {"start below the slider", [](RoutineSettings& r) { r.trainerStart = -76; }},
        {"target above the slider", [](RoutineSettings& r) { r.trainerTarget = 76; }},
        {"step 0", [](RoutineSettings& r) { r.trainerStep = 0; }},
        {"0 clean passes", [](RoutineSettings& r) { r.cleanPassesPerStep = 0; }},
        {"21 clean passes", [](RoutineSettings& r) { r.cleanPassesPerStep = 21; }},
    };
    for (const Bad& b : bad) {
        // A fresh default for each case, so that one spoiled field never carries into the next.
        RoutineSettings r;
        b.spoil(r);
        EXPECT_FALSE(IsValid(r)) << b.name;
    }
}

TEST(RoutineSettings, TheEnginePlaysThePauseAndBeatInFrames) {
    RoutineSettings r;
    r.pauseSeconds = 1.0;
    r.countInClicks = 4;
    r.countInBpm = 120;
    r.countInEveryPass = false;
    // The second argument becomes passLimit unchanged; the pause and the click spacing are turned
    // from seconds and beats per minute into frames.
    const audio::LoopRoutine e = EngineRoutine(r, 7);
    EXPECT_EQ(e.pauseFrames, audio::kSampleRate);
    EXPECT_EQ(e.clicks, 4);
    // At 120 bpm a beat lasts 60 / 120 = 0.5 s, so the interval is half the sample rate.
    EXPECT_EQ(e.clickIntervalFrames, audio::kSampleRate / 2);
    EXPECT_FALSE(e.countInEveryPass);
    EXPECT_EQ(e.passLimit, 7u);
    r.countInBpm = 97; // a beat that is not a whole number of frames
    // 60 / 97 s is not a whole number of frames, so the engine gets a whole-frame count, and the
    // test fixes that count.
    EXPECT_EQ(EngineRoutine(r, 0).clickIntervalFrames, 27278);
}

TEST(RoutineText, ReadsBackWhatItWroteAndRefusesWhatItCannotTrust) {
    RoutineSettings r = trainer(-25, 5, 3, 4, true);
    r.pauseSeconds = 1.25;
    r.countInClicks = 8;
    r.countInBpm = 97;
    r.countInEveryPass = false;
    r.passes = 99;
    const QString text = RoutineToText(r);
    // Every field is set away from its default, so a field the writer or the reader skipped would
    // show as a difference.
    EXPECT_EQ(RoutineFromText(text), r) << text.toStdString();
    EXPECT_EQ(RoutineFromText(text + QStringLiteral(";later=7")), r)
        << "a name a later version added is passed over";

    // The default text must contain pause=0;, clicks=0, every=1 and passes=0. If a default
    // changed, a replace below would do nothing and that case would read as valid.
    const QString full = RoutineToText(RoutineSettings{});
    // Refused: empty text, text with no name=value form, a missing name, a value that is no number
    // or is nan, a value out of range, a flag other than 0 or 1, a name given twice, and an empty
    // name.
    const QString bad[] = {
        QString(),
        QStringLiteral("garbage"),
        QString(full).replace(QStringLiteral("pause=0;"), QString()), // a value missing
        QString(full).replace(QStringLiteral("pause=0"), QStringLiteral("pause=x")),
        QString(full).replace(QStringLiteral("pause=0"), QStringLiteral("pause=nan")),
        QString(full).replace(QStringLiteral("clicks=0"), QStringLiteral("clicks=9")),
        QString(full).replace(QStringLiteral("every=1"), QStringLiteral("every=2")),
        QString(full).replace(QStringLiteral("passes=0"), QStringLiteral("passes=0;passes=3")),
        full + QStringLiteral(";=1"),
    };
    for (const QString& b : bad)
        EXPECT_FALSE(RoutineFromText(b)) << b.toStdString();
}

// With the times in milliseconds, four taps 500 ms apart give 60000 / 500 = 120 bpm. The fifth tap
// comes 400 ms later, so the intervals are 500, 500, 500 and 400 with a mean of 475, and 60000 /
// 475 = 126.3 gives 126.
TEST(TapTempo, FourTapsOrMoreGiveTheBeatAndALongGapStartsAgain) {
    TapTempo tap;
    EXPECT_FALSE(tap.tap(1000));
    EXPECT_FALSE(tap.tap(1500));
    EXPECT_FALSE(tap.tap(2000));
    EXPECT_EQ(tap.tap(2500), 120);
    EXPECT_EQ(tap.tap(2900), 126) << "the mean of the intervals so far";
    // The 3100 ms gap before this tap drops the earlier taps, so three more taps are needed before
    // a beat is given.
    EXPECT_FALSE(tap.tap(6000)) << "after a long gap the taps count again";
    EXPECT_FALSE(tap.tap(6100));
    EXPECT_FALSE(tap.tap(6200));
    // Taps 100 ms apart would be 600 bpm, which is cut to the range's maximum.
    EXPECT_EQ(tap.tap(6300), kBpmRange.maximum) << "beyond the range: its limit";
}

TEST(RoutineStatus, ShowsThePassAndWhatApplies) {
    // Each percentage is 100 plus a slider value, for the pass's tempo and for the target, so -20
    // shows as 80 % and 10 as 110 %. A pass limit of 0 leaves out "of N", and no trainer tempo
    // leaves out the percentages.
    EXPECT_EQ(RoutineStatusText(3, 4, -20, 0), QStringLiteral("Pass 3 of 4 at 80 % -> 100 %"));
    EXPECT_EQ(RoutineStatusText(3, 0, -20, 0), QStringLiteral("Pass 3 at 80 % -> 100 %"));
    EXPECT_EQ(RoutineStatusText(2, 5, std::nullopt, 0), QStringLiteral("Pass 2 of 5"));
    EXPECT_EQ(RoutineStatusText(1, 0, 10, -10), QStringLiteral("Pass 1 at 110 % -> 90 %"));
}

// The whole routine on the session: a one-second passage looped with a pause.
class RoutineSessionTest : public SessionFixture {
protected:
    // The loop runs from 1 s to 2 s of the song. setRoutine must accept the settings before
    // setRepeat starts playback, so the first pass already follows the routine.
    void startLoop(const RoutineSettings& routine) {
        load();
        m_session.setPointers(Frames(1.0), Frames(2.0));
        m_session.setPresetLoop(true);
        ASSERT_TRUE(m_session.setRoutine(routine));
        m_session.setRepeat(true); // starts playback
        ASSERT_EQ(m_session.state(), PlaybackState::Playing);
    }
    // Plays in small steps, following the routine as the session's timer does, until `passes`
    // passes were heard or playback stopped; the tempo heard in each pass as it began.
    std::vector<double> playPasses(std::uint64_t passes) {
        // The first entry is the tempo before playing, so a complete run returns passes + 1
        // values.
        std::vector<double> tempos{m_session.tempo()};
        const int first = m_session.routinePass();
        // At most 2000 steps of 0.02 s, i.e. 40 s of output, so a routine that never advances its
        // pass count cannot hang the test.
        for (int guard = 0; guard < 2000; ++guard) {
            play(0.02);
            // The routine moves on only when it is followed, so followRoutine runs after each
            // step, as the session's timer would run it.
            m_session.followRoutine();
            // A pass count beyond the recorded entries means a new pass began. Its tempo is taken
            // once, right after the step that began it.
            if (m_session.routinePass() >= first + static_cast<int>(tempos.size()))
                tempos.push_back(m_session.tempo());
            // Stops when the wanted passes plus the starting one are recorded, or when the routine
            // has ended playback.
            if (tempos.size() > passes || m_session.state() != PlaybackState::Playing)
                break;
        }
        return tempos;
    }
};

TEST_F(RoutineSessionTest, TheTrainerRaisesTheTempoEachPassAndTheSliderFollows) {
    RoutineSettings r = trainer(-30, 0, 10, 1);
    // Each pass lasts the 1 s passage plus the 0.5 s pause.
    r.pauseSeconds = 0.5;
    QSignalSpy tempoSpy(&m_session, &PracticeSession::tempoChanged);
    QSignalSpy statusSpy(&m_session, &PracticeSession::routineStatusChanged);
    startLoop(r);
    EXPECT_EQ(m_session.tempo(), -30.0) << "the trainer starts at its start";
    EXPECT_EQ(m_session.routineStatus(), QStringLiteral("Pass 1 at 70 % -> 100 %"));
    // Four passes follow the first one: three steps of 10 reach 0, and the trainer then holds
    // there.
    EXPECT_EQ(playPasses(4), (std::vector<double>{-30, -20, -10, 0, 0}));
    std::vector<double> announced;
    // Collects every tempoChanged value in order; the first must be the start and the last the
    // target.
    for (const QList<QVariant>& args : tempoSpy)
        announced.push_back(args.at(0).toDouble());
    EXPECT_EQ(announced.front(), -30.0);
    EXPECT_EQ(announced.back(), 0.0);
    EXPECT_EQ(m_session.routineStatus(), QStringLiteral("Pass 5 at 100 % -> 100 %"));
    // At least one status change for each of the five passes.
    EXPECT_GE(statusSpy.count(), 5);
}

TEST_F(RoutineSessionTest, MissedAndBackOffKeysActOnTheTrainer) {
    RoutineSettings r = trainer(-30, 0, 10, 1);
    r.pauseSeconds = 0.5;
    startLoop(r);
    // The mark falls in pass 1, so the end of that pass is not counted and pass 2 stays at -30.
    m_session.markMissed(); // pass 1 does not count
    EXPECT_EQ(playPasses(1), (std::vector<double>{-30, -30}));
    EXPECT_EQ(playPasses(1).back(), -20.0);
    // This is pass 3 at -20. Back off moves the tempo to -30 at once, without waiting for the pass
    // to end.
    m_session.backOff();
    EXPECT_EQ(m_session.tempo(), -30.0) << "back off is at once";
    EXPECT_EQ(playPasses(1).back(), -30.0) << "the pass backed off in does not count";
    EXPECT_EQ(playPasses(1).back(), -20.0);
}

TEST_F(RoutineSessionTest, AGivenNumberOfPassesEndsPlaybackForGood) {
    RoutineSettings r;
    // No trainer is set, so only the pass limit ends the routine: two passes, then a stop.
    r.passes = 2;
    r.pauseSeconds = 0.2;
    startLoop(r);
    // Three passes are asked for, but playback stops after the second pass, so the loop returns
    // early.
    playPasses(3);
    EXPECT_EQ(m_session.state(), PlaybackState::Stopped);
    EXPECT_EQ(m_session.routineStatus(), QStringLiteral("Pass 2 of 2"));
    EXPECT_NEAR(position(), 2.0, 0.01) << "stopped at the end pointer";
    // A tick after the routine ended must not restart the loop the way it does when a file simply
    // ends.
    m_session.tick();
    EXPECT_EQ(m_session.state(), PlaybackState::Stopped) << "Loop does not start it again";
    EXPECT_FALSE(m_session.transportPlaying());

    // From Stopped, togglePlay starts the routine again; followRoutine must run before the status
    // shows pass 1.
    m_session.togglePlay(); // plays the routine again from the start pointer
    EXPECT_EQ(m_session.state(), PlaybackState::Playing);
    m_session.followRoutine();
    EXPECT_EQ(m_session.routineStatus(), QStringLiteral("Pass 1 of 2"));
}

TEST_F(RoutineSessionTest, ATrainerThatStopsAtTheTargetEndsAfterItsCleanPassThere) {
    RoutineSettings r = trainer(-20, 0, 10, 1, true);
    r.pauseSeconds = 0.2;
    startLoop(r);
    // Clean passes at -20 and -10 each move the tempo up a step. The clean pass at 0 is the one
    // the stop needs, so only three tempos are recorded and playback stops at the end pointer.
    EXPECT_EQ(playPasses(5), (std::vector<double>{-20, -10, 0}));
    EXPECT_EQ(m_session.state(), PlaybackState::Stopped);
    EXPECT_TRUE(m_session.trainer().finished());
    EXPECT_NEAR(position(), 2.0, 0.01);
}

TEST_F(RoutineSessionTest, ARoutineOutOfRangeIsRefusedAndTheOldOneStays) {
    RoutineSettings r;
    r.passes = 3;
    startLoop(r);
    RoutineSettings bad = r;
    bad.countInClicks = 9;
    // The refused settings must leave the routine that startLoop set in place.
    EXPECT_FALSE(m_session.setRoutine(bad));
    EXPECT_EQ(m_session.routine(), r);
}

TEST_F(RoutineSessionTest, ARoutineIsKeptWithItsPresetAndAnUnreadableOneIsIgnored) {
    load();
    m_session.applyPreset(2, false);
    RoutineSettings r;
    r.pauseSeconds = 2.5;
    r.countInClicks = 3;
    // keepRoutine stores the routine with preset 2. Applying preset 3 loads that preset's own
    // routine, here none, so the defaults come back.
    ASSERT_TRUE(m_session.keepRoutine(r));
    m_session.applyPreset(3, false);
    EXPECT_EQ(m_session.routine(), RoutineSettings{}) << "another preset, no routine";
    m_session.applyPreset(2, false);
    EXPECT_EQ(m_session.routine(), r);
    EXPECT_TRUE(m_notices.isEmpty());

    ASSERT_EQ(
        m_store->StoreRoutine(m_session.fingerprint(), 3, QStringLiteral("pause=lots")).status,
        presets::StoreResult::Status::Written);
    // An unreadable routine text in the store gives the default routine and one notice, and the
    // preset still applies.
    m_session.applyPreset(2, false);
    EXPECT_EQ(m_session.routine(), RoutineSettings{}) << "the loop plays plainly";
    EXPECT_EQ(m_notices.size(), 1);
}

} // namespace
} // namespace brivano::practice::test
