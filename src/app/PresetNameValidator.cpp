#include "app/PresetNameValidator.h"

#include "presets/PresetName.h"

#include <QLineEdit>
#include <algorithm>

namespace brivano::app {

namespace {

qsizetype CommonPrefix(const QString& a, const QString& b, qsizetype limit) {
    qsizetype n = 0;
    while (n < limit && a.at(n) == b.at(n))
        ++n;
    return n;
}

qsizetype CommonSuffix(const QString& a, const QString& b, qsizetype limit) {
    qsizetype n = 0;
    while (n < limit && a.at(a.size() - 1 - n) == b.at(b.size() - 1 - n))
        ++n;
    return n;
}

} // namespace

PresetNameValidator::PresetNameValidator(QLineEdit* edit, std::function<int()> maxLength)
    : QValidator(edit), m_maxLength(std::move(maxLength)), m_previous(edit->text()) {
    // The field commits a change before it reports it, so the text seen here is always the one
    // before the change under validation.
    connect(edit, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_previous = text; });
    edit->setValidator(this);
}

QValidator::State PresetNameValidator::validate(QString& input, int& pos) const {
    const QString& before = m_previous;
    if (input == before)
        return Acceptable;

    // The field leaves its cursor right after what it inserted, so the text after the cursor is
    // what stayed behind the change; where that does not hold (undo, redo) the longest unchanged
    // tail is taken instead.
    qsizetype tail = input.size() - pos;
    if (tail < 0 || tail > before.size() || input.right(tail) != before.right(tail))
        tail = CommonSuffix(input, before, std::min(input.size(), before.size()));
    const qsizetype head =
        CommonPrefix(input, before, std::min(input.size() - tail, before.size() - tail));
    const QString inserted = input.mid(head, input.size() - head - tail);
    if (inserted.isEmpty())
        return Acceptable; // only removed

    QString cleaned;
    for (QChar c : inserted) {
        if (c.isSpace())
            c = QLatin1Char(' ');
        else if (c == QLatin1Char('\b') || !presets::IsAllowedNameCharacter(c))
            continue;
        if (c == QLatin1Char(' ') && head + cleaned.size() == 0)
            continue;
        cleaned += c;
    }
    const qsizetype room = std::max<qsizetype>(0, m_maxLength() - (head + tail));
    cleaned.truncate(room);

    input = input.left(head) + cleaned + input.right(tail);
    pos = static_cast<int>(head + cleaned.size());
    return Acceptable;
}

} // namespace brivano::app
