/*
 * Checks and converts the practice routine: its ranges, the engine's LoopRoutine, a key=value text
 * form, the speed trainer, the status line and tap tempo. The text form is driven by the kFields
 * table: writing walks it in order, and reading maps each known name to its index as a bit, so
 * duplicate and missing fields are caught. A SpeedTrainer needs start() first. After that,
 * passEnded() is called once per pass, with markMissed() or backOff() during a pass.
 */
#include "practice/PracticeRoutine.h"

#include <QStringList>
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
    // The bpm and the every-pass flag are not checked: without clicks they change nothing.
    return s.pauseSeconds == 0.0 && s.countInClicks == 0 && s.passes == 0 && !s.trainerOn;
}

audio::LoopRoutine EngineRoutine(const RoutineSettings& s, std::uint32_t passLimit) {
    audio::LoopRoutine r;
    // Seconds become whole frames at the engine's sample rate. A click interval is 60/bpm seconds,
    // so 120 bpm gives half a second of frames.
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

// ---- Text ----

namespace {

// The fields of the text, in the order written.
struct Field {
    const char* name;
    // Flags have null here too; they are told apart by isFlag and found by name through FlagOf.
    int RoutineSettings::*whole; // null: the pause, the one value with a fraction
    bool isFlag;
};
constexpr Field kFields[] = {
    {"pause", nullptr, false},
    {"clicks", &RoutineSettings::countInClicks, false},
    {"bpm", &RoutineSettings::countInBpm, false},
    {"every", nullptr, true},
    {"passes", &RoutineSettings::passes, false},
    {"trainer", nullptr, true},
    {"start", &RoutineSettings::trainerStart, false},
    {"target", &RoutineSettings::trainerTarget, false},
    {"step", &RoutineSettings::trainerStep, false},
    {"clean", &RoutineSettings::cleanPassesPerStep, false},
    {"stop", nullptr, true},
};

// Any name other than "every" and "trainer" falls to stopAtTarget, so only flag field names may be
// passed.
bool* FlagOf(RoutineSettings& s, const QString& name) {
    if (name == QLatin1String("every"))
        return &s.countInEveryPass;
    if (name == QLatin1String("trainer"))
        return &s.trainerOn;
    return &s.stopAtTarget;
}

} // namespace

QString RoutineToText(const RoutineSettings& settings) {
    // A copy, because FlagOf hands out a non-const pointer.
    RoutineSettings s = settings;
    QStringList parts;
    for (const Field& f : kFields) {
        const QString name = QLatin1String(f.name);
        QString value;
        if (f.isFlag)
            value = *FlagOf(s, name) ? QStringLiteral("1") : QStringLiteral("0");
        else if (f.whole)
            value = QString::number(s.*f.whole);
        else
            value = QString::number(s.pauseSeconds, 'g', 6);
        parts << name + QLatin1Char('=') + value;
    }
    return parts.join(QLatin1Char(';'));
}

std::optional<RoutineSettings> RoutineFromText(const QString& text) {
    RoutineSettings s;
    // Bit i stands for kFields[i].
    unsigned found = 0; // a bit per field
    for (const QString& part : text.split(QLatin1Char(';'))) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        // A part without '=' or with an empty name is refused, so empty text or a trailing ';'
        // fails.
        if (eq <= 0)
            return std::nullopt;
        const QString name = part.left(eq);
        const QString value = part.mid(eq + 1);
        const Field* field = nullptr;
        unsigned bit = 1;
        for (const Field& f : kFields) {
            if (name == QLatin1String(f.name)) {
                field = &f;
                break;
            }
            bit <<= 1;
        }
        // An unknown name sets no bit and is passed over.
        if (!field)
            continue;
        if (found & bit)
            return std::nullopt; // named twice
        bool ok = false;
        if (field->isFlag) {
            ok = value == QLatin1String("0") || value == QLatin1String("1");
            *FlagOf(s, name) = value == QLatin1String("1");
        } else if (field->whole) {
            s.*(field->whole) = value.toInt(&ok);
        } else {
            s.pauseSeconds = value.toDouble(&ok);
            ok = ok && std::isfinite(s.pauseSeconds);
        }
        if (!ok)
            return std::nullopt;
        found |= bit;
    }
    // All 11 bits must be set, (1 << 11) - 1 = 2047, and every value must lie in its range.
    if (found != (1u << std::size(kFields)) - 1 || !IsValid(s))
        return std::nullopt;
    return s;
}

// ---- SpeedTrainer ----

void SpeedTrainer::start(const RoutineSettings& settings) {
    m_settings = settings;
    m_tempo = settings.trainerStart;
    m_clean = 0;
    m_missed = false;
    m_finished = false;
}

// A target equal to the start counts as upward; passEnded then only holds it.
int SpeedTrainer::direction() const {
    return m_settings.trainerTarget < m_settings.trainerStart ? -1 : 1;
}

bool SpeedTrainer::passEnded() {
    // A missed pass clears the mark and counts nothing; a finished trainer keeps returning false.
    if (m_missed || m_finished) {
        m_missed = false;
        return false;
    }
    // With 3 clean passes per step, passes 1 and 2 return false, and pass 3 resets the count and
    // steps.
    if (++m_clean < m_settings.cleanPassesPerStep)
        return false;
    m_clean = 0;
    // At the target, the count restarts and the tempo holds; with stop chosen, the training is
    // finished.
    if (m_tempo == m_settings.trainerTarget) {
        m_finished = m_settings.stopAtTarget;
        return false;
    }
    const int stepped = m_tempo + direction() * m_settings.trainerStep;
    // Clamped at the target: from -30 with step 20 towards 0, the tempo goes to -10, then 0, not
    // +10.
    m_tempo = direction() > 0 ? std::min(stepped, m_settings.trainerTarget)
                              : std::max(stepped, m_settings.trainerTarget);
    return true;
}

void SpeedTrainer::backOff() {
    // The step is against the direction and clamped only to the slider's range, not to the start.
    // Going up from -20 with step 5 gives -25.
    m_tempo = std::clamp(m_tempo - direction() * m_settings.trainerStep, kTrainerTempoRange.minimum,
                         kTrainerTempoRange.maximum);
    m_clean = 0;
    m_missed = true;
    // Clearing finished lets a trainer that stopped at its target climb again.
    m_finished = false;
}

bool SpeedTrainer::lastPassIfClean() const {
    // Predicts passEnded: true when this pass, if clean, completes the Nth clean pass at the
    // target with stop chosen.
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
    // A new series begins on the first tap, after a gap over 2000 ms, or at a time not after the
    // last tap.
    if (m_taps == 0 || ms - m_last > kLongestGapMs || ms <= m_last) {
        m_first = ms;
        m_taps = 0;
    }
    m_last = ms;
    ++m_taps;
    if (m_taps < kTapsNeeded)
        return std::nullopt;
    // The mean over taps - 1 gaps: taps at 0, 500, 1000 and 1500 ms give 500 ms, so 120 bpm.
    const double beatMs = static_cast<double>(m_last - m_first) / (m_taps - 1);
    return std::clamp(static_cast<int>(std::lround(60000.0 / beatMs)), kBpmRange.minimum,
                      kBpmRange.maximum);
}

} // namespace brivano::practice
