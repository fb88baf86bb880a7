// Reading and writing playlist files on disk, and where the demo playlist lies.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace brivano::playlist {

inline constexpr char16_t kDemoPlayListFileName[] = u"demoPlayList.m3u";

// The demo playlist: "demoPlayList.m3u" in the data folder (appDataPath, with or without its
// trailing separator).
QString demoPlayListFile(const QString& appDataPath);

// One entry of a playlist: the path it stands for and the line of the playlist file that names
// it.
struct PlaylistLine {
    QString path; // what is loaded, located and shown
    QString text; // the line exactly as read; empty for an entry no playlist file holds yet

    friend bool operator==(const PlaylistLine&, const PlaylistLine&) = default;
};

// The full path a playlist line stands for. An absolute path stays as it is, and so do "#" lines,
// drive-letter paths ("C:\Music\x.mp3") and addresses ("http://host/x.mp3"), which
// name no file here and must be written back unchanged; blanks in front of such a line change
// nothing (" /music/a.wav" is kept whole, and names no file). Anything else is a relative path,
// taken relative to the playlist's folder and appended to it with no other change, so the text of
// the line survives whole (blanks included).
QString ResolvePlaylistLine(const QString& playlistFolder, const QString& line);

// What a playlist file in `playlistFolder` holds for `entry`: the line it was read from as long as
// that line still names the same path from there, otherwise the path. So a playlist written back
// keeps every line it was read with, relative ones included, and one written to another folder
// still names the same files.
QString LineToWrite(const QString& playlistFolder, const PlaylistLine& entry);

// The entries of a playlist file: its non-blank lines (M3uCodec.h), each resolved against the
// file's folder. Returns nothing when the file cannot be opened or read; errorText then holds the
// system's message.
std::optional<QList<PlaylistLine>> ReadPlaylistFile(const QString& m3uFileName,
                                                    QString* errorText = nullptr);

// Writes one line per entry (LineToWrite; CR LF, UTF-8). The file is replaced in one step: on
// failure the old file stays whole, false is returned and errorText holds the system's message.
bool WritePlaylistFile(const QString& m3uFileName, const QList<PlaylistLine>& entries,
                       QString* errorText = nullptr);

} // namespace brivano::playlist
