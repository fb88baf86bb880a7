#include "playlist/M3uCodec.h"

#include <QStringDecoder>
#include <array>

namespace brivano::playlist {

namespace {

// Code points of the bytes 80..9F in Windows-1252; the rest of the page equals Latin-1.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QByteArrayView UpToFirstNul(QByteArrayView bytes) {
    const qsizetype nul = bytes.indexOf('\0');
    return nul < 0 ? bytes : bytes.first(nul);
}

// Decodes without dropping a leading U+FEFF: the mark of the file has been taken off already, so
// a second one is part of the text.
QString DecodeStrict(QStringConverter::Encoding encoding, QByteArrayView bytes, bool* valid) {
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless |
                                         QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (valid)
        *valid = !decoder.hasError();
    return text;
}

QString DecodePlaylistText(QByteArrayView bytes) {
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        text = DecodeStrict(QStringConverter::Utf8, UpToFirstNul(bytes.sliced(3)), nullptr);
    } else if (bytes.startsWith("\xFF\xFE")) {
        text = DecodeStrict(QStringConverter::Utf16LE, bytes.sliced(2), nullptr);
    } else if (bytes.startsWith("\xFE\xFF")) {
        text = DecodeStrict(QStringConverter::Utf16BE, bytes.sliced(2), nullptr);
    } else {
        // In the 8-bit encodings a NUL byte is the NUL character, so the text can be cut before
        // it is decoded: what follows the NUL must not decide the encoding.
        const QByteArrayView head = UpToFirstNul(bytes);
        bool valid = false;
        text = DecodeStrict(QStringConverter::Utf8, head, &valid);
        if (!valid)
            text = DecodeWindows1252(head);
    }
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    if (nul >= 0)
        text.truncate(nul);
    return text;
}

bool IsBlankOrControl(QChar c) {
    return c.isSpace() || c.category() == QChar::Other_Control;
}

bool IsBlankLine(QStringView line) {
    for (const QChar c : line)
        if (!IsBlankOrControl(c))
            return false;
    return true;
}

} // namespace

QString DecodeWindows1252(QByteArrayView bytes) {
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        *out++ = (b >= 0x80 && b <= 0x9F) ? QChar(kWindows1252High[b - 0x80]) : QChar(b);
    }
    return text;
}

QStringList DecodePlaylistLines(QByteArrayView bytes) {
    const QString text = DecodePlaylistText(bytes);
    QStringList lines;
    // CR LF, LF and CR all end a line. Splitting at every CR and every LF turns CR LF into a line
    // end followed by an empty line, which is skipped like any blank one.
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i <= size; ++i) {
        if (i < size && text.at(i) != u'\r' && text.at(i) != u'\n')
            continue;
        const QStringView line = QStringView(text).sliced(start, i - start);
        if (!IsBlankLine(line))
            lines.append(line.toString());
        start = i + 1;
    }
    return lines;
}

QByteArray EncodePlaylistLines(const QStringList& paths) {
    QByteArray bytes;
    for (const QString& path : paths) {
        bytes += path.toUtf8();
        bytes += "\r\n";
    }
    return bytes;
}

} // namespace brivano::playlist
