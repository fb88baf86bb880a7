// Magnitudes of a 1024-point FFT of the most recent output, for the spectrum display.
//
// Thread: the thread that owns the engine (FFTW's planner is not thread-safe: plans are made and
// destroyed under a lock shared by all analysers; each engine makes its plan once).
#pragma once

#include "audio/AudioEngine.h"

#include <array>
#include <memory>

namespace brivano::audio {

class SpectrumAnalyzer {
public:
    static constexpr int kSize = 1024;

    SpectrumAnalyzer();
    ~SpectrumAnalyzer();
    SpectrumAnalyzer(const SpectrumAnalyzer&) = delete;
    SpectrumAnalyzer& operator=(const SpectrumAnalyzer&) = delete;

    // Hann-windowed FFT of `samples` (mono, oldest first); a full-scale sine centred on a bin
    // gives 0.5 there.
    void analyse(const std::array<float, kSize>& samples, std::array<float, kFftBins>& magnitudes);

private:
    struct Plan;
    std::unique_ptr<Plan> m_plan;
    std::array<float, kSize> m_window;
};

} // namespace brivano::audio
