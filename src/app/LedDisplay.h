// An LED-style time display: seven-segment digits on black, unlit segments faintly visible. It
// holds a time value (days, as the player's fields keep times) and shows it as "mm:ss" below an
// hour and "h:mm:ss" from an hour on. The pointer displays are the only home of the loop pointers,
// so the value read back is exactly the value set.
#pragma once

#include <QColor>
#include <QWidget>

namespace brivano::app {

inline const QColor kLedGrey(128, 128, 128);
inline const QColor kLedGreen(0, 255, 0);
inline const QColor kLedRed(255, 0, 0);
// Unlit segments are drawn in the digit colour at this opacity.
inline constexpr double kUnlitOpacity = 0.15;

class LedDisplay : public QWidget {
    Q_OBJECT
public:
    explicit LedDisplay(QWidget* parent = nullptr);

    double time() const { return m_time; }
    void setTime(double days);

    QColor digitColor() const { return m_digitColor; }
    void setDigitColor(const QColor& color);

    // The text the display shows.
    QString text() const;

    QSize sizeHint() const override { return {116, 40}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_time = 0.0;
    QColor m_digitColor = kLedGrey;
};

} // namespace brivano::app
