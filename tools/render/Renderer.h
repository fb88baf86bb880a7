// Renders an audio file through the player's engine on a null output into a WAV file.
#pragma once

#include "RenderOptions.h"

#include <cstdint>
#include <functional>
#include <string>

namespace brivano::render {

struct RenderResult {
    bool ok = false;
    std::string error;
    std::uint64_t frames = 0;         // frames written
    std::uint64_t clippedSamples = 0; // 16-bit output: samples cut at full scale
};

// `progress` (may be empty) gets the fraction done from time to time.
RenderResult renderFile(const RenderOptions& options,
                        const std::function<void(double)>& progress = {});

} // namespace brivano::render
