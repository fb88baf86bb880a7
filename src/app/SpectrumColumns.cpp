/*
 * Maps each column to its bin, turns that bin's magnitude into a height, and moves the column's
 * kept peak and bar heights toward it, each at its own fall rate.
 */
#include "app/SpectrumColumns.h"

#include <cmath>

namespace brivano::app::spectrum {

int ColumnHeight(float magnitude, int specHeight) {
    const double y = std::fabs(static_cast<double>(magnitude)) * kPixelsPerMagnitude;
    // NaN fails every comparison, so it has to be caught here, before the clamp and the cast to
    // int.
    if (std::isnan(y))
        return 0;
    if (y > specHeight)
        return specHeight;
    return static_cast<int>(y);
}

int FallToward(int kept, int height, int fall) {
    // Example: kept 40, new height 30 and fall 3 give 37, while a new height of 45 replaces the
    // kept height at once.
    const int next = height >= kept ? height : kept - fall;
    return next < 0 ? 0 : next;
}

void StepColumns(const TFFTData& data, const ColumnSettings& settings, ColumnHeights& peaks,
                 ColumnHeights& bars) {
    for (int i = 0; i < kColumnCount; ++i) {
        const long bin = static_cast<long>(i) * settings.drawRes + kFirstBin;
        const float magnitude =
            bin >= 0 && bin < kFftDataSize ? data[static_cast<std::size_t>(bin)] : 0.0f;
        const int y = ColumnHeight(magnitude, settings.specHeight);
        peaks[i] = FallToward(peaks[i], y, settings.peakFall);
        bars[i] = FallToward(bars[i], y, settings.lineFall);
    }
}

} // namespace brivano::app::spectrum
