// The window with presets: the player fixture's shown window, made active so that focus moves
// run the lists' focus handling, plus the preset store file as another program sees it and
// audio files for the pointer tests.
#pragma once

#include "app/PlayerFixture.h"

#include <QString>
#include <QStringList>
#include <cstdint>

namespace brivano::testing {

class PresetsFixture : public PlayerFixture {
protected:
    // showPlayer(), then the window active.
    app::TfrmMain& start();

    QString storePath() const { return dataFolder() + "presetdata.cds"; }
    // Columns of the record with this fingerprint, joined with "|" (the store's own separator
    // inside preset strings makes the joined text ambiguous, so ask one column at a time).
    QString storedValue(const QString& fingerprint, const QString& column);
    int storedRecordCount();
    // Writes a value straight into the store file, as a store carried from elsewhere would hold.
    void writeStoredValue(const QString& fingerprint, const QString& column, const QString& value);

    // Silent mono files of any length, small enough for an hour or more (FLAC, 8 kHz).
    static QString silentFile(double seconds);
    // A copy of `path` under another name in a folder of its own.
    static QString copyElsewhere(const QString& path, const QString& newName);

    // The playback position set directly, as if playback had reached it.
    void setPosition(double seconds);

    // The pointers as the two displays show them.
    QString startText();
    QString endText();
    // The message panel's text while it is shown, else empty.
    QString shownMessage();

    // A mouse click on row `row` of the preset list.
    void clickPreset(int row);
    void doubleClickPreset(int row);
};

} // namespace brivano::testing
