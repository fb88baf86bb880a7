// Keeps the preset-name field to what a preset string can hold, whatever way text reaches it
// (pasted with the keyboard or the mouse, dropped, inserted). The typing filter of the window
// already refuses single typed characters; this catches everything else: of the inserted text,
// white space becomes a space, every other character outside the name set goes, nothing new may
// start the name with a space, and the insertion is cut so that the name never grows past the
// room the pointers leave. Text that is only removed passes as it is (a space left at the front
// that way is refused when the name is used, with its message).
#pragma once

#include <QString>
#include <QValidator>
#include <functional>

class QLineEdit;

namespace brivano::app {

class PresetNameValidator : public QValidator {
    Q_OBJECT
public:
    // `maxLength` tells the longest name that fits with the current pointers. The validator
    // follows `edit`'s text to see what each change inserted, and installs itself on it.
    PresetNameValidator(QLineEdit* edit, std::function<int()> maxLength);

    State validate(QString& input, int& pos) const override;

private:
    std::function<int()> m_maxLength;
    QString m_previous; // the field's text before the change being validated
};

} // namespace brivano::app
