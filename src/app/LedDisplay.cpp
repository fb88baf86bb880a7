/*
 * Draws a time as seven-segment digits. text() turns m_time into a clock string through
 * TimeToSeconds and FormatClock. paintEvent gives each character a cell on a grid where a digit is
 * 1 unit wide and 2 high, scales the whole row to fit the widget, and centres it. Digits are drawn
 * as seven bar paths, lit in the digit colour and unlit at kUnlitOpacity; a colon is drawn as two
 * dots. The setters repaint only when the value changes.
 */
#include "app/LedDisplay.h"

#include "common/TimeValue.h"

#include <QPainter>
#include <QPainterPath>
#include <array>

namespace brivano::app {

namespace {

// Segments a..g: top, upper right, lower right, bottom, lower left, upper left, middle.
constexpr std::array<std::uint8_t, 10> kDigitSegments = {
    0b0111111, 0b0000110, 0b1011011, 0b1001111, 0b1100110,
    0b1101101, 0b1111101, 0b0000111, 0b1111111, 0b1101111,
};

// Geometry in units of a digit cell that is 1 wide and 2 high.
constexpr double kThickness = 0.16;
constexpr double kGap = 0.03; // between neighbouring segments
constexpr double kColonWidth = 0.45;
constexpr double kCellGap = 0.25;

// A horizontal or vertical bar with pointed ends, from (x, y), `length` long.
QPainterPath bar(double x, double y, double length, bool horizontal) {
    // h is half the bar's thickness, so each bar is a hexagon whose ends come to a point on its
    // centre line.
    const double h = kThickness / 2;
    QPainterPath path;
    if (horizontal) {
        path.moveTo(x, y);
        path.lineTo(x + h, y - h);
        path.lineTo(x + length - h, y - h);
        path.lineTo(x + length, y);
        path.lineTo(x + length - h, y + h);
        path.lineTo(x + h, y + h);
    } else {
        path.moveTo(x, y);
        path.lineTo(x + h, y + h);
        path.lineTo(x + h, y + length - h);
        path.lineTo(x, y + length);
        path.lineTo(x - h, y + length - h);
        path.lineTo(x - h, y + h);
    }
    path.closeSubpath();
    return path;
}

std::array<QPainterPath, 7> segmentShapes() {
    // A gap at both ends keeps neighbouring bars from touching: 1 − 2 × 0.03 = 0.94 units.
    const double l = 1.0 - 2 * kGap; // horizontal length
    const double v = 1.0 - 2 * kGap; // vertical length
    return {
        bar(kGap, 0.0, l, true),        // a
        bar(1.0, kGap, v, false),       // b
        bar(1.0, 1.0 + kGap, v, false), // c
        bar(kGap, 2.0, l, true),        // d
        bar(0.0, 1.0 + kGap, v, false), // e
        bar(0.0, kGap, v, false),       // f
        bar(kGap, 1.0, l, true),        // g
    };
}

double cellWidth(QChar c) {
    return c == QLatin1Char(':') ? kColonWidth : 1.0;
}

} // namespace

LedDisplay::LedDisplay(QWidget* parent) : QWidget(parent) {
    // paintEvent fills the whole rect black, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void LedDisplay::setTime(double days) {
    // Equal values return early, so no repaint is scheduled.
    if (days == m_time)
        return;
    m_time = days;
    update();
}

void LedDisplay::setDigitColor(const QColor& color) {
    if (color == m_digitColor)
        return;
    m_digitColor = color;
    update();
}

QString LedDisplay::text() const {
    return FormatClock(TimeToSeconds(m_time));
}

void LedDisplay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.setRenderHint(QPainter::Antialiasing);

    const QString shown = text();
    // Sums the cells plus one gap between each pair. Example: "12:34" is 4 + 0.45 + 4 × 0.25 =
    // 5.45 units.
    double unitsWide = 0;
    for (QChar c : shown)
        unitsWide += cellWidth(c) + kCellGap;
    unitsWide -= kCellGap;

    // Scale the 2-unit-high digits into the widget with a margin, keeping their proportions.
    const double margin = 0.12 * height();
    // kThickness is added because bars stick out half a thickness past each cell edge. Example: at
    // 116 × 40, height gives (40 − 9.6) / 2.16 ≈ 14.1 and width gives (116 − 9.6) / 5.61 ≈ 19.0,
    // so height limits the scale.
    const double scale = std::min((height() - 2 * margin) / (2.0 + kThickness),
                                  (width() - 2 * margin) / (unitsWide + kThickness));
    const double left = (width() - unitsWide * scale) / 2;
    const double top = (height() - 2.0 * scale) / 2;
    painter.translate(left, top);
    painter.scale(scale, scale);
    painter.setPen(Qt::NoPen);

    QColor unlit = m_digitColor;
    unlit.setAlphaF(kUnlitOpacity);
    // Built once and shared by every display and every paint.
    static const auto shapes = segmentShapes();
    double x = 0;
    for (QChar c : shown) {
        if (c == QLatin1Char(':')) {
            const double d = kThickness * 1.2;
            painter.setBrush(m_digitColor);
            painter.drawEllipse(QRectF(x + kColonWidth / 2 - d / 2, 0.6 - d / 2, d, d));
            painter.drawEllipse(QRectF(x + kColonWidth / 2 - d / 2, 1.4 - d / 2, d, d));
        } else {
            const int digit = c.digitValue();
            // A non-digit character, such as "-", shows all seven segments unlit.
            const std::uint8_t lit = digit >= 0 ? kDigitSegments[digit] : 0;
            for (int s = 0; s < 7; ++s) {
                // Bit s of the mask lights shapes[s].
                painter.setBrush((lit >> s) & 1 ? m_digitColor : unlit);
                painter.drawPath(shapes[s].translated(x, 0));
            }
        }
        x += cellWidth(c) + kCellGap;
    }
}

} // namespace brivano::app
