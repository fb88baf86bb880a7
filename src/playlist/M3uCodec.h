// The bytes of an M3U playlist and its lines, both ways. No file access here (see PlaylistFile.h).
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace brivano::playlist {

// The playlist's lines that are not blank, in file order, each exactly as it stands (not trimmed).
// - A byte-order mark selects the encoding and is skipped: EF BB BF UTF-8, FF FE UTF-16 LE,
//   FE FF UTF-16 BE. Without one the bytes are UTF-8 when they are valid UTF-8, otherwise
//   Windows-1252 (the code page of playlists written by Windows programs). A .m3u8 file is
//   read the same way: it is UTF-8 by definition, and valid UTF-8 is taken as such.
// - The first NUL character ends the text (so UTF-16 without a mark reads as its first character).
// - CR LF, a lone LF and a lone CR each end a line.
// - A line is blank when nothing but blanks and control characters stand in it.
// - Nothing else is special here: "#EXTM3U", "#EXTINF:..." and comments are lines like any other
//   (PlaylistModel keeps them out of the panel's entries).
QStringList DecodePlaylistLines(QByteArrayView bytes);

// One line per path, each ending with CR LF, UTF-8 without a byte-order mark. UTF-8 holds every
// character of a path, which an 8-bit code page would not.
QByteArray EncodePlaylistLines(const QStringList& paths);

// Windows-1252 to text. The five bytes the code page leaves undefined (81, 8D, 8F, 90, 9D) map to
// the control characters of the same number, as Windows' own conversion does, so no
// byte is lost.
QString DecodeWindows1252(QByteArrayView bytes);

} // namespace brivano::playlist
