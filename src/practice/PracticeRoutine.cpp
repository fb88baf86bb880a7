#include "practice/PracticeRoutine.h"

#include <algorithm>
#include <cmath>

namespace brivano::practice {

bool IsValid(const RoutineSettings& s) {
    return kPauseRange.contains(s.pauseSeconds) && kClicksRange.contains(s.countInClicks) &&
           kBpmRange.contains(s.countInBpm) && kPassesRange.contains(s.passes) &&
           kTrainerTempoRange.contains(s.trainerStart) &&
           kTrainerTempoRange.contains(s.trainerTarget) &&
           kTrainerStepRange.contains(s.trainerStep) &&
           kCleanPassesRange.contains(s.cleanPassesPerStep);
}

bool IsPlain(const RoutineSettings& s) {
    return s.pauseSeconds == 0.0 && s.countInClicks == 0 && s.passes == 0 && !s.trainerOn;
}

audio::LoopRoutine EngineRoutine(const RoutineSettings& s, std::uint32_t passLimit) {
    audio::LoopRoutine r;
    r.pauseFrames = std::llround(s.pauseSeconds * audio::kSampleRate);
    r.clicks = s.countInClicks;
    r.clickIntervalFrames =
        s.countInClicks > 0
            ? std::llround(60.0 * audio::kSampleRate / static_cast<double>(s.countInBpm))
            : 0;
    r.countInEveryPass = s.countInEveryPass;
    r.passLimit = passLimit;
    return r;
}

// ---- SpeedTrainer ----

void SpeedTrainer::start(const RoutineSettings& settings) {
    m_settings = settings;
    m_tempo = settings.trainerStart;
    m_clean = 0;
    m_missed = false;
    m_finished = false;
}

int SpeedTrainer::direction() const {
    return m_settings.trainerTarget < m_settings.trainerStart ? -1 : 1;
}

bool SpeedTrainer::passEnded() {
    if (m_missed || m_finished) {
        m_missed = false;
        return false;
    }
    if (++m_clean < m_settings.cleanPassesPerStep)
        return false;
    m_clean = 0;
    if (m_tempo == m_settings.trainerTarget) {
        m_finished = m_settings.stopAtTarget;
        return false;
    }
    const int stepped = m_tempo + direction() * m_settings.trainerStep;
    m_tempo = direction() > 0 ? std::min(stepped, m_settings.trainerTarget)
                              : std::max(stepped, m_settings.trainerTarget);
    return true;
}

void SpeedTrainer::backOff() {
    m_tempo = std::clamp(m_tempo - direction() * m_settings.trainerStep, kTrainerTempoRange.minimum,
                         kTrainerTempoRange.maximum);
    m_clean = 0;
    m_missed = true;
    m_finished = false;
}

bool SpeedTrainer::lastPassIfClean() const {
    return m_settings.stopAtTarget && !m_finished && !m_missed &&
           m_tempo == m_settings.trainerTarget && m_clean + 1 >= m_settings.cleanPassesPerStep;
}

// ---- Texts ----

QString RoutineStatusText(int pass, int passes, std::optional<int> trainerTempo, int target) {
    QString text = QStringLiteral("Pass %1").arg(pass);
    if (passes > 0)
        text += QStringLiteral(" of %1").arg(passes);
    if (trainerTempo)
        text += QStringLiteral(" at %1 % -> %2 %").arg(100 + *trainerTempo).arg(100 + target);
    return text;
}

// ---- TapTempo ----

std::optional<int> TapTempo::tap(std::int64_t ms) {
    if (m_taps == 0 || ms - m_last > kLongestGapMs || ms <= m_last) {
        m_first = ms;
        m_taps = 0;
    }
    m_last = ms;
    ++m_taps;
    if (m_taps < kTapsNeeded)
        return std::nullopt;
    const double beatMs = static_cast<double>(m_last - m_first) / (m_taps - 1);
    return std::clamp(static_cast<int>(std::lround(60000.0 / beatMs)), kBpmRange.minimum,
                      kBpmRange.maximum);
}

} // namespace brivano::practice
