// The preset store's table of practice routines, one text per preset. Like the exact points it
// is made when the first routine is saved, so stores that never held one look exactly as before,
// and a table of that name in another shape belongs to someone else.
#include "presets/PresetStore.h"

namespace brivano::presets {
namespace {

using sqlite::Statement;

const QString& RoutineTableName() {
    static const QString name = QLatin1String(kRoutinesTable);
    return name;
}

// The fingerprint is cut like the main table's key, so a routine is found under the same md5 value
// as its record.
QString RoutineKey(const QString& fingerprint) {
    return CutToFieldLength(fingerprint, kFingerprintFieldLength);
}

} // namespace

// md5 and preset make up the primary key, in that order; routine is not part of the key.
std::optional<PresetStore::TableShape> PresetStore::routineTableShape() {
    static const QStringList ours{QStringLiteral("md5/1"), QStringLiteral("preset/2"),
                                  QStringLiteral("routine/0")};
    return tableShape(RoutineTableName(), ours);
}

// A failed shape read is an error, while a missing or foreign table simply holds no routine.
TextsResult PresetStore::GetRoutine(const QString& fingerprint, int presetNumber) {
    const std::optional<TableShape> shape = routineTableShape();
    if (!shape)
        return {{}, readErrorText()};
    if (*shape != TableShape::Ours)
        return {};
    Statement select(m_db, QStringLiteral("SELECT routine FROM %1 WHERE md5 = ?1 AND preset = ?2")
                               .arg(RoutineTableName()));
    // The preset number is bound as a 64-bit integer, the same way StoreRoutine writes it.
    if (!select.ok() || !select.bind(1, RoutineKey(fingerprint)) ||
        !select.bind(2, static_cast<std::int64_t>(presetNumber)))
        return {{}, readErrorText()};
    return readRow(select, 1);
}

StoreResult PresetStore::StoreRoutine(const QString& fingerprint, int presetNumber,
                                      const QString& text) {
    if (presetNumber < 1 || presetNumber > kPresetCount)
        return {StoreResult::Status::Failed,
                QStringLiteral("Cannot save \"%1\". There is no preset number %2.")
                    .arg(m_filePath)
                    .arg(presetNumber)};
    // The shape check, the table's creation and the change all share this transaction, so a
    // failure leaves neither a new table nor a partial change.
    sqlite::Transaction transaction(m_db);
    if (!transaction.begun())
        return saveFailure();
    const std::optional<TableShape> shape = routineTableShape();
    if (!shape)
        return saveFailure();
    // Clearing a routine when no table exists needs nothing, and the table is not made just for
    // that.
    if (*shape == TableShape::Foreign || (*shape == TableShape::Missing && text.isEmpty()))
        return {StoreResult::Status::Unchanged, {}};
    if (!stampIdentity())
        return saveFailure();
    if (*shape == TableShape::Missing && !m_db.exec(CreateRoutinesTableSql().toUtf8().constData()))
        return saveFailure();
    // INSERT OR REPLACE relies on the (md5, preset) key, so a second save for preset 3 of a file
    // replaces that row. An empty text deletes the row instead and still reports Written, even
    // when no row existed.
    Statement change(
        m_db, text.isEmpty()
                  ? QStringLiteral("DELETE FROM %1 WHERE md5 = ?1 AND preset = ?2")
                        .arg(RoutineTableName())
                  : QStringLiteral("INSERT OR REPLACE INTO %1 (md5, preset, routine) VALUES (?1, "
                                   "?2, ?3)")
                        .arg(RoutineTableName()));
    // The DELETE has only two parameters, so ?3 is bound only for an insert.
    const bool bound = change.ok() && change.bind(1, RoutineKey(fingerprint)) &&
                       change.bind(2, static_cast<std::int64_t>(presetNumber)) &&
                       (text.isEmpty() || change.bind(3, text));
    if (!bound || change.step() != Statement::Step::Done || !transaction.commit())
        return saveFailure();
    return {StoreResult::Status::Written, {}};
}

} // namespace brivano::presets
