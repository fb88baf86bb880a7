/*
 * Builds the preset store's schema texts and default values: the column list, the CREATE
 * statements for the preset table, its md5 index and the two side tables keyed on md5 and preset,
 * and the list of schema objects a store may hold. KnownSchemaObjects keeps each statement already
 * passed through NormalizedSql, so a store's own schema text can be compared in the same spelling.
 * The column and object lists are built on first call and kept as function statics. DefaultRecord
 * gives one value per column after ID, in StoreColumns' order.
 */
#include "presets/StoreSchema.h"

#include <QRegularExpression>

namespace brivano::presets {

const QStringList& StoreColumns() {
    // With kPresetCount 30 and kEqBandCount 8 this gives 2 + 30 + 8 + 4 = 44 names: ID, md5,
    // preset1 to preset30, eq0 to eq7, eqonoff, pitch, cents and tempo.
    static const QStringList columns = [] {
        QStringList list{QStringLiteral("ID"), QStringLiteral("md5")};
        for (int n = 1; n <= kPresetCount; ++n)
            list << QStringLiteral("preset%1").arg(n);
        for (int band = 0; band < kEqBandCount; ++band)
            list << QStringLiteral("eq%1").arg(band);
        list << QStringLiteral("eqonoff") << QStringLiteral("pitch") << QStringLiteral("cents")
             << QStringLiteral("tempo");
        return list;
    }();
    return columns;
}

QString CreateTableSql() {
    QStringList definitions{QStringLiteral("ID INTEGER PRIMARY KEY AUTOINCREMENT")};
    const QStringList& columns = StoreColumns();
    // Starts at 1 because ID is already defined above with its key; every other column, md5
    // included, is TEXT.
    for (qsizetype i = 1; i < columns.size(); ++i)
        definitions << columns[i] + QStringLiteral(" TEXT");
    return QStringLiteral("CREATE TABLE %1 (%2)")
        .arg(QLatin1String(kStoreTable), definitions.join(QStringLiteral(", ")));
}

QString CreateIndexSql() {
    return QStringLiteral("CREATE INDEX IF NOT EXISTS %1_md5 ON %1 (md5)")
        .arg(QLatin1String(kStoreTable));
}

QString CreateExactLoopsTableSql() {
    return QStringLiteral("CREATE TABLE IF NOT EXISTS exactloops (md5 TEXT NOT NULL, preset "
                          "INTEGER NOT NULL, startframe INTEGER NOT NULL, endframe INTEGER NOT "
                          "NULL, PRIMARY KEY (md5, preset))");
}

const std::vector<SchemaObject>& KnownSchemaObjects() {
    static const std::vector<SchemaObject> objects = [] {
        const QString table = QStringLiteral("table");
        const QString index = QStringLiteral("index");
        const QString presets = QLatin1String(kStoreTable);
        const QString sequence = QStringLiteral("sqlite_sequence");
        const QString exactLoops = QStringLiteral("exactloops");
        const QString routines = QLatin1String(kRoutinesTable);
        // Fields in order are type, name, owning table, normalized statement, required, then
        // anyShape. Only the preset table is required, and the three side tables and their
        // automatic indexes also accept any shape.
        return std::vector<SchemaObject>{
            {table, presets, presets, NormalizedSql(CreateTableSql()), true},
            {index, presets + QStringLiteral("_md5"), presets, NormalizedSql(CreateIndexSql()),
             false},
            // Made by SQLite with the first table that has an auto-increment key.
            {table, sequence, sequence,
             NormalizedSql(QStringLiteral("CREATE TABLE sqlite_sequence(name,seq)")), false},
            {table, exactLoops, exactLoops, NormalizedSql(CreateExactLoopsTableSql()), false, true},
            // SQLite's own index for the table's two-column key.
            {index, QStringLiteral("sqlite_autoindex_exactloops_1"), exactLoops, QString(), false,
             true},
            {table, routines, routines, NormalizedSql(CreateRoutinesTableSql()), false, true},
            {index, QStringLiteral("sqlite_autoindex_routines_1"), routines, QString(), false,
             true},
        };
    }();
    return objects;
}

QString NormalizedSql(const QString& sql) {
    static const QRegularExpression space(QStringLiteral("\\s+"));
    static const QRegularExpression spaceAtPunctuation(QStringLiteral(" ?([(),]) ?"));
    static const QRegularExpression ifNotExists(
        QStringLiteral("^create (table|index) if not exists "));
    // Lower-cases, collapses each run of white space to one space and trims. For example, "CREATE
    // TABLE x ( a,b )" becomes "create table x ( a,b )", and the next step turns that into "create
    // table x(a,b)".
    QString text = sql.toLower().replace(space, QStringLiteral(" ")).trimmed();
    text.replace(spaceAtPunctuation, QStringLiteral("\\1"));
    // Runs after the spacing steps so the anchored pattern sees single spaces. It turns "create
    // index if not exists presets_md5 on presets(md5)" into "create index presets_md5 on
    // presets(md5)".
    text.replace(ifNotExists, QStringLiteral("create \\1 "));
    return text;
}

QString CreateRoutinesTableSql() {
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (md5 TEXT NOT NULL, preset INTEGER NOT "
                          "NULL, routine TEXT NOT NULL, PRIMARY KEY (md5, preset))")
        .arg(QLatin1String(kRoutinesTable));
}

QString DefaultPresetName(int presetNumber) {
    return QStringLiteral("Preset %1").arg(presetNumber);
}

QStringList DefaultRecord(const QString& fingerprint) {
    QStringList values{fingerprint};
    for (int n = 1; n <= kPresetCount; ++n)
        values << DefaultPresetName(n);
    for (int band = 0; band < kEqBandCount; ++band)
        values << QStringLiteral("10"); // the band sliders' middle position: no boost or cut
    // These are eqonoff, pitch, cents and tempo, so the record holds 1 + 30 + 8 + 4 = 43 values,
    // one per column after ID.
    values << QStringLiteral("0") << QStringLiteral("0") << QStringLiteral("0")
           << QStringLiteral("0");
    return values;
}

QString CutToFieldLength(const QString& text, int maxCharacters) {
    qsizetype units = 0;
    int characters = 0;
    // A high surrogate followed by a low one advances two UTF-16 units but counts as one
    // character, while a lone surrogate counts as one. For example, "a😀b" with a limit of 2 keeps
    // the three units of "a😀"; when nothing is cut, the text is returned as it is.
    while (units < text.size() && characters < maxCharacters) {
        const bool pair = text[units].isHighSurrogate() && units + 1 < text.size() &&
                          text[units + 1].isLowSurrogate();
        units += pair ? 2 : 1;
        ++characters;
    }
    return units == text.size() ? text : text.left(units);
}

} // namespace brivano::presets
