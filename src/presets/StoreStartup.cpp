#include "presets/StoreStartup.h"

#include "presets/StoreFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace brivano::presets {
namespace {

// SQLite's rollback journal sits beside the store under this suffix while a change is written
// and stays there only after a crash; it belongs to the file it sits beside.
const QString kJournalSuffix = QStringLiteral("-journal");
// A write-ahead log beside a database is read into it by SQLite whatever the database's mode.
const QString kLogSuffix = QStringLiteral("-wal");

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

namespace {

QString KeptStem(const QString& filePath, const char* label, const QDateTime& now) {
    return QStringLiteral("%1.%2-%3")
        .arg(QFileInfo(filePath).fileName(), QLatin1String(label),
             now.toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

// Moves a journal or log that is not the store's own to "<its name>.unmatched-<time>". The new
// name does not end in a suffix SQLite looks for, so no database ever takes it for its own.
std::optional<QString> KeepSideFileAside(const QString& path, const QDateTime& now,
                                         QString* errorText) {
    const QString stem = KeptStem(path, "unmatched", now);
    const QDir folder = QFileInfo(path).dir();
    for (int attempt = 1; attempt <= 1000; ++attempt) {
        const QString name = attempt == 1 ? stem : QStringLiteral("%1-%2").arg(stem).arg(attempt);
        if (Exists(folder.filePath(name)))
            continue;
        if (!MoveWithoutReplacing(path, folder.filePath(name), errorText))
            return std::nullopt;
        return name;
    }
    *errorText = QStringLiteral("Cannot find a free name for \"%1\" in its folder.").arg(path);
    return std::nullopt;
}

} // namespace

std::optional<QString> KeepAside(const QString& filePath, const QDateTime& now,
                                 QString* errorText) {
    const QFileInfo info(filePath);
    const QString stem = KeptStem(filePath, "damaged", now);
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
    QStringList notices;

    // Decided before SQLite sees the store: it would roll a journal in on its first read.
    const QString journal = filePath + kJournalSuffix;
    const QString log = filePath + kLogSuffix;
    auto unmatched = [&](const QString& side) {
        if (!Exists(side))
            return false;
        if (side == log)
            return true;
        // An empty journal holds nothing to roll back; SQLite removes it.
        const QFileInfo info(side);
        if (info.isFile() && !info.isSymLink() && info.size() == 0)
            return false;
        return !JournalBelongsToStore(side, filePath);
    };
    for (const QString& side : {journal, log}) {
        if (!unmatched(side))
            continue;
        QString moveError;
        const std::optional<QString> kept = KeepSideFileAside(side, now, &moveError);
        if (!kept) {
            opened.errorText =
                QStringLiteral("\"%1\" beside the preset data file does not belong to it and "
                               "could not be kept aside: %2")
                    .arg(side, moveError);
            return opened;
        }
        opened.keptSideFileNames << *kept;
        notices << QStringLiteral("Unfinished changes beside the preset data file did not belong "
                                  "to it and were kept as\n%1.\nThe preset data file was not "
                                  "changed by them.")
                       .arg(*kept);
    }

    if (!Exists(filePath)) {
        opened.store = PresetStore::CreateStore(filePath, &opened.errorText);
        opened.notice = notices.join(QStringLiteral("\n\n"));
        return opened;
    }
    opened.store = PresetStore::OpenExisting(filePath, &opened.damageReason);
    if (opened.store) {
        opened.notice = notices.join(QStringLiteral("\n\n"));
        return opened;
    }

    QString moveError;
    const std::optional<QString> kept = KeepAside(filePath, now, &moveError);
    if (!kept) {
        opened.errorText = QStringLiteral("%1\nIt could not be kept aside: %2")
                               .arg(opened.damageReason, moveError);
        return opened;
    }
    opened.keptAsideFileName = *kept;
    notices << QStringLiteral("The preset data file could not be used and was kept as\n"
                              "%1.\nA new preset data file was started.")
                   .arg(*kept);
    opened.notice = notices.join(QStringLiteral("\n\n"));
    opened.store = PresetStore::CreateStore(filePath, &opened.errorText);
    return opened;
}

} // namespace brivano::presets
