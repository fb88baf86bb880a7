/*
 * Checks how playlist bytes become lines and lines become bytes, and which name is shown for a
 * path. DecodePlaylistLines gets UTF-8, UTF-16 with and without byte-order marks and Windows-1252
 * input, with every kind of line end, blank and control-only lines, and NUL. EncodePlaylistLines
 * must write UTF-8 with CR LF that decodes to the same lines. DecodeWindows1252 must map the 255
 * nonzero bytes to distinct characters. PlaylistDisplayName must strip folders and extensions as
 * the cases listed below spell out.
 */
#include "playlist/M3uCodec.h"
#include "QtPrinters.h"
#include "playlist/DisplayName.h"

#include <QSet>
#include <QStringEncoder>
#include <gtest/gtest.h>

using namespace brivano::playlist;

namespace {

QByteArray Utf16(const QString& text, QStringConverter::Encoding encoding) {
    // Stateless, so no byte-order mark is written; each case adds its own mark or goes without
    // one.
    QStringEncoder encoder(encoding, QStringConverter::Flag::Stateless);
    return encoder.encode(text);
}

} // namespace

TEST(M3uCodec, ReadsLinesInEveryEncodingAndLineEnd) {
    // Mixes accented Latin letters, a music sign from the basic plane and an emoji that needs a
    // surrogate pair in UTF-16.
    const QString nonAscii = QStringLiteral("/m/Ça va \u00e9t\u00e9 \u266b \U0001F3B8.mp3");
    const QByteArray extended =
        "#EXTM3U\r\n#EXTINF:123,Artist - Title\r\nC:\\Music\\Take 1.mp3\r\n";
    const QStringList extendedLines = {"#EXTM3U", "#EXTINF:123,Artist - Title",
                                       "C:\\Music\\Take 1.mp3"};
    // 100000 characters long, so decoding must not break lines at some buffer size.
    const QString longLine = "/m/" + QString(100000, u'x') + ".mp3";
    // A NUL ends the text, so nothing after it is read or helps choose the encoding. UTF-16
    // without a mark is not detected: the LE bytes of "abc" begin 'a', NUL, which leaves only "a",
    // and the BE bytes begin with NUL, which gives nothing. Lines of only blanks or control
    // characters, the no-break space included, vanish, while blanks around a path stay.
    const struct {
        const char* what;
        QByteArray bytes;
        QStringList lines;
    } cases[] = {
        {"extended M3U: directives are entries too", extended, extendedLines},
        {"no final line end", "a.mp3\r\nb.mp3", {"a.mp3", "b.mp3"}},
        {"LF only", "a.mp3\nb.mp3\n", {"a.mp3", "b.mp3"}},
        {"CR only", "a.mp3\rb.mp3\r", {"a.mp3", "b.mp3"}},
        {"mixed ends; CR LF is one end, LF CR two", "a\r\nb\nc\rd\n\re", {"a", "b", "c", "d", "e"}},
        {"blank and control-only lines skipped",
         "\r\n  \r\n\t\x01\x1f\r\na\r\n \xc2\xa0 \r\n",
         {"a"}},
        {"only blank lines", " \r\n\r\n\t\n\n", {}},
        {"empty file", "", {}},
        {"blanks around a path are kept", "  /m/a.mp3 \t\r\n", {"  /m/a.mp3 \t"}},
        {"the same line twice is two entries", "a\na\n", {"a", "a"}},
        {"NUL ends the text", QByteArray("a\nb\0c\nd\n", 9), {"a", "b"}},
        {"a NUL first gives nothing", QByteArray("\0a\n", 3), {}},
        {"UTF-8 mark skipped", "\xEF\xBB\xBF" + nonAscii.toUtf8() + "\r\n", {nonAscii}},
        {"UTF-8 without mark", nonAscii.toUtf8() + "\n", {nonAscii}},
        {"UTF-16 LE mark",
         "\xFF\xFE" + Utf16(nonAscii + "\r\nb\r\n", QStringConverter::Utf16LE),
         {nonAscii, "b"}},
        {"UTF-16 BE mark",
         "\xFE\xFF" + Utf16(nonAscii + "\rb", QStringConverter::Utf16BE),
         {nonAscii, "b"}},
        {"UTF-16 LE mark, NUL character ends",
         "\xFF\xFE" + Utf16(QString("a\nb") + QChar(0) + "c", QStringConverter::Utf16LE),
         {"a", "b"}},
        {"UTF-16 LE without mark stops at its first NUL",
         Utf16("abc\r\ndef\r\n", QStringConverter::Utf16LE),
         {"a"}},
        {"UTF-16 BE without mark is empty", Utf16("abc\r\n", QStringConverter::Utf16BE), {}},
        {"invalid UTF-8 is Windows-1252",
         "/m/Caf\xe9 \x80\x93\x9f.mp3\r\n",
         {QStringLiteral("/m/Caf\u00e9 \u20ac\u201c\u0178.mp3")}},
        // One stray byte decides for the whole file, also for lines that were valid UTF-8.
        {"one invalid byte makes all of it Windows-1252",
         "\xc3\xa9\n\xe9\n",
         {QStringLiteral("\u00c3\u00a9"), QStringLiteral("\u00e9")}},
        {"bytes after the NUL do not decide the encoding",
         QByteArray("\xc3\xa9\n\0\xe9", 5),
         {QStringLiteral("\u00e9")}},
        {"a second mark after the first is text",
         "\xEF\xBB\xBF\xEF\xBB\xBF"
         "a",
         {QStringLiteral("\uFEFFa")}},
        {"a very long line", longLine.toUtf8() + "\r\nb", {longLine, "b"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodePlaylistLines(c.bytes), c.lines) << c.what;
}

TEST(M3uCodec, Windows1252KeepsEveryByte) {
    QByteArray all;
    // Bytes 1 to 255, so byte b sits at index b - 1, e.g. 0x80 at index 0x7F.
    for (int b = 1; b < 256; ++b)
        all.append(static_cast<char>(b));
    const QString text = DecodeWindows1252(all);
    ASSERT_EQ(text.size(), 255);
    EXPECT_EQ(text.at(0x41 - 1), u'A');
    // In Windows-1252, 0x80 is the euro sign and 0x9F is Y with diaeresis; from 0xA0 up each byte
    // keeps its own value.
    EXPECT_EQ(text.at(0x80 - 1), QChar(0x20AC));
    EXPECT_EQ(text.at(0x8D - 1), QChar(0x8D)); // undefined in the page: kept as its control
    EXPECT_EQ(text.at(0x9F - 1), QChar(0x0178));
    EXPECT_EQ(text.at(0xA0 - 1), QChar(0xA0));
    EXPECT_EQ(text.at(0xFF - 1), QChar(0xFF));
    // No two bytes give the same character: a path read this way names one file only.
    QSet<QChar> distinct(text.begin(), text.end());
    EXPECT_EQ(distinct.size(), 255);
}

TEST(M3uCodec, WritesUtf8WithCrLfAfterEveryLine) {
    const QString nonAscii = QStringLiteral("/m/\u00e9t\u00e9 \u266b.mp3");
    // CR LF follows every line, the last one too, and the leading blank of " b" is written as it
    // stands.
    EXPECT_EQ(EncodePlaylistLines({"/m/a.mp3", nonAscii, " b"}),
              "/m/a.mp3\r\n" + nonAscii.toUtf8() + "\r\n b\r\n");
    // An empty list writes no bytes at all, not even a line end.
    EXPECT_EQ(EncodePlaylistLines({}), QByteArray());
    // What is written reads back the same, blanks and characters outside any 8-bit page included.
    const QStringList paths = {"/m/a.mp3", nonAscii, " lead", "trail\t", "#EXTM3U"};
    // "#EXTM3U" among the paths must also come back as a plain entry.
    EXPECT_EQ(DecodePlaylistLines(EncodePlaylistLines(paths)), paths);
}

TEST(DisplayName, IsTheFileNameWithoutItsExtension) {
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"C:\\Music\\Take 1.mp3", "Take 1"},
        {"/home/me/Music/Take 1.mp3", "Take 1"},
        {"#EXTM3U", "#EXTM3U"},
        {"#EXTINF:123,Artist - Title", "123,Artist - Title"},
        {"/lists/#EXTINF:123,Artist - Title", "123,Artist - Title"},
        {"take.mp3.mp3", "take"},
        {"Best.MP3 live.mp3", "Best.MP3 live"},
        {"Take.MP3", "Take"},
        {"/m/a.b/readme", "readme"}, // a dot before the last separator is no extension
        {"C:\\a.b\\readme", "readme"},
        {"D:song.ogg", "song"},
        {"/m/a.mp3/", ""},
        {"/m/.hidden", ""},
        {"/m/x.mp.mp3", "x.mp"},
        {"/m/mix.wav live.wav.flac", "mix.wav live.wav"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlaylistDisplayName(QString::fromUtf8(c.path)), QString::fromUtf8(c.name))
            << c.path;
}
