// What a list of paths from outside the program asks for: the command line, a drop on the
// playlist panel, or another copy of the program handing its command line over. Sorts the paths
// into audio files to add, a playlist to open and problems to report. Paths are only looked at
// as files here: nothing is run, and an address ("http://...") is refused, never fetched.
#pragma once

#include <QString>
#include <QStringList>

namespace brivano::playlist {

struct OpenRequest {
    QStringList audioFiles; // absolute paths, in the order given (folders expanded in place)
    QString playlist;       // the first .m3u/.m3u8 given; empty when none
    QStringList problems;   // one line each, for the message panel
    bool isEmpty() const { return audioFiles.isEmpty() && playlist.isEmpty(); }
};

// The eight audio formats the player opens, by file extension (lower case, no dot).
bool IsAudioFileName(const QString& path);
// "scheme://..." ("http://host/a.mp3", "file:///music/a.mp3"): an address rather than a path.
bool HasUrlScheme(const QString& text);
// .m3u and .m3u8, whatever the letter case.
bool IsPlaylistFileName(const QString& path);

// The audio files under a folder and its subfolders, sorted by name at every level (names
// compared ignoring letter case, files and folders together). Links to folders are not followed,
// so a link that points back up cannot make the walk endless.
QStringList AudioFilesInFolder(const QString& folder);

// Sorts `paths` (relative ones taken against `workingFolder`; "file://" addresses as their local
// paths). A folder gives its audio files (AudioFilesInFolder). Missing files, other kinds of
// files, further playlists and addresses of other schemes become problems.
OpenRequest MakeOpenRequest(const QStringList& paths, const QString& workingFolder);

} // namespace brivano::playlist
