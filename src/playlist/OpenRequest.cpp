#include "playlist/OpenRequest.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>

namespace brivano::playlist {

namespace {

// The extensions of the add-files dialog's "All Audio Files" filter.
const QStringList kAudioExtensions = {
    QStringLiteral("mp3"), QStringLiteral("wav"), QStringLiteral("ogg"), QStringLiteral("flac"),
    QStringLiteral("aac"), QStringLiteral("mp4"), QStringLiteral("m4a"), QStringLiteral("wma")};

// Deep enough for any music collection; it only bounds a walk through a file system whose
// folders nest without end.
constexpr int kMaxFolderDepth = 32;

void CollectAudioFiles(const QString& folder, int depth, QStringList& out) {
    // Depth is 0 for the folder given, so folders down to 32 levels below it are walked; deeper
    // ones are skipped without a problem being reported.
    if (depth > kMaxFolderDepth)
        return;
    // Hidden entries are listed too. Dropping "." and ".." keeps the walk from entering the folder
    // itself or its parent.
    QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Files and folders are sorted together, so for "b.mp3", folder "A" and "c.mp3" the files of A
    // come before b.mp3. Names equal apart from case keep the listing's order.
    std::stable_sort(entries.begin(), entries.end(), [&](const QFileInfo& a, const QFileInfo& b) {
        return collator.compare(a.fileName(), b.fileName()) < 0;
    });
    for (const QFileInfo& entry : entries) {
        if (entry.isDir()) {
            // isDir is also true for a link to a folder, so links must be skipped separately.
            if (!entry.isSymLink())
                CollectAudioFiles(entry.filePath(), depth + 1, out);
        } else if (entry.isFile() && IsAudioFileName(entry.fileName())) {
            out.append(entry.absoluteFilePath());
        }
    }
}

// An address other than file://, which the player never fetches.
bool IsRemoteAddress(const QString& text) {
    return HasUrlScheme(text) && !text.startsWith(QLatin1String("file://"), Qt::CaseInsensitive);
}

} // namespace

bool HasUrlScheme(const QString& text) {
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return scheme.match(text).hasMatch();
}

bool IsAudioFileName(const QString& path) {
    // The suffix comes after the last dot: "a.tar.MP3" gives "mp3". A name without a dot has an
    // empty suffix and is not audio.
    return kAudioExtensions.contains(QFileInfo(path).suffix().toLower());
}

bool IsPlaylistFileName(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("m3u") || suffix == QLatin1String("m3u8");
}

QStringList AudioFilesInFolder(const QString& folder) {
    QStringList files;
    CollectAudioFiles(folder, 0, files);
    return files;
}

OpenRequest MakeOpenRequest(const QStringList& paths, const QString& workingFolder) {
    OpenRequest request;
    const QDir base(workingFolder);
    for (const QString& given : paths) {
        // Empty strings are dropped without a problem being reported.
        if (given.isEmpty())
            continue;
        if (IsRemoteAddress(given)) {
            request.problems.append(QStringLiteral("Not a local file: %1").arg(given));
            continue;
        }
        QString path = given;
        if (given.startsWith(QLatin1String("file://"), Qt::CaseInsensitive))
            path = QUrl(given).toLocalFile();
        const QFileInfo info(base.absoluteFilePath(path));
        // cleanPath removes "." and ".." parts, so results and messages show the plain path.
        const QString absolute = QDir::cleanPath(info.absoluteFilePath());
        if (!info.exists()) {
            request.problems.append(QStringLiteral("File not found: %1").arg(absolute));
        } else if (info.isDir()) {
            const QStringList found = AudioFilesInFolder(absolute);
            if (found.isEmpty())
                request.problems.append(QStringLiteral("No audio files in: %1").arg(absolute));
            request.audioFiles.append(found);
        } else if (!info.isFile()) {
            request.problems.append(QStringLiteral("Not an audio file: %1").arg(absolute));
        } else if (IsPlaylistFileName(absolute)) {
            if (request.playlist.isEmpty())
                request.playlist = absolute;
            else
                request.problems.append(
                    QStringLiteral("Only one playlist is opened at a time: %1").arg(absolute));
        } else if (IsAudioFileName(absolute)) {
            request.audioFiles.append(absolute);
        } else {
            request.problems.append(QStringLiteral("Not an audio file: %1").arg(absolute));
        }
    }
    return request;
}

} // namespace brivano::playlist
