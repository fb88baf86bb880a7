// The ten most recent playlists, most recent first, as the "Recent Playlist" menu shows them.
//
// Exactly ten slots; a slot holds a playlist's full path or is free (empty), and free slots may
// stand between filled ones. Reading and writing the slots to the settings file is the settings
// unit's job: this class takes the slots it read and hands back the slots to write.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace brivano::playlist {

// Whether `path` names a regular file that can be opened for reading: only such a file can be
// opened as a playlist.
bool IsOpenablePlaylistFile(const QString& path);

class RecentPlaylists {
public:
    static constexpr int kSlotCount = 10;

    // Ten free slots.
    RecentPlaylists();
    // Slots as read from the settings file; a shorter list is padded with free slots, a longer
    // one cut to ten.
    explicit RecentPlaylists(QStringList slotPaths);

    const QStringList& slotPaths() const { return m_slots; }
    QString at(int slot) const { return m_slots.value(slot); }

    // Puts the path in slot 0. When it already stands in a slot (compared exactly, letter case
    // included: file names here are case-sensitive) that slot goes; otherwise the last slot goes,
    // even when it is free and free slots stand higher up. The other slots keep their order. An
    // empty path names no playlist and changes nothing.
    void AddRecentPlayList(const QString& path);

    // Empties every slot.
    void ClearRecentPlayLists();

    // Empties, in place, every filled slot whose playlist is not usable; the other slots do not
    // move up. Returns whether a slot was emptied.
    bool RemoveInvalidPlayLists(const std::function<bool(const QString& path)>& usable);
    // The same with the file system's answer (IsOpenablePlaylistFile).
    bool RemoveInvalidPlayLists();

private:
    QStringList m_slots;
};

} // namespace brivano::playlist
