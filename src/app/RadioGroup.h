// A framed group of radio buttons with a selected index; -1 means that no button is selected.
#pragma once

#include <QGroupBox>
#include <QList>

class QButtonGroup;
class QRadioButton;

namespace brivano::app {

class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    RadioGroup(const QString& caption, const QStringList& items, QWidget* parent = nullptr);

    int itemIndex() const;
    // Clamped to -1 .. count - 1, so an index read from a file can never point past the items.
    void setItemIndex(int index);
    QRadioButton* button(int index) const { return m_buttons.value(index); }

private:
    QButtonGroup* m_group;
    QList<QRadioButton*> m_buttons;
};

} // namespace brivano::app
