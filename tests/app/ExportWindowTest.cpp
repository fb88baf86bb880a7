// "Export Audio..." in the window: when it acts, what its dialogs propose, the export running
// beside playback, and how Cancel and failures are told. The render's own rules are tested on
// the practice library.
#include "app/Controls.h"
#include "app/PlayerFixture.h"
#include "app/RadioGroup.h"
#include "audio/Decoder.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextEdit>

using namespace brivano;
using namespace brivano::testing;
using app::TfrmMain;

namespace {

// Long enough for any export of these tests on a busy machine; they take seconds.
constexpr int kExportTimeoutMs = 120'000;

// Export tests write into their own temporary folder m_out. Each export is started through the
// dialog and waited out with waitForExportEnd().
class ExportWindowTest : public PlayerFixture {
protected:
    void SetUp() override { ASSERT_TRUE(m_out.isValid()); }

    // Opens the export dialog through the File menu.
    QDialog* openExportDialog(TfrmMain& w) {
        FindControl<QAction>(w, "mnuExportAudio")->trigger();
        auto* dialog = FindControl<QDialog>(w, "frmExport");
        // A null dialog fails here as well as in FindControl, and is still returned.
        EXPECT_TRUE(dialog && dialog->isVisible());
        return dialog;
    }
    // Clicks OK in the export dialog with the save dialog answered `target`, and waits until
    // the export has ended. False when it did not end in time.
    bool exportTo(TfrmMain& w, const QString& target) {
        m_desktop.answerSaveFile(target);
        QTest::mouseClick(FindControl<QPushButton>(w, "btnExportOK"), Qt::LeftButton);
        return waitForExportEnd(w);
    }
    // An export has ended only when its progress dialog is hidden and the menu command is enabled
    // again; the command is disabled while an export runs. qWaitFor processes events while polling
    // and returns false on timeout.
    bool waitForExportEnd(TfrmMain& w) {
        auto* progress = FindControl<QDialog>(w, "frmExportProgress");
        auto* command = FindControl<QAction>(w, "mnuExportAudio");
        return QTest::qWaitFor([&] { return !progress->isVisible() && command->isEnabled(); },
                               kExportTimeoutMs);
    }
    static QString panelText(TfrmMain& w) {
        return FindControl<QTextEdit>(w, "msgbox")->toPlainText();
    }
    QString target(const QString& name) const { return m_out.filePath(name); }

    QTemporaryDir m_out;
};

// Checks the command's place in the File menu: a separator on each side, then
// "mnuLocatePresetData". The ASSERTs keep the indexes at - 1 and + 2 inside the list.
TEST_F(ExportWindowTest, TheCommandSitsInTheFileMenuAndActsOnlyWithAFileLoaded) {
    TfrmMain& w = showPlayer();
    auto* command = FindControl<QAction>(w, "mnuExportAudio");
    auto* file = FindControl<QMenu>(w, "mnuFile");
    const QList<QAction*> items = file->actions();
    const qsizetype at = items.indexOf(command);
    ASSERT_GT(at, 0);
    ASSERT_LT(at + 2, items.size());
    EXPECT_EQ(command->text(), "Export Audio...");
    EXPECT_TRUE(items.at(at - 1)->isSeparator());
    EXPECT_TRUE(items.at(at + 1)->isSeparator());
    EXPECT_EQ(items.at(at + 2), FindControl<QAction>(w, "mnuLocatePresetData"));

    EXPECT_FALSE(command->isEnabled());
    // Triggering a disabled QAction does nothing, so the dialog must stay hidden.
    command->trigger();
    EXPECT_FALSE(FindControl<QDialog>(w, "frmExport")->isVisible());

    loaded();
    EXPECT_TRUE(command->isEnabled());
}

TEST_F(ExportWindowTest, TheLoopRegionIsExportedWithTheSoundHeardWhilePlaybackGoesOn) {
    TfrmMain& w = loaded();
    practice::PracticeSession& session = w.session();
    // Tempo -30 shows as "tempo 70 %" in the proposed file name, and the 2 s to 3 s pointers as
    // the loop-region caption.
    session.setTempo(-30);
    session.setPitch(2);
    session.setPointers(framesOf(2.0), framesOf(3.0));
    session.setPresetLoop(true);
    session.setRepeat(true);
    session.startPlayback(false, true);
    ASSERT_EQ(state(), audio::PlaybackState::Playing);

    openExportDialog(w);
    // With the loop on, the dialog offers its region first, and the Finer stretcher.
    auto* passage = FindControl<app::RadioGroup>(w, "rgPassage");
    EXPECT_EQ(passage->itemIndex(), 1);
    EXPECT_EQ(passage->button(1)->text(), "Loop region 0:02.000 - 0:03.000");
    // Index 1 is the Finer stretcher when it is available; otherwise the choice stays on 0.
    EXPECT_EQ(FindControl<app::RadioGroup>(w, "rgExportStretch")->itemIndex(),
              audio::finerStretchAvailable() ? 1 : 0);
    FindControl<QSpinBox>(w, "spnRepeats")->setValue(2);
    FindControl<QComboBox>(w, "cbFormat")->setCurrentIndex(2); // MP3

    const QString mp3 = target("passage.mp3");
    m_desktop.answerSaveFile(mp3);
    QTest::mouseClick(FindControl<QPushButton>(w, "btnExportOK"), Qt::LeftButton);
    ASSERT_EQ(m_desktop.fileDialogs().size(), 1);
    const app::FileDialogRequest& request = m_desktop.fileDialogs().first();
    const QFileInfo source(session.sourcePath());
    // The proposed name is the source's base name plus its tempo and pitch, in the source's
    // folder, with the chosen format's suffix.
    EXPECT_EQ(request.fileName, source.completeBaseName() + " (tempo 70 %, pitch +2).mp3");
    EXPECT_EQ(request.directory, source.absolutePath());
    EXPECT_EQ(request.defaultSuffix, "mp3");

    // The export runs; the window and playback go on, and a second export waits for it.
    EXPECT_TRUE(FindControl<QDialog>(w, "frmExportProgress")->isVisible());
    EXPECT_FALSE(FindControl<QAction>(w, "mnuExportAudio")->isEnabled());
    // Advancing the clock during the export must still move playback, which shows that the export
    // doesn't block the player.
    const double before = positionSeconds();
    advance(0.5);
    EXPECT_NE(positionSeconds(), before);
    ASSERT_TRUE(waitForExportEnd(w));
    EXPECT_EQ(panelText(w), "Exported to passage.mp3");
    EXPECT_TRUE(m_desktop.boxes().isEmpty()) << m_desktop.boxTexts().join('\n').toStdString();

    std::string error;
    auto decoder = audio::Decoder::open(mp3.toStdString(), &error);
    ASSERT_TRUE(decoder) << error;
    const std::vector<float> samples = test::readToEnd(*decoder);
    // Frames are stereo samples halved. Two repeats of the 1 s region at 70 % tempo give 2 × 44100
    // / 0.7 = 126000 frames. The tolerance is 0.5 % of that (630) plus 2400 frames.
    EXPECT_NEAR(static_cast<double>(samples.size() / 2), 2 * 44100 / 0.7,
                2 * 44100 / 0.7 * 0.005 + 2400);
    // Hidden files are listed too, so a leftover partial or temporary file would fail this check.
    EXPECT_EQ(QDir(m_out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"passage.mp3"});

    // The next export starts in the folder of the last one; a save dialog cancelled exports
    // nothing.
    openExportDialog(w);
    // An empty answer acts as a cancelled save dialog: no progress dialog appears, and nothing is
    // written.
    m_desktop.answerSaveFile(QString());
    QTest::mouseClick(FindControl<QPushButton>(w, "btnExportOK"), Qt::LeftButton);
    ASSERT_EQ(m_desktop.fileDialogs().size(), 2);
    // The second dialog starts in the folder of the previous export, not the source's folder.
    EXPECT_EQ(m_desktop.fileDialogs().last().directory, m_out.path());
    EXPECT_FALSE(FindControl<QDialog>(w, "frmExportProgress")->isVisible());
}

TEST_F(ExportWindowTest, TheDialogSaysWhatTheRoutineAddsAndTheExportHasIt) {
    TfrmMain& w = loaded();
    practice::PracticeSession& session = w.session();
    session.setPointers(framesOf(2.0), framesOf(3.0));
    session.setPresetLoop(true);
    session.setRepeat(true);
    auto* note = FindControl<QLabel>(w, "lblExportRoutine");
    auto* passage = FindControl<app::RadioGroup>(w, "rgPassage");

    openExportDialog(w);
    EXPECT_FALSE(note->isVisible()) << "the plain loop adds nothing";
    FindControl<QPushButton>(w, "btnExportCancel")->click();

    // Two clicks at 120 bpm make 1 s of count-in, played only before the first pass, with 1 s
    // pauses between passes.
    const practice::RoutineSettings routine{
        .pauseSeconds = 1, .countInClicks = 2, .countInBpm = 120, .countInEveryPass = false};
    ASSERT_TRUE(session.setRoutine(routine));
    openExportDialog(w);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), "With the routine's 1 s pauses and count-in before the first pass.");
    EXPECT_TRUE(note->isEnabled());
    passage->setItemIndex(0);
    // The note is disabled, not hidden, for the whole file, since a routine applies only to the
    // loop region.
    EXPECT_FALSE(note->isEnabled()) << "the whole file has no routine";
    passage->setItemIndex(1);
    FindControl<QSpinBox>(w, "spnRepeats")->setValue(2);
    FindControl<QComboBox>(w, "cbFormat")->setCurrentIndex(0); // WAV
    const QString wav = target("routine.wav");
    ASSERT_TRUE(exportTo(w, wav));
    EXPECT_EQ(panelText(w), "Exported to routine.wav");

    // The count-in (two beats of half a second), the pass, the pause, the pass.
    std::string error;
    auto decoder = audio::Decoder::open(wav.toStdString(), &error);
    ASSERT_TRUE(decoder) << error;
    const std::vector<float> samples = test::readToEnd(*decoder);
    // Count-in 1 s + two passes of 1 s + one 1 s pause between them = 4 s of frames. This is exact
    // for WAV at normal tempo.
    EXPECT_EQ(static_cast<std::int64_t>(samples.size() / 2),
              framesOf(1.0) + 2 * framesOf(1.0) + framesOf(1.0));
}

TEST_F(ExportWindowTest, CancelAndFailuresAreToldAndLeaveNoFile) {
    TfrmMain& w = loaded();
    w.session().setTempo(-50);
    // A pre-existing file is the cancel case's target, and the test later checks that it survives
    // unchanged.
    const QString older = target("older.wav");
    {
        QFile file(older);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("an older export");
    }
    struct Case {
        const char* name;
        QString target;
        bool cancel;        // Cancel in the progress dialog once the export is under way
        QString panel;      // the message panel's text afterwards, or
        QString errorStart; // the error box's text begins so
    };
    const Case cases[] = {
        {"cancel", older, true, "Export cancelled: no file was written.", {}},
        {"folder that cannot be written",
         "/proc/brivano-export.wav",
         false,
         {},
         "The export to /proc/brivano-export.wav failed: cannot write"},
        {"the loaded file itself",
         w.session().sourcePath(),
         false,
         {},
         "Cannot export to " + w.session().sourcePath() +
             ":\r\nThe export cannot replace the audio file it is made from."},
    };
    for (const Case& c : cases) {
        // Clearing the desktop and the panel makes each case's box count and panel text its own.
        m_desktop.clear();
        FindControl<QTextEdit>(w, "msgbox")->clear();
        openExportDialog(w);
        FindControl<app::RadioGroup>(w, "rgPassage")->setItemIndex(0); // the whole file
        FindControl<QComboBox>(w, "cbFormat")->setCurrentIndex(0);     // WAV
        auto* progress = FindControl<QDialog>(w, "frmExportProgress");
        QMetaObject::Connection cancelling;
        if (c.cancel) {
            auto* bar = FindControl<QProgressBar>(w, "pbExport");
            auto* stop = FindControl<QPushButton>(w, "btnExportStop");
            // Stop is clicked as soon as the progress bar first changes, so the cancel lands while
            // the export is under way.
            cancelling =
                QObject::connect(bar, &QProgressBar::valueChanged, stop, [stop] { stop->click(); });
        }
        ASSERT_TRUE(exportTo(w, c.target)) << c.name;
        // Disconnecting keeps later cases from being cancelled. Disconnecting an empty connection,
        // as in cases without cancel, has no effect.
        QObject::disconnect(cancelling);
        EXPECT_FALSE(progress->isVisible()) << c.name;
        if (!c.panel.isEmpty()) {
            EXPECT_EQ(panelText(w), c.panel) << c.name;
            EXPECT_TRUE(m_desktop.boxes().isEmpty()) << c.name;
        } else {
            // Failure cases expect exactly one error box and no panel text; only the start of its
            // text is compared.
            ASSERT_EQ(m_desktop.boxes().size(), 1) << c.name;
            EXPECT_EQ(m_desktop.boxes().first().kind, RecordedBox::Kind::Error);
            EXPECT_TRUE(m_desktop.boxes().first().text.startsWith(c.errorStart))
                << c.name << ": " << m_desktop.boxes().first().text.toStdString();
        }
    }
    // After the cancelled export that targeted it, the older file still holds its original bytes.
    QFile file(older);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("an older export"));
    // Neither the cancelled nor the failed exports left any file, hidden ones included, in the
    // output folder.
    EXPECT_EQ(QDir(m_out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"older.wav"});
    EXPECT_FALSE(QFile::exists("/proc/brivano-export.wav"));
    // After every kind of ending, the command is available again for the next export.
    EXPECT_TRUE(FindControl<QAction>(w, "mnuExportAudio")->isEnabled());
}

} // namespace
