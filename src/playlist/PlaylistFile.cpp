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

} // namespace

QString ResolvePlaylistLine(const QString& playlistFolder, const QString& line) {
    // A leading ":" would make Qt look the path up among its compiled-in resources; a playlist
    // line never means that, so only a real absolute path is kept as it is.
    if ((!line.startsWith(u':') && QDir::isAbsolutePath(line)) || KeptVerbatim(line))
        return line;
    if (playlistFolder.endsWith(u'/'))
        return playlistFolder + line;
    return playlistFolder + u'/' + line;
}

std::optional<QStringList> ReadPlaylistFile(const QString& m3uFileName, QString* errorText) {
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
    const QString folder = QFileInfo(m3uFileName).absolutePath();
    QStringList paths = DecodePlaylistLines(bytes);
    for (QString& path : paths)
        path = ResolvePlaylistLine(folder, path);
    return paths;
}

bool WritePlaylistFile(const QString& m3uFileName, const QStringList& paths, QString* errorText) {
    return WriteFileAtomically(m3uFileName, EncodePlaylistLines(paths), errorText);
}

} // namespace brivano::playlist
