/*
 * Cuts a path down to its file name, then removes every occurrence of that name's extension text.
 */
#include "playlist/DisplayName.h"

namespace brivano::playlist {

QString PlaylistDisplayName(const QString& path) {
    qsizetype lastSeparator = -1;
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        const QChar c = path.at(i);
        if (c == u'\\' || c == u':' || c == u'/') {
            lastSeparator = i;
            break;
        }
    }
    // With no separator, lastSeparator stays -1 and the whole path is the file name.
    QString fileName = path.mid(lastSeparator + 1);
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0)
        return fileName;
    const QString extension = fileName.mid(dot);
    // remove() drops every match, not only the tail: "a.mp3x.mp3" gives "ax".
    return fileName.remove(extension, Qt::CaseSensitive);
}

} // namespace brivano::playlist
