#include "app/Spectrum.h"

#include <QPainter>

namespace brivano::app {

TSpectrum::TSpectrum(int Width, int Height) : VisBuff(Width, Height, QImage::Format_RGB32) {
    VisBuff.fill(BkgColor);
}

// Lines leave out their end point and rectangles their right and bottom edges: a bar of height h
// covers the h rows above `bottom`, a line-mode column runs from `bottom` itself up to h - 1 rows
// above it (so with Y = 0 it shows h - 1 pixels, its first one falling below the surface).
void TSpectrum::Draw(const spectrum::TFFTData& FFTData, int X, int Y) {
    const spectrum::TFFTData data = FFTData; // the caller's block stays untouched
    const int W = VisBuff.width();
    const int H = VisBuff.height();
    QPainter painter(&VisBuff);
    if (FrmClear)
        painter.fillRect(0, 0, W, H, BkgColor);

    spectrum::StepColumns(data, {DrawRes, SpecHeight, PeakFall, LineFall}, FFTPeacks, FFTFallOff);
    const int bottom = Y + H;
    for (int i = 0; i < spectrum::kColumnCount; ++i) {
        const int peak = FFTPeacks[i];
        const int bar = FFTFallOff[i];
        if (DrawType == 0) {
            const int x = X + i;
            if (bar > 0)
                painter.fillRect(x, bottom - bar + 1, 1, bar, PenColor);
            if (ShowPeak)
                painter.fillRect(x, bottom - peak, 1, 1, PenColor);
        } else if (DrawType == 1) {
            const int c = X + i * (ColWidth + 1);
            if (ShowPeak)
                painter.fillRect(c, bottom - peak, ColWidth, 1, PeakColor);
            if (bar > 0)
                painter.fillRect(c, bottom - bar, ColWidth, bar, PenColor);
        }
    }
}

} // namespace brivano::app
