/*
 * Tests of the main window TfrmMain built by AppFixture. They cover its fixed size and layout,
 * reach from the keyboard, the designed start settings of its controls and timers, the first-show
 * steps that run after the show, reading and writing settings.ini, and the ways of closing.
 * Controls are looked up by object name with FindControl. Message boxes are recorded by m_desktop
 * rather than shown, and the audio engine's state is read from m_engine.
 */
#include "app/AppFixture.h"
#include "app/ClientArea.h"
#include "app/Controls.h"
#include "app/CueSlider.h"
#include "app/EqSlider.h"
#include "app/LedDisplay.h"
#include "app/MessagePanel.h"
#include "app/PreferencesDialog.h"
#include "app/RadioGroup.h"
#include "app/StatusBar.h"
#include "app/ValueSlider.h"
#include "app/WrapButton.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTextEdit>
#include <QTimer>
#include <functional>

using namespace brivano;
using namespace brivano::testing;
using app::TfrmMain;

namespace {

class MainFormTest : public AppFixture {};

// The client area is 907 by 496. A minimum equal to the maximum means the user cannot resize the
// window, and it offers a minimise button but no maximise button.
TEST_F(MainFormTest, TheWindowKeepsItsDesignedFixedSize) {
    TfrmMain& w = showWindow();
    EXPECT_EQ(FindControl<QWidget>(w, "client")->size(), QSize(907, 496));
    EXPECT_EQ(w.minimumSize(), w.maximumSize()) << "fixed size";
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
}

// What would be a fault of the layout, whatever its numbers: a control that lies partly outside
// the window, or one whose middle another control covers, so that a click there misses it.
TEST_F(MainFormTest, EveryControlLiesInsideTheWindowAndCanBeClicked) {
    TfrmMain& w = showWindow();
    QWidget* const client = FindControl<QWidget>(w, "client");
    ASSERT_NE(client, nullptr);
    const QRect area = client->rect();
    int checked = 0;
    for (QWidget* control : client->findChildren<QWidget*>()) {
        // LedDisplay counts as interactive here along with buttons, sliders, line edits and item
        // views.
        const bool interactive =
            qobject_cast<QAbstractButton*>(control) || qobject_cast<QAbstractSlider*>(control) ||
            qobject_cast<QLineEdit*>(control) || qobject_cast<QAbstractItemView*>(control) ||
            qobject_cast<app::LedDisplay*>(control);
        // Hidden and unnamed widgets are skipped, and so are widgets whose parent is an item view,
        // such as its viewport, since they are inner parts of the view.
        if (!interactive || !control->isVisibleTo(&w) || control->objectName().isEmpty() ||
            qobject_cast<QAbstractItemView*>(control->parentWidget()))
            continue;
        const std::string name = control->objectName().toStdString();
        // The control's rectangle in client coordinates: mapTo gives its top-left corner relative
        // to the client, and the control gives its size.
        const QRect place(control->mapTo(client, QPoint(0, 0)), control->size());
        EXPECT_TRUE(area.contains(place)) << name << " reaches outside the window";
        // childAt returns the topmost widget at the middle point. The hit counts if it is the
        // control itself or one of its own inner parts.
        QWidget* const hit = client->childAt(place.center());
        EXPECT_TRUE(hit == control || (hit && control->isAncestorOf(hit)))
            << name << " is covered in its middle by "
            << (hit ? hit->objectName().toStdString() : "nothing");
        ++checked;
    }
    // Guards against a pass with nothing checked, as would happen if the controls were not found
    // at all.
    EXPECT_GT(checked, 30) << "the controls were found";
}

// Two visible controls that share pixels hide a part of each other from the user's eyes and
// clicks. Checked on the client area's own controls (a control's inner parts lie inside it).
TEST_F(MainFormTest, NoTwoVisibleControlsOverlap) {
    TfrmMain& w = showWindow();
    QWidget* const client = FindControl<QWidget>(w, "client");
    ASSERT_NE(client, nullptr);
    // Overlaps the design has always had: the "Cents" caption sits on its slider's free end, and
    // the pitch and cents sliders share a few pixels of their groove ends.
    const QSet<QPair<QString, QString>> designed = {{"tbPitch", "tbCents"},
                                                    {"tbCents", "lblCents"}};
    QList<QWidget*> controls;
    // Only direct children are compared, so a control is never tested against its own inner parts,
    // which lie inside it by design.
    for (QWidget* control : client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (control->isVisibleTo(&w) && !control->objectName().isEmpty())
            controls.append(control);
    }
    ASSERT_GT(controls.size(), 30) << "the controls were found";
    // Starting j after i compares each pair once.
    for (qsizetype i = 0; i < controls.size(); ++i) {
        for (qsizetype j = i + 1; j < controls.size(); ++j) {
            const QString a = controls[i]->objectName();
            const QString b = controls[j]->objectName();
            // The designed set holds each pair in one order only, so both orders are looked up.
            if (designed.contains({a, b}) || designed.contains({b, a}))
                continue;
            EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
                << a.toStdString() << " and " << b.toStdString() << " overlap";
        }
    }
}

// Every control the user works with is reached from the keyboard, by Tab or by a key of its own,
// or is one the design leaves to the mouse; a control added without one of these ways, or one
// that drops out of the tab chain, shows here.
TEST_F(MainFormTest, EveryControlIsReachedByTabOrByItsKeyOrIsLeftToTheMouse) {
    TfrmMain& w = showWindow();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QWidget* const client = FindControl<QWidget>(w, "client");
    ASSERT_NE(client, nullptr);

    QSet<QString> byTab;
    // Tab is pressed 60 times from where focus starts, and the name of each widget that held the
    // focus is collected.
    for (int i = 0; i < 60; ++i) {
        if (QApplication::focusWidget())
            byTab.insert(QApplication::focusWidget()->objectName());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // A key of its own: the key does what the control does.
    const struct {
        const char* control;
        QKeySequence key;
        std::function<bool()> acted;
    } byKey[] = {
        {"edtSearchAudio", QKeySequence(Qt::CTRL | Qt::Key_F),
         [&w] { return QApplication::focusWidget() == FindControl<QWidget>(w, "edtSearchAudio"); }},
        {"btnPlay", QKeySequence(Qt::Key_Space),
         [&w] { return FindControl<QTextEdit>(w, "msgbox")->toPlainText() == "No Audio"; }},
        {"btnRewind", QKeySequence(Qt::Key_Return),
         [&w] { return FindControl<QTextEdit>(w, "msgbox")->toPlainText() == "No Audio"; }},
    };
    QSet<QString> keyed;
    // Before each key, focus goes to the playlist and the message box is cleared, so acted() sees
    // only this key's effect. With nothing loaded, Space and Return show "No Audio".
    for (const auto& c : byKey) {
        FindControl<QWidget>(w, "lbPlayList")->setFocus();
        FindControl<QTextEdit>(w, "msgbox")->clear();
        QTest::keySequence(QApplication::focusWidget(), c.key);
        EXPECT_TRUE(c.acted()) << c.control << " by " << c.key.toString().toStdString();
        keyed.insert(QString::fromLatin1(c.control));
    }
    const QSet<QString> mouseOnly = {"btnClearFilter", "edtPresetName", "btnRepeat", "chkEQ",
                                     "vsEQB0",         "vsEQB1",        "vsEQB2",    "vsEQB3",
                                     "vsEQB4",         "vsEQB5",        "vsEQB6",    "vsEQB7"};

    // Unlike the layout test, LedDisplay is not counted here, since the design gives it no
    // keyboard reach.
    for (QWidget* control : client->findChildren<QWidget*>()) {
        const bool interactive =
            qobject_cast<QAbstractButton*>(control) || qobject_cast<QAbstractSlider*>(control) ||
            qobject_cast<QLineEdit*>(control) || qobject_cast<QAbstractItemView*>(control);
        if (!interactive || !control->isVisibleTo(&w) || control->objectName().isEmpty() ||
            qobject_cast<QAbstractItemView*>(control->parentWidget()))
            continue;
        const QString name = control->objectName();
        if (mouseOnly.contains(name))
            continue;
        // A control must be either in the collected tab chain or reached by its key, and it must
        // be enabled.
        EXPECT_TRUE(byTab.contains(name) || keyed.contains(name))
            << name.toStdString() << " cannot be reached from the keyboard";
        EXPECT_TRUE(control->isEnabled()) << name.toStdString();
    }
}

TEST_F(MainFormTest, ControlsStartWithTheirDesignedSettings) {
    // The window is created but not shown, so these are the settings before any first-show step or
    // settings file applies.
    TfrmMain& w = createWindow();
    auto* const hspositionScratch = FindControl<app::CueSlider>(w, "hspositionScratch");
    auto* const lbPresets = FindControl<QListWidget>(w, "lbPresets");
    auto* const btnPlay = FindControl<QPushButton>(w, "btnPlay");
    auto* const btnRepeat = FindControl<QPushButton>(w, "btnRepeat");
    auto* const chkPresetEnable = FindControl<QCheckBox>(w, "chkPresetEnable");
    auto* const sb = FindControl<app::StatusBar>(w, "sb");
    auto* const TimerRender = FindControl<QTimer>(w, "TimerRender");
    // Each slider's range, step, start position, whether it snaps to steps, and whether it shows
    // its position while being dragged.
    const struct {
        app::ValueSlider* slider;
        double minimum, maximum, step, start;
        bool snaps, showsWhileDragging;
    } sliders[] = {
        {FindControl<app::ValueSlider>(w, "tbVolume"), 0, 100, 10, 100, true, false},
        {FindControl<app::ValueSlider>(w, "tbPitch"), -11, 11, 1, 0, true, true},
        {FindControl<app::ValueSlider>(w, "tbCents"), -95, 95, 5, 0, false, true},
        {FindControl<app::ValueSlider>(w, "tbTempo"), -75, 75, 10, 0, false, true},
        {FindControl<app::ValueSlider>(w, "tbMix"), -10, 10, 1, 0, true, false},
    };
    for (const auto& s : sliders) {
        const std::string name = s.slider->objectName().toStdString();
        EXPECT_EQ(s.slider->minimumPosition(), s.minimum) << name;
        EXPECT_EQ(s.slider->maximumPosition(), s.maximum) << name;
        EXPECT_EQ(s.slider->step(), s.step) << name;
        EXPECT_EQ(s.slider->position(), s.start) << name;
        EXPECT_EQ(s.slider->snapsToSteps(), s.snaps) << name;
        EXPECT_EQ(s.slider->showsPositionWhileDragging(), s.showsWhileDragging) << name;
        EXPECT_EQ(s.slider->orientation(), Qt::Horizontal) << name;
    }
    // Each equaliser band runs from 0 to 19, starts in the middle at 10, and stands vertical.
    for (app::EqSlider* band : EqSliders(w)) {
        EXPECT_EQ(band->minimum(), 0);
        EXPECT_EQ(band->maximum(), 19);
        EXPECT_EQ(band->value(), 10);
        EXPECT_EQ(band->orientation(), Qt::Vertical);
    }
    EXPECT_EQ(hspositionScratch->minimum(), 0);
    EXPECT_EQ(hspositionScratch->maximum(), 200);
    EXPECT_EQ(hspositionScratch->toolTip(), "left, right arrow key -3 sec + 3 sec");

    // Thirty preset rows, numbered from 1, with none selected at the start.
    ASSERT_EQ(lbPresets->count(), 30);
    EXPECT_EQ(lbPresets->item(0)->text(), "Preset 1");
    EXPECT_EQ(lbPresets->item(29)->text(), "Preset 30");
    EXPECT_EQ(lbPresets->currentRow(), -1);
    EXPECT_EQ(lbPresets->font().pixelSize(), 15);
    EXPECT_EQ(lbPresets->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(FindControl<QListView>(w, "lbPlayList")->selectionMode(),
              QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(FindControl<QLineEdit>(w, "edtSearchAudio")->placeholderText(), "Search Audio");
    EXPECT_EQ(FindControl<QLineEdit>(w, "edtPresetName")->placeholderText(), "Enter Preset name");
    EXPECT_EQ(FindControl<app::WrapButton>(w, "btnDefaultSettings")->text(),
              "Set Default Volume   Pitch       Tempo Equalizer   ");

    EXPECT_EQ(btnPlay->text(), " Play");
    EXPECT_EQ(btnRepeat->text(), " Loop");
    EXPECT_TRUE(FindControl<QPushButton>(w, "btnRewind")->isChecked()) << "Rewind starts pressed";
    EXPECT_FALSE(btnPlay->isChecked());
    EXPECT_FALSE(btnRepeat->isChecked());
    EXPECT_TRUE(chkPresetEnable->isHidden());
    EXPECT_FALSE(chkPresetEnable->isChecked());
    EXPECT_FALSE(FindControl<QCheckBox>(w, "chkEQ")->isChecked());
    EXPECT_EQ(FindControl<app::LedDisplay>(w, "ledPosition")->digitColor(), app::kLedRed);
    EXPECT_EQ(FindControl<app::LedDisplay>(w, "ledPositionStart")->digitColor(), app::kLedGrey);
    EXPECT_EQ(FindControl<app::LedDisplay>(w, "ledPositionEnd")->digitColor(), app::kLedGrey);

    // The status bar has five panels with these widths; the last one is centred.
    const int widths[] = {285, 121, 121, 121, 190};
    ASSERT_EQ(sb->panelCount(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(sb->panel(i)->width(), widths[i]) << i;
    EXPECT_TRUE(sb->panel(4)->alignment() & Qt::AlignHCenter);
    EXPECT_EQ(sb->panelText(0), "Nr. Audio Files: 0");
    EXPECT_EQ(sb->panelText(4), "<SPACE> Play from start");

    // Stream 0 means no song is loaded yet.
    EXPECT_EQ(w.session().stream(), 0u);
    // The spectrum timer ticks every 33 ms from creation, while the position timer waits for the
    // show.
    EXPECT_TRUE(TimerRender->isActive()) << "the spectrum timer runs from creation on";
    EXPECT_EQ(TimerRender->interval(), 33);
    EXPECT_FALSE(FindControl<QTimer>(w, "TimerPosition")->isActive())
        << "off until the window is shown";
}

TEST_F(MainFormTest, TabStartsAtThePlaylistAndSkipsTheControlsThatAreNoTabStops) {
    TfrmMain& w = showWindow();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // After the window becomes active, focus starts on the playlist.
    EXPECT_EQ(QApplication::focusWidget(), FindControl<QListView>(w, "lbPlayList"));

    QList<QWidget*> visited;
    for (int i = 0; i < 40; ++i) {
        visited.append(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    const QWidget* tabStops[] = {FindControl<QListWidget>(w, "lbPresets"),
                                 FindControl<QPushButton>(w, "btnStorePreset"),
                                 FindControl<app::ValueSlider>(w, "tbVolume"),
                                 FindControl<app::ValueSlider>(w, "tbPitch"),
                                 FindControl<app::ValueSlider>(w, "tbCents"),
                                 FindControl<app::ValueSlider>(w, "tbTempo"),
                                 FindControl<app::CueSlider>(w, "hspositionScratch"),
                                 FindControl<app::ValueSlider>(w, "tbMix")};
    // Each of these must be met within 40 Tab presses.
    for (const QWidget* stop : tabStops)
        EXPECT_TRUE(visited.contains(stop)) << stop->objectName().toStdString();
    const QWidget* skipped[] = {
        FindControl<QLineEdit>(w, "edtSearchAudio"), FindControl<QPushButton>(w, "btnClearFilter"),
        FindControl<QLineEdit>(w, "edtPresetName"),  FindControl<QPushButton>(w, "btnRewind"),
        FindControl<QPushButton>(w, "btnPlay"),      FindControl<QPushButton>(w, "btnRepeat"),
        FindControl<QCheckBox>(w, "chkEQ"),          FindControl<app::EqSlider>(w, "vsEQB0")};
    // Each of these is left out of the tab chain.
    for (const QWidget* skip : skipped)
        EXPECT_FALSE(visited.contains(skip)) << skip->objectName().toStdString();
}

// The first-show steps import the remembered playlist, whose notices let pending events run. Run
// inside the show, those events included the window system's report of the window's provisional
// size, which replaced the designed size (seen under X11 without a window manager). So the steps
// wait for the event queue, and the window keeps its size through them.
TEST_F(MainFormTest, TheFirstShowStepsFollowTheShowAndKeepTheDesignedSize) {
    TfrmMain& w = createWindow();
    // The first-show steps are queued behind the show, so right after show() no playlist has been
    // read.
    w.show();
    EXPECT_TRUE(w.currentPlaylistFile().isEmpty()) << "nothing read inside the show";
    const QSize designed = w.size();
    // Delivering the queued calls for w runs the first-show steps. After them the demo playlist is
    // current and the size is still the one before.
    QCoreApplication::sendPostedEvents(&w, QEvent::MetaCall);
    EXPECT_EQ(w.currentPlaylistFile(), dataFolder() + "demoPlayList.m3u");
    EXPECT_EQ(w.size(), designed);
    EXPECT_EQ(w.minimumSize(), w.maximumSize()) << "a fixed size";
}

TEST_F(MainFormTest, FirstShowOfAFreshInstallation) {
    // A fresh installation has no settings.ini in the data folder.
    TfrmMain& w = showWindow();
    auto* const frmPreferences = FindControl<app::TfrmPreferences>(w, "frmPreferences");
    auto* const sb = FindControl<app::StatusBar>(w, "sb");
    auto* const TimerPosition = FindControl<QTimer>(w, "TimerPosition");
    auto* const TimerNotification = FindControl<QTimer>(w, "TimerNotification");
    EXPECT_EQ(w.windowTitle(), "Brivano [ Versions 1.0.0.0 ] - KELDORA");
    EXPECT_FALSE(w.session().repeat());
    // Ten recent-playlist slots, all empty.
    EXPECT_EQ(RecentPlaylistsShown(w), QStringList(10, QString()));
    EXPECT_EQ(FindControl<app::ValueSlider>(w, "tbVolume")->position(), 100.0);
    EXPECT_EQ(frmPreferences->doReadEQPitch, 1);
    EXPECT_EQ(frmPreferences->doReadSpectrum, 1);
    EXPECT_EQ(frmPreferences->rgStartup->itemIndex(), 1);
    EXPECT_EQ(frmPreferences->rgSpectrum->itemIndex(), 1);
    EXPECT_TRUE(FindControl<QWidget>(w, "paintFrame")->isVisible());
    EXPECT_EQ(w.currentPlaylistFile(), dataFolder() + "demoPlayList.m3u");
    EXPECT_EQ(FindControl<QAction>(w, "mnuCurrentPlaylist")->text(),
              "Current Playlist: " + dataFolder() + "demoPlayList.m3u");
    // The demo playlist becomes current by name only, and no file is created for it.
    EXPECT_FALSE(QFile::exists(dataFolder() + "demoPlayList.m3u")) << "named, not made";
    EXPECT_EQ(sb->panelText(app::kPanelTempo), "Tempo: Original");
    EXPECT_EQ(sb->panelText(app::kPanelPitch), "Pitch: Original");
    EXPECT_EQ(sb->panelText(app::kPanelCents), "Cents: Original");
    // The position timer ticks every 500 ms. The notification timer fires once, after 2000 ms.
    EXPECT_TRUE(TimerPosition->isActive());
    EXPECT_EQ(TimerPosition->interval(), 500);
    EXPECT_TRUE(TimerNotification->isActive());
    EXPECT_TRUE(TimerNotification->isSingleShot());
    EXPECT_EQ(TimerNotification->interval(), 2000);
    EXPECT_FALSE(FindControl<QTextEdit>(w, "msgbox")->isVisible());
    // Nothing is written during the show; settings are saved only on closing (see the close
    // tests).
    EXPECT_FALSE(QFile::exists(settingsPath()));
    EXPECT_TRUE(m_desktop.boxes().isEmpty());

    // Shown again (after being minimised, say): the first-show steps do not run twice.
    writeDataFile("elsewhere.m3u", QByteArray());
    // Importing another playlist makes it current, so a second run of the first-show steps would
    // show up as the demo playlist coming back.
    ASSERT_TRUE(w.ImportPlaylist(dataFolder() + "elsewhere.m3u"));
    w.hide();
    w.show();
    EXPECT_EQ(w.currentPlaylistFile(), dataFolder() + "elsewhere.m3u");
}

TEST_F(MainFormTest, TheStartupNoticeAppearsOnceForThreeSeconds) {
    TfrmMain& w = showWindow();
    auto* const TimerNotification = FindControl<QTimer>(w, "TimerNotification");
    auto* const msgbox = FindControl<QTextEdit>(w, "msgbox");
    // The timeout is invoked directly instead of waiting the 2 seconds. A single-shot timer is
    // then no longer active.
    QMetaObject::invokeMethod(TimerNotification, "timeout");
    EXPECT_FALSE(TimerNotification->isActive());
    EXPECT_TRUE(msgbox->isVisible());
    EXPECT_EQ(msgbox->toPlainText(), "Always check and download latest version!");
    ASSERT_NE(app::PendingMsgBoxTimer(), nullptr);
    // The pending message-box timer of 3000 ms keeps the notice up for three seconds.
    EXPECT_EQ(app::PendingMsgBoxTimer()->interval(), 3000);
}

TEST_F(MainFormTest, SettingsOfAnExistingInstallationAreApplied) {
    const struct {
        const char* file;
        double volume;
        int eqPitch, eqPitchIndex, spectrum, spectrumIndex;
        // Each case gives the settings text, then the expected volume, the stored and shown values
        // of the two preferences, and whether the spectrum frame is shown. For example,
        // volume=57,5 reads a comma as the decimal point and gives 57.5. volume=loud leaves 100.
        // readeqpitch=5 keeps 5 while its radio group shows item 1. readspectrum=0 hides the
        // spectrum. readspectrum=x gives 1.
        bool spectrumShown;
    } cases[] = {
        {"volume=57.5", 57.5, 1, 1, 1, 1, true},
        {"volume=57,5", 57.5, 1, 1, 1, 1, true},
        {"volume=loud", 100, 1, 1, 1, 1, true},
        {"readspectrum=0", 100, 1, 1, 0, 0, false},
        {"readspectrum=-1", 100, 1, 1, -1, -1, true},
        {"readeqpitch=5", 100, 5, 1, 1, 1, true},
        {"readeqpitch=0\nreadspectrum=x", 100, 0, 0, 1, 1, true},
        {"volume=0\nreadeqpitch=-7", 0, -7, -1, 1, 1, true},
    };
    for (const auto& c : cases) {
        // The file is written before each show and the window is destroyed after each case, so
        // every case reads its own file afresh.
        writeDataFile("settings.ini", QByteArray("[SETTINGS]\n") + c.file + "\n");
        TfrmMain& w = showWindow();
        EXPECT_EQ(FindControl<app::ValueSlider>(w, "tbVolume")->position(), c.volume) << c.file;
        EXPECT_EQ(FindControl<app::TfrmPreferences>(w, "frmPreferences")->doReadEQPitch, c.eqPitch)
            << c.file;
        EXPECT_EQ(FindControl<app::TfrmPreferences>(w, "frmPreferences")->rgStartup->itemIndex(),
                  c.eqPitchIndex)
            << c.file;
        EXPECT_EQ(FindControl<app::TfrmPreferences>(w, "frmPreferences")->doReadSpectrum,
                  c.spectrum)
            << c.file;
        EXPECT_EQ(FindControl<app::TfrmPreferences>(w, "frmPreferences")->rgSpectrum->itemIndex(),
                  c.spectrumIndex)
            << c.file;
        EXPECT_EQ(FindControl<QWidget>(w, "paintFrame")->isVisible(), c.spectrumShown) << c.file;
        destroyWindow();
    }
    EXPECT_TRUE(m_desktop.boxes().isEmpty());
}

TEST_F(MainFormTest, RecentSlotsAndAnExistingCurrentPlaylistAreReadAndSavedBack) {
    // The name holds a comma, spaces and a non-ASCII dash, so it must survive as UTF-8 in both
    // reading and writing.
    const QString playlist = dataFolder() + QString::fromUtf8("Rock, Pop – live.m3u");
    writeDataFile(QString::fromUtf8("Rock, Pop – live.m3u"), "#EXTM3U\n");
    writeDataFile("settings.ini", "; kept\n[RECENTFILES]\n5=/five.m3u\n[SETTINGS]\nvolume=40\n"
                                  "currentplaylist=" +
                                      playlist.toUtf8() + "\nextra=kept too\n[Other]\nx=1\n");
    TfrmMain& w = showWindow();
    // The remembered playlist is imported, which puts it at the top of the recent list.
    QStringList expected(10, QString());
    expected[0] = playlist;
    // The entry read from key 5 sits in slot 5. Importing the current playlist puts it in slot 1
    // and moves the others down one, so the entry ends up in slot 6, index 5 here, and is saved
    // back as 6=.
    expected[5] = "/five.m3u";
    EXPECT_EQ(RecentPlaylistsShown(w), expected);
    EXPECT_EQ(w.currentPlaylistFile(), playlist);

    FindControl<app::ValueSlider>(w, "tbVolume")->setPosition(60);
    destroyWindow();
    // Saving keeps the leading comment, the unknown key and the other section as they were. It
    // writes all ten recent slots and the new volume of 60.
    EXPECT_EQ(readDataFile("settings.ini"),
              "; kept\n[RECENTFILES]\n1=" + playlist.toUtf8() +
                  "\n2=\n3=\n4=\n5=\n6=/five.m3u\n7=\n8=\n9=\n10=\n[SETTINGS]\nvolume=60\n"
                  "currentplaylist=" +
                  playlist.toUtf8() + "\nextra=kept too\n[Other]\nx=1\n");
}

TEST_F(MainFormTest, TheCloseBoxStopsTheSoundAtOnceAndSavesWithoutAsking) {
    TfrmMain& w = showWindow();
    ASSERT_TRUE(m_engine.isInitialised());
    FindControl<app::ValueSlider>(w, "tbVolume")->setPosition(70);
    // Closing by the close box asks nothing and releases the engine at once, before the window is
    // destroyed.
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(m_engine.isInitialised()) << "released on closing, before the destruction";
    // The settings file appears only when the window is destroyed.
    EXPECT_FALSE(QFile::exists(settingsPath()));
    destroyWindow();
    EXPECT_TRUE(m_desktop.boxes().isEmpty()) << "no question";
    EXPECT_EQ(readDataFile("settings.ini"), "[SETTINGS]\nvolume=70\ncurrentplaylist=" +
                                                dataFolder().toUtf8() + "demoPlayList.m3u\n");
}

TEST_F(MainFormTest, ExitProgramAsksAndEndsOnlyOnOk) {
    TfrmMain& w = showWindow();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QSignalSpy ended(&w, &TfrmMain::endRequested);
    EXPECT_EQ(FindControl<QAction>(w, "mnuExit")->text(), "Exit Program");
    EXPECT_EQ(FindControl<QAction>(w, "mnuExit")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

    // With Cancel answered, Ctrl+Q shows one confirm box and then leaves the window, the engine,
    // the position timer and the settings file as they were.
    m_desktop.answerConfirm(false);
    QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(m_desktop.boxTexts(), QStringList{"Close\r\nBrivano?"});
    EXPECT_EQ(m_desktop.boxes().value(0).kind, RecordedBox::Kind::Confirm);
    EXPECT_EQ(ended.count(), 0);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(m_engine.isInitialised()) << "Cancel leaves everything, playback included";
    EXPECT_TRUE(FindControl<QTimer>(w, "TimerPosition")->isActive());
    EXPECT_FALSE(QFile::exists(settingsPath()));

    // With OK answered, a second box is recorded and endRequested is emitted once. The settings
    // are written when the window is destroyed, with the volume still at 100.
    m_desktop.answerConfirm(true);
    QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(m_desktop.boxes().size(), 2);
    EXPECT_EQ(ended.count(), 1);
    destroyWindow();
    EXPECT_TRUE(readDataFile("settings.ini").startsWith("[SETTINGS]\nvolume=100\n"));
}

TEST_F(MainFormTest, TheAudioErrorBoxAddsTheEnginesErrorCode) {
    TfrmMain& w = showWindow();
    // No stream was made with this handle, so the engine refuses it and records its last error.
    m_engine.freeStream(12345); // rejected: sets the engine's last error
    w.Error("Something failed");
    ASSERT_EQ(m_desktop.boxes().size(), 1);
    // The box text is the message, then a CR LF, then the engine's error code in brackets; here it
    // is the code for a bad handle. The caption is left empty.
    EXPECT_EQ(m_desktop.boxes().first().text, QStringLiteral("Something failed\r\n(Error code: %1)")
                                                  .arg(static_cast<int>(audio::ErrorCode::Handle)));
    EXPECT_EQ(m_desktop.boxes().first().caption, QString());
}

} // namespace
