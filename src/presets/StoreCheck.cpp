#include "presets/StoreCheck.h"

#include "presets/StoreSchema.h"

#include <optional>

namespace brivano::presets {
namespace {

using sqlite::Statement;

// Every row of a query without parameters, each as its columns' texts; nothing on an error.
std::optional<std::vector<QStringList>> Rows(sqlite::Connection& db, const QString& sql,
                                             int columns) {
    Statement query(db, sql);
    if (!query.ok())
        return std::nullopt;
    std::vector<QStringList> rows;
    Statement::Step step;
    while ((step = query.step()) == Statement::Step::Row) {
        QStringList row;
        for (int c = 0; c < columns; ++c)
            row << query.columnText(c);
        rows.push_back(row);
    }
    if (step == Statement::Step::Error)
        return std::nullopt;
    return rows;
}

const SchemaObject* Known(const QString& type, const QString& name) {
    for (const SchemaObject& object : KnownSchemaObjects())
        if (object.type == type && object.name == name.toLower())
            return &object;
    return nullptr;
}

QString Describe(const QString& type, const QString& name) {
    return QStringLiteral("%1 \"%2\"").arg(type, name);
}

// Why the schema is not the program's own, or nothing when it is.
std::optional<QString> ForeignSchema(const std::vector<QStringList>& rows) {
    for (const QStringList& row : rows) {
        const SchemaObject* known = Known(row[0], row[1]);
        if (!known)
            return QStringLiteral("It holds the %1, which this program never makes.")
                .arg(Describe(row[0], row[1]));
        if (row[2].toLower() != known->table ||
            (!known->anyShape && NormalizedSql(row[3]) != known->sql))
            return QStringLiteral("Its %1 is not made the way this program makes it.")
                .arg(Describe(row[0], row[1]));
    }
    for (const SchemaObject& object : KnownSchemaObjects()) {
        const bool present = std::any_of(rows.begin(), rows.end(), [&](const QStringList& row) {
            return row[0] == object.type && row[1].toLower() == object.name;
        });
        if (object.required && !present)
            return QStringLiteral("It does not hold the preset table.");
    }
    return std::nullopt;
}

// The first table whose records are longer than any the program writes, or nothing. A value
// beyond the connection's limit fails the query itself, which makes the store unusable as well.
std::optional<QString> OversizedRecords(sqlite::Connection& db,
                                        const std::vector<QStringList>& schema) {
    for (const QStringList& row : schema) {
        if (row[0] != QLatin1String("table"))
            continue;
        const auto columns =
            Rows(db, QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(row[1]), 1);
        if (!columns)
            return db.errorText();
        QStringList lengths;
        for (const QStringList& column : *columns)
            lengths << QStringLiteral("ifnull(length(\"%1\"), 0)").arg(column[0]);
        const auto count = Rows(db,
                                QStringLiteral("SELECT count(*) FROM \"%1\" WHERE %2 > %3")
                                    .arg(row[1], lengths.join(QLatin1Char('+')))
                                    .arg(kMaxRecordCharacters),
                                1);
        if (!count)
            return db.errorText();
        if (count->front().front() != QLatin1String("0"))
            return QStringLiteral("Its table \"%1\" holds records far longer than this program "
                                  "writes.")
                .arg(row[1]);
    }
    return std::nullopt;
}

} // namespace

StoreCheck CheckStore(sqlite::Connection& db) {
    struct BudgetGuard {
        sqlite::Connection& db;
        ~BudgetGuard() { db.setStatementBudget(sqlite::kDefaultStatementBudget); }
    } guard{db};
    db.setStatementBudget(kStartupCheckBudget);

    StoreCheck check;
    auto unusable = [&](const QString& reason) {
        check.verdict = StoreCheck::Verdict::Unusable;
        check.reason = reason;
        return check;
    };
    // The schema first: reading it runs nothing, and a foreign file is told apart without the
    // longer checks.
    const auto schema =
        Rows(db, QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_schema"), 4);
    if (!schema)
        return unusable(db.errorText());
    if (schema->empty()) {
        check.verdict = StoreCheck::Verdict::Empty;
        return check;
    }
    if (const auto foreign = ForeignSchema(*schema))
        return unusable(
            QStringLiteral("It is not a preset data file of this program. %1").arg(*foreign));

    // The full check, not the quick one: only it compares each index with its table, and a single
    // changed bit in a fingerprint shows there alone.
    const auto problems = Rows(db, QStringLiteral("PRAGMA integrity_check(5)"), 1);
    if (!problems)
        return unusable(db.errorText());
    if (problems->size() != 1 || problems->front().front() != QLatin1String("ok")) {
        QStringList texts;
        for (const QStringList& problem : *problems)
            texts << problem.front();
        return unusable(QStringLiteral("The file is damaged: %1").arg(texts.join(u"; ")));
    }

    if (const auto oversized = OversizedRecords(db, *schema))
        return unusable(*oversized);

    check.verdict = StoreCheck::Verdict::Sound;
    check.hasIndex = std::any_of(schema->begin(), schema->end(), [](const QStringList& row) {
        return row[1].toLower() == QStringLiteral("%1_md5").arg(QLatin1String(kStoreTable));
    });
    return check;
}

} // namespace brivano::presets
