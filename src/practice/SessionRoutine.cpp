// The session's practice routine: the engine plays the pauses, the count-in and the number of
// passes; the session follows the passes heard with the speed trainer and the status text.
#include "practice/PracticeSession.h"

#include "presets/LoopPoints.h"
#include "presets/PresetStore.h"

namespace brivano::practice {

namespace {

constexpr char kUnreadableRoutineMessage[] =
    "The practice routine kept for this preset cannot be read. The loop plays without it.";

// Often enough that a trainer's step reaches the engine early in the pause before the next pass.
constexpr int kRoutineFollowMs = 40;

} // namespace

// Refused settings change nothing. Otherwise the trainer starts over, and the pass count is taken
// from the engine as it stands, so that passes heard before this call never step the new trainer.
// With the trainer on, the tempo jumps to the trainer's tempo once the engine has the new pass
// limit.
bool PracticeSession::setRoutine(const RoutineSettings& settings) {
    if (!IsValid(settings))
        return false;
    m_routine = settings;
    m_trainer.start(settings);
    m_passesSeen = m_engine.loopPassesHeard(m_stream);
    applyRoutine();
    if (settings.trainerOn)
        setTempo(m_trainer.tempo());
    showRoutineStatus();
    emit routineChanged();
    return true;
}

// A limit of 0 means no limit (see routineEnded). With the trainer stopping at its target,
// playback ends early. For example, with passes 10 and 7 passes seen, a finished trainer gives
// min(10, 7) = 7. A clean last pass still playing gives 8. With passes 0, that pass number becomes
// the limit itself.
std::uint32_t PracticeSession::routinePassLimit() const {
    auto limit = static_cast<std::uint32_t>(m_routine.passes);
    // A trainer that stops at its target ends playback after its last clean pass there.
    if (!m_routine.trainerOn || !(m_trainer.finished() || m_trainer.lastPassIfClean()))
        return limit;
    const auto lastPass = static_cast<std::uint32_t>(m_passesSeen + (m_trainer.finished() ? 0 : 1));
    return limit == 0 ? lastPass : std::min(limit, lastPass);
}

// The routine is taken even when the store then fails: the failure goes to storeFailed, and the
// result is still true. The store numbers presets from 1, and an empty text removes the kept
// routine.
bool PracticeSession::keepRoutine(const RoutineSettings& settings) {
    if (!setRoutine(settings))
        return false;
    if (!m_store || m_fingerprint.isEmpty() || m_routineRow < 0)
        return true;
    const presets::StoreResult stored = m_store->StoreRoutine(
        m_fingerprint, m_routineRow + 1, IsPlain(settings) ? QString() : RoutineToText(settings));
    if (stored.failed())
        emit storeFailed(stored.errorText);
    return true;
}

// The row is remembered even without a store, so that a later keepRoutine writes to it. Nothing
// kept means default settings, with no notice.
void PracticeSession::loadRoutine(int row) {
    m_routineRow = row;
    RoutineSettings settings;
    if (m_store && !m_fingerprint.isEmpty()) {
        const presets::TextsResult kept = m_store->GetRoutine(m_fingerprint, row + 1);
        const std::optional<RoutineSettings> read =
            kept.texts.isEmpty() ? std::nullopt : RoutineFromText(kept.texts.front());
        if (read)
            settings = *read;
        else if (kept.failed() || !kept.texts.isEmpty())
            emit notice(QLatin1String(kUnreadableRoutineMessage), presets::kLoopMessageMs);
    }
    // An unchanged plain routine leaves the pass count alone, while any trainer starts over at its
    // start tempo each time a preset is applied.
    if (settings != m_routine || settings.trainerOn)
        setRoutine(settings);
}

void PracticeSession::applyRoutine() {
    if (!hasStream())
        return;
    // Remembered so that followRoutine and markMissed resend the routine only when the limit
    // differs.
    m_passLimitSent = routinePassLimit();
    m_engine.setLoopRoutine(m_stream, EngineRoutine(m_routine, m_passLimitSent));
}

int PracticeSession::routinePass() const {
    // For example, with 3 passes seen this is pass 4, but with a limit of 3 it stays at 3 once the
    // last pass has been heard.
    const auto pass = static_cast<int>(m_passesSeen) + 1;
    return m_passLimitSent > 0 ? std::min<int>(pass, static_cast<int>(m_passLimitSent)) : pass;
}

bool PracticeSession::routineEnded() const {
    return m_passLimitSent > 0 && m_passesSeen >= m_passLimitSent;
}

void PracticeSession::markMissed() {
    if (!m_routine.trainerOn)
        return;
    m_trainer.markMissed();
    // Marking the pass missed can clear lastPassIfClean, which widens the limit again.
    if (routinePassLimit() != m_passLimitSent)
        applyRoutine(); // the pass no longer ends the training
}

void PracticeSession::backOff() {
    if (!m_routine.trainerOn)
        return;
    m_trainer.backOff();
    setTempo(m_trainer.tempo());
    applyRoutine();
    showRoutineStatus();
}

void PracticeSession::followRoutine() {
    if (!hasStream())
        return;
    const bool playing = state() == audio::PlaybackState::Playing;
    if (playing && !IsPlain(m_routine)) {
        if (!m_routineTimer.isActive()) {
            m_routineTimer.setInterval(kRoutineFollowMs);
            // UniqueConnection keeps repeated starts from connecting the timeout more than once.
            connect(&m_routineTimer, &QTimer::timeout, this, &PracticeSession::followRoutine,
                    Qt::UniqueConnection);
            m_routineTimer.start();
        }
    } else {
        m_routineTimer.stop();
    }
    const std::uint64_t heard = m_engine.loopPassesHeard(m_stream);
    // The engine's count fell, so it counted again from zero.
    if (heard < m_passesSeen) {
        // Passes count again from the start of playback, or from new pointers; a trainer that
        // had finished starts over.
        m_passesSeen = heard;
        if (m_routine.trainerOn && m_trainer.finished()) {
            m_trainer.start(m_routine);
            setTempo(m_trainer.tempo());
        }
    }
    bool stepped = false;
    for (; m_passesSeen < heard; ++m_passesSeen)
        stepped = (m_routine.trainerOn && m_trainer.passEnded()) || stepped;
    if (stepped)
        setTempo(m_trainer.tempo());
    if (routinePassLimit() != m_passLimitSent)
        applyRoutine();
    showRoutineStatus();
}

void PracticeSession::showRoutineStatus() {
    QString text;
    // Text shows only while a routine that is not plain plays with both the preset loop and Loop
    // on. The signal is emitted only when the text changes.
    if (!IsPlain(m_routine) && m_presetLoop && m_repeat) {
        std::optional<int> tempo;
        if (m_routine.trainerOn)
            tempo = m_trainer.tempo();
        text = RoutineStatusText(routinePass(), m_routine.passes, tempo, m_routine.trainerTarget);
    }
    if (text == m_routineStatus)
        return;
    m_routineStatus = text;
    emit routineStatusChanged(text);
}

} // namespace brivano::practice
