// The shape of the preset store: one table with a record per audio file, found by the file's
// fingerprint in `md5`, holding its thirty preset strings, equaliser and pitch.
#pragma once

#include <QString>
#include <QStringList>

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

// "Preset 1" ... "Preset 30".
QString DefaultPresetName(int presetNumber);

// The values of a new record for `fingerprint`, one per column after `ID`: the fingerprint, the
// thirty default names, "10" for every band, "0" for eqonoff, pitch, cents and tempo.
QStringList DefaultRecord(const QString& fingerprint);

// Cuts a text to at most `maxCharacters` characters, never splitting a surrogate pair.
QString CutToFieldLength(const QString& text, int maxCharacters);

} // namespace brivano::presets
