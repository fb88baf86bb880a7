// A push button whose caption wraps onto several lines at word boundaries to fit its width.
#pragma once

#include <QPushButton>

namespace brivano::app {

class WrapButton : public QPushButton {
    Q_OBJECT
public:
    explicit WrapButton(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace brivano::app
