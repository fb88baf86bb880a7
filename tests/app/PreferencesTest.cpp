/*
 * Checks the Preferences dialog as the main window opens it from its menu: its fixed shape and
 * modality, what OK writes to settings.ini and applies to the window, what closing without OK
 * leaves behind, how an out-of-range stored value is shown and stored back, and how a failed write
 * is reported. Every fixture test reaches the dialog through openPreferences(), which triggers the
 * menu action and waits for the dialog to be exposed before handing it back. The last test drives
 * a RadioGroup on its own, with no window or fixture.
 */
#include "app/AppFixture.h"
#include "app/Controls.h"
#include "app/PreferencesDialog.h"
#include "app/RadioGroup.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>

using namespace brivano;
using namespace brivano::testing;
using app::TfrmMain;

namespace {

class PreferencesTest : public AppFixture {
protected:
    // Finds the dialog by its object name among the window's children after the menu action fires.
    // If the dialog is never exposed, the wait fails the test, but the reference is still
    // returned.
    app::TfrmPreferences& openPreferences() {
        TfrmMain& w = showWindow();
        FindControl<QAction>(w, "mnuPreferences")->trigger();
        app::TfrmPreferences& dialog = *FindControl<app::TfrmPreferences>(w, "frmPreferences");
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        return dialog;
    }
};

// Equal minimum and maximum sizes mean the dialog cannot be resized. Each group box starts at x 16
// and is 329 pixels wide.
TEST_F(PreferencesTest, TheDialogShowsItsDesignedShapeModally) {
    app::TfrmPreferences& dialog = openPreferences();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(dialog.windowTitle(), "Preferences");
    EXPECT_EQ(dialog.size(), QSize(363, 379));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_EQ(dialog.rgStartup->title(),
              "[ Read Equalizer - Pitch settings when Load Audio File ]");
    EXPECT_EQ(dialog.rgStartup->geometry(), QRect(16, 16, 329, 105));
    EXPECT_EQ(dialog.rgStartup->button(0)->text(), "No");
    EXPECT_EQ(dialog.rgStartup->button(1)->text(), "Yes");
    EXPECT_EQ(dialog.rgSpectrum->title(), "[ Visual Spectrum ]");
    EXPECT_EQ(dialog.rgSpectrum->geometry(), QRect(16, 144, 329, 105));
    EXPECT_EQ(dialog.rgSpectrum->button(0)->text(), "Do not Show");
    EXPECT_EQ(dialog.rgSpectrum->button(1)->text(), "SHow");
    EXPECT_EQ(dialog.btnOK->text(), "OK");
    EXPECT_EQ(dialog.rgStretch->geometry(), QRect(16, 264, 329, 73));
    EXPECT_EQ(dialog.btnOK->geometry(), QRect(245, 341, 100, 30));
}

// Unchecks both choices and presses OK before any settings file exists. The file is created with
// the keys in the order they are written, and stretch keeps its default 0. The spectrum area hides
// because readspectrum is now 0, and success raises no message box. Each click lands at (8, 8)
// inside the radio button rather than at its centre.
TEST_F(PreferencesTest, OkBeforeTheFileExistsStoresAppliesAndCloses) {
    app::TfrmPreferences& dialog = openPreferences();
    ASSERT_FALSE(QFile::exists(settingsPath()));
    QTest::mouseClick(dialog.rgStartup->button(0), Qt::LeftButton, {}, {8, 8});
    QTest::mouseClick(dialog.rgSpectrum->button(0), Qt::LeftButton, {}, {8, 8});
    QTest::mouseClick(dialog.btnOK, Qt::LeftButton);

    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(readDataFile("settings.ini"),
              "[SETTINGS]\nreadeqpitch=0\nreadspectrum=0\nstretch=0\n");
    EXPECT_EQ(dialog.doReadEQPitch, 0);
    EXPECT_EQ(dialog.doReadSpectrum, 0);
    EXPECT_FALSE(FindControl<QWidget>(window(), "paintFrame")->isVisible());
    EXPECT_TRUE(m_desktop.boxes().isEmpty());
}

// Closing leaves doReadSpectrum at 1 and the spectrum area shown, yet the radio button keeps the
// unsaved choice. Reopening through the menu therefore shows index 0 on the same dialog object.
TEST_F(PreferencesTest, ClosingStoresNothingAndKeepsTheChoices) {
    app::TfrmPreferences& dialog = openPreferences();
    QTest::mouseClick(dialog.rgSpectrum->button(0), Qt::LeftButton, {}, {8, 8});
    dialog.close();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(QFile::exists(settingsPath()));
    EXPECT_EQ(dialog.doReadSpectrum, 1);
    EXPECT_TRUE(FindControl<QWidget>(window(), "paintFrame")->isVisible())
        << "the area stays until OK";

    FindControl<QAction>(window(), "mnuPreferences")->trigger();
    EXPECT_EQ(dialog.rgSpectrum->itemIndex(), 0) << "as the user left it";
}

// A stored 5 stays in doReadEQPitch as read, while the radio group clamps it to its last index, 1.
// OK then stores the shown 1. The keys absent from the file are written after the existing one:
// readspectrum as 1 and stretch as 0.
TEST_F(PreferencesTest, AnOutOfRangePreferenceShowsClampedAndOkStoresWhatIsShown) {
    writeDataFile("settings.ini", "[SETTINGS]\nreadeqpitch=5\n");
    app::TfrmPreferences& dialog = openPreferences();
    EXPECT_EQ(dialog.doReadEQPitch, 5);
    EXPECT_EQ(dialog.rgStartup->itemIndex(), 1);
    QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
    EXPECT_EQ(dialog.doReadEQPitch, 1);
    EXPECT_EQ(readDataFile("settings.ini"),
              "[SETTINGS]\nreadeqpitch=1\nreadspectrum=1\nstretch=0\n");
}

// The existing stretch key keeps its first place in the file. The two absent keys follow it, each
// written as 1.
TEST_F(PreferencesTest, TheStretcherChoiceIsReadShownAndStored) {
    writeDataFile("settings.ini", "[SETTINGS]\nstretch=1\n");
    app::TfrmPreferences& dialog = openPreferences();
    EXPECT_EQ(dialog.doStretch, 1);
    EXPECT_EQ(dialog.rgStretch->itemIndex(), 1) << "Finer, as stored";
    QTest::mouseClick(dialog.rgStretch->button(0), Qt::LeftButton, {}, {8, 8});
    QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
    EXPECT_EQ(dialog.doStretch, 0);
    EXPECT_EQ(readDataFile("settings.ini"),
              "[SETTINGS]\nstretch=0\nreadeqpitch=1\nreadspectrum=1\n");
    EXPECT_TRUE(m_desktop.boxes().isEmpty());
}

// The data folder is removed after the dialog has opened, so the write on OK fails. Exactly one
// error box names the settings path, and the dialog stays visible. The spectrum area is also left
// as it was.
TEST_F(PreferencesTest, AFailedWriteIsReportedAndTheDialogStaysOpen) {
    app::TfrmPreferences& dialog = openPreferences();
    ASSERT_TRUE(QDir(dataFolder()).removeRecursively()); // the data folder went away
    QTest::mouseClick(dialog.rgSpectrum->button(0), Qt::LeftButton, {}, {8, 8});
    QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
    ASSERT_EQ(m_desktop.boxes().size(), 1);
    EXPECT_EQ(m_desktop.boxes().first().kind, RecordedBox::Kind::Error);
    EXPECT_EQ(m_desktop.boxes().first().text, "Unable to write to " + settingsPath());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.doReadSpectrum, 1) << "the writing stopped before the spectrum choice";
    EXPECT_TRUE(FindControl<QWidget>(window(), "paintFrame")->isVisible());
}

// Each pair is (value set, index shown). Values above the last index clamp to 1, and any negative
// value gives -1 with neither button checked. The final 0 shows that a cleared group checks its
// first button again.
TEST(RadioGroup, IndexIsClampedAndMinusOneSelectsNothing) {
    app::RadioGroup group("g", {"a", "b"});
    const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {5, 1}, {-1, -1}, {-9, -1}, {0, 0}};
    for (const auto& [set, shown] : cases) {
        group.setItemIndex(set);
        EXPECT_EQ(group.itemIndex(), shown) << set;
        EXPECT_EQ(group.button(0)->isChecked(), shown == 0) << set;
        EXPECT_EQ(group.button(1)->isChecked(), shown == 1) << set;
    }
}

} // namespace
