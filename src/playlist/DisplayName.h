// The text a playlist row shows for a path: its file name without the extension.
#pragma once

#include <QString>

namespace brivano::playlist {

// The file name is what follows the last "\", ":" or "/". Backslash and colon are the separators of
// drive-letter paths ("C:\Music\Take 1.mp3"), slash is this platform's separator. The
// extension is the file name's tail from its last "." on; every occurrence of that exact text
// (letter case included) is removed, so "take.mp3.mp3" shows as "take" but "Best.MP3 live.mp3"
// as "Best.MP3 live". A file name without a dot is shown whole.
QString PlaylistDisplayName(const QString& path);

} // namespace brivano::playlist
