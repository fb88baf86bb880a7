#include "settings/IniFile.h"

#include "common/AtomicFile.h"

#include <QFile>
#include <QStringDecoder>

namespace brivano::settings {

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF");

// The file as raw lines, so that untouched lines are written back exactly as they were read.
struct Document {
    QList<QByteArray> lines;
    QByteArray lineEnd = "\n";
    bool hasBom = false;
};

// Values written by the program are UTF-8; a file edited with an 8-bit editor is read as Latin-1
// rather than turned into replacement characters.
QString decodeLine(const QByteArray& bytes) {
    // Stateless, so that a line ending in half a UTF-8 sequence counts as an error.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

enum class Load { Ok, Missing, Failed };

Load loadDocument(const QString& path, Document& doc, QString* error) {
    QFile file(path);
    if (!file.exists())
        return Load::Missing;
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return Load::Failed;
    }
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        return Load::Failed;
    }
    if (data.startsWith(kUtf8Bom)) {
        doc.hasBom = true;
        data.remove(0, kUtf8Bom.size());
    }
    if (data.contains("\r\n"))
        doc.lineEnd = "\r\n";
    if (data.isEmpty())
        return Load::Ok;
    if (data.endsWith('\n'))
        data.chop(1);
    doc.lines = data.split('\n');
    for (QByteArray& line : doc.lines)
        if (line.endsWith('\r'))
            line.chop(1);
    return Load::Ok;
}

QByteArray serialise(const Document& doc) {
    QByteArray out;
    if (doc.hasBom)
        out += kUtf8Bom;
    for (const QByteArray& line : doc.lines) {
        out += line;
        out += doc.lineEnd;
    }
    return out;
}

// The section name of a header line ("[NAME]"), or nothing for any other line.
std::optional<QString> sectionName(const QByteArray& line) {
    const QString text = decodeLine(line).trimmed();
    if (!text.startsWith(QLatin1Char('[')))
        return std::nullopt;
    const qsizetype close = text.indexOf(QLatin1Char(']'));
    if (close < 0)
        return std::nullopt;
    return text.mid(1, close - 1).trimmed();
}

// Key and value of a "key=value" line; comments and other lines give nothing.
std::optional<std::pair<QString, QString>> keyValue(const QByteArray& line) {
    const QString text = decodeLine(line);
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('[')))
        return std::nullopt;
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    if (eq < 0)
        return std::nullopt;
    return std::make_pair(text.left(eq).trimmed(), text.mid(eq + 1).trimmed());
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Lines [begin, end) of the first section called `name`: begin is the header line.
struct Range {
    qsizetype begin;
    qsizetype end;
};

std::optional<Range> findSection(const Document& doc, const QString& name, qsizetype from = 0) {
    for (qsizetype i = from; i < doc.lines.size(); ++i) {
        const auto header = sectionName(doc.lines[i]);
        if (!header || !sameName(*header, name))
            continue;
        qsizetype end = i + 1;
        while (end < doc.lines.size() && !sectionName(doc.lines[end]))
            ++end;
        return Range{i, end};
    }
    return std::nullopt;
}

QByteArray entryLine(const QString& key, const QString& value) {
    return key.toUtf8() + '=' + value.toUtf8();
}

bool isWritable(const QString& text, QString* error) {
    if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))) {
        if (error)
            *error = QStringLiteral("A value with a line break cannot be stored");
        return false;
    }
    return true;
}

// Appends a section at the end, with one blank line between it and what comes before.
void appendSection(Document& doc, const QString& section, const QList<QByteArray>& body) {
    if (!doc.lines.isEmpty() && !doc.lines.last().trimmed().isEmpty())
        doc.lines.append(QByteArray());
    doc.lines.append('[' + section.toUtf8() + ']');
    doc.lines.append(body);
}

bool store(const QString& path, const Document& doc, QString* error) {
    return WriteFileAtomically(path, serialise(doc), error);
}

} // namespace

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

std::optional<QString> IniFile::read(const QString& section, const QString& key) const {
    Document doc;
    if (loadDocument(m_path, doc, nullptr) != Load::Ok)
        return std::nullopt;
    const auto range = findSection(doc, section);
    if (!range)
        return std::nullopt;
    for (qsizetype i = range->begin + 1; i < range->end; ++i) {
        const auto entry = keyValue(doc.lines[i]);
        if (entry && sameName(entry->first, key))
            return entry->second;
    }
    return std::nullopt;
}

bool IniFile::write(const QString& section, const QString& key, const QString& value,
                    QString* error) {
    if (!isWritable(value, error))
        return false;
    Document doc;
    if (loadDocument(m_path, doc, error) == Load::Failed)
        return false; // writing now would throw away what could not be read

    const auto range = findSection(doc, section);
    if (!range) {
        appendSection(doc, section, {entryLine(key, value)});
        return store(m_path, doc, error);
    }
    qsizetype lastContent = range->begin;
    for (qsizetype i = range->begin + 1; i < range->end; ++i) {
        if (const auto entry = keyValue(doc.lines[i]); entry && sameName(entry->first, key)) {
            doc.lines[i] = entryLine(entry->first, value);
            return store(m_path, doc, error);
        }
        if (!doc.lines[i].trimmed().isEmpty())
            lastContent = i;
    }
    // A new key goes after the section's last line, before the blank lines that part it from the
    // next section.
    doc.lines.insert(lastContent + 1, entryLine(key, value));
    return store(m_path, doc, error);
}

bool IniFile::writeSection(const QString& section,
                           const QList<std::pair<QString, QString>>& entries, QString* error) {
    QList<QByteArray> body;
    for (const auto& [key, value] : entries) {
        if (!isWritable(value, error))
            return false;
        body.append(entryLine(key, value));
    }
    Document doc;
    if (loadDocument(m_path, doc, error) == Load::Failed)
        return false;

    const auto first = findSection(doc, section);
    if (!first) {
        appendSection(doc, section, body);
        return store(m_path, doc, error);
    }
    // Later copies of the section go first so that the first one's line numbers stay valid.
    while (const auto again = findSection(doc, section, first->end))
        doc.lines.remove(again->begin, again->end - again->begin);

    // Keep the blank lines that separate the section from the next one.
    qsizetype bodyEnd = first->end;
    while (bodyEnd > first->begin + 1 && doc.lines[bodyEnd - 1].trimmed().isEmpty())
        --bodyEnd;
    doc.lines.remove(first->begin + 1, bodyEnd - first->begin - 1);
    for (qsizetype i = 0; i < body.size(); ++i)
        doc.lines.insert(first->begin + 1 + i, body[i]);
    return store(m_path, doc, error);
}

} // namespace brivano::settings
