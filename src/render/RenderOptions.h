// What a render makes: the input, the output with its type, the sound settings and the passage.
#pragma once

#include "audio/AudioEngine.h"
#include "render/OutputFile.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace brivano::render {

struct RenderOptions {
    std::string input;
    std::string output;
    double tempoPercent = 0.0;            // -75..75
    double pitchSemitones = 0.0;          // -11..11
    double cents = 0.0;                   // -95..95
    int volume = 100;                     // 0..100
    int pan = 0;                          // -10..10
    std::optional<std::array<int, 8>> eq; // slider positions 0..19
    std::optional<double> fromSeconds;
    std::optional<double> toSeconds;
    int repeat = 1;
    // Around the repeated passage, as the player plays it: the pause and count-in before each
    // pass (its pass limit is set from `repeat`), and the tempo of each pass when a speed
    // trainer steps it (empty: tempoPercent throughout; the first entry is tempoPercent).
    audio::LoopRoutine routine;
    std::vector<double> passTempos;
    int threads = 0;                         // stretches made side by side; 0 = one per core
    OutputFormat format = OutputFormat::Wav; // --format, else by the output's extension
    bool floatOutput = false;                // WAV: 32-bit float samples instead of 16-bit PCM
    bool quick = false;                      // the stretcher's quicker join search
    bool finer = false;                      // the Finer stretcher instead of the Standard one
    bool help = false;
};

// Whether a routine surrounds the passes; the passage then goes round the engine's loop even when
// played once, as the player plays it.
inline bool hasRoutine(const RenderOptions& o) {
    return o.routine != audio::LoopRoutine{} || !o.passTempos.empty();
}

// The tempo of pass `pass` (from 0); a trainer holds its last tempo.
inline double passTempo(const RenderOptions& o, std::size_t pass) {
    if (o.passTempos.empty())
        return o.tempoPercent;
    return o.passTempos[std::min(pass, o.passTempos.size() - 1)];
}

} // namespace brivano::render
