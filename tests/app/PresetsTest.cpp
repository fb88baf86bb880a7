// Presets in the window: the store at start-up, a load's fingerprint and record, the preset list's
// events, saving, renaming and clearing, the name field, and "Locate Preset Data File".
#include "app/Controls.h"
#include "app/PresetsFixture.h"

#include "app/EqSlider.h"
#include "app/LedDisplay.h"
#include "app/PreferencesDialog.h"
#include "app/ValueSlider.h"
#include "presets/Fingerprint.h"
#include "presets/RawDb.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTextEdit>
#include <csignal>
#include <functional>
#include <sys/resource.h>

namespace brivano::testing {
namespace {

using test::AudioFormat;

// Adds a reader for the names the preset list shows and the program's own fingerprint of a file,
// so tests can find a file's record by its content.
class PresetsTest : public PresetsFixture {
protected:
    // Reads the list widget row by row, so unsaved renames and cleared rows show as the user sees
    // them.
    QStringList listNames() {
        QStringList names;
        for (int row = 0; row < FindControl<QListWidget>(window(), "lbPresets")->count(); ++row)
            names << FindControl<QListWidget>(window(), "lbPresets")->item(row)->text();
        return names;
    }

    static QString fingerprintOf(const QString& path) {
        return presets::FileFingerprint(path).fingerprint;
    }

    // Loads `path` once so that it has its record, writes the given preset strings into the
    // record as if saved earlier, and loads it again.
    void loadWithPresets(const QString& path, const std::map<int, QString>& presets) {
        // The first load creates the record that the writes below update. The second load makes
        // the program read the changed strings back.
        window().LoadAudio(path);
        for (const auto& [number, text] : presets)
            writeStoredValue(fingerprintOf(path), QStringLiteral("preset%1").arg(number), text);
        window().LoadAudio(path);
    }
};

// The 30 names a fresh record holds, from Preset 1 to Preset 30.
QStringList DefaultNames() {
    QStringList names;
    for (int n = 1; n <= 30; ++n)
        names << QStringLiteral("Preset %1").arg(n);
    return names;
}

// ---- The store and loading ----

TEST_F(PresetsTest, FirstLoadStoresTheDefaultRecordAndASecondLoadWritesNothing) {
    app::TfrmMain& w = start();
    // Start-up creates the store file even though it holds no records yet.
    ASSERT_TRUE(QFile::exists(storePath())) << "the store file exists from the first start on";
    EXPECT_EQ(storedRecordCount(), 0);

    const QString tone = toneFile(AudioFormat::Wav, 3.0);
    w.LoadAudio(tone);
    const QString fingerprint = fingerprintOf(tone);
    EXPECT_EQ(w.session().fingerprint(), fingerprint);
    EXPECT_EQ(storedRecordCount(), 1);
    EXPECT_EQ(storedValue(fingerprint, "preset1"), "Preset 1");
    EXPECT_EQ(storedValue(fingerprint, "preset30"), "Preset 30");
    // The five columns are joined by SQL concatenation, so one comparison checks the default
    // equalizer and pitch values together.
    EXPECT_EQ(storedValue(fingerprint, "eq0 || eq7 || eqonoff || pitch || cents"), "1010000");

    EXPECT_EQ(listNames(), DefaultNames());
    EXPECT_EQ(w.session().presetStrings(), DefaultNames());
    EXPECT_EQ(FindControl<QListWidget>(w, "lbPresets")->currentRow(), 0);
    EXPECT_EQ(FindControl<QLineEdit>(w, "edtPresetName")->text(), "Preset 1");
    // The pointers of the selected first preset span the whole 3-second file.
    EXPECT_EQ(startText(), "00:00");
    EXPECT_EQ(endText(), "00:03");

    // The store's state is taken before the second load of the same file and compared after it.
    const presets::test::FileState before = presets::test::StateOf(storePath());
    w.LoadAudio(tone);
    EXPECT_TRUE(presets::test::StateOf(storePath()) == before) << "a known file writes nothing";
    EXPECT_EQ(storedRecordCount(), 1);
    EXPECT_TRUE(m_desktop.boxes().isEmpty());
}

TEST_F(PresetsTest, PresetsFollowTheContentNotTheNameAndAOneByteChangeStartsAfresh) {
    app::TfrmMain& w = start();
    const QString tone = toneFile(AudioFormat::Wav, 3.0);
    w.LoadAudio(tone);
    // Row 1 is preset 2. The start moves from 00:00 to 00:01 and the end from 00:03 to 00:02
    // before the save.
    clickPreset(1);
    FindControl<QPushButton>(w, "btnStartPlus")->click(); // 00:01
    FindControl<QPushButton>(w, "btnEndMin")->click();    // 00:02
    FindControl<QLineEdit>(w, "edtPresetName")->setText("Chorus");
    FindControl<QPushButton>(w, "btnStorePreset")->click();

    w.LoadAudio(toneFile(AudioFormat::Wav, 2.0));
    // Loading another file in between makes the renamed copy's load read the record back from the
    // store. The copy has the same content, so it gets the same fingerprint and Chorus. There are
    // two records, one per distinct content.
    w.LoadAudio(copyElsewhere(tone, "renamed copy.wav"));
    EXPECT_EQ(w.session().fingerprint(), fingerprintOf(tone));
    EXPECT_EQ(FindControl<QListWidget>(w, "lbPresets")->item(1)->text(), "Chorus");
    EXPECT_EQ(w.session().presetStrings().at(1), "Chorus|00:01|00:02");
    EXPECT_EQ(storedRecordCount(), 2);

    const QString retagged = copyElsewhere(tone, "retagged.wav");
    {
        QFile file(retagged);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(file.size() - 1));
        char last = 0;
        ASSERT_TRUE(file.getChar(&last));
        ASSERT_TRUE(file.seek(file.size() - 1));
        // XOR with 1 flips the lowest bit of the last byte. The content then differs by one byte,
        // so the fingerprint differs, and a third record with the default names is made.
        ASSERT_TRUE(file.putChar(static_cast<char>(last ^ 1)));
    }
    w.LoadAudio(retagged);
    EXPECT_NE(w.session().fingerprint(), fingerprintOf(tone));
    EXPECT_EQ(listNames(), DefaultNames());
    EXPECT_EQ(storedRecordCount(), 3);
}

TEST_F(PresetsTest, EveryChangeIsOnDiskAtOnceAndClosingWritesNothing) {
    app::TfrmMain& w = start();
    w.LoadAudio(toneFile(AudioFormat::Wav, 3.0));
    FindControl<app::ValueSlider>(w, "tbPitch")->setPosition(3);
    // Saving the pitch writes the store at once. Destroying the window then leaves its bytes
    // unchanged and no file named presetdata.cds- followed by anything in the data folder.
    QTest::mouseClick(FindControl<QPushButton>(w, "btnSavePitch"), Qt::LeftButton);
    const QByteArray saved = readDataFile("presetdata.cds");
    destroyWindow();
    EXPECT_EQ(readDataFile("presetdata.cds"), saved);
    const QStringList leftovers = QDir(dataFolder()).entryList({"presetdata.cds-*"}, QDir::Files);
    EXPECT_TRUE(leftovers.isEmpty()) << leftovers.join(", ").toStdString();
}

TEST_F(PresetsTest, DamagedStoreIsKeptAsideWithOneNoticeAndStartUpGoesOn) {
    const QByteArray damaged = "Not a preset store: some other program's text in its place.\n";
    writeDataFile("presetdata.cds", damaged);
    app::TfrmMain& w = start();
    ASSERT_FALSE(w.startupFailed());

    // A file that is not a store is renamed aside under a name starting presetdata.cds.damaged-.
    // Hidden files are included in the search.
    const QStringList kept =
        QDir(dataFolder()).entryList({"presetdata.cds.damaged-*"}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(kept.size(), 1) << kept.join(", ").toStdString();
    EXPECT_EQ(readDataFile(kept.front()), damaged) << "kept byte for byte";
    // One notice box, which stays until it is confirmed, names the kept file.
    ASSERT_EQ(m_desktop.boxes().size(), 1) << m_desktop.boxTexts().join('|').toStdString();
    EXPECT_EQ(m_desktop.boxes()[0].kind, RecordedBox::Kind::Notice);
    EXPECT_TRUE(m_desktop.boxes()[0].text.contains(kept.front()))
        << m_desktop.boxes()[0].text.toStdString();

    // The fresh store takes the first record.
    w.LoadAudio(toneFile(AudioFormat::Wav, 3.0));
    // The fresh store starts empty, so one load gives one record, and the kept file's bytes do not
    // change.
    EXPECT_EQ(storedRecordCount(), 1);
    EXPECT_EQ(readDataFile(kept.front()), damaged);
}

TEST_F(PresetsTest, StoreThatCannotBeCreatedEndsStartUpWithItsError) {
    // Tests run as root, for whom permissions stop nothing: a file-size limit of zero makes
    // creating the store fail as a full disk would.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // While the size limit is zero, SIGXFSZ is ignored, so writing past the limit fails with an
    // error instead of ending the test process. The limit and the handler are put back right after
    // the window is made, before any check.
    void (*savedHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit none = saved;
    none.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
    app::TfrmMain& w = createWindow();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    std::signal(SIGXFSZ, savedHandler);

    EXPECT_TRUE(w.startupFailed());
    ASSERT_EQ(m_desktop.boxes().size(), 1);
    EXPECT_EQ(m_desktop.boxes().front().kind, RecordedBox::Kind::Error);
    EXPECT_TRUE(m_desktop.boxes().front().text.contains("presetdata.cds"))
        << m_desktop.boxes().front().text.toStdString();
    // The error box names the store file, and the fixture's audio output stays null.
    EXPECT_EQ(m_output, nullptr) << "start-up ended before the audio engine";
}

TEST_F(PresetsTest, FailedStoreWritesShowTheSystemsErrorAndLeaveTheFileAsItWas) {
    app::TfrmMain& w = start();
    w.LoadAudio(toneFile(AudioFormat::Wav, 3.0));
    const QByteArray before = readDataFile("presetdata.cds");

    // The data folder gone while the program runs (a removed drive): nothing can be written.
    const QString folder = QDir::cleanPath(dataFolder());
    const QString away = folder + "-away";
    // Values that differ from the stored ones, so that each button has something to write.
    FindControl<app::ValueSlider>(w, "tbPitch")->setPosition(3);
    FindControl<app::EqSlider>(w, "vsEQB0")->setValue(4);
    ASSERT_TRUE(QDir().rename(folder, away));
    // Each writer is clicked with the recorded boxes cleared first, so exactly one error box,
    // naming the store file, is counted per button.
    for (QPushButton* writer :
         {FindControl<QPushButton>(w, "btnStorePreset"),
          FindControl<QPushButton>(w, "btnSavePitch"), FindControl<QPushButton>(w, "btnSaveEQ")}) {
        m_desktop.clear();
        QTest::mouseClick(writer, Qt::LeftButton);
        ASSERT_EQ(m_desktop.boxes().size(), 1) << writer->objectName().toStdString();
        EXPECT_EQ(m_desktop.boxes().front().kind, RecordedBox::Kind::Error);
        EXPECT_TRUE(m_desktop.boxes().front().text.contains("presetdata.cds"))
            << m_desktop.boxes().front().text.toStdString();
    }
    // Once the folder is back, the store holds the bytes it had before any of the failed writes.
    ASSERT_TRUE(QDir().rename(away, folder));
    EXPECT_EQ(readDataFile("presetdata.cds"), before);
}

TEST_F(PresetsTest, LoadStoppedByTheFingerprintOrTheStoreKeepsThePreviousFilePlaying) {
    app::TfrmMain& w = start();
    w.LoadAudio(toneFile(AudioFormat::Wav, 3.0));
    w.SetPlayButton(false, true);
    ASSERT_EQ(state(), audio::PlaybackState::Playing);
    const audio::StreamHandle stream = w.session().stream();
    const QString firstIdentifier = w.session().fingerprint();
    // An unsaved rename in the list must outlast a failed load. That shows the list is not
    // refilled when a load stops early.
    FindControl<QListWidget>(w, "lbPresets")->item(0)->setText("Renamed, not saved");
    const QStringList names = listNames();
    const QStringList presets = w.session().presetStrings();

    // A folder named like a WAV file cannot be read as a file, so taking its fingerprint fails.
    const QString folderAsFile = QDir(dataFolder()).filePath("not a file.wav");
    ASSERT_TRUE(QDir().mkpath(folderAsFile));
    const QString newFile = toneFile(AudioFormat::Wav, 2.5);
    const QString folder = QDir::cleanPath(dataFolder());
    struct Case {
        const char* what;
        QString path;
        QString identifierAfter;
        std::function<void()> breakIt, mendIt;
    };
    const Case cases[] = {
        {"step 3: the fingerprint cannot be taken", folderAsFile, firstIdentifier, [] {}, [] {}},
        // The fingerprint stays the one of the presets and stream still in use.
        {"step 4: the new record cannot be saved", newFile, firstIdentifier,
         [&] { ASSERT_TRUE(QDir().rename(folder, folder + "-away")); },
         [&] { ASSERT_TRUE(QDir().rename(folder + "-away", folder)); }},
    };
    // Each case expects exactly one error box with some text. The fingerprint, stream, playback
    // state, list names and preset strings must all stay as they were before the load.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_desktop.clear();
        c.breakIt();
        // breakIt and mendIt wrap only the load, so the data folder is back before anything below
        // reads it.
        w.LoadAudio(c.path);
        c.mendIt();
        ASSERT_EQ(m_desktop.boxes().size(), 1);
        EXPECT_EQ(m_desktop.boxes().front().kind, RecordedBox::Kind::Error);
        EXPECT_FALSE(m_desktop.boxes().front().text.isEmpty());
        EXPECT_EQ(w.session().fingerprint(), c.identifierAfter);
        EXPECT_EQ(w.session().stream(), stream);
        EXPECT_EQ(state(), audio::PlaybackState::Playing);
        EXPECT_EQ(FindControl<QPushButton>(w, "btnPlay")->text(), " Play");
        EXPECT_FALSE(FindControl<QPushButton>(w, "btnStorePreset")->isEnabled());
        EXPECT_EQ(listNames(), names);
        EXPECT_EQ(w.session().presetStrings(), presets);
    }
}

// ---- The preset list ----

// What a pick does is the session's rule; here a click and a double click reach it as such, and
// the name field, the displays and the hidden loop box show the preset.
TEST_F(PresetsTest, ClickAndDoubleClickReachTheSessionAndThePresetIsShown) {
    app::TfrmMain& w = start();
    // Map key 3 writes column preset3, which the list shows in row 2 of the 10-second file.
    loadWithPresets(toneFile(AudioFormat::Wav, 10.0), {{3, "Verse|00:04|00:07"}});
    // With the loop off, only the pick's own effect on playback is seen. The click moves to 4 s
    // and stays stopped. The double click, from 1 s, starts playing at 4 s.
    w.session().setPresetLoop(false);

    clickPreset(2);
    EXPECT_EQ(FindControl<QLineEdit>(w, "edtPresetName")->text(), "Verse");
    EXPECT_EQ(startText(), "00:04");
    EXPECT_EQ(endText(), "00:07");
    EXPECT_TRUE(FindControl<QCheckBox>(w, "chkPresetEnable")->isChecked());
    EXPECT_DOUBLE_EQ(positionSeconds(), 4.0);
    EXPECT_EQ(state(), audio::PlaybackState::Stopped) << "a click";

    setPosition(1.0);
    doubleClickPreset(2);
    EXPECT_EQ(state(), audio::PlaybackState::Playing) << "a double click";
    EXPECT_DOUBLE_EQ(positionSeconds(), 4.0);
}

TEST_F(PresetsTest, KeysInThePresetList) {
    app::TfrmMain& w = start();
    auto* const lbPlayList = FindControl<QListView>(w, "lbPlayList");
    auto* const lbPresets = FindControl<QListWidget>(w, "lbPresets");
    auto* const chkPresetEnable = FindControl<QCheckBox>(w, "chkPresetEnable");
    loadWithPresets(toneFile(AudioFormat::Wav, 10.0),
                    {{2, "Intro|00:01|00:02"}, {3, "Outro|00:05|00:09"}});
    // Focus moves from the playlist into the preset list, which needs the active window that
    // start() gives. The move turns both pointer displays green and gives the preset list the
    // tooltip background, while the playlist's base stays white.
    lbPlayList->setFocus();
    lbPresets->setFocus();
    EXPECT_EQ(FindControl<app::LedDisplay>(w, "ledPositionStart")->digitColor(), app::kLedGreen);
    EXPECT_EQ(FindControl<app::LedDisplay>(w, "ledPositionEnd")->digitColor(), app::kLedGreen);
    EXPECT_EQ(lbPresets->palette().color(QPalette::Base),
              lbPresets->palette().color(QPalette::ToolTipBase));
    EXPECT_EQ(lbPlayList->palette().color(QPalette::Base), QColor(Qt::white));

    // Up and Down select and apply, as a click does.
    struct Step {
        Qt::Key key;
        int row;
        const char* start;
        const char* end;
        double position; // where a selection moved by the key puts playback
    };
    // From row 0, Down goes to Intro and then Outro, and Up returns to Intro. Left and Right keep
    // row 1 and its pointers. Their position of 0.0 is not checked.
    const Step steps[] = {{Qt::Key_Down, 1, "00:01", "00:02", 1.0},
                          {Qt::Key_Down, 2, "00:05", "00:09", 5.0},
                          {Qt::Key_Up, 1, "00:01", "00:02", 1.0},
                          {Qt::Key_Left, 1, "00:01", "00:02", 0.0},
                          {Qt::Key_Right, 1, "00:01", "00:02", 0.0}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.key);
        // The loop is switched off before each key, so a checked box afterwards can only come from
        // that key.
        w.session().setPresetLoop(false);
        QTest::keyPress(lbPresets, step.key);
        EXPECT_EQ(lbPresets->currentRow(), step.row);
        EXPECT_EQ(startText(), step.start);
        EXPECT_EQ(endText(), step.end);
        // Only Up and Down count as moves. They check the loop box and put playback at the
        // preset's start.
        const bool moved = step.key == Qt::Key_Up || step.key == Qt::Key_Down;
        EXPECT_EQ(chkPresetEnable->isChecked(), moved);
        if (moved) {
            EXPECT_DOUBLE_EQ(positionSeconds(), step.position);
        }
    }

    // Enter applies the selected preset again and switches the loop on.
    FindControl<QPushButton>(w, "btnEndPlus")->click();
    ASSERT_EQ(endText(), "00:03");
    QTest::keyPress(lbPresets, Qt::Key_Return);
    EXPECT_EQ(endText(), "00:02");
    EXPECT_TRUE(chkPresetEnable->isChecked());
}

TEST_F(PresetsTest, BeforeTheFirstLoadTheListAndItsButtonsDoNothing) {
    app::TfrmMain& w = start();
    auto* const lbPresets = FindControl<QListWidget>(w, "lbPresets");
    // With no file loaded, clicks, keys, store and clear must leave the loop box unchecked, the
    // name empty and the list at its defaults. They must also add no record and show no box.
    clickPreset(3);
    QTest::keyPress(lbPresets, Qt::Key_Return);
    QTest::keyPress(lbPresets, Qt::Key_Down);
    FindControl<QPushButton>(w, "btnStorePreset")->click();
    QTest::mouseClick(FindControl<QPushButton>(w, "btnClearPreset"), Qt::LeftButton);

    EXPECT_FALSE(FindControl<QCheckBox>(w, "chkPresetEnable")->isChecked());
    EXPECT_TRUE(FindControl<QLineEdit>(w, "edtPresetName")->text().isEmpty());
    EXPECT_EQ(listNames(), DefaultNames());
    EXPECT_EQ(storedRecordCount(), 0);
    EXPECT_TRUE(m_desktop.boxes().isEmpty());
}

// ---- Saving, renaming, clearing ----

TEST_F(PresetsTest, SavingStoresTheNameAndPointersAndAnEmptyNameToo) {
    app::TfrmMain& w = start();
    auto* const btnStartPlus = FindControl<QPushButton>(w, "btnStartPlus");
    auto* const edtPresetName = FindControl<QLineEdit>(w, "edtPresetName");
    auto* const btnStorePreset = FindControl<QPushButton>(w, "btnStorePreset");
    auto* const lbPresets = FindControl<QListWidget>(w, "lbPresets");
    const QString tone = toneFile(AudioFormat::Wav, 10.0);
    w.LoadAudio(tone);
    // Row 4 is preset 5. Two start-plus clicks move the start from 00:00 to 00:02 on the 10-second
    // file, and the cleared name is stored as an empty field before the first bar.
    clickPreset(4);
    btnStartPlus->click();
    btnStartPlus->click();
    edtPresetName->clear();
    btnStorePreset->click();

    EXPECT_EQ(storedValue(fingerprintOf(tone), "preset5"), "|00:02|00:10");
    EXPECT_EQ(w.session().presetStrings().at(4), "|00:02|00:10");
    EXPECT_EQ(lbPresets->item(4)->text(), "");
    EXPECT_EQ(FindControl<app::LedDisplay>(w, "ledPositionStart")->digitColor(), app::kLedGreen);
    EXPECT_EQ(FindControl<app::LedDisplay>(w, "ledPositionEnd")->digitColor(), app::kLedGreen);
    // The keys act on playback again, once: Space starts it (and does not save again).
    EXPECT_EQ(w.focusWidget(), nullptr);
    const QByteArray saved = readDataFile("presetdata.cds");
    // A playlist entry is selected so that Space has something to play.
    selectPlaylistEntry();
    QTest::keyClick(&w, Qt::Key_Space);
    EXPECT_EQ(state(), audio::PlaybackState::Playing);
    EXPECT_EQ(readDataFile("presetdata.cds"), saved);
    w.SetStopButton();

    // A name that came in unchecked (set by the program, or from a store made elsewhere) is cut
    // so that the pointers are never cut off.
    edtPresetName->setText(QString(45, 'n'));
    btnStorePreset->click();
    // Cutting keeps the first 38 characters and then appends the pointers unchanged.
    const QString stored = storedValue(fingerprintOf(tone), "preset5");
    EXPECT_EQ(stored, QString(38, 'n') + "|00:02|00:10");
    EXPECT_EQ(lbPresets->item(4)->text(), QString(38, 'n'));
}

TEST_F(PresetsTest, ANameBeginningWithASpaceIsRefusedWithItsMessage) {
    app::TfrmMain& w = start();
    auto* const edtPresetName = FindControl<QLineEdit>(w, "edtPresetName");
    const QString tone = toneFile(AudioFormat::Wav, 10.0);
    w.LoadAudio(tone);
    const QByteArray before = readDataFile("presetdata.cds");

    // Typed "a b", then the "a" deleted: only a removal can leave a space in front.
    edtPresetName->setFocus();
    edtPresetName->clear();
    QTest::keyClicks(edtPresetName, "a b");
    QTest::keyClick(edtPresetName, Qt::Key_Home);
    QTest::keyClick(edtPresetName, Qt::Key_Delete);
    ASSERT_EQ(edtPresetName->text(), " b");

    // Three ways of using the name: the store button, Return released in the field, and the change
    // button. Each must show the message and change neither the list row, the field nor the file.
    const std::function<void()> uses[] = {
        [&] { FindControl<QPushButton>(w, "btnStorePreset")->click(); },
        [&] { QTest::keyRelease(edtPresetName, Qt::Key_Return); },
        [&] { QTest::mouseClick(FindControl<QPushButton>(w, "btnChangePreset"), Qt::LeftButton); },
    };
    for (const auto& use : uses) {
        // The panel is hidden before each use, so a message seen afterwards comes from that use.
        FindControl<QTextEdit>(w, "msgbox")->hide();
        use();
        EXPECT_EQ(shownMessage(), "No space allowed for first character!");
        EXPECT_EQ(FindControl<QListWidget>(w, "lbPresets")->item(0)->text(), "Preset 1");
        EXPECT_EQ(edtPresetName->text(), " b");
    }
    EXPECT_EQ(readDataFile("presetdata.cds"), before);
}

TEST_F(PresetsTest, ARenameShowsUntilTheNextLoadUnlessItIsSaved) {
    app::TfrmMain& w = start();
    auto* const edtPresetName = FindControl<QLineEdit>(w, "edtPresetName");
    auto* const lbPresets = FindControl<QListWidget>(w, "lbPresets");
    const QString tone = toneFile(AudioFormat::Wav, 10.0);
    w.LoadAudio(tone);
    clickPreset(1);
    const QByteArray before = readDataFile("presetdata.cds");

    edtPresetName->setFocus();
    edtPresetName->setText("Bridge");
    // Return in the name field renames the row only in the list. The session's string, the file
    // and focus all show that nothing was saved. The next load of the same file shows the stored
    // name again.
    QTest::keyClick(edtPresetName, Qt::Key_Return);
    EXPECT_EQ(lbPresets->item(1)->text(), "Bridge");
    EXPECT_EQ(w.session().presetStrings().at(1), "Preset 2");
    EXPECT_EQ(w.focusWidget(), nullptr) << "the name field no longer takes the keys";
    EXPECT_EQ(readDataFile("presetdata.cds"), before);
    w.LoadAudio(tone);
    EXPECT_EQ(lbPresets->item(1)->text(), "Preset 2");

    // Renamed with "ok" (any mouse button), then saved: the new name stays.
    clickPreset(1);
    edtPresetName->setText("Bridge");
    QTest::mouseClick(FindControl<QPushButton>(w, "btnChangePreset"), Qt::RightButton);
    EXPECT_EQ(lbPresets->item(1)->text(), "Bridge");
    FindControl<QPushButton>(w, "btnStorePreset")->click();
    w.LoadAudio(tone);
    EXPECT_EQ(lbPresets->item(1)->text(), "Bridge");
    // The saved string keeps the untouched preset's pointers, from 00:00 to the file's end at
    // 00:10.
    EXPECT_EQ(w.session().presetStrings().at(1), "Bridge|00:00|00:10");
}

TEST_F(PresetsTest, ClearShowsTheDefaultUntilTheNextLoadBringsThePresetBack) {
    app::TfrmMain& w = start();
    auto* const lbPresets = FindControl<QListWidget>(w, "lbPresets");
    const QString tone = toneFile(AudioFormat::Wav, 10.0);
    loadWithPresets(tone, {{3, "Verse|00:04|00:07"}});
    clickPreset(2);
    // Picking Verse puts playback at its start, 4 s, before the loop is turned off.
    ASSERT_DOUBLE_EQ(positionSeconds(), 4.0);
    w.session().setPresetLoop(false);

    // Clear, pressed here with the right button, shows preset 3's default name and the whole-file
    // pointers and checks the loop box. The stored Verse string is not touched, so the next load
    // brings it back.
    QTest::mouseClick(FindControl<QPushButton>(w, "btnClearPreset"), Qt::RightButton);
    EXPECT_EQ(lbPresets->item(2)->text(), "Preset 3");
    EXPECT_EQ(FindControl<QLineEdit>(w, "edtPresetName")->text(), "Preset 3");
    EXPECT_EQ(startText(), "00:00");
    EXPECT_EQ(endText(), "00:10");
    EXPECT_TRUE(FindControl<QCheckBox>(w, "chkPresetEnable")->isChecked());
    EXPECT_EQ(storedValue(fingerprintOf(tone), "preset3"), "Verse|00:04|00:07");

    w.LoadAudio(tone);
    EXPECT_EQ(lbPresets->item(2)->text(), "Verse");
}

// ---- The name field ----

TEST_F(PresetsTest, TypingKeepsOnlyNameCharactersAndStopsAtTheRoomLeft) {
    app::TfrmMain& w = start();
    auto* const edtPresetName = FindControl<QLineEdit>(w, "edtPresetName");
    w.LoadAudio(toneFile(AudioFormat::Wav, 10.0));
    edtPresetName->setFocus();

    struct Case {
        const char* typed;
        QString expected;
    };
    // Each case is typed key by key into an empty field. Bars, slashes and a leading space are
    // dropped, while letters, digits, an inner space, hyphen, dot and underscore stay.
    const Case cases[] = {
        {"A|b/c d-1.x_Z", "Abc d-1.x_Z"},
        {" lead", "lead"},
    };
    for (const Case& c : cases) {
        edtPresetName->clear();
        QTest::keyClicks(edtPresetName, QString::fromLatin1(c.typed));
        EXPECT_EQ(edtPresetName->text(), c.expected) << c.typed;
    }

    // A letter outside A-Z and a-z, as a keyboard with accents types it.
    edtPresetName->setText("ab");
    // The key event carries an é, which the field refuses, so the text stays "ab".
    QTest::sendKeyEvent(QTest::Click, edtPresetName, Qt::Key_Eacute, QString(QChar(0xe9)),
                        Qt::NoModifier);
    EXPECT_EQ(edtPresetName->text(), "ab");

    // 38 characters leave room for both pointers below 100 minutes.
    edtPresetName->clear();
    QTest::keyClicks(edtPresetName, QString(45, 'x'));
    EXPECT_EQ(edtPresetName->text(), QString(38, 'x'));
    // Once the field holds 38 characters, the seven further x's are dropped, but Backspace still
    // shortens it to 37.
    QTest::keyClick(edtPresetName, Qt::Key_Backspace);
    EXPECT_EQ(edtPresetName->text(), QString(37, 'x')) << "editing keys still work";
}

TEST_F(PresetsTest, ASpaceTypedFirstIsRefusedWithItsMessage) {
    app::TfrmMain& w = start();
    auto* const edtPresetName = FindControl<QLineEdit>(w, "edtPresetName");
    auto* const msgbox = FindControl<QTextEdit>(w, "msgbox");
    w.LoadAudio(toneFile(AudioFormat::Wav, 10.0));
    edtPresetName->setFocus();
    const struct {
        const char* text;
        int cursor;
        int selected; // characters selected from the cursor on
        QString expected;
        bool refused;
    } cases[] = {
        {"", 0, 0, "", true},
        {"Intro", 0, 0, "Intro", true},
        {"Intro", 0, 2, "Intro", true}, // over the name's start
        {"Intro", 2, 0, "In tro", false},
    };
    // Each case sets the text, the cursor and an optional selection, then types a space. At
    // position 0 the space is refused with the message, even when a selection covers the start. At
    // position 2 it is inserted, giving "In tro", and the panel stays hidden.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.text << " at " << c.cursor << "+" << c.selected);
        edtPresetName->setText(QString::fromLatin1(c.text));
        edtPresetName->setCursorPosition(c.cursor);
        if (c.selected > 0)
            edtPresetName->setSelection(c.cursor, c.selected);
        // The panel is hidden first, so a shown message comes from this key.
        msgbox->hide();
        QTest::keyClick(edtPresetName, Qt::Key_Space);
        EXPECT_EQ(edtPresetName->text(), c.expected);
        if (c.refused)
            EXPECT_EQ(shownMessage(), "No space allowed for first character!");
        else
            EXPECT_FALSE(msgbox->isVisible());
    }
}

TEST_F(PresetsTest, PastedTextIsCleanedToANameThatFits) {
    app::TfrmMain& w = start();
    auto* const edtPresetName = FindControl<QLineEdit>(w, "edtPresetName");
    w.LoadAudio(toneFile(AudioFormat::Wav, 10.0));

    struct Case {
        const char* what;
        QString before;
        int cursor;
        QString pasted;
        QString expected;
    };
    // In the cleaned paste, tabs become spaces and leading spaces go. "Chorus" with 50 y's keeps
    // 32 of them (6 + 32 = 38). A field already 38 long takes nothing.
    const Case cases[] = {
        {"bars, slashes, accents dropped; white space a space; no space in front", "", 0,
         QString::fromUtf8("  Verse|2/\xc3\xa9\tB"), "Verse2 B"},
        {"a space inside stays", "AB", 1, " x", "A xB"},
        {"a space pasted in front goes", "B", 0, " A", "AB"},
        {"cut to the room the pointers leave", "Chorus", 6, QString(50, 'y'),
         "Chorus" + QString(32, 'y')},
        {"nothing goes into a full name", QString(38, 'z'), 5, "abc", QString(38, 'z')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        edtPresetName->setText(c.before);
        edtPresetName->setCursorPosition(c.cursor);
        // The clipboard is filled for each case, and paste() inserts at the cursor that was just
        // set.
        QApplication::clipboard()->setText(c.pasted);
        edtPresetName->paste();
        EXPECT_EQ(edtPresetName->text(), c.expected);
    }
}

// ---- File menu ----

TEST_F(PresetsTest, LocatePresetDataFileTellsHowToCopyItThenShowsIt) {
    app::TfrmMain& w = start();
    auto* const mnuLocatePresetData = FindControl<QAction>(w, "mnuLocatePresetData");
    const QList<QAction*> items = FindControl<QMenu>(w, "mnuFile")->actions();
    const qsizetype at = items.indexOf(mnuLocatePresetData);
    ASSERT_GE(at, 0);
    // Requires at + 2 to be below the count, so both the separator and the Preferences item
    // checked below exist.
    ASSERT_LT(at + 2, items.size());
    EXPECT_EQ(mnuLocatePresetData->text(), "Locate Preset Data File");
    EXPECT_TRUE(items.at(at + 1)->isSeparator());
    EXPECT_EQ(items.at(at + 2), FindControl<QAction>(w, "mnuPreferences"));

    // Triggering the item shows one notice with the copy hint, using a CR LF line break. It also
    // asks the file manager to show exactly the store's path.
    mnuLocatePresetData->trigger();
    ASSERT_EQ(m_desktop.boxes().size(), 1);
    EXPECT_EQ(m_desktop.boxes().front().kind, RecordedBox::Kind::Notice);
    EXPECT_EQ(m_desktop.boxes().front().text,
              "Just copy <presetdata.cds> to the same directory on a different Computer\r\n"
              "and you will have your Presets Data!");
    EXPECT_EQ(m_desktop.shownInFileManager(), QStringList{storePath()});
}

} // namespace
} // namespace brivano::testing
