// A practice routine on the loop: a pause and a count-in before each pass, a number of passes,
// and a speed trainer that raises the tempo after every so many clean passes. The values, their
// ranges, what the engine makes of them, and the trainer's rules; no Qt objects, no engine.
#pragma once

#include "audio/AudioEngine.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace brivano::practice {

// Tempos are in the tempo slider's percent: 0 is the recorded speed, -30 is 70 % of it.
struct RoutineSettings {
    double pauseSeconds = 0.0; // before each pass; 0 is the seamless loop
    int countInClicks = 0;
    int countInBpm = 120;
    bool countInEveryPass = true; // false: only before the first pass
    int passes = 0;               // 0: endless
    bool trainerOn = false;
    int trainerStart = -30;
    int trainerTarget = 0;
    int trainerStep = 5;
    int cleanPassesPerStep = 1; // clean passes before each step
    bool stopAtTarget = false;  // false: hold the target
    bool operator==(const RoutineSettings&) const = default;
};

template <typename T> struct RoutineRange {
    T minimum;
    T maximum;
    bool contains(T v) const { return v >= minimum && v <= maximum; }
};
inline constexpr RoutineRange<double> kPauseRange{0.0, 10.0};
inline constexpr RoutineRange<int> kClicksRange{0, 8};
inline constexpr RoutineRange<int> kBpmRange{30, 300};
inline constexpr RoutineRange<int> kPassesRange{0, 99};
inline constexpr RoutineRange<int> kTrainerTempoRange{-75, 75}; // the tempo slider's
inline constexpr RoutineRange<int> kTrainerStepRange{1, 50};
inline constexpr RoutineRange<int> kCleanPassesRange{1, 20};

bool IsValid(const RoutineSettings& settings);
// Whether the routine changes anything about the plain loop.
bool IsPlain(const RoutineSettings& settings);
// What the engine plays; `passLimit` overrides the settings' number of passes (0: endless).
audio::LoopRoutine EngineRoutine(const RoutineSettings& settings, std::uint32_t passLimit);

// The routine as the preset store keeps it: "pause=1;clicks=4;bpm=120;..." with every value
// named. Reading refuses a text with a value missing, malformed or out of range; names it does not
// know are passed over, so that a later version may add some.
QString RoutineToText(const RoutineSettings& settings);
std::optional<RoutineSettings> RoutineFromText(const QString& text);

// The speed trainer: the tempo of each pass, from the start towards the target (down when the
// target lies below the start), one step after every N clean passes, never past the target.
class SpeedTrainer {
public:
    void start(const RoutineSettings& settings);
    int tempo() const { return m_tempo; }
    bool finished() const { return m_finished; }
    int cleanPasses() const { return m_clean; }
    // The pass being played does not count.
    void markMissed() { m_missed = true; }
    // The pass being played has ended: counts it when clean, and steps when it completes N.
    // True when the tempo changed.
    bool passEnded();
    // One step back towards the start at once (never outside the tempo slider's range); the
    // clean passes count again from nought and the pass being played does not count.
    void backOff();
    // Whether the pass being played, if clean, finishes the training (at the target with stop
    // chosen): playback then ends at its end frame.
    bool lastPassIfClean() const;

private:
    int direction() const;

    RoutineSettings m_settings;
    int m_tempo = 0;
    int m_clean = 0;
    bool m_missed = false;
    bool m_finished = false;
};

// The status bar's account of a routine: "Pass 3 of 4 at 80 % -> 100 %"; the parts that do not
// apply are left out ("Pass 3", "Pass 3 of 4", "Pass 3 at 80 % -> 100 %").
QString RoutineStatusText(int pass, int passes, std::optional<int> trainerTempo, int target);

// A tempo found by tapping: four taps or more, each within two seconds of the last, give the
// beats per minute of their mean interval (within the count-in's range).
class TapTempo {
public:
    static constexpr int kTapsNeeded = 4;
    static constexpr std::int64_t kLongestGapMs = 2000;
    // A tap at `ms` (any steady clock); the tempo once enough taps were made.
    std::optional<int> tap(std::int64_t ms);

private:
    std::int64_t m_first = 0;
    std::int64_t m_last = 0;
    int m_taps = 0;
};

} // namespace brivano::practice
