// The preset store: an SQLite database in "presetdata.cds" in the data folder, one record per
// audio file. Every change is committed to the file at once in its own transaction (journal mode
// DELETE, synchronous FULL), so the one file is complete whenever the program is not writing and
// nothing is left to write at exit. GUI thread only; one store per file per process.
#pragma once

#include "presets/ExactPoints.h"
#include "presets/Sqlite.h"
#include "presets/StoreSchema.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace brivano::presets {

struct StoreResult {
    enum class Status {
        Written,   // the change is committed to the file
        Unchanged, // nothing to do (record already there, or not exactly one record to change)
        Failed,    // nothing changed; errorText says why
    };
    Status status = Status::Unchanged;
    QString errorText; // the system's or SQLite's message with the file's path, ready to show
    bool failed() const { return status == Status::Failed; }
};

struct TextsResult {
    QStringList texts; // empty when there is no record or the read failed
    QString errorText;
    bool failed() const { return !errorText.isEmpty(); }
};

class PresetStore {
    struct Token {
        explicit Token() = default;
    };

public:
    // Creates a new store file with the empty table at `filePath`, which must not exist yet.
    // Returns null and sets errorText on failure.
    static std::unique_ptr<PresetStore> CreateStore(const QString& filePath, QString* errorText);

    // Opens an existing store file after an integrity check and a check of the table's shape. An
    // empty database (also a file of zero bytes) gets the empty table. Returns null and sets
    // errorText when the file cannot be used; the file is then left exactly as it was.
    static std::unique_ptr<PresetStore> OpenExisting(const QString& filePath, QString* errorText);

    // Only CreateStore and OpenExisting make stores.
    PresetStore(Token, QString filePath);
    // Frees the store without writing anything.
    ~PresetStore();
    PresetStore(const PresetStore&) = delete;
    PresetStore& operator=(const PresetStore&) = delete;

    const QString& filePath() const { return m_filePath; }

    // Appends the default record when no record has this fingerprint; otherwise writes nothing.
    StoreResult AddFileRecord(const QString& fingerprint);

    // The 30 preset strings of the first record with this fingerprint, or an empty list.
    TextsResult GetPresets(const QString& fingerprint);
    // eq0..eq7, eqonoff, pitch, cents of the first record with this fingerprint, or an empty list.
    TextsResult GetEQAndPitch(const QString& fingerprint);

    // The exact points kept for the file's thirty presets (index 0 is preset 1), each only while
    // it agrees with the preset's stored string. A missing, foreign or unreadable table of exact
    // points gives none: the whole-second presets work as they always did.
    std::array<std::optional<ExactPoints>, kPresetCount> GetExactPoints(const QString& fingerprint);

    // The three writers change the record only when exactly one record has the fingerprint; with
    // none or several they change nothing, write nothing and report Unchanged.
    // StorePreset writes the string and, in the same change, the exact points when they agree
    // with it; exact points kept from before are removed otherwise. A table of exact points of
    // another shape is never written to: only the string is saved then.
    StoreResult StorePreset(const QString& fingerprint, int presetNumber,
                            const QString& presetString,
                            const std::optional<ExactPoints>& exact = std::nullopt);
    StoreResult StorePitch(const QString& fingerprint, const QString& pitchText,
                           const QString& centsText);
    // eq0..eq7 and eqonoff, in that order.
    StoreResult StoreEQ(const QString& fingerprint,
                        const std::array<QString, kEqBandCount + 1>& eqTexts);

    // The practice routine kept for one preset, as its text (see the practice session): texts
    // empty when none is kept or the table is missing or of another shape, errorText when it
    // cannot be read. The table is made with the first routine saved; a table of another shape
    // is left alone (StoreRoutine then reports Unchanged). An empty text removes the routine.
    TextsResult GetRoutine(const QString& fingerprint, int presetNumber);
    StoreResult StoreRoutine(const QString& fingerprint, int presetNumber, const QString& text);

private:
    bool configure();
    bool stampIdentity();
    // `alongside` runs inside the change's transaction after the record was updated; false from
    // it rolls the whole change back.
    StoreResult updateFields(const QString& fingerprint, const QStringList& columns,
                             const QStringList& values,
                             const std::function<bool(const QString& key)>& alongside = {});
    enum class TableShape { Missing, Ours, Foreign };
    // `ours`: each column as "name/position in the primary key".
    std::optional<TableShape> tableShape(const QString& table, const QStringList& ours);
    std::optional<TableShape> exactTableShape();
    std::optional<TableShape> routineTableShape();
    bool writeExactPoints(const QString& key, int presetNumber,
                          const std::optional<ExactPoints>& exact);
    TextsResult readFields(const QString& fingerprint, const QStringList& columns);
    // The first `columns` columns of the row `select` (prepared and bound) steps to: none when
    // there is no row; the error text when it could not be read.
    TextsResult readRow(sqlite::Statement& select, int columns) const;
    std::optional<std::int64_t> countRecords(const QString& key);
    StoreResult saveFailure();
    QString readErrorText() const;

    QString m_filePath;
    sqlite::Connection m_db;
};

} // namespace brivano::presets
