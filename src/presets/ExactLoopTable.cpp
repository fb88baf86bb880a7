// The preset store's table of exact loop points. It is made when the first exact points are
// saved, so stores that never held any look exactly as before. A table of that name in another
// shape belongs to someone else: it is neither read nor written.
#include "presets/PresetStore.h"

#include <QStringList>

namespace brivano::presets {
namespace {

using sqlite::Statement;

// The function-local static builds the name on the first call and returns the same QString on
// every later call.
const QString& ExactTableName() {
    static const QString name = QLatin1String(kExactLoopsTable);
    return name;
}

} // namespace

// Lists each column as "name/pk", where pk is the column's place in the primary key or 0, in table
// order. No columns means no such table, an exact match with `ours` means our layout, and any
// other list means a foreign one. A failed prepare or step gives nothing, so callers can tell a
// broken store from a missing table.
std::optional<PresetStore::TableShape> PresetStore::tableShape(const QString& table,
                                                               const QStringList& ours) {
    Statement columns(m_db,
                      QStringLiteral("SELECT name, pk FROM pragma_table_info('%1')").arg(table));
    if (!columns.ok())
        return std::nullopt;
    QStringList shape;
    Statement::Step step;
    while ((step = columns.step()) == Statement::Step::Row)
        shape << columns.columnText(0) + QLatin1Char('/') + columns.columnText(1);
    if (step == Statement::Step::Error)
        return std::nullopt;
    if (shape.isEmpty())
        return TableShape::Missing;
    return shape == ours ? TableShape::Ours : TableShape::Foreign;
}

// Our layout has md5 first and preset second in the primary key, and both frame columns outside
// it, in exactly this column order.
std::optional<PresetStore::TableShape> PresetStore::exactTableShape() {
    static const QStringList ours{QStringLiteral("md5/1"), QStringLiteral("preset/2"),
                                  QStringLiteral("startframe/0"), QStringLiteral("endframe/0")};
    return tableShape(ExactTableName(), ours);
}

// Every slot stays empty unless the table is ours and the preset strings read as kPresetCount
// texts. The strings are needed because each row counts only while its string still shows the same
// whole seconds.
std::array<std::optional<ExactPoints>, kPresetCount>
PresetStore::GetExactPoints(const QString& fingerprint) {
    std::array<std::optional<ExactPoints>, kPresetCount> points;
    if (exactTableShape() != TableShape::Ours)
        return points;
    const TextsResult strings = GetPresets(fingerprint);
    if (strings.failed() || strings.texts.size() != kPresetCount)
        return points;

    // The query itself skips rows whose frames are not stored as integers.
    Statement select(m_db, QStringLiteral("SELECT preset, startframe, endframe FROM %1 WHERE md5 "
                                          "= ?1 AND typeof(startframe) = 'integer' AND "
                                          "typeof(endframe) = 'integer'")
                               .arg(ExactTableName()));
    if (!select.ok() || !select.bind(1, CutToFieldLength(fingerprint, kFingerprintFieldLength)))
        return points;
    std::array<std::optional<ExactPoints>, kPresetCount> kept;
    Statement::Step step;
    while ((step = select.step()) == Statement::Step::Row) {
        const std::int64_t preset = select.columnInt(0);
        // The primary key allows one row per preset, and preset numbers outside 1..kPresetCount
        // are ignored.
        if (preset >= 1 && preset <= kPresetCount)
            kept[preset - 1] = ExactPoints{select.columnInt(1), select.columnInt(2)};
    }
    // A table that breaks off while being read gives nothing rather than a part of it.
    if (step == Statement::Step::Error)
        return points;
    // Each kept row is checked against its preset's string, and a slot whose string has changed
    // gives nothing.
    for (int i = 0; i < kPresetCount; ++i)
        points[i] = ExactPointsFor(strings.texts[i], kept[i]);
    return points;
}

// Returns false only when the shape cannot be read or a statement fails. A foreign table, or
// clearing points from a table not yet made, counts as done with nothing written.
bool PresetStore::writeExactPoints(const QString& key, int presetNumber,
                                   const std::optional<ExactPoints>& exact) {
    const std::optional<TableShape> shape = exactTableShape();
    if (!shape)
        return false;
    if (*shape == TableShape::Foreign)
        return true; // someone else's table: the string alone is saved
    if (!exact) {
        if (*shape == TableShape::Missing)
            return true;
        Statement remove(
            m_db,
            QStringLiteral("DELETE FROM %1 WHERE md5 = ?1 AND preset = ?2").arg(ExactTableName()));
        return remove.ok() && remove.bind(1, key) &&
               remove.bind(2, static_cast<std::int64_t>(presetNumber)) &&
               remove.step() == Statement::Step::Done;
    }
    // The table is created only here, on the first save of exact points.
    if (*shape == TableShape::Missing && !m_db.exec(CreateExactLoopsSql().toUtf8().constData()))
        return false;
    // INSERT OR REPLACE overwrites the row with the same md5 and preset, so each save replaces
    // that preset's earlier points.
    Statement upsert(m_db, QStringLiteral("INSERT OR REPLACE INTO %1 (md5, preset, startframe, "
                                          "endframe) VALUES (?1, ?2, ?3, ?4)")
                               .arg(ExactTableName()));
    return upsert.ok() && upsert.bind(1, key) &&
           upsert.bind(2, static_cast<std::int64_t>(presetNumber)) &&
           upsert.bind(3, exact->startFrame) && upsert.bind(4, exact->endFrame) &&
           upsert.step() == Statement::Step::Done;
}

} // namespace brivano::presets
