/*
 * Paints a push button in two passes: the style draws the button's bevel with the caption removed,
 * then the caption is drawn word-wrapped and centred in the style's contents rectangle, inset by a
 * pixel on each side and greyed when the button is disabled.
 */
#include "app/WrapButton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace brivano::app {

WrapButton::WrapButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

void WrapButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear(); // the bevel only; the caption is drawn wrapped below
    painter.drawControl(QStyle::CE_PushButton, option);
    const QRect textArea = style()
                               ->subElementRect(QStyle::SE_PushButtonContents, &option, this)
                               .adjusted(1, 1, -1, -1);
    painter.drawItemText(textArea, Qt::AlignCenter | Qt::TextWordWrap, palette(), isEnabled(),
                         text(), QPalette::ButtonText);
}

} // namespace brivano::app
