// The status bar across the bottom of the client area: a row of sunken text panels of fixed widths.
#pragma once

#include <QList>
#include <QWidget>

class QLabel;

namespace brivano::app {

struct StatusPanelSpec {
    int width;
    Qt::Alignment alignment;
};

class StatusBar : public QWidget {
    Q_OBJECT
public:
    StatusBar(const QList<StatusPanelSpec>& panels, QWidget* parent = nullptr);

    int panelCount() const { return static_cast<int>(m_panels.size()); }
    QString panelText(int index) const;
    void setPanelText(int index, const QString& text);
    QLabel* panel(int index) const { return m_panels.value(index); }

private:
    QList<QLabel*> m_panels;
};

} // namespace brivano::app
