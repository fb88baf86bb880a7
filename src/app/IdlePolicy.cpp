#include "app/IdlePolicy.h"

#include "app/MainForm.h"

#include <QPushButton>

namespace brivano::app {

IdlePolicy::IdlePolicy(TfrmMain& window, audio::AudioEngine& engine, int idleDelayMs)
    : QObject(&window), m_window(window), m_engine(engine) {
    m_countdown.setSingleShot(true);
    m_countdown.setInterval(idleDelayMs);
    connect(&m_countdown, &QTimer::timeout, this, &IdlePolicy::sleep);
    m_observer = m_engine.addTransportObserver([this] { wake(); });
    // After the window's own tick: playback that ended by itself is noticed here.
    connect(m_window.TimerPosition, &QTimer::timeout, this, &IdlePolicy::review);
    connect(m_window.btnRepeat, &QPushButton::toggled, this, [this](bool on) {
        if (on)
            wake();
    });
    // The position timer starts with the first show; until then only the spectrum timer runs.
    connect(&m_window, &TfrmMain::firstShown, this, &IdlePolicy::review);
    review();
}

IdlePolicy::~IdlePolicy() {
    m_engine.removeTransportObserver(m_observer);
}

bool IdlePolicy::hasWork() const {
    const audio::StreamHandle stream = m_window.session().stream();
    if (stream == 0)
        return false;
    switch (m_engine.state(stream)) {
    case audio::PlaybackState::Playing:
    case audio::PlaybackState::Stalled:
        return true;
    case audio::PlaybackState::Stopped:
        // The tick starts a loop again, or pops the play button up.
        if (m_window.session().repeat() || m_window.session().transportPlaying())
            return true;
        break;
    case audio::PlaybackState::Paused:
        break;
    }
    return !m_engine.lengthIsExact(stream);
}

void IdlePolicy::wake() {
    if (m_asleep) {
        m_asleep = false;
        if (m_window.firstShowDone())
            m_window.TimerPosition->start();
        m_window.TimerRender->start();
    }
    review();
}

void IdlePolicy::review() {
    if (hasWork())
        m_countdown.stop();
    else if (!m_asleep && !m_countdown.isActive())
        m_countdown.start();
}

void IdlePolicy::sleep() {
    if (hasWork() || !m_engine.closeIdleOutput())
        return;
    m_window.TimerPosition->stop();
    m_window.TimerRender->stop();
    m_asleep = true;
}

} // namespace brivano::app
