/*
 * Keeps one record per audio file in an SQLite table, found by the fingerprint cut to its field
 * length in the md5 column. CreateStore and OpenExisting open the connection, set its journal and
 * sync modes and make the table when needed. Each writer begins a transaction, counts matching
 * records, stamps the application id, binds values to a prepared statement and commits only if
 * every step succeeded. Error texts come from the connection's last error, so readErrorText and
 * saveFailure must run right after the failing step.
 */
#include "presets/PresetStore.h"

#include "presets/StoreCheck.h"
#include "presets/StoreFiles.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <functional>
#include <optional>
#include <sqlite3.h>

namespace brivano::presets {
namespace {

using sqlite::Statement;
using sqlite::Transaction;

const QString& TableName() {
    static const QString name = QLatin1String(kStoreTable);
    return name;
}

QStringList PresetColumns() {
    QStringList columns;
    for (int n = 1; n <= kPresetCount; ++n)
        columns << QStringLiteral("preset%1").arg(n);
    return columns;
}

// The list is eq0 up to the last band, then eqonoff, pitch and cents. StoreEQ uses the first
// kEqBandCount + 1 of these columns and GetEQAndPitch uses all of them.
QStringList EqAndPitchColumns() {
    QStringList columns;
    for (int band = 0; band < kEqBandCount; ++band)
        columns << QStringLiteral("eq%1").arg(band);
    columns << QStringLiteral("eqonoff") << QStringLiteral("pitch") << QStringLiteral("cents");
    return columns;
}

// Reads and writes apply the same cut, so a lookup finds the record AddFileRecord stored under a
// longer fingerprint.
QString Key(const QString& fingerprint) {
    return CutToFieldLength(fingerprint, kFingerprintFieldLength);
}

QString Field(const QString& text) {
    return CutToFieldLength(text, kTextFieldLength);
}

// The && chain stops at the first failure and leaves the transaction uncommitted, so its
// destructor rolls back the table, the index and the identity together.
bool CreateSchema(sqlite::Connection& db, const std::function<bool()>& stampIdentity) {
    Transaction transaction(db);
    return transaction.begun() && db.exec(CreateTableSql().toUtf8().constData()) &&
           db.exec(CreateIndexSql().toUtf8().constData()) && stampIdentity() &&
           transaction.commit();
}

} // namespace

// Token is a private type with an explicit constructor, so outside code cannot build one. Only the
// factories pass a Token, and make_unique can still reach this public constructor.
PresetStore::PresetStore(Token, QString filePath) : m_filePath(std::move(filePath)) {}

PresetStore::~PresetStore() = default;

// Each store carries a random number of its own in the database header (SQLite's application id),
// so that a journal left by another store is never taken for this one's at start-up. A store made
// before there was such a number gets one inside its next change, never by a write of its own.
bool PresetStore::stampIdentity() {
    // A value of 0 means the file carries no identity yet.
    Statement current(m_db, QStringLiteral("PRAGMA application_id"));
    if (!current.ok() || current.step() != Statement::Step::Row)
        return false;
    if (current.columnInt(0) == 0) {
        std::uint32_t identity = 0;
        while (identity == 0)
            identity = QRandomGenerator::system()->generate();
        const QByteArray sql = QStringLiteral("PRAGMA application_id = %1")
                                   .arg(static_cast<qint32>(identity))
                                   .toUtf8();
        return m_db.exec(sql.constData()); // takes effect with the transaction's commit
    }
    return true;
}

bool PresetStore::configure() {
    // A short wait rides out a moment in which another program (a backup, a copy) reads the file.
    sqlite3_busy_timeout(m_db.handle(), 2000);
    // DELETE keeps the store in one file between changes; FULL makes each commit durable.
    return m_db.exec("PRAGMA journal_mode=DELETE") && m_db.exec("PRAGMA synchronous=FULL");
}

std::unique_ptr<PresetStore> PresetStore::CreateStore(const QString& filePath, QString* errorText) {
    auto fail = [&](const QString& reason) {
        if (errorText)
            *errorText = QStringLiteral("Cannot create \"%1\". %2").arg(filePath, reason);
        return nullptr;
    };
    // An existing file is never overwritten or taken over, whatever it holds.
    if (QFileInfo::exists(filePath))
        return fail(QStringLiteral("The file already exists."));

    auto store = std::make_unique<PresetStore>(Token{}, filePath);
    sqlite::Connection& db = store->m_db;
    // The journal and sync modes are set before the schema, so the first transaction already runs
    // under them.
    if (!db.open(filePath, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) || !store->configure() ||
        !CreateSchema(db, [&] { return store->stampIdentity(); }))
        return fail(db.errorText());
    return store;
}

std::unique_ptr<PresetStore> PresetStore::OpenExisting(const QString& filePath,
                                                       QString* errorText) {
    auto fail = [&](const QString& reason) {
        if (errorText)
            *errorText = QStringLiteral("Cannot use \"%1\". %2").arg(filePath, reason);
        return nullptr;
    };
    // SQLite opens a file whose header asks for a newer writer read-only, and every save would
    // then fail; one in write-ahead mode would take in a log file beside it. This program writes
    // neither.
    if (const std::optional<DatabaseHeader> header = ReadDatabaseHeader(filePath);
        header && (header->writeVersion != 1 || header->readVersion != 1))
        return fail(QStringLiteral("Its header marks it for another writer (format versions %1 "
                                   "and %2), so it cannot be written.")
                        .arg(header->writeVersion)
                        .arg(header->readVersion));

    auto store = std::make_unique<PresetStore>(Token{}, filePath);
    sqlite::Connection& db = store->m_db;
    if (!db.open(filePath, SQLITE_OPEN_READWRITE))
        return fail(db.errorText());

    const StoreCheck check = CheckStore(db);
    switch (check.verdict) {
    case StoreCheck::Verdict::Unusable:
        return fail(check.reason);
    case StoreCheck::Verdict::Empty:
        // An empty database is set up the same way CreateStore sets up a new file.
        return store->configure() && CreateSchema(db, [&] { return store->stampIdentity(); })
                   ? std::move(store)
                   : fail(db.errorText());
    case StoreCheck::Verdict::Sound:
        break;
    }
    // Only a store without its index is written here; a sound one is only read.
    if (!store->configure() || (!check.hasIndex && !db.exec(CreateIndexSql().toUtf8().constData())))
        return fail(db.errorText());
    return store;
}

QString PresetStore::readErrorText() const {
    return QStringLiteral("Cannot read \"%1\". %2").arg(m_filePath, m_db.errorText());
}

StoreResult PresetStore::saveFailure() {
    return {StoreResult::Status::Failed,
            QStringLiteral("Cannot save \"%1\". %2").arg(m_filePath, m_db.errorText())};
}

// nullopt means the count itself failed, which keeps it apart from a count of 0; duplicate records
// give counts above 1.
std::optional<std::int64_t> PresetStore::countRecords(const QString& key) {
    Statement count(m_db,
                    QStringLiteral("SELECT count(*) FROM %1 WHERE md5 = ?1").arg(TableName()));
    if (!count.ok() || !count.bind(1, key) || count.step() != Statement::Step::Row)
        return std::nullopt;
    return count.columnInt(0);
}

StoreResult PresetStore::AddFileRecord(const QString& fingerprint) {
    const QString key = Key(fingerprint);
    const std::optional<std::int64_t> existing = countRecords(key);
    if (!existing)
        return {StoreResult::Status::Failed, readErrorText()};
    // The record is already there, so nothing is written, not even the identity.
    if (*existing > 0)
        return {StoreResult::Status::Unchanged, {}};

    // Every store column except the first is named here. Placeholders ?1 to ?N follow in the same
    // order, so values[0], the key, goes to ?1 and values[i] goes to ?(i + 1).
    const QStringList columns = StoreColumns().mid(1);
    const QStringList values = DefaultRecord(key);
    QStringList placeholders;
    for (qsizetype i = 1; i <= columns.size(); ++i)
        placeholders << QStringLiteral("?%1").arg(i);

    Transaction transaction(m_db);
    // The identity is stamped before the insert, so it commits or rolls back together with the
    // record.
    if (!transaction.begun() || !stampIdentity())
        return saveFailure();
    Statement insert(m_db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(TableName(), columns.join(QStringLiteral(", ")),
                                    placeholders.join(QStringLiteral(", "))));
    if (!insert.ok())
        return saveFailure();
    // The key, first, is cut to its own length; every other field to the common one.
    if (!insert.bind(1, key))
        return saveFailure();
    for (qsizetype i = 1; i < values.size(); ++i)
        if (!insert.bind(static_cast<int>(i + 1), Field(values[i])))
            return saveFailure();
    // A failed step or commit returns with the transaction still active, and its destructor rolls
    // back both the insert and the identity.
    if (insert.step() != Statement::Step::Done || !transaction.commit())
        return saveFailure();
    return {StoreResult::Status::Written, {}};
}

TextsResult PresetStore::GetPresets(const QString& fingerprint) {
    return readFields(fingerprint, PresetColumns());
}

TextsResult PresetStore::GetEQAndPitch(const QString& fingerprint) {
    return readFields(fingerprint, EqAndPitchColumns());
}

StoreResult PresetStore::StorePreset(const QString& fingerprint, int presetNumber,
                                     const QString& presetString,
                                     const std::optional<ExactPoints>& exact) {
    if (presetNumber < 1 || presetNumber > kPresetCount)
        return {StoreResult::Status::Failed,
                QStringLiteral("Cannot save \"%1\". There is no preset number %2.")
                    .arg(m_filePath)
                    .arg(presetNumber)};
    // The string is kept cut to its field; the exact points must agree with what is kept.
    const std::optional<ExactPoints> agreeing = ExactPointsFor(Field(presetString), exact);
    // ExactPointsFor compares against the cut string because updateFields stores
    // Field(presetString). The lambda refers to agreeing and runs before updateFields returns.
    return updateFields(
        fingerprint, {QStringLiteral("preset%1").arg(presetNumber)}, {presetString},
        [&](const QString& key) { return writeExactPoints(key, presetNumber, agreeing); });
}

StoreResult PresetStore::StorePitch(const QString& fingerprint, const QString& pitchText,
                                    const QString& centsText) {
    return updateFields(fingerprint, {QStringLiteral("pitch"), QStringLiteral("cents")},
                        {pitchText, centsText});
}

StoreResult PresetStore::StoreEQ(const QString& fingerprint,
                                 const std::array<QString, kEqBandCount + 1>& eqTexts) {
    // The columns and the array share one order: eqTexts[0] goes to eq0 and the last entry goes to
    // eqonoff.
    const QStringList columns = EqAndPitchColumns().mid(0, kEqBandCount + 1);
    return updateFields(fingerprint, columns, QStringList(eqTexts.begin(), eqTexts.end()));
}

StoreResult PresetStore::updateFields(const QString& fingerprint, const QStringList& columns,
                                      const QStringList& values,
                                      const std::function<bool(const QString& key)>& alongside) {
    const QString key = Key(fingerprint);
    // The count and the change share one transaction; one that only counted writes nothing.
    Transaction transaction(m_db);
    if (!transaction.begun())
        return saveFailure();
    const std::optional<std::int64_t> matching = countRecords(key);
    if (!matching)
        return {StoreResult::Status::Failed, readErrorText()};
    // With no record or duplicate records this returns Unchanged, and the transaction ends in its
    // destructor having written nothing.
    if (*matching != 1)
        return {StoreResult::Status::Unchanged, {}};
    // The identity is stamped only after the count, so a call that returns Unchanged leaves the
    // file exactly as it was.
    if (!stampIdentity())
        return saveFailure();

    QStringList assignments;
    // For StorePitch this builds "pitch = ?1, cents = ?2", and the key goes to ?3 after the
    // values.
    for (qsizetype i = 0; i < columns.size(); ++i)
        assignments << QStringLiteral("%1 = ?%2").arg(columns[i]).arg(i + 1);
    const int keyIndex = static_cast<int>(columns.size() + 1);
    Statement update(m_db, QStringLiteral("UPDATE %1 SET %2 WHERE md5 = ?%3")
                               .arg(TableName(), assignments.join(QStringLiteral(", ")))
                               .arg(keyIndex));
    if (!update.ok())
        return saveFailure();
    for (qsizetype i = 0; i < values.size(); ++i)
        if (!update.bind(static_cast<int>(i + 1), Field(values[i])))
            return saveFailure();
    // The order matters: the update runs first, then alongside, then the commit. A false from
    // alongside or a failed commit leaves the transaction active, and its destructor undoes the
    // update as well.
    if (!update.bind(keyIndex, key) || update.step() != Statement::Step::Done ||
        (alongside && !alongside(key)) || !transaction.commit())
        return saveFailure();
    return {StoreResult::Status::Written, {}};
}

TextsResult PresetStore::readFields(const QString& fingerprint, const QStringList& columns) {
    // Against the one-record rule a file may hold duplicates; the oldest one is read.
    Statement select(m_db, QStringLiteral("SELECT %1 FROM %2 WHERE md5 = ?1 ORDER BY ID LIMIT 1")
                               .arg(columns.join(QStringLiteral(", ")), TableName()));
    if (!select.ok() || !select.bind(1, Key(fingerprint)))
        return {{}, readErrorText()};
    return readRow(select, static_cast<int>(columns.size()));
}

TextsResult PresetStore::readRow(Statement& select, int columns) const {
    TextsResult result;
    // Only one step is taken, so a second matching row is never read. Done means no record; that
    // gives an empty list with no error, which failed() reports as false.
    switch (select.step()) {
    case Statement::Step::Row:
        for (int i = 0; i < columns; ++i)
            result.texts << select.columnText(i);
        break;
    case Statement::Step::Done:
        break;
    case Statement::Step::Error:
        result.errorText = readErrorText();
        break;
    }
    return result;
}

} // namespace brivano::presets
