/*
 * Builds one sunken, fixed-width label per panel spec in a horizontal row, with a stretch after
 * the last one so the panels stay at the left; a panel's index follows spec order.
 */
#include "app/StatusBar.h"

#include <QHBoxLayout>
#include <QLabel>

namespace brivano::app {

StatusBar::StatusBar(const QList<StatusPanelSpec>& panels, QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 1, 0, 0);
    layout->setSpacing(2);
    for (const StatusPanelSpec& spec : panels) {
        auto* label = new QLabel(this);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setFixedWidth(spec.width);
        label->setAlignment(spec.alignment | Qt::AlignVCenter);
        label->setIndent(2);
        layout->addWidget(label);
        m_panels.append(label);
    }
    layout->addStretch(1);
}

// An index out of range gives an empty string rather than a failure, because value() returns null
// there; setPanelText likewise ignores such an index.
QString StatusBar::panelText(int index) const {
    const QLabel* label = m_panels.value(index);
    return label ? label->text() : QString();
}

void StatusBar::setPanelText(int index, const QString& text) {
    if (QLabel* label = m_panels.value(index))
        label->setText(text);
}

} // namespace brivano::app
