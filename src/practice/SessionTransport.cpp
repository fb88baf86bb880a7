// The session's transport and loop pointers. The playback state is never kept here: it is asked
// of the engine whenever a decision needs it. Only what the transport shows (the Play button's
// look and the hint in the status bar) is the session's own, since it follows the user's actions
// rather than the engine's state.
#include "practice/PracticeSession.h"

#include "common/TimeValue.h"
#include "presets/LoopPoints.h"

#include <algorithm>

namespace brivano::practice {

std::int64_t NudgeFrames(NudgeStep step) {
    switch (step) {
    case NudgeStep::Second:
        return audio::kSampleRate;
    case NudgeStep::Tenth:
        return audio::kSampleRate / 10;
    case NudgeStep::Hundredth:
        return audio::kSampleRate / 100;
    }
    return audio::kSampleRate;
}

// ---- Loop pointers ----

std::int64_t PracticeSession::startSecond() const {
    return presets::StartSecondOf(m_start);
}

std::int64_t PracticeSession::endSecond() const {
    return presets::EndSecondOf(m_end);
}

void PracticeSession::setPointers(std::int64_t startFrame, std::int64_t endFrame) {
    m_start = std::max<std::int64_t>(0, startFrame);
    m_end = std::max<std::int64_t>(0, endFrame);
    applyLoopRegion();
    emit pointersChanged();
}

bool PracticeSession::setStartToPosition() {
    if (!hasStream())
        return false;
    const std::int64_t candidate = std::max<std::int64_t>(0, positionFrames());
    if (candidate >= m_end) {
        emit notice(QLatin1String(presets::kStartAfterEndMessage), presets::kLoopMessageMs);
        return false;
    }
    m_start = candidate;
    applyLoopRegion();
    emit pointersChanged();
    return true;
}

bool PracticeSession::setEndToPosition() {
    if (!hasStream())
        return false;
    const std::int64_t candidate = std::max<std::int64_t>(0, positionFrames());
    // A loop of length zero is allowed; the transport stops it at its first check.
    if (candidate < m_start) {
        emit notice(QLatin1String(presets::kEndBeforeStartMessage), presets::kLoopMessageMs);
        return false;
    }
    m_end = candidate;
    applyLoopRegion();
    emit pointersChanged();
    return true;
}

bool PracticeSession::nudgeStart(int direction, NudgeStep step) {
    if (!hasStream())
        return false;
    const std::int64_t moved = m_start + (direction < 0 ? -1 : 1) * NudgeFrames(step);
    if (moved < 0 || moved >= m_end)
        return false;
    m_start = moved;
    applyLoopRegion();
    emit pointersChanged();
    movePositionTo(moved);
    return true;
}

bool PracticeSession::nudgeEnd(int direction, NudgeStep step) {
    if (!hasStream())
        return false;
    const std::int64_t moved = m_end + (direction < 0 ? -1 : 1) * NudgeFrames(step);
    // Within the file: the end never reaches the length by a nudge (only a load or "Set End"
    // puts it there).
    if (moved <= m_start || moved >= lengthFramesForPointers())
        return false;
    m_end = moved;
    applyLoopRegion();
    emit pointersChanged();
    // At the end of a repeating passage playback goes on from its start; without Loop it ends.
    movePositionTo(moved);
    return true;
}

std::int64_t PracticeSession::lengthFramesForPointers() const {
    return std::max<std::int64_t>(0, m_lengthFrames);
}

void PracticeSession::movePositionTo(std::int64_t frame) {
    // Playback goes on, or stays paused or stopped, as it was.
    m_engine.setPosition(m_stream, frame);
}

bool PracticeSession::zeroLengthLoop() const {
    return m_presetLoop && m_end <= m_start;
}

void PracticeSession::applyLoopRegion() {
    if (!hasStream())
        return;
    audio::LoopRegion region;
    region.startFrame = m_start;
    region.endFrame = m_end;
    region.repeat = m_repeat;
    // The engine refuses a passage of length zero; the tick stops that one itself.
    region.enabled = m_presetLoop && m_end > m_start;
    if (!m_engine.setLoopRegion(m_stream, region))
        m_engine.setLoopRegion(m_stream, audio::LoopRegion{});
    // Passes count from the first again.
    m_passesSeen = 0;
    showRoutineStatus();
}

// ---- Flags ----

void PracticeSession::setPresetLoop(bool on) {
    if (m_presetLoop == on)
        return;
    m_presetLoop = on;
    applyLoopRegion();
    emit presetLoopChanged(on);
}

void PracticeSession::setRepeat(bool on) {
    if (m_repeat != on) {
        m_repeat = on;
        applyLoopRegion();
        emit repeatChanged(on);
    }
    if (on && hasStream() && state() == audio::PlaybackState::Stopped) {
        showTransport(true, QLatin1String(kStopAudioText));
        startPlayback(true, true);
    }
}

// ---- Transport ----

audio::PlaybackState PracticeSession::state() const {
    return m_engine.state(m_stream);
}

std::int64_t PracticeSession::positionFrames() const {
    return m_engine.positionFrames(m_stream);
}

double PracticeSession::positionSeconds() const {
    return m_engine.framesToSeconds(m_stream, positionFrames());
}

void PracticeSession::showTransport(bool playing, const QString& text) {
    m_transportPlaying = playing;
    m_transportText = text;
    emit transportChanged(playing, text);
}

void PracticeSession::startPlayback(bool restart, bool play) {
    if (m_presetLoop) {
        movePositionTo(m_start);
        if (play)
            m_engine.play(m_stream, false);
    } else if (play) {
        m_engine.play(m_stream, restart);
    }
    // A stream carries none of the sound values until playback starts.
    applySound();
}

void PracticeSession::stop() {
    if (hasStream())
        m_engine.stop(m_stream);
}

void PracticeSession::rewind() {
    showTransport(true, QLatin1String(kStopAudioText));
    startPlayback(true, true);
}

void PracticeSession::togglePlay() {
    switch (state()) {
    case audio::PlaybackState::Playing:
        showTransport(false, QLatin1String(kContinueAudioText));
        m_engine.pause(m_stream);
        break;
    case audio::PlaybackState::Stopped:
        showTransport(true, QLatin1String(kStopAudioText));
        startPlayback(false, true);
        break;
    case audio::PlaybackState::Paused:
        // Resumes with the values the stream already has.
        showTransport(true, QLatin1String(kStopAudioText));
        m_engine.play(m_stream, false);
        break;
    case audio::PlaybackState::Stalled:
        break;
    }
}

bool PracticeSession::playingOrStart() {
    if (state() == audio::PlaybackState::Playing)
        return true;
    togglePlay();
    return false;
}

void PracticeSession::seekSeconds(double seconds) {
    m_engine.setPosition(m_stream, m_engine.secondsToFrames(m_stream, seconds));
}

void PracticeSession::tick() {
    // An output that went away (the sound server was killed) has paused the stream: the play
    // button shows so, and the next press plays again where it stopped.
    if (!m_engine.checkOutput() && m_transportPlaying)
        showTransport(false, QLatin1String(kContinueAudioText));
    if (!hasStream())
        return;
    followLength();
    switch (state()) {
    case audio::PlaybackState::Playing:
        followRoutine();
        emit positionChanged(std::max<std::int64_t>(0, RoundHalfEven(positionSeconds())));
        if (zeroLengthLoop())
            stop();
        break;
    case audio::PlaybackState::Paused:
    case audio::PlaybackState::Stalled:
        break;
    case audio::PlaybackState::Stopped:
        // The passage itself repeats in the engine; this restarts a file played to its end, or a
        // stream stopped otherwise, while Loop is on, but not a routine that has played its
        // passes.
        followRoutine();
        if (m_repeat && !routineEnded()) {
            showTransport(true, QLatin1String(kStopAudioText));
            startPlayback(true, true);
        } else if (m_transportPlaying) {
            showTransport(false, QLatin1String(kContinueAudioText));
            stop();
        }
        break;
    }
}

} // namespace brivano::practice
