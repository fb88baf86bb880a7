// Opening the preset store when the program starts. A missing file is created at once, so the
// empty store exists on disk from the first start. A file that cannot be read, is not a store of
// this program, holds anything beyond its own tables or is damaged is never overwritten or
// deleted: it is kept aside in the same folder under a new name and a fresh store takes its place.
// A rollback journal beside the store that the store did not write (a crash left it behind, then
// another store was copied in) is kept aside before the store is opened, so that it is never
// rolled into the store; so is a write-ahead log, which this program never writes. The caller
// shows one notice naming every kept file.
#pragma once

#include "presets/PresetStore.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace brivano::presets {

struct OpenedStore {
    // Null only when no store could be opened or created (errorText says why); the program then
    // shows that error and does not start.
    std::unique_ptr<PresetStore> store;
    QString keptAsideFileName; // file name (no folder) of the kept damaged file, if any
    QString damageReason;      // why that file could not be used
    // File names of a journal or log kept aside because it was not the store's own.
    QStringList keptSideFileNames;
    QString notice;    // for a notice box when a file was kept aside
    QString errorText; // for an error box when there is no store
};

// `filePath` is the data folder's path followed by kStoreFileName. `now` names a kept file.
OpenedStore OpenStore(const QString& filePath, const QDateTime& now = QDateTime::currentDateTime());

// Moves `filePath` (and a rollback journal beside it) to
// "<name>.damaged-YYYYMMDD-HHMMSS" in the same folder, adding "-2", "-3"... when that name is
// taken. Never replaces an existing file. Returns the new file name, or nothing with errorText set.
std::optional<QString> KeepAside(const QString& filePath, const QDateTime& now, QString* errorText);

} // namespace brivano::presets
