#include "presets/StoreStartup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace brivano::presets {
namespace {

// SQLite's rollback journal sits beside the store under this suffix while a change is written
// and stays there only after a crash; it belongs to the file it sits beside.
const QString kJournalSuffix = QStringLiteral("-journal");

bool Exists(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// QFile::rename refuses to replace an existing target (on Linux atomically, renameat2 with
// RENAME_NOREPLACE), which is what keeps a kept file from ever being overwritten.
bool MoveWithoutReplacing(const QString& from, const QString& to, QString* errorText) {
    QFile file(from);
    if (file.rename(to))
        return true;
    *errorText = QStringLiteral("Cannot rename \"%1\" to \"%2\". %3")
                     .arg(from, QFileInfo(to).fileName(), file.errorString());
    return false;
}

} // namespace

std::optional<QString> KeepAside(const QString& filePath, const QDateTime& now,
                                 QString* errorText) {
    const QFileInfo info(filePath);
    const QString stem = QStringLiteral("%1.damaged-%2")
                             .arg(info.fileName(), now.toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const QString journal = filePath + kJournalSuffix;
    const bool hasJournal = Exists(journal);
    QString dummy;
    QString& error = errorText ? *errorText : dummy;

    for (int attempt = 1; attempt <= 1000; ++attempt) {
        const QString name = attempt == 1 ? stem : QStringLiteral("%1-%2").arg(stem).arg(attempt);
        const QString target = info.dir().filePath(name);
        if (Exists(target) || Exists(target + kJournalSuffix))
            continue;
        // The journal goes first: a fresh store must never find the old one's journal and take
        // it for its own (SQLite would roll it back into the new file or delete it).
        if (hasJournal && !MoveWithoutReplacing(journal, target + kJournalSuffix, &error))
            return std::nullopt;
        if (!MoveWithoutReplacing(filePath, target, &error)) {
            if (hasJournal) {
                QString ignored;
                MoveWithoutReplacing(target + kJournalSuffix, journal, &ignored);
            }
            return std::nullopt;
        }
        return name;
    }
    error = QStringLiteral("Cannot find a free name for \"%1\" in its folder.").arg(filePath);
    return std::nullopt;
}

OpenedStore OpenStore(const QString& filePath, const QDateTime& now) {
    OpenedStore opened;
    if (!Exists(filePath)) {
        opened.store = PresetStore::CreateStore(filePath, &opened.errorText);
        return opened;
    }
    opened.store = PresetStore::OpenExisting(filePath, &opened.damageReason);
    if (opened.store)
        return opened;

    QString moveError;
    const std::optional<QString> kept = KeepAside(filePath, now, &moveError);
    if (!kept) {
        opened.errorText = QStringLiteral("%1\nIt could not be kept aside: %2")
                               .arg(opened.damageReason, moveError);
        return opened;
    }
    opened.keptAsideFileName = *kept;
    opened.notice = QStringLiteral("The preset data file could not be used and was kept as\n"
                                   "%1.\nA new preset data file was started.")
                        .arg(*kept);
    opened.store = PresetStore::CreateStore(filePath, &opened.errorText);
    return opened;
}

} // namespace brivano::presets
