/*
 * Holds the playlist as items in m_entries, each with a matched flag. The "#" lines outside any
 * entry are kept in m_header and m_trailer. When the filter is on, m_rows maps view rows to
 * entries. replaceAllLines splits file lines into header, entries with their notes, and trailer,
 * and lines() joins them back in the same order. Every change runs between a begin and end
 * notification and calls rebuildRows, so m_rows stays ascending. Matched flags change only in
 * rematch.
 */
#include "playlist/PlaylistModel.h"

#include "playlist/DisplayName.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <numeric>
#include <utility>

namespace brivano::playlist {

bool IsPlaylistNote(const QString& line) {
    return line.startsWith(u'#');
}

QString ExtinfTitle(const QString& line) {
    static const QLatin1String kExtinf("#EXTINF:");
    if (!line.startsWith(kExtinf, Qt::CaseInsensitive))
        return {};
    // The length and any attributes come first; the title is everything after the first comma
    // that stands outside quotes (attribute values may hold commas).
    bool quoted = false;
    // A quote toggles the quoted state, so in '#EXTINF:-1 name="a,b",Song' the comma inside the
    // quotes is skipped and the title is "Song".
    for (qsizetype i = kExtinf.size(); i < line.size(); ++i) {
        if (line[i] == u'"')
            quoted = !quoted;
        else if (line[i] == u',' && !quoted)
            return line.mid(i + 1).trimmed();
    }
    // There is no comma outside quotes, so the line has no title.
    return {};
}

PlaylistModel::PlaylistModel(QObject* parent) : QAbstractListModel(parent) {}

int PlaylistModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    // Without the filter m_rows is empty and every entry is a row.
    return m_filterEnabled ? static_cast<int>(m_rows.size()) : entryCount();
}

QVariant PlaylistModel::data(const QModelIndex& index, int role) const {
    if (index.parent().isValid() || index.column() != 0)
        return {};
    const int entry = entryOfRow(index.row());
    if (entry < 0)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_entries[entry].entry.displayName;
    case Qt::ToolTipRole:
        // An invalid variant means the view shows no tooltip.
        if (m_entries[entry].entry.title.isEmpty())
            return {};
        return m_entries[entry].entry.title;
    case PathRole:
        return m_entries[entry].entry.path;
    case EntryRole:
        return entry;
    default:
        return {};
    }
}

QStringList PlaylistModel::paths() const {
    QStringList result;
    result.reserve(entryCount());
    for (const Item& item : m_entries)
        result.append(item.entry.path);
    return result;
}

QList<PlaylistLine> PlaylistModel::lines() const {
    // Example: header "#EXTM3U", then "#EXTINF:1,A" and "a.mp3", then a trailing comment gives the
    // lines back in exactly that order.
    QList<PlaylistLine> result = m_header;
    for (const Item& item : m_entries) {
        result += item.entry.notes;
        result.append({item.entry.path, item.entry.line});
    }
    result += m_trailer;
    return result;
}

PlaylistModel::Item PlaylistModel::makeItem(const QString& path, const QString& line,
                                            QList<PlaylistLine> notes) {
    QString title;
    // The last "#EXTINF" with a title wins; other notes give an empty string and leave the title
    // unchanged.
    for (const PlaylistLine& note : notes)
        if (const QString found = ExtinfTitle(note.text); !found.isEmpty())
            title = found;
    return Item{PlaylistEntry{PlaylistDisplayName(path), path, line, std::move(notes), title},
                true};
}

void PlaylistModel::replaceAll(const QStringList& paths) {
    QList<PlaylistLine> unread;
    unread.reserve(paths.size());
    // A "#" path keeps itself as its text, so replaceAllLines treats it as a note. Other paths get
    // an empty text, because no file holds them yet.
    for (const QString& path : paths)
        unread.append({path, IsPlaylistNote(path) ? path : QString()});
    replaceAllLines(unread);
}

void PlaylistModel::replaceAllLines(const QList<PlaylistLine>& lines) {
    beginResetModel();
    m_entries.clear();
    m_header.clear();
    m_entries.reserve(lines.size());
    QList<PlaylistLine> notes;
    for (const PlaylistLine& line : lines) {
        // Notes pile up until the next non-"#" line, which takes them as its own.
        if (IsPlaylistNote(line.text)) {
            notes.append(line);
            continue;
        }
        // Only before the first entry: notes ahead of the first "#EXTINF" go to the header. With
        // no "#EXTINF", split equals the count and every note goes to the header.
        if (m_entries.empty()) {
            // The file's own header ends where the first entry's information begins.
            const auto first =
                std::find_if(notes.begin(), notes.end(), [](const PlaylistLine& note) {
                    return note.text.startsWith(QLatin1String("#EXTINF:"), Qt::CaseInsensitive);
                });
            const qsizetype split = first - notes.begin();
            m_header = notes.mid(0, split);
            notes = notes.mid(split);
        }
        // exchange hands the notes over and leaves the list empty for the next entry.
        m_entries.push_back(makeItem(line.path, line.text, std::exchange(notes, {})));
    }
    // What is left follows the last entry. With no entries at all, every "#" line lands here and
    // the header stays empty.
    m_trailer = notes;
    // New items keep matched true and are not tested against the filter text.
    rebuildRows();
    endResetModel();
}

void PlaylistModel::insertAtTop(const QStringList& pathsInDialogOrder) {
    const int count = static_cast<int>(pathsInDialogOrder.size());
    if (count == 0)
        return;
    std::vector<Item> added;
    added.reserve(count);
    // Reverse order: ["a", "b", "c"] gives c, b, a.
    for (auto it = pathsInDialogOrder.crbegin(); it != pathsInDialogOrder.crend(); ++it)
        added.push_back(makeItem(*it));
    // New entries are shown (see the header), and they stand above every old entry, so with or
    // without the filter they become rows 0 .. count - 1.
    beginInsertRows(QModelIndex(), 0, count - 1);
    m_entries.insert(m_entries.begin(), std::make_move_iterator(added.begin()),
                     std::make_move_iterator(added.end()));
    rebuildRows();
    endInsertRows();
}

void PlaylistModel::removeEntries(const QList<int>& entries) {
    // One flag per entry, so repeated numbers and any order mark each entry only once.
    std::vector<bool> doomed(m_entries.size(), false);
    bool any = false;
    for (const int entry : entries) {
        if (entry >= 0 && entry < entryCount()) {
            doomed[entry] = true;
            any = true;
        }
    }
    if (!any)
        return;
    beginResetModel();
    std::size_t index = 0;
    // The predicate counts its calls to pair each item with its flag. Surviving items keep their
    // matched flags, so the rows shown stay as they were.
    std::erase_if(m_entries, [&](const Item&) { return doomed[index++]; });
    rebuildRows();
    endResetModel();
}

void PlaylistModel::clear() {
    beginResetModel();
    m_entries.clear();
    m_header.clear();
    m_trailer.clear();
    m_rows.clear();
    endResetModel();
}

int PlaylistModel::sortByDisplayName(int currentEntry) {
    const bool hasCurrent = currentEntry >= 0 && currentEntry < entryCount();
    // The name is kept rather than the number, because numbers change in the sort.
    const QString remembered = hasCurrent ? m_entries[currentEntry].entry.displayName : QString();

    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<int> order(m_entries.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return collator.compare(m_entries[a].entry.displayName, m_entries[b].entry.displayName) < 0;
    });

    beginResetModel();
    std::vector<Item> sorted;
    sorted.reserve(m_entries.size());
    for (const int from : order)
        sorted.push_back(std::move(m_entries[from]));
    m_entries = std::move(sorted);
    rebuildRows();
    endResetModel();

    if (!hasCurrent)
        return -1;
    for (int entry = 0; entry < entryCount(); ++entry)
        if (m_entries[entry].entry.displayName == remembered)
            return entry;
    return -1;
}

void PlaylistModel::setFilterEnabled(bool enabled) {
    if (enabled == m_filterEnabled)
        return;
    beginResetModel();
    m_filterEnabled = enabled;
    // Switching off leaves the flags as they are; rebuildRows then empties m_rows.
    if (enabled)
        rematch();
    rebuildRows();
    endResetModel();
}

void PlaylistModel::setFilterText(const QString& text) {
    if (text == m_filterText)
        return;
    m_filterText = text;
    // The stored text is matched on the next switch-on.
    if (!m_filterEnabled)
        return;
    beginResetModel();
    rematch();
    rebuildRows();
    endResetModel();
}

void PlaylistModel::applySearchText(const QString& text) {
    beginResetModel();
    m_filterText = text;
    m_filterEnabled = true;
    rematch();
    rebuildRows();
    endResetModel();
}

bool PlaylistModel::matches(const Item& item) const {
    // An empty filter text matches every name.
    return item.entry.displayName.contains(m_filterText, Qt::CaseInsensitive);
}

void PlaylistModel::rematch() {
    for (Item& item : m_entries)
        item.matched = matches(item);
}

void PlaylistModel::rebuildRows() {
    m_rows.clear();
    if (!m_filterEnabled)
        return;
    // Built in entry order, so m_rows is ascending, which rowOfEntry's binary search needs.
    for (int entry = 0; entry < entryCount(); ++entry)
        if (m_entries[entry].matched)
            m_rows.push_back(entry);
}

int PlaylistModel::entryOfRow(int row) const {
    if (row < 0 || row >= rowCount())
        return -1;
    return m_filterEnabled ? m_rows[row] : row;
}

int PlaylistModel::rowOfEntry(int entry) const {
    if (entry < 0 || entry >= entryCount())
        return -1;
    if (!m_filterEnabled)
        return entry;
    // With m_rows [1, 4, 7], entry 4 gives row 1 and entry 5 gives -1.
    const auto it = std::lower_bound(m_rows.begin(), m_rows.end(), entry);
    if (it == m_rows.end() || *it != entry)
        return -1;
    return static_cast<int>(it - m_rows.begin());
}

int PlaylistModel::currentRowFor(int entry) const {
    const int row = rowOfEntry(entry);
    if (row >= 0)
        return row;
    // The entry is hidden or gone, so the first row shown is used.
    return rowCount() > 0 ? 0 : -1;
}

} // namespace brivano::playlist
