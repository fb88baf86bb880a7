// What a render makes: the input, the output with its type, the sound settings and the passage.
#pragma once

#include "render/OutputFile.h"

#include <array>
#include <optional>
#include <string>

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
    int threads = 0;                         // stretches made side by side; 0 = one per core
    OutputFormat format = OutputFormat::Wav; // --format, else by the output's extension
    bool floatOutput = false;                // WAV: 32-bit float samples instead of 16-bit PCM
    bool quick = false;                      // the stretcher's quicker join search
    bool finer = false;                      // the Finer stretcher instead of the Standard one
    bool help = false;
};

} // namespace brivano::render
