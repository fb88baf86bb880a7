// The transport on the session: the space bar by playback state, rewind, the look it shows, the
// position tick and Loop.
#include "practice/SessionFixture.h"

#include <QSignalSpy>

namespace brivano::practice::test {
namespace {

using audio::PlaybackState;

class TransportTest : public SessionFixture {};

TEST_F(TransportTest, SpaceActsByThePlaybackState) {
    load();
    // A song is loaded but nothing has played, so the button offers to start.
    EXPECT_EQ(m_session.transportText(), QLatin1String(kStartAudioText));
    EXPECT_FALSE(m_session.transportPlaying());

    m_session.togglePlay(); // stopped: plays
    EXPECT_EQ(m_session.state(), PlaybackState::Playing);
    EXPECT_TRUE(m_session.transportPlaying());
    EXPECT_EQ(m_session.transportText(), QLatin1String(kStopAudioText));
    play(1.0);

    m_session.togglePlay(); // playing: pauses
    EXPECT_EQ(m_session.state(), PlaybackState::Paused);
    EXPECT_FALSE(m_session.transportPlaying());
    EXPECT_EQ(m_session.transportText(), QLatin1String(kContinueAudioText));

    // Paused: Enter and the arrows resume as Space does, without seeking.
    EXPECT_FALSE(m_session.playingOrStart());
    EXPECT_EQ(m_session.state(), PlaybackState::Playing);
    EXPECT_NEAR(position(), 1.0, 0.01);
    // When already playing it returns true and changes nothing.
    EXPECT_TRUE(m_session.playingOrStart()) << "playing: the caller rewinds or steps";
}

// A sound server killed while playing: the next tick pauses where it was and shows so; play goes
// on from there once an output starts again.
TEST_F(TransportTest, AnOutputLostWhilePlayingPausesAtTheNextTick) {
    load();
    m_session.togglePlay();
    play(1.0);
    // The harness drops the output as a lost sound server would; the session only finds out on its
    // next tick.
    m_harness.loseOutput("the sound server went away");
    m_session.tick();
    EXPECT_EQ(m_session.state(), PlaybackState::Paused);
    EXPECT_FALSE(m_session.transportPlaying());
    EXPECT_EQ(m_session.transportText(), QLatin1String(kContinueAudioText));
    EXPECT_FALSE(m_harness.engine.isOutputOpen());

    // From this Paused state, togglePlay opens an output again and resumes at 1 s.
    m_session.togglePlay();
    EXPECT_EQ(m_session.state(), PlaybackState::Playing);
    EXPECT_TRUE(m_harness.engine.isOutputOpen());
    EXPECT_NEAR(position(), 1.0, 0.01);
}

TEST_F(TransportTest, RewindRestartsFromTheStartPointerOnlyWithTheLoopOn) {
    load();
    m_session.togglePlay();
    play(1.5);
    // With the loop off, rewind goes to the start of the song.
    m_session.rewind();
    EXPECT_NEAR(position(), 0.0, 0.01);

    m_session.setPointers(Frames(4.0), Frames(7.0));
    m_session.setPresetLoop(true);
    // The loop is turned on at about 2 s, outside 4 to 7 s; rewind then goes to the start pointer
    // and playback goes on.
    play(0.5);
    m_session.rewind();
    EXPECT_NEAR(position(), 4.0, 0.01);
    EXPECT_TRUE(m_session.transportPlaying());
}

TEST_F(TransportTest, RewindWithNothingLoadedOnlyChangesTheLook) {
    // With no stream, rewind only switches the button to its playing look, and a tick keeps that
    // look because there is no stream to report.
    m_session.rewind();
    EXPECT_FALSE(m_session.hasStream());
    EXPECT_TRUE(m_session.transportPlaying());
    EXPECT_EQ(m_session.transportText(), QLatin1String(kStopAudioText));
    m_session.tick();
    EXPECT_TRUE(m_session.transportPlaying());
}

TEST_F(TransportTest, TheTickAnnouncesTheNearestSecondHalvesToEven) {
    load();
    QSignalSpy positions(&m_session, &PracticeSession::positionChanged);
    m_session.togglePlay();
    // Each step adds to the position: 1.4, 1.6, 2.5 and 3.5 s are shown as 1, 2, 2 and 4, because
    // halves round to the even second.
    for (const auto& [played, shown] :
         {std::pair{1.4, 1}, std::pair{0.2, 2} /* 1.6 s */, std::pair{0.9, 2} /* 2.5 s */,
          std::pair{1.0, 4} /* 3.5 s */}) {
        play(played);
        m_session.tick();
        ASSERT_FALSE(positions.isEmpty());
        EXPECT_EQ(positions.takeLast().at(0).toLongLong(), shown);
    }
    m_session.togglePlay(); // paused: nothing announced
    m_session.tick();
    EXPECT_TRUE(positions.isEmpty());
}

TEST_F(TransportTest, AFileThatEndsShowsStoppedAndLoopStartsItAgain) {
    load();
    m_session.togglePlay();
    // Half a second past the file's end with the loop off, the stream stops by itself, but the
    // look only changes at the next tick.
    play(kSongSeconds + 0.5);
    ASSERT_EQ(m_session.state(), PlaybackState::Stopped);
    EXPECT_TRUE(m_session.transportPlaying()) << "until the next tick";
    m_session.tick();
    EXPECT_FALSE(m_session.transportPlaying());
    EXPECT_EQ(m_session.transportText(), QLatin1String(kContinueAudioText));

    // Loop on a stopped stream plays at once and shows it; at the file's end the tick restarts.
    m_session.setRepeat(true);
    // setRepeat on a stopped stream plays from 0 at once; after the next end, the tick restarts it
    // from 0.
    EXPECT_EQ(m_session.state(), PlaybackState::Playing);
    EXPECT_TRUE(m_session.transportPlaying());
    EXPECT_NEAR(position(), 0.0, 0.01);
    play(kSongSeconds + 0.5);
    ASSERT_EQ(m_session.state(), PlaybackState::Stopped);
    m_session.tick();
    EXPECT_EQ(m_session.state(), PlaybackState::Playing);
    EXPECT_NEAR(position(), 0.0, 0.01);
    EXPECT_TRUE(m_session.transportPlaying());
}

TEST_F(TransportTest, ALoadShowsStartAudioAndAClearedPlaylistPlayFromStart) {
    load();
    m_session.togglePlay();
    // Opening the same file while it plays replaces the stream, which is left stopped.
    m_session.openStream(songFile());
    EXPECT_EQ(m_session.state(), PlaybackState::Stopped) << "loading never plays";
    EXPECT_EQ(m_session.transportText(), QLatin1String(kStartAudioText));
    // Once the stream is released the button offers to play from the start, and the fingerprint
    // the presets were loaded for is kept.
    m_session.releaseStream();
    EXPECT_FALSE(m_session.hasStream());
    EXPECT_EQ(m_session.transportText(), QLatin1String(kPlayFromStartText));
    EXPECT_FALSE(m_session.fingerprint().isEmpty()) << "the file's presets stay described";
}

TEST_F(TransportTest, TheLengthIsCutToWholeSecondsAndTheEndPointerTakesIt) {
    ASSERT_TRUE(m_session.loadPresetsFor(songFile()));
    m_session.openStream(songFile());
    // The length is counted in whole seconds, and the end pointer is placed at the frame of that
    // length.
    EXPECT_EQ(m_session.lengthSeconds(), 10);
    EXPECT_EQ(m_session.endFrame(), Frames(10.0));
    // A path that cannot be opened leaves no stream and a length of 0.
    m_session.openStream(QStringLiteral("/no/such/file.wav"));
    EXPECT_FALSE(m_session.hasStream());
    EXPECT_EQ(m_session.lengthSeconds(), 0);
}

} // namespace
} // namespace brivano::practice::test
