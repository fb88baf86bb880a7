// The spectrum display: turns one block of FFT magnitudes into one frame of a bar-graph analyser.
// Each column keeps a falling bar and a falling peak marker; a frame is drawn into an off-screen
// image (VisBuff), which the window then copies to the screen in one piece, so nothing flickers.
// The heights persist from frame to frame, across pauses and loads; nothing resets them.
//
// GUI thread only. A plain class: no base, no virtual operations, no widget.
#pragma once

#include "app/SpectrumColumns.h"

#include <QColor>
#include <QImage>

namespace brivano::app {

class TSpectrum {
public:
    // Makes the surface of the given size, filled with the background colour.
    TSpectrum(int Width, int Height);

    // Draws one frame from `FFTData` into VisBuff, offset by X and Y on the surface.
    void Draw(const spectrum::TFFTData& FFTData, int X, int Y);
    const QImage& frame() const { return VisBuff; }

    QImage VisBuff;
    QColor BkgColor = Qt::black; // background
    int SpecHeight = 100;        // highest bar in pixels
    QColor PenColor = Qt::white; // bars, lines and line-mode peaks
    QColor PeakColor = Qt::yellow;
    int DrawType = 0; // 0 lines, 1 bars, anything else draws no columns
    int DrawRes = 1;  // FFT bin step between columns
    bool FrmClear = true;
    int PeakFall = 1; // pixels a peak marker drops per frame
    int LineFall = 3; // pixels a bar drops per frame
    int ColWidth = 5; // bar width in bar mode; columns are one pixel wider
    bool ShowPeak = true;
    spectrum::ColumnHeights FFTPeacks{};
    spectrum::ColumnHeights FFTFallOff{};
};

} // namespace brivano::app
