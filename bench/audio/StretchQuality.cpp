// Measures of a stretched signal, for bench/audio/compare_stretch.sh. Reads raw mono 32-bit float
// samples at 44100 Hz (ffmpeg -f f32le -ac 1).
//
//   bench_stretch_quality tones FILE HZ [HZ...]  level of everything but the given tones, in dB
//                                                 under them (two seconds from the middle,
//                                                 Blackman-Harris window, +-12 Hz counted as
//                                                 the tone)
//   bench_stretch_quality clicks FILE SECONDS     how long each click lasts: the median time
//                                                 holding 90 % of a click's energy, in ms, for
//                                                 clicks every SECONDS seconds of output
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double kRate = 44100.0;

std::vector<float> readRaw(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::copy(bytes.begin(), bytes.begin() + static_cast<long>(samples.size() * sizeof(float)),
              reinterpret_cast<char*>(samples.data()));
    return samples;
}

int tones(const std::vector<float>& x, const std::vector<double>& hz) {
    const std::size_t n = 2 * static_cast<std::size_t>(kRate);
    if (x.size() < n + 1000) {
        std::fprintf(stderr, "too short\n");
        return 1;
    }
    const std::size_t from = (x.size() - n) / 2;
    std::vector<float> in(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = 2.0 * std::numbers::pi * static_cast<double>(i) / (n - 1);
        const double w =
            0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
        in[i] = static_cast<float>(x[from + i] * w);
    }
    std::vector<fftwf_complex> out(n / 2 + 1);
    fftwf_plan plan =
        fftwf_plan_dft_r2c_1d(static_cast<int>(n), in.data(), out.data(), FFTW_ESTIMATE);
    fftwf_execute(plan);
    fftwf_destroy_plan(plan);
    double wanted = 0.0, rest = 0.0;
    for (std::size_t k = 1; k < out.size(); ++k) {
        const double f = static_cast<double>(k) * kRate / n;
        const double p =
            static_cast<double>(out[k][0]) * out[k][0] + static_cast<double>(out[k][1]) * out[k][1];
        const bool isTone =
            std::any_of(hz.begin(), hz.end(), [f](double h) { return std::fabs(f - h) <= 12.0; });
        (isTone ? wanted : rest) += p;
    }
    std::printf("%.1f\n", 10.0 * std::log10(rest / wanted));
    return 0;
}

int clicks(const std::vector<float>& x, double period) {
    const auto span = static_cast<std::size_t>(period * kRate);
    std::vector<double> spreads;
    // Skips the first and the last click: the stretchers start and end there.
    for (std::size_t start = span; start + 2 * span <= x.size(); start += span) {
        // The window centred on the click's expected place.
        const std::size_t from = start - span / 2;
        std::vector<double> e(span);
        double total = 0.0;
        for (std::size_t i = 0; i < span; ++i) {
            e[i] = static_cast<double>(x[from + i]) * x[from + i];
            total += e[i];
        }
        if (total <= 0.0)
            continue;
        // The shortest stretch holding 90 % of the energy, found with two pointers.
        std::size_t best = span, lo = 0;
        double sum = 0.0;
        for (std::size_t hi = 0; hi < span; ++hi) {
            sum += e[hi];
            while (sum - e[lo] >= 0.9 * total)
                sum -= e[lo++];
            if (sum >= 0.9 * total)
                best = std::min(best, hi - lo + 1);
        }
        spreads.push_back(1000.0 * static_cast<double>(best) / kRate);
    }
    if (spreads.empty()) {
        std::fprintf(stderr, "no clicks\n");
        return 1;
    }
    std::nth_element(spreads.begin(), spreads.begin() + spreads.size() / 2, spreads.end());
    std::printf("%.1f\n", spreads[spreads.size() / 2]);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 2 ? argv[1] : "";
    if (mode == "tones" && argc > 3) {
        std::vector<double> hz;
        for (int i = 3; i < argc; ++i)
            hz.push_back(std::atof(argv[i]));
        return tones(readRaw(argv[2]), hz);
    }
    if (mode == "clicks" && argc == 4)
        return clicks(readRaw(argv[2]), std::atof(argv[3]));
    std::fprintf(stderr,
                 "usage: bench_stretch_quality tones FILE HZ [HZ...] | clicks FILE SECONDS\n");
    return 2;
}
