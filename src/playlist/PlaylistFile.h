// Reading and writing playlist files on disk, and where the demo playlist lies.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace brivano::playlist {

inline constexpr char16_t kDemoPlayListFileName[] = u"demoPlayList.m3u";

// The demo playlist: "demoPlayList.m3u" in the data folder (appDataPath, with or without its
// trailing separator).
QString demoPlayListFile(const QString& appDataPath);

// The full path a playlist line stands for. An absolute path stays as it is, and so do "#" lines,
// drive-letter paths ("C:\Music\x.mp3") and addresses ("http://host/x.mp3"), which
// name no file here and must be written back unchanged. Anything else is taken relative to the
// playlist's folder and appended to it with no other change, so the text of the line survives
// whole (blanks included).
QString ResolvePlaylistLine(const QString& playlistFolder, const QString& line);

// The entries of a playlist file: its non-blank lines (M3uCodec.h), each resolved against the
// file's folder. Returns nothing when the file cannot be opened or read; errorText then holds the
// system's message.
std::optional<QStringList> ReadPlaylistFile(const QString& m3uFileName,
                                            QString* errorText = nullptr);

// Writes one line per path (CR LF, UTF-8). The file is replaced in one step: on failure the old
// file stays whole, false is returned and errorText holds the system's message.
bool WritePlaylistFile(const QString& m3uFileName, const QStringList& paths,
                       QString* errorText = nullptr);

} // namespace brivano::playlist
