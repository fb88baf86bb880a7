/*
 * Paints the main window's background gradient and a rounded, shaded panel for each band added.
 * addBand repaints only the new band's rectangle. MakeBannerPicture draws a separate pixmap with a
 * gradient, three wave strokes and the product name.
 */
#include "app/ClientArea.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace brivano::app {

ClientArea::ClientArea(QWidget* parent) : QWidget(parent) {
    // paintEvent fills the whole rectangle, so Qt can skip erasing first; any paint code added
    // here must still cover every pixel.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ClientArea::addBand(const QRect& band) {
    m_bands.append(band);
    update(band);
}

// Bands are drawn in the order they were added, so a later band covers an earlier one where they
// overlap.
void ClientArea::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient background(0, 0, 0, height());
    background.setColorAt(0.0, QColor(214, 214, 210));
    background.setColorAt(1.0, QColor(176, 178, 180));
    painter.fillRect(rect(), background);

    painter.setRenderHint(QPainter::Antialiasing);
    for (const QRect& band : m_bands) {
        QLinearGradient shade(band.topLeft(), band.bottomLeft());
        shade.setColorAt(0.0, QColor(236, 238, 242));
        shade.setColorAt(0.5, QColor(198, 204, 214));
        shade.setColorAt(1.0, QColor(226, 228, 232));
        QPainterPath path;
        // The half-pixel inset puts the 1-pixel outline on pixel centres inside the band, so
        // antialiasing keeps it sharp.
        path.addRoundedRect(QRectF(band).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        painter.fillPath(path, shade);
        painter.setPen(QColor(150, 154, 160));
        painter.drawPath(path);
    }
}

QPixmap MakeBannerPicture(const QSize& size) {
    QPixmap picture(size);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, size.width(), size.height());
    sky.setColorAt(0.0, QColor(18, 32, 64));
    sky.setColorAt(1.0, QColor(70, 110, 170));
    painter.fillRect(picture.rect(), sky);
    // A few sine-shaped strokes, as a sound wave.
    for (int line = 0; line < 3; ++line) {
        QPainterPath wave;
        // For a height of 100 the three base lines are at 62, 70 and 78, with amplitudes 10, 7 and
        // 4 and alphas 170, 130 and 90.
        const double base = size.height() * (0.62 + 0.08 * line);
        wave.moveTo(0, base);
        for (int x = 0; x <= size.width(); x += 4)
            wave.lineTo(x, base + (10 - 3 * line) * std::sin((x + 30 * line) / 18.0));
        painter.setPen(QPen(QColor(150, 200, 255, 170 - 40 * line), 2));
        painter.drawPath(wave);
    }
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(size.height() / 4);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(235, 240, 250));
    painter.drawText(QRect(0, size.height() / 8, size.width(), size.height() / 3), Qt::AlignCenter,
                     QStringLiteral("Brivano"));
    return picture;
}

} // namespace brivano::app
