// The loop pointers on the session: "Set Start" and "Set End" take the exact position heard and
// keep the start before the end, the nudges of 1 s, 0.1 s and 0.01 s stay within their bounds and
// take the position along, and the whole seconds a preset string keeps contain the exact loop.
#include "practice/SessionFixture.h"

#include "presets/LoopPoints.h"

namespace brivano::practice::test {
namespace {

// Notice texts the session posts when a pointer click is refused; the cases compare m_notices
// against them.
const QString kStartRefused = QLatin1String(presets::kStartAfterEndMessage);
const QString kEndRefused = QLatin1String(presets::kEndBeforeStartMessage);

// Adds nothing of its own: load, setPosition, position, play, m_session and m_notices all come
// from SessionFixture.
class LoopPointsTest : public SessionFixture {};

TEST_F(LoopPointsTest, SetStartAndSetEndTakeTheExactPositionAndKeepTheStartBeforeTheEnd) {
    load();
    // One click on "Set Start" or "Set End" with the player at position seconds; start and end are
    // the pointers expected afterwards, and an empty message means the click is accepted.
    struct Case {
        const char* what;
        bool isStart;
        double position;
        double start, end; // seconds after the click
        QString message;
    };
    // Setting the end at 2 s onto a 2 s start is accepted, while setting the start at 6 s onto a 6
    // s end is refused, so only the start is held strictly before the other pointer.
    const Case cases[] = {
        {"Set Start at exactly the end", true, 6.0, 2.0, 6.0, kStartRefused},
        {"Set Start past the end", true, 7.25, 2.0, 6.0, kStartRefused},
        {"Set Start just below the end", true, 5.99, 5.99, 6.0, ""},
        {"Set Start at 3.37 s", true, 3.37, 3.37, 6.0, ""},
        {"Set End at exactly the start", false, 2.0, 2.0, 2.0, ""},
        {"Set End just before the start", false, 1.99, 2.0, 6.0, kEndRefused},
        {"Set End at 5.81 s", false, 5.81, 2.0, 5.81, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from the same loop of 2 s to 6 s and an empty notice list, so a
        // refused case cannot carry its pointers or its message into the next one.
        m_session.setPointers(Frames(2.0), Frames(6.0));
        m_notices.clear();
        setPosition(c.position);
        const bool accepted =
            c.isStart ? m_session.setStartToPosition() : m_session.setEndToPosition();
        // A click is accepted exactly when no notice is expected, and a refused click leaves both
        // pointers as they were.
        EXPECT_EQ(accepted, c.message.isEmpty());
        EXPECT_EQ(m_session.startFrame(), Frames(c.start));
        EXPECT_EQ(m_session.endFrame(), Frames(c.end));
        EXPECT_EQ(m_notices, c.message.isEmpty() ? QStringList() : QStringList{c.message});
        EXPECT_NEAR(position(), c.position, 1e-6) << "setting a pointer never seeks";
    }
}

// The whole seconds cover the exact loop: 3.37 s rounds down to 3 and 5.81 s rounds up to 6, so 3
// to 6 still contains 3.37 to 5.81.
TEST_F(LoopPointsTest, WholeSecondsRoundTheStartDownAndTheEndUp) {
    load();
    setPosition(3.37);
    ASSERT_TRUE(m_session.setStartToPosition());
    setPosition(5.81);
    ASSERT_TRUE(m_session.setEndToPosition());
    EXPECT_EQ(m_session.startSecond(), 3);
    EXPECT_EQ(m_session.endSecond(), 6);
}

TEST_F(LoopPointsTest, NudgesStayWithinTheirBoundsAndTakeThePositionAlong) {
    load();
    // The upper bound for the end pointer; the cases for the end near length rely on it being the
    // whole song.
    const std::int64_t length = m_session.lengthFrames();
    ASSERT_EQ(length, Frames(kSongSeconds));
    struct Case {
        const char* what;
        bool isStart;
        int direction;
        NudgeStep step;
        std::int64_t start, end;
        std::int64_t newStart, newEnd; // equal to start/end when refused
    };
    // s is one second in frames; the cases count a tenth as 4410 frames and a hundredth as 441, so
    // a tenth down from 2 s gives 2 * s - 4410.
    const std::int64_t s = Frames(1.0);
    // A nudge is refused, not clamped, when it would take the start below 0 or onto the end, or
    // the end onto the start or onto the length: from 0.05 s a tenth down is refused, and length -
    // s plus 1 s lands on the length and is refused too.
    const Case cases[] = {
        {"start - at 0", true, -1, NudgeStep::Second, 0, 5 * s, 0, 5 * s},
        {"start - below 0", true, -1, NudgeStep::Tenth, s / 20, 5 * s, s / 20, 5 * s},
        {"start -", true, -1, NudgeStep::Second, 2 * s, 5 * s, s, 5 * s},
        {"start - 0.1 s", true, -1, NudgeStep::Tenth, 2 * s, 5 * s, 2 * s - 4410, 5 * s},
        {"start + onto the end", true, 1, NudgeStep::Second, 4 * s, 5 * s, 4 * s, 5 * s},
        {"start + 0.01 s onto the end", true, 1, NudgeStep::Hundredth, 5 * s - 441, 5 * s,
         5 * s - 441, 5 * s},
        {"start + 0.01 s", true, 1, NudgeStep::Hundredth, 4 * s, 5 * s, 4 * s + 441, 5 * s},
        {"end - onto the start", false, -1, NudgeStep::Second, 4 * s, 5 * s, 4 * s, 5 * s},
        {"end - 0.1 s", false, -1, NudgeStep::Tenth, 4 * s, 5 * s, 4 * s, 5 * s - 4410},
        {"end + at the length", false, 1, NudgeStep::Hundredth, 0, length, 0, length},
        {"end + onto the length", false, 1, NudgeStep::Second, 0, length - s, 0, length - s},
        {"end +", false, 1, NudgeStep::Second, 0, 8 * s, 0, 9 * s},
        {"end + 0.1 s", false, 1, NudgeStep::Tenth, 0, 8 * s, 0, 8 * s + 4410},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_session.setPointers(c.start, c.end);
        // The player sits at 7.5 s, away from every pointer used here, so a changed position can
        // only come from the nudge.
        setPosition(7.5);
        const bool moved = c.isStart ? m_session.nudgeStart(c.direction, c.step)
                                     : m_session.nudgeEnd(c.direction, c.step);
        EXPECT_EQ(m_session.startFrame(), c.newStart);
        EXPECT_EQ(m_session.endFrame(), c.newEnd);
        EXPECT_EQ(moved, c.newStart != c.start || c.newEnd != c.end);
        // A refused nudge leaves the player at 7.5 s; an accepted one seeks to the pointer just
        // moved, so start + 0.01 s from 4 s puts the position at 4 * s + 441.
        const std::int64_t expected = !moved ? Frames(7.5) : c.isStart ? c.newStart : c.newEnd;
        EXPECT_EQ(m_session.positionFrames(), expected);
    }
    // Checked once after the loop because notices are never cleared here: no case, refused or not,
    // may post one.
    EXPECT_TRUE(m_notices.isEmpty()) << "a refused nudge is silent";
}

// With nothing loaded, every click and nudge in either direction returns false, the pointers stay
// at 0 and no notice is posted.
TEST_F(LoopPointsTest, BeforeAnyLoadThePointerCallsDoNothing) {
    EXPECT_FALSE(m_session.setStartToPosition());
    EXPECT_FALSE(m_session.setEndToPosition());
    EXPECT_FALSE(m_session.nudgeStart(-1, NudgeStep::Second));
    EXPECT_FALSE(m_session.nudgeStart(1, NudgeStep::Second));
    EXPECT_FALSE(m_session.nudgeEnd(-1, NudgeStep::Second));
    EXPECT_FALSE(m_session.nudgeEnd(1, NudgeStep::Second));
    EXPECT_EQ(m_session.startFrame(), 0);
    EXPECT_EQ(m_session.endFrame(), 0);
    EXPECT_TRUE(m_notices.isEmpty());
}

TEST_F(LoopPointsTest, TheEngineLoopsThePassageBetweenThePointers) {
    load();
    m_session.setPointers(Frames(2.0), Frames(4.0));
    m_session.setPresetLoop(true);
    m_session.setRepeat(true); // a stopped stream starts at once
    EXPECT_EQ(m_session.state(), audio::PlaybackState::Playing);
    EXPECT_TRUE(m_session.transportPlaying());
    // Read from the engine, so this checks the region the session handed over rather than the
    // session's own pointers.
    const audio::LoopRegion region = m_harness.engine.loopRegion(m_session.stream());
    EXPECT_TRUE(region.enabled);
    EXPECT_TRUE(region.repeat);
    EXPECT_EQ(region.startFrame, Frames(2.0));
    EXPECT_EQ(region.endFrame, Frames(4.0));

    play(2.5); // 2 s of passage and half a second of the next pass
    // A tick while looping must not take passing the end pointer for the end of play.
    m_session.tick();
    EXPECT_EQ(m_session.state(), audio::PlaybackState::Playing) << "the tick never stops it";
    // From 2 s, 2 s of play reaches 4 s and wraps back to 2 s, and the last half second gives 2.5
    // s; 0.03 s allows for the harness's timing.
    EXPECT_NEAR(position(), 2.5, 0.03);

    // Loop off: the pass heard ends exactly at the end pointer, then the transport shows it.
    m_session.setRepeat(false);
    // From 2.5 s it takes 1.5 s to reach the 4 s end pointer; the remaining half second must not
    // carry playback past it.
    play(2.0);
    EXPECT_EQ(m_session.state(), audio::PlaybackState::Stopped);
    EXPECT_NEAR(position(), 4.0, 0.03);
    // The engine has already stopped; the transport flag and text follow only once a tick runs.
    m_session.tick();
    EXPECT_FALSE(m_session.transportPlaying());
    EXPECT_EQ(m_session.transportText(), QLatin1String(kContinueAudioText));

    // The flag off: the region goes and the whole file plays.
    m_session.setPresetLoop(false);
    EXPECT_FALSE(m_harness.engine.loopRegion(m_session.stream()).enabled);
}

// Start and end on the same 3 s frame: the session seeks to the start, gives the engine no region,
// and the next tick stops playback.
TEST_F(LoopPointsTest, ALoopOfLengthZeroStopsAtTheFirstCheck) {
    load();
    m_session.setPointers(Frames(3.0), Frames(3.0));
    m_session.setPresetLoop(true);
    m_session.togglePlay();
    EXPECT_NEAR(position(), 3.0, 0.01);
    EXPECT_FALSE(m_harness.engine.loopRegion(m_session.stream()).enabled);
    play(0.1);
    m_session.tick();
    EXPECT_EQ(m_session.state(), audio::PlaybackState::Stopped);
}

} // namespace
} // namespace brivano::practice::test
