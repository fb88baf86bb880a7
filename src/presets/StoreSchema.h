// The shape of the preset store: one table with a record per audio file, found by the file's
// fingerprint in `md5`, holding its thirty preset strings, equaliser and pitch.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace brivano::presets {

inline constexpr char kStoreFileName[] = "presetdata.cds";
inline constexpr char kStoreTable[] = "presets";

constexpr int kPresetCount = 30;
constexpr int kEqBandCount = 8;
// Texts returned by GetEQAndPitch: eq0..eq7, eqonoff, pitch, cents.
constexpr int kEqAndPitchCount = kEqBandCount + 3;
constexpr int kEqOnOffIndex = 8;
constexpr int kPitchIndex = 9;
constexpr int kCentsIndex = 10;

// Longest texts the fields keep, in characters; longer values are cut when written.
constexpr int kFingerprintFieldLength = 255;
constexpr int kTextFieldLength = 50;

// All columns in their order of definition, `ID` first.
const QStringList& StoreColumns();

// "CREATE TABLE ..." and "CREATE INDEX ..." for a new store.
QString CreateTableSql();
QString CreateIndexSql();

// One object a store may hold in its schema. A store holding any other object (a trigger, a view,
// a table or index of another program) or one of these in another form is not used: the program
// only ever runs its own statements on the file.
struct SchemaObject {
    QString type;  // as in sqlite_schema: "table" or "index"
    QString name;  // lower case
    QString table; // the table it belongs to, lower case
    // The CREATE statement as SQLite keeps it, compared after NormalizedSql; empty for an index
    // that SQLite makes itself for a key (those have no statement).
    QString sql;
    bool required; // a store without it is not ours (an index of ours is made again instead)
    // A table of this name but another shape is left alone rather than making the store foreign:
    // the program never reads or writes it, and the store's presets work as before. A plain table
    // runs nothing; triggers, views and other objects on it are still foreign.
    bool anyShape = false;
};

// Every object of the store: the preset table with its index and the counter SQLite keeps for
// its auto-increment key, and the tables added since, which older stores lack. Later tables go
// here and nowhere else.
const std::vector<SchemaObject>& KnownSchemaObjects();

// A statement in one canonical spelling for comparing schemas: lower case, runs of white space as
// one space, none beside brackets and commas, "IF NOT EXISTS" dropped (SQLite keeps the statement
// as it was written).
QString NormalizedSql(const QString& sql);

// "CREATE TABLE ..." of the exact loop points of presets.
QString CreateExactLoopsTableSql();

// "CREATE TABLE ..." of the practice routines of presets.
inline constexpr char kRoutinesTable[] = "routines";
QString CreateRoutinesTableSql();

// "Preset 1" ... "Preset 30".
QString DefaultPresetName(int presetNumber);

// The values of a new record for `fingerprint`, one per column after `ID`: the fingerprint, the
// thirty default names, "10" for every band, "0" for eqonoff, pitch, cents and tempo.
QStringList DefaultRecord(const QString& fingerprint);

// Cuts a text to at most `maxCharacters` characters, never splitting a surrogate pair.
QString CutToFieldLength(const QString& text, int maxCharacters);

} // namespace brivano::presets
