/*
 * Builds interleaved stereo test signals, picks channels and ranges out of them, measures
 * frequency, level and clicks, and drives an AudioEngine over a null output. A test makes a
 * signal, loads it with EngineHarness::load, pulls rendered frames through the output's advance,
 * and measures one channel with channel and slice. The harness keeps raw pointers to the output
 * and its lost-reason string after the engine takes ownership, so loseOutput can make a started
 * output report itself gone until its next start.
 */
#include "EngineTestSupport.h"

#include "audio/LoopSource.h"
#include "audio/MemoryDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>

namespace brivano::test {

using namespace brivano::audio;

// Frames are truncated, so 1.0 s gives 44100 frames or 88200 floats, with left at even and right
// at odd indexes.
Samples sine(double seconds, double hz, double amplitude, float rightSign) {
    const auto frames = static_cast<std::size_t>(seconds * kSampleRate);
    Samples s(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        const auto v =
            static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz *
                                                    static_cast<double>(i) / kSampleRate));
        s[2 * i] = v;
        s[2 * i + 1] = rightSign * v;
    }
    return s;
}

Samples sweep(double seconds) {
    const auto frames = static_cast<std::size_t>(seconds * kSampleRate);
    Samples s(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        const auto v = static_cast<float>(
            0.5 * std::sin(2.0 * std::numbers::pi * (kSweepStart * t + kSweepRate * t * t / 2.0)));
        s[2 * i] = v;
        s[2 * i + 1] = v;
    }
    return s;
}

float loopSeamSample(const Samples& source, std::int64_t start, std::int64_t end, std::int64_t i,
                     int ch) {
    // The half-frame offset keeps the angle strictly between 0 and pi/2. Since sin^2 + cos^2 = 1,
    // the fade keeps equal power: frame 0 is mostly what follows end, and the last seam frame is
    // mostly the passage start.
    const double angle =
        std::numbers::pi / 2.0 * (static_cast<double>(i) + 0.5) / LoopSource::kSeamFadeFrames;
    const auto at = [&](std::int64_t frame) {
        const auto k = static_cast<std::size_t>(frame * 2 + ch);
        // Indexes at or past the source size read as silence.
        return k < source.size() ? static_cast<double>(source[k]) : 0.0;
    };
    return static_cast<float>(std::sin(angle) * at(start + i) + std::cos(angle) * at(end + i));
}

Samples noise(double seconds, std::uint32_t seed) {
    // The fixed seed repeats the signal on every run. The single generator fills left and right
    // alternately, so the channels differ.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    Samples s(static_cast<std::size_t>(seconds * kSampleRate) * 2);
    for (float& v : s)
        v = dist(rng);
    return s;
}

Samples bursts(double seconds, double every) {
    const auto frames = static_cast<std::size_t>(seconds * kSampleRate);
    Samples s(frames * 2, 0.0f);
    const auto length = static_cast<std::size_t>(0.02 * kSampleRate);
    // A burst starts only if its 20 ms fit before the end. With seconds = 1 and every = 0.3,
    // bursts start at 0.3, 0.6 and 0.9 s, each 882 frames long.
    for (double t = every; t + 0.02 < seconds; t += every) {
        const auto start = static_cast<std::size_t>(std::llround(t * kSampleRate));
        for (std::size_t i = 0; i < length; ++i) {
            const auto v = static_cast<float>(0.8 * std::sin(2.0 * std::numbers::pi * 1000.0 *
                                                             static_cast<double>(i) / kSampleRate));
            s[2 * (start + i)] = v;
            s[2 * (start + i) + 1] = v;
        }
    }
    return s;
}

std::vector<float> channel(const Samples& s, int ch) {
    std::vector<float> mono(s.size() / 2);
    for (std::size_t i = 0; i < mono.size(); ++i)
        mono[i] = s[2 * i + static_cast<std::size_t>(ch)];
    return mono;
}

std::vector<float> slice(const std::vector<float>& mono, std::size_t from, std::size_t count) {
    // Both bounds are clamped: on 100 samples, from = 90 and count = 22 give 10 samples, and any
    // start past the end gives an empty vector.
    from = std::min(from, mono.size());
    count = std::min(count, mono.size() - from);
    return {mono.begin() + static_cast<std::ptrdiff_t>(from),
            mono.begin() + static_cast<std::ptrdiff_t>(from + count)};
}

namespace {

// Magnitude of the Hann-windowed spectrum of `x` at `hz` (a single-bin DTFT).
double magnitudeAt(const std::vector<float>& x, const std::vector<double>& window, double hz) {
    const double w = 2.0 * std::numbers::pi * hz / kSampleRate;
    std::complex<double> sum = 0.0;
    // The phasor is rotated by one fixed step per sample rather than recomputed, so sum = sum of
    // x[i]*window[i]*e^(-j*w*i).
    const std::complex<double> step = std::polar(1.0, -w);
    std::complex<double> phasor = 1.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        sum += static_cast<double>(x[i]) * window[i] * phasor;
        phasor *= step;
        if ((i & 1023) == 1023)
            phasor /= std::abs(phasor); // keeps the running phasor on the unit circle
    }
    return std::abs(sum);
}

} // namespace

double peakFrequencyNear(const std::vector<float>& mono, double expectedHz, double span) {
    const std::size_t n = mono.size();
    std::vector<double> window(n);
    // Periodic Hann window, dividing by n, shared by every magnitudeAt call of the search.
    for (std::size_t i = 0; i < n; ++i)
        window[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                         static_cast<double>(n));
    // Coarse scan in steps of a quarter of the resolution, then a golden-section search.
    const double resolution = static_cast<double>(kSampleRate) / static_cast<double>(n);
    // A start of -1 lets the first scanned frequency win even on silence.
    double best = expectedHz, bestMag = -1.0;
    // On 44100 samples the resolution is 1 Hz, so a search at 440 Hz with span 0.1 scans 396 to
    // 484 Hz in 0.25 Hz steps.
    for (double f = expectedHz * (1.0 - span); f <= expectedHz * (1.0 + span);
         f += resolution / 4.0) {
        const double m = magnitudeAt(mono, window, f);
        if (m > bestMag) {
            bestMag = m;
            best = f;
        }
    }
    double lo = best - resolution / 4.0, hi = best + resolution / 4.0;
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    // g is about 0.618, and each iteration shrinks [lo, hi] by g while reusing one of the two
    // magnitudes. Forty iterations narrow a 0.5 Hz bracket to about 2e-9 Hz.
    double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
    double fa = magnitudeAt(mono, window, a), fb = magnitudeAt(mono, window, b);
    for (int i = 0; i < 40; ++i) {
        if (fa > fb) {
            hi = b;
            b = a;
            fb = fa;
            a = hi - g * (hi - lo);
            fa = magnitudeAt(mono, window, a);
        } else {
            lo = a;
            a = b;
            fa = fb;
            b = lo + g * (hi - lo);
            fb = magnitudeAt(mono, window, b);
        }
    }
    return (lo + hi) / 2.0;
}

double rms(const std::vector<float>& mono) {
    double sum = 0.0;
    for (float v : mono)
        sum += static_cast<double>(v) * v;
    // Empty input returns 0 instead of dividing by zero.
    return mono.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(mono.size()));
}

double roughness(const std::vector<float>& mono, double hz) {
    double worst = 0.0;
    double peak = 0.0;
    for (std::size_t i = 1; i + 1 < mono.size(); ++i) {
        worst = std::max(worst,
                         std::fabs(static_cast<double>(mono[i + 1]) - 2.0 * mono[i] + mono[i - 1]));
        peak = std::max(peak, static_cast<double>(std::fabs(mono[i])));
    }
    const double w = 2.0 * std::numbers::pi * hz / kSampleRate;
    // Silence, or fewer than three samples, gives 0.
    return peak > 0.0 ? worst / (peak * w * w) : 0.0;
}

namespace {

// Null output with a fixed reported latency, whose lostReason is the public `lost` string that
// EngineHarness writes through m_lost.
class LatentNullOutput : public NullOutput {
public:
    explicit LatentNullOutput(std::int64_t latency) : m_latency(latency) {}
    std::int64_t latencyFrames() const override { return m_latency; }
    // A device lost while started comes back at the next start.
    bool start(RenderCallback callback, std::string* error) override {
        lost.clear();
        return NullOutput::start(std::move(callback), error);
    }
    std::string lostReason() const override { return lost; }

    std::string lost;

private:
    std::int64_t m_latency;
};

} // namespace

EngineHarness::EngineHarness(std::int64_t deviceLatency) {
    auto out = std::make_unique<LatentNullOutput>(deviceLatency);
    // Both pointers are taken before the unique_ptr is moved into the engine, after which `out` is
    // empty.
    output = out.get();
    m_lost = &out->lost;
    if (!engine.init(std::move(out)))
        ADD_FAILURE() << "the engine does not start on a null output";
}

void EngineHarness::loseOutput(const std::string& reason) {
    *m_lost = reason;
}

StreamHandle EngineHarness::load(Samples samples) {
    return engine.createStream(std::make_unique<MemoryDecoder>(std::move(samples)));
}

Samples EngineHarness::pull(std::int64_t frames, int block) {
    Samples out(static_cast<std::size_t>(frames) * 2);
    for (std::int64_t done = 0; done < frames;) {
        // The last block may be shorter: 1000 frames in blocks of 512 render 512, then 488.
        const int n = static_cast<int>(std::min<std::int64_t>(block, frames - done));
        output->advance(n, out.data() + done * 2);
        done += n;
    }
    return out;
}

Samples EngineHarness::pullToEnd(StreamHandle stream, int block) {
    Samples all;
    std::vector<float> buffer(static_cast<std::size_t>(block) * 2);
    // A generous bound: no test plays more than ten minutes of output.
    for (int guard = 0; guard < 10 * 60 * kSampleRate / block; ++guard) {
        const std::int64_t before = engine.framesOutput(stream);
        output->advance(block, buffer.data());
        // Only as many leading frames as the stream advanced are kept, so silence after its end is
        // dropped.
        const std::int64_t played = engine.framesOutput(stream) - before;
        all.insert(all.end(), buffer.begin(), buffer.begin() + played * 2);
        if (engine.state(stream) == PlaybackState::Stopped)
            return all;
    }
    ADD_FAILURE() << "the stream did not stop at its end";
    return all;
}

const char* stretcherName(audio::StretchEngine engine) {
    // Any value other than Finer is named "Standard".
    return engine == audio::StretchEngine::Finer ? "Finer" : "Standard";
}

bool useStretcher(audio::AudioEngine& engine, audio::StreamHandle stream,
                  audio::StretchEngine stretcher) {
    audio::TempoOptions options;
    options.engine = stretcher;
    // The other TempoOptions fields keep their defaults.
    return engine.setTempoOptions(stream, options);
}

} // namespace brivano::test
