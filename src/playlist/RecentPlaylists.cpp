#include "playlist/RecentPlaylists.h"

#include <QFile>
#include <QFileInfo>

namespace brivano::playlist {

RecentPlaylists::RecentPlaylists() : RecentPlaylists(QStringList()) {}

RecentPlaylists::RecentPlaylists(QStringList slotPaths) : m_slots(std::move(slotPaths)) {
    m_slots.resize(kSlotCount);
}

void RecentPlaylists::AddRecentPlayList(const QString& path) {
    if (path.isEmpty())
        return;
    const qsizetype found = m_slots.indexOf(path);
    m_slots.prepend(path);
    // Found in slot i, it now stands in slot i + 1; not found, the eleventh slot is dropped.
    m_slots.removeAt(found >= 0 ? found + 1 : kSlotCount);
}

void RecentPlaylists::ClearRecentPlayLists() {
    m_slots = QStringList();
    m_slots.resize(kSlotCount);
}

bool RecentPlaylists::RemoveInvalidPlayLists(
    const std::function<bool(const QString& path)>& usable) {
    bool changed = false;
    for (QString& slot : m_slots) {
        if (!slot.isEmpty() && !usable(slot)) {
            slot.clear();
            changed = true;
        }
    }
    return changed;
}

bool IsOpenablePlaylistFile(const QString& path) {
    // A folder, a device or a pipe exists but is no playlist; a pipe could even block the open.
    if (!QFileInfo(path).isFile())
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadOnly);
}

bool RecentPlaylists::RemoveInvalidPlayLists() {
    return RemoveInvalidPlayLists(IsOpenablePlaylistFile);
}

} // namespace brivano::playlist
