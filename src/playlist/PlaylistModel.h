// The entries of the playlist panel and the rows its list shows.
//
// Entries are the playlist in order (display name + full path). Rows are what the list shows:
// every entry while the search filter is off; with the filter on, the entries whose display name
// contains the filter text, ignoring letter case, in entry order. Row and entry numbers differ as
// soon as the filter hides something, so callers keep entries (not rows) when they remember a
// position, and map with entryOfRow/rowOfEntry.
//
// The rows follow the filter text only when it is recomputed: when the text changes while the
// filter is on, or when the filter is switched on. Entries that arrive while the filter is on
// (an import, files added) are shown without being matched until the next recompute; entries that
// go take their rows with them; a sort keeps the same entries shown, in their new order.
//
// Lines of the file that start with "#" (the extended format's "#EXTM3U" header, "#EXTINF" entry
// information, comments) are no entries: they are kept with the entry they stand before, or in
// the file's header (the lines before the first entry up to its first "#EXTINF") or trailer (after
// the last entry), and written back exactly as they were (lines()). An entry removed takes its
// own lines with it; a sorted entry carries them along; "Clear Playlist..." drops them all.
//
// A Qt item model, so a QListView shows it directly: DisplayRole is the display name, ToolTipRole
// the title of the entry's "#EXTINF" line (none without one), PathRole the path, EntryRole the
// entry number behind the row. Changes of whole sets of rows (fill, sort,
// remove, filter) reset the model, and the view repaints once; the caller sets the current row
// afterwards (currentRowFor). GUI thread only.
#pragma once

#include "playlist/PlaylistFile.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

namespace brivano::playlist {

struct PlaylistEntry {
    QString displayName;
    QString path;
    // The playlist line the entry was read from, kept so that the playlist is written back as it
    // was read (PlaylistFile.h); empty for an entry added in the panel.
    QString line;
    QList<PlaylistLine> notes; // the "#" lines standing right before the entry's line, as read
    QString title;             // from the last "#EXTINF:<length>,<title>" of the notes, or empty
};

// Whether a playlist line is a "#" line (extended-format information or a comment).
bool IsPlaylistNote(const QString& line);
// The title of an "#EXTINF:<length>[ attributes],<title>" line; empty for other lines.
QString ExtinfTitle(const QString& line);

class PlaylistModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { PathRole = Qt::UserRole + 1, EntryRole };

    explicit PlaylistModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // --- Entries
    int entryCount() const { return static_cast<int>(m_entries.size()); }
    const PlaylistEntry& entryAt(int entry) const { return m_entries.at(entry).entry; }
    // Paths of all entries in playlist order, hidden ones included.
    QStringList paths() const;
    // What a playlist file of the entries holds: the header's "#" lines, then each entry's "#"
    // lines and the entry with the line it was read from, then the trailer's "#" lines.
    QList<PlaylistLine> lines() const;

    // Replaces every entry by one per path (display names by PlaylistDisplayName).
    void replaceAll(const QStringList& paths);
    // The same for the lines of a playlist file: entries keep their lines, "#" lines are kept
    // as described above.
    void replaceAllLines(const QList<PlaylistLine>& lines);
    // Inserts each path at the top in turn, so the paths end up above the old entries in reverse
    // order: ["a", "b", "c"] on top of x, y gives c, b, a, x, y. Duplicates are added again.
    void insertAtTop(const QStringList& pathsInDialogOrder);
    // Removes the given entries; numbers may come in any order, repeated, or out of range
    // (skipped).
    void removeEntries(const QList<int>& entries);
    void clear();

    // Sorts by display name in the user's locale, ignoring letter case; entries with equal names
    // keep their order. Returns the entry to make current: the first whose display name equals
    // the current entry's name exactly, or -1 when currentEntry is -1 or out of range.
    int sortByDisplayName(int currentEntry);

    // --- Search filter
    bool isFilterEnabled() const { return m_filterEnabled; }
    const QString& filterText() const { return m_filterText; }
    // Switching on recomputes the rows; switching off shows every entry.
    void setFilterEnabled(bool enabled);
    // Recomputes the rows when the filter is on and the text differs; otherwise only stores it.
    void setFilterText(const QString& text);
    // What the search field does on every change of its text: the filter takes the text and is
    // switched off and on, so the rows are recomputed in one step, even for the same text.
    void applySearchText(const QString& text);

    // --- Rows
    int rowsShown() const { return rowCount(); }
    // The entry behind a row, -1 for a row that does not exist.
    int entryOfRow(int row) const;
    // The row showing an entry, -1 when it is hidden or does not exist.
    int rowOfEntry(int entry) const;
    // The current row after the rows have changed: the row still showing `entry`, else the first
    // row; -1 when no row is shown (the list then has no current row).
    int currentRowFor(int entry) const;

private:
    struct Item {
        PlaylistEntry entry;
        bool matched = true; // tested against the filter text at the last recompute, or new
    };

    static Item makeItem(const QString& path, const QString& line = QString(),
                         QList<PlaylistLine> notes = {});
    bool matches(const Item& item) const;
    void rematch();
    void rebuildRows();

    std::vector<Item> m_entries;
    QList<PlaylistLine> m_header;  // "#" lines before the first entry's own lines
    QList<PlaylistLine> m_trailer; // "#" lines after the last entry
    // With the filter on: the entries shown, ascending. With the filter off every entry is a row
    // and this stays empty.
    std::vector<int> m_rows;
    bool m_filterEnabled = false;
    QString m_filterText;
};

} // namespace brivano::playlist
