// The main window's client area: a grey background with a soft gradient and the decorative bands
// behind the slider rows. Drawn, so the program ships no pictures.
#pragma once

#include <QList>
#include <QRect>
#include <QWidget>

namespace brivano::app {

class ClientArea : public QWidget {
    Q_OBJECT
public:
    explicit ClientArea(QWidget* parent = nullptr);

    // A band drawn behind a row of controls.
    void addBand(const QRect& band);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<QRect> m_bands;
};

// A banner picture of the given size, drawn once.
QPixmap MakeBannerPicture(const QSize& size);

} // namespace brivano::app
