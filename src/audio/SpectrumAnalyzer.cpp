#include "audio/SpectrumAnalyzer.h"

#include <fftw3.h>

#include <cmath>
#include <complex>
#include <mutex>
#include <numbers>

namespace brivano::audio {

namespace {

// FFTW's planner keeps global state: making and destroying plans must not overlap, also when
// several engines start at once on several threads (the render tool does that). Running a plan
// needs no lock.
std::mutex& plannerMutex() {
    static std::mutex mutex;
    return mutex;
}

} // namespace

struct SpectrumAnalyzer::Plan {
    struct FftwFree {
        void operator()(void* p) const { fftwf_free(p); }
    };

    Plan() {
        std::lock_guard lock(plannerMutex());
        plan = fftwf_plan_dft_r2c_1d(kSize, input.get(), output.get(), FFTW_ESTIMATE);
    }
    ~Plan() {
        std::lock_guard lock(plannerMutex());
        fftwf_destroy_plan(plan);
    }
    Plan(const Plan&) = delete;
    Plan& operator=(const Plan&) = delete;

    std::unique_ptr<float, FftwFree> input{fftwf_alloc_real(kSize)};
    std::unique_ptr<fftwf_complex, FftwFree> output{fftwf_alloc_complex(kSize / 2 + 1)};
    fftwf_plan plan = nullptr;
};

SpectrumAnalyzer::SpectrumAnalyzer() : m_plan(std::make_unique<Plan>()) {
    // The periodic Hann window sums to kSize / 2, so a sine of amplitude A centred on a bin
    // yields A * kSize / 4 there; scaling by 2 / kSize gives A / 2.
    for (int i = 0; i < kSize; ++i)
        m_window[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / kSize));
}

SpectrumAnalyzer::~SpectrumAnalyzer() = default;

void SpectrumAnalyzer::analyse(const std::array<float, kSize>& samples,
                               std::array<float, kFftBins>& magnitudes) {
    float* in = m_plan->input.get();
    for (int i = 0; i < kSize; ++i)
        in[i] = samples[i] * m_window[i];
    fftwf_execute(m_plan->plan);
    const fftwf_complex* out = m_plan->output.get();
    constexpr float kScale = 2.0f / kSize;
    for (int k = 0; k < kFftBins; ++k)
        magnitudes[k] = std::hypot(out[k][0], out[k][1]) * kScale;
}

} // namespace brivano::audio
