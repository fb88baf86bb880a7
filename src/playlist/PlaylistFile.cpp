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

QString ResolvePlaylistLine(const QString& playlistFolder, const QString& line) {
    // A leading ":" would make Qt look the path up among its compiled-in resources; a playlist
    // line never means that, so only a real absolute path is kept as it is.
    if (!line.startsWith(u':') && QDir::isAbsolutePath(line))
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
