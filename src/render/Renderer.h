// Renders an audio file through the player's engine on a null output into a WAV, FLAC, MP3 or
// Opus file.
#pragma once

#include "render/RenderOptions.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace brivano::render {

struct RenderResult {
    bool ok = false;
    std::string error;
    std::uint64_t frames = 0;         // frames written
    std::uint64_t clippedSamples = 0; // 16-bit output: samples cut at full scale
    bool cancelled = false;           // `cancel` was set: nothing was written
};

// `progress` (may be empty) gets the fraction done from time to time, on the calling thread.
// Setting `cancel` (from any thread) ends the render soon, leaving no file behind.
RenderResult renderFile(const RenderOptions& options,
                        const std::function<void(double)>& progress = {},
                        const std::atomic<bool>* cancel = nullptr);

} // namespace brivano::render
