// The spectrum's column arithmetic, free of any drawing: how high a magnitude draws, and how the
// kept bar and peak heights of a column fall from frame to frame. TSpectrum draws what this
// computes.
#pragma once

#include <array>

namespace brivano::app::spectrum {

// One block of FFT magnitudes as the window reads it: 512 bins and one spare element.
inline constexpr int kFftDataSize = 513;
// Columns per frame; column i shows bin i * DrawRes + kFirstBin.
inline constexpr int kColumnCount = 129;
// The lowest bins hold the DC part and the window's leakage around it, so they are skipped.
inline constexpr int kFirstBin = 5;
// Pixels per unit of magnitude: a full-scale sine gives about 0.5 in its bin, so any magnitude of
// 0.2 or more fills a 100-pixel display.
inline constexpr double kPixelsPerMagnitude = 500.0;

using TFFTData = std::array<float, kFftDataSize>;
using ColumnHeights = std::array<int, kColumnCount>;

// |magnitude| x 500 cut toward zero, at most `specHeight`. A value that is not a number draws
// nothing.
int ColumnHeight(float magnitude, int specHeight);

// A kept height jumps up to a new height at once and otherwise drops by `fall`, never below 0.
int FallToward(int kept, int height, int fall);

// What one frame does to the kept heights of every column. Bins past the end of `data` read as
// silence.
struct ColumnSettings {
    int drawRes = 1;
    int specHeight = 100;
    int peakFall = 1;
    int lineFall = 3;
};
void StepColumns(const TFFTData& data, const ColumnSettings& settings, ColumnHeights& peaks,
                 ColumnHeights& bars);

} // namespace brivano::app::spectrum
