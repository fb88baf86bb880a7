// No work while idle: after a pause the window's timers stop and the output closes; play opens
// the output again and the timers run.
#include "app/IdlePolicy.h"
#include "app/Controls.h"
#include "app/PlayerFixture.h"

#include <QPushButton>
#include <QTimer>

using namespace brivano;
using namespace brivano::testing;
using test::AudioFormat;

namespace {

// Short, so that the test waits little; the program's delay is IdlePolicy::kIdleDelayMs.
constexpr int kTestDelayMs = 30;
constexpr int kBoundMs = 5000;

class IdlePolicyTest : public PlayerFixture {
protected:
    app::IdlePolicy& startPolicy() {
        m_policy = new app::IdlePolicy(window(), m_engine, kTestDelayMs);
        return *m_policy;
    }
    bool timersRun() {
        return FindControl<QTimer>(window(), "TimerPosition")->isActive() &&
               FindControl<QTimer>(window(), "TimerRender")->isActive();
    }
    app::IdlePolicy* m_policy = nullptr;
};

TEST_F(IdlePolicyTest, TheOutputClosesAfterAnIdlePauseAndReopensOnPlay) {
    app::TfrmMain& w = showPlayer();
    w.LoadAudio(toneFile(AudioFormat::Wav, 10.0));
    selectPlaylistEntry();
    app::IdlePolicy& policy = startPolicy();
    // Loaded and stopped: nothing to do, so the program goes to sleep.
    QTRY_VERIFY_WITH_TIMEOUT(policy.isAsleep(), kBoundMs);
    EXPECT_FALSE(m_engine.isOutputOpen());
    EXPECT_FALSE(timersRun());

    releaseKey(Qt::Key_Space); // play
    ASSERT_EQ(state(), audio::PlaybackState::Playing);
    EXPECT_FALSE(policy.isAsleep());
    EXPECT_TRUE(m_engine.isOutputOpen());
    EXPECT_TRUE(timersRun());
    advance(1.0);

    releaseKey(Qt::Key_Space); // pause
    ASSERT_EQ(state(), audio::PlaybackState::Paused);
    const double pausedAt = positionSeconds();
    QTRY_VERIFY_WITH_TIMEOUT(policy.isAsleep(), kBoundMs);
    EXPECT_FALSE(m_engine.isOutputOpen());
    EXPECT_FALSE(m_output->advance(64)) << "the output's callback is gone";
    EXPECT_FALSE(timersRun());

    releaseKey(Qt::Key_Space); // continue
    ASSERT_EQ(state(), audio::PlaybackState::Playing);
    EXPECT_TRUE(m_engine.isOutputOpen());
    EXPECT_TRUE(timersRun());
    EXPECT_DOUBLE_EQ(positionSeconds(), pausedAt);
    advance(0.5);
    EXPECT_NEAR(positionSeconds(), pausedAt + 0.5, 1e-6);
}

TEST_F(IdlePolicyTest, WorkLeftForThePositionTickKeepsTheProgramAwake) {
    app::TfrmMain& w = showPlayer();
    auto* const btnRepeat = FindControl<QPushButton>(w, "btnRepeat");
    w.LoadAudio(toneFile(AudioFormat::Wav, 1.0));
    selectPlaylistEntry();
    app::IdlePolicy& policy = startPolicy();
    QTRY_VERIFY_WITH_TIMEOUT(policy.isAsleep(), kBoundMs);

    // Loop on: the next tick starts the stopped stream, so the tick must run.
    QTest::mouseClick(btnRepeat, Qt::LeftButton);
    ASSERT_TRUE(w.session().repeat());
    EXPECT_FALSE(policy.isAsleep());
    EXPECT_TRUE(FindControl<QTimer>(w, "TimerPosition")->isActive());
    QTRY_COMPARE_WITH_TIMEOUT(state(), audio::PlaybackState::Playing, kBoundMs);

    // Playing to the end with the loop off: the tick pops the play button up, then all sleeps.
    QTest::mouseClick(btnRepeat, Qt::LeftButton);
    ASSERT_FALSE(w.session().repeat());
    while (state() == audio::PlaybackState::Playing)
        advance(0.1);
    QTRY_VERIFY_WITH_TIMEOUT(!FindControl<QPushButton>(w, "btnPlay")->isChecked(), kBoundMs);
    QTRY_VERIFY_WITH_TIMEOUT(policy.isAsleep(), kBoundMs);
    EXPECT_FALSE(m_engine.isOutputOpen());
}

} // namespace
