// No work while idle. While the current stream plays, the window's position and spectrum timers
// run and the sound output is open. Once nothing has played for a few seconds (kIdleDelayMs), the
// two timers stop and the engine closes the output, so that no thread of the program wakes
// periodically and the sound server can suspend the device. A play opens the output again (the
// engine does that) and restarts the timers (through the engine's transport observer).
//
// The position tick still has work after playback ends: it pops the play button up, restarts a
// loop, and follows a length the engine is still measuring. So the timers stop only when the
// stream is paused or stopped, its length is exact, and the delay has passed; switching the loop
// on wakes them again (a stopped stream is then started by the next tick). GUI thread.
#pragma once

#include <QObject>
#include <QTimer>

namespace brivano::audio {
class AudioEngine;
}

namespace brivano::app {

class TfrmMain;

class IdlePolicy : public QObject {
    Q_OBJECT
public:
    // Long enough that a pause between two takes keeps the device open; short enough that the
    // device is free soon after the user stops.
    static constexpr int kIdleDelayMs = 4000;

    // Becomes the engine's transport observer; lives as long as the window.
    IdlePolicy(TfrmMain& window, audio::AudioEngine& engine, int idleDelayMs = kIdleDelayMs);
    ~IdlePolicy() override;

    // True while the timers are stopped and the output closed.
    bool isAsleep() const { return m_asleep; }

private:
    bool hasWork() const;
    void wake();
    void review();
    void sleep();

    TfrmMain& m_window;
    audio::AudioEngine& m_engine;
    QTimer m_countdown;
    int m_observer = 0;
    bool m_asleep = false;
};

} // namespace brivano::app
