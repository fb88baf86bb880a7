#include "playlist/PlaylistFile.h"

#include "common/AtomicFile.h"
#include "playlist/M3uCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace brivano::playlist {

QString demoPlayListFile(const QString& appDataPath) {
    const QString name = QString::fromUtf16(kDemoPlayListFileName);
    if (appDataPath.isEmpty() || appDataPath.endsWith(u'/'))
        return appDataPath + name;
    return appDataPath + u'/' + name;
}

namespace {

// Lines that are no path relative to the playlist: "#" directives and comments of extended
// playlists, drive-letter paths ("C:\Music\x.mp3") and addresses ("http://..."). They
// are kept exactly as written, so that writing the playlist back leaves them as they were.
bool KeptVerbatim(const QString& line) {
    if (line.startsWith(u'#'))
        return true;
    if (line.size() >= 3 && line[0].isLetter() && line[1] == u':' &&
        (line[2] == u'\\' || line[2] == u'/'))
        return true;
    const qsizetype scheme = line.indexOf(QStringLiteral("://"));
    if (scheme > 0) {
        for (qsizetype i = 0; i < scheme; ++i) {
            const QChar c = line[i];
            if (!(c.isLetterOrNumber() || c == u'+' || c == u'-' || c == u'.'))
                return false;
        }
        return line[0].isLetter();
    }
    return false;
}

// A path that does not lie below the playlist's folder. A leading ":" would make Qt look the path
// up among its compiled-in resources; a playlist line never means that, so only a real absolute
// path counts.
bool NamesNoRelativePath(const QString& text) {
    return (!text.startsWith(u':') && QDir::isAbsolutePath(text)) || KeptVerbatim(text);
}

QString WithoutLeadingBlanks(const QString& line) {
    qsizetype start = 0;
    while (start < line.size() && line.at(start).isSpace())
        ++start;
    return line.mid(start);
}

QString FolderOf(const QString& m3uFileName) {
    return QFileInfo(m3uFileName).absolutePath();
}

} // namespace

QString ResolvePlaylistLine(const QString& playlistFolder, const QString& line) {
    if (NamesNoRelativePath(WithoutLeadingBlanks(line)))
        return line;
    if (playlistFolder.endsWith(u'/'))
        return playlistFolder + line;
    return playlistFolder + u'/' + line;
}

QString LineToWrite(const QString& playlistFolder, const PlaylistLine& entry) {
    if (!entry.text.isEmpty() && ResolvePlaylistLine(playlistFolder, entry.text) == entry.path)
        return entry.text;
    return entry.path;
}

std::optional<QList<PlaylistLine>> ReadPlaylistFile(const QString& m3uFileName,
                                                    QString* errorText) {
    QFile file(m3uFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (errorText)
            *errorText = file.errorString();
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (errorText)
            *errorText = file.errorString();
        return std::nullopt;
    }
    const QString folder = FolderOf(m3uFileName);
    QList<PlaylistLine> entries;
    for (const QString& line : DecodePlaylistLines(bytes))
        entries.append({ResolvePlaylistLine(folder, line), line});
    return entries;
}

bool WritePlaylistFile(const QString& m3uFileName, const QList<PlaylistLine>& entries,
                       QString* errorText) {
    const QString folder = FolderOf(m3uFileName);
    QStringList lines;
    lines.reserve(entries.size());
    for (const PlaylistLine& entry : entries)
        lines.append(LineToWrite(folder, entry));
    return WriteFileAtomically(m3uFileName, EncodePlaylistLines(lines), errorText);
}

} // namespace brivano::playlist
