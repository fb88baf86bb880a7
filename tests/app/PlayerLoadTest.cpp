// Loading an audio file in the window: the formats by extension, the length shown, what a failed
// file leaves, and what a load does to the previous stream and the controls.
#include "app/Controls.h"
#include "app/CueSlider.h"
#include "app/EqSlider.h"
#include "app/EventHook.h"
#include "app/LedDisplay.h"
#include "app/MessagePanel.h"
#include "app/PlayerFixture.h"
#include "app/StatusBar.h"
#include "common/TimeValue.h"
#include "presets/Fingerprint.h"

#include <QCheckBox>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>

using namespace brivano;
using namespace brivano::testing;
using app::TfrmMain;
using audio::PlaybackState;
using test::AudioFormat;

namespace {

class PlayerLoadTest : public PlayerFixture {
protected:
    // Some formats state their length only roughly; the engine measures it in the background
    // and the window takes the measured length on its next position tick.
    void expectLength(int seconds, const std::string& label) {
        TfrmMain& w = window();
        ASSERT_GE(m_engine.waitForExactLength(w.session().stream()), 0) << label;
        tickPosition();
        const QString text = FormatClock(seconds);
        EXPECT_EQ(FindControl<app::CueSlider>(w, "hspositionScratch")->maximum(), seconds) << label;
        EXPECT_EQ(FindControl<app::LedDisplay>(w, "ledPositionEnd")->text(), text) << label;
        EXPECT_EQ(FindControl<app::LedDisplay>(w, "ledPosition")->text(), text) << label;
        EXPECT_EQ(w.session().lengthSeconds(), seconds) << label;
    }
};

TEST_F(PlayerLoadTest, EveryFormatLoadsAndShowsItsLengthInWholeSeconds) {
    const struct {
        AudioFormat format;
        const char* extension; // empty: the format's own
    } cases[] = {
        {AudioFormat::Mp3, ""},     {AudioFormat::Wav, ""},       {AudioFormat::OggVorbis, ""},
        {AudioFormat::Flac, ""},    {AudioFormat::Aac, ""},       {AudioFormat::M4aAac, ".mp4"},
        {AudioFormat::M4aAac, ""},  {AudioFormat::Wma, ""},       {AudioFormat::Mp3, ".MP3"},
        {AudioFormat::Wav, ".Wav"}, {AudioFormat::Flac, ".FLAC"},
    };
    TfrmMain& w = showPlayer();
    for (const auto& c : cases) {
        const QString path = toneFile(c.format, 5.6, QString::fromLatin1(c.extension));
        const std::string label = path.toStdString();
        w.LoadAudio(path);
        ASSERT_NE(w.session().stream(), 0u) << label;
        expectLength(5, label);
        EXPECT_EQ(state(), PlaybackState::Stopped) << label;
        EXPECT_EQ(positionSeconds(), 0.0) << label;
    }
    EXPECT_TRUE(m_desktop.boxes().isEmpty());
}

TEST_F(PlayerLoadTest, TheLengthIsCutToWholeSeconds) {
    TfrmMain& w = showPlayer();
    w.LoadAudio(toneFile(AudioFormat::Wav, 3.99));
    EXPECT_EQ(FindControl<app::CueSlider>(w, "hspositionScratch")->maximum(), 3);
    EXPECT_EQ(FindControl<app::LedDisplay>(w, "ledPositionEnd")->text(), "00:03");
    EXPECT_EQ(FindControl<app::LedDisplay>(w, "ledPosition")->text(), "00:03");
    EXPECT_EQ(w.session().lengthSeconds(), 3);
}

TEST_F(PlayerLoadTest, AFileThatCannotBeOpenedLeavesNoStreamAndNoMessage) {
    QTemporaryDir folder;
    const QString damaged = folder.filePath("damaged.mp3");
    {
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, '\x5a'));
    }
    const QString cases[] = {
        toneFile(AudioFormat::Wav, 2.0, ".txt"), // an extension in no row
        toneFile(AudioFormat::Wav, 2.0, ".wav.bak"),
        toneFile(AudioFormat::Wav, 2.0, ".opus"), // decodable, but not one of the player's
        damaged,
    };
    TfrmMain& w = showPlayer();
    selectPlaylistEntry();
    for (const QString& path : cases) {
        const std::string label = path.toStdString();
        w.LoadAudio(toneFile(AudioFormat::Wav, 4.0));
        const audio::StreamHandle previous = w.session().stream();
        releaseKey(Qt::Key_Space);
        ASSERT_EQ(state(), PlaybackState::Playing);

        w.LoadAudio(path);
        EXPECT_EQ(w.session().stream(), 0u) << label;
        EXPECT_EQ(m_engine.state(previous), PlaybackState::Stopped) << label << ": freed first";
        EXPECT_EQ(m_engine.lengthFrames(previous), -1) << label;
        // The rest of the load ran: the length of nothing, Save Preset enabled again.
        EXPECT_EQ(FindControl<app::CueSlider>(w, "hspositionScratch")->maximum(), 0) << label;
        EXPECT_EQ(FindControl<app::LedDisplay>(w, "ledPositionEnd")->text(), "00:00") << label;
        EXPECT_TRUE(FindControl<QPushButton>(w, "btnStorePreset")->isEnabled()) << label;
        EXPECT_TRUE(m_desktop.boxes().isEmpty()) << label;
        EXPECT_FALSE(FindControl<QTextEdit>(w, "msgbox")->isVisible()) << label;

        // The keys change only the look.
        releaseKey(Qt::Key_Space);
        EXPECT_EQ(FindControl<QPushButton>(w, "btnPlay")->text(), " Stop") << label;
        tickPosition();
    }
}

TEST_F(PlayerLoadTest, LoadingStopsThePreviousFileAndResetsTheTransport) {
    TfrmMain& w = showPlayer();
    auto* const msgbox = FindControl<QTextEdit>(w, "msgbox");
    auto* const btnStorePreset = FindControl<QPushButton>(w, "btnStorePreset");
    auto* const btnPlay = FindControl<QPushButton>(w, "btnPlay");
    selectPlaylistEntry();
    w.LoadAudio(toneFile(AudioFormat::Wav, 10.0));
    const audio::StreamHandle first = w.session().stream();
    releaseKey(Qt::Key_Space);
    advance(2.0);
    app::ShowMsgBox(msgbox, "a notice", 0);

    QList<bool> enabledStates;
    btnStorePreset->installEventFilter(new app::EventHook(&w, [&](QObject*, QEvent* event) {
        if (event->type() == QEvent::EnabledChange)
            enabledStates.append(btnStorePreset->isEnabled());
        return false;
    }));
    w.LoadAudio(toneFile(AudioFormat::Flac, 5.6));
    EXPECT_EQ(enabledStates, (QList<bool>{false, true})) << "disabled while loading";

    EXPECT_NE(w.session().stream(), 0u);
    EXPECT_NE(w.session().stream(), first);
    EXPECT_EQ(m_engine.lengthFrames(first), -1) << "the first file's stream is released";
    EXPECT_EQ(state(), PlaybackState::Stopped) << "a load never starts playback";
    EXPECT_EQ(positionSeconds(), 0.0);
    EXPECT_FALSE(btnPlay->isChecked());
    EXPECT_EQ(btnPlay->text(), " Play");
    EXPECT_EQ(FindControl<app::StatusBar>(w, "sb")->panelText(app::kPanelTransport),
              "<spacebar> Start Audio");
    EXPECT_FALSE(msgbox->isVisible());
}

TEST_F(PlayerLoadTest, TheEqualiserBoxDecidesWhetherTheNewStreamGetsTheEqualiser) {
    TfrmMain& w = showPlayer();
    auto* const chkEQ = FindControl<QCheckBox>(w, "chkEQ");
    FindControl<app::EqSlider>(w, "vsEQB7")->setValue(19);
    QTest::mouseClick(chkEQ, Qt::LeftButton);
    ASSERT_TRUE(chkEQ->isChecked());

    w.LoadAudio(toneFile(AudioFormat::Wav, 2.0));
    audio::PeakEqBand band;
    band.lBand = 7;
    ASSERT_TRUE(m_engine.getEqBand(w.session().equalizerEffect(), band))
        << "built at once on the new stream";
    EXPECT_EQ(band.fGain, 10.0f);

    QTest::mouseClick(chkEQ, Qt::LeftButton);
    w.LoadAudio(toneFile(AudioFormat::Wav, 4.0));
    EXPECT_FALSE(m_engine.getEqBand(w.session().equalizerEffect(), band))
        << "the new stream has none";
}

} // namespace

namespace {

// A sparse file of four gigabytes named like an MP3: its fingerprint takes a second or more to
// read, though it holds no disk blocks.
QString GiantFile(const QTemporaryDir& folder) {
    const QString path = folder.filePath("giant.mp3");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64{4} << 30))
        return {};
    return path;
}

class PlayerLargeLoadTest : public PlayerFixture {};

// While a large file's fingerprint is read the window handles its events, and a selection made
// then replaces the load: the later file is loaded and nothing of the earlier one is kept.
TEST_F(PlayerLargeLoadTest, ALaterSelectionReplacesALoadStillReadingItsFile) {
    TfrmMain& w = showPlayer();
    QTemporaryDir folder;
    const QString giant = GiantFile(folder);
    ASSERT_FALSE(giant.isEmpty());
    const QString small = toneFile(AudioFormat::Wav, 2.0);
    w.LoadAudio(small);
    const audio::StreamHandle before = w.session().stream();

    bool answered = false;
    bool laterLoaded = false;
    // Handled only if the window answers events while the first load waits.
    QTimer::singleShot(0, &w, [&] {
        answered = true;
        laterLoaded = w.LoadAudio(toneFile(AudioFormat::Flac, 3.0));
    });
    EXPECT_FALSE(w.LoadAudio(giant));

    EXPECT_TRUE(answered);
    EXPECT_TRUE(laterLoaded);
    EXPECT_EQ(w.session().fingerprint(),
              presets::FileFingerprint(toneFile(AudioFormat::Flac, 3.0)).fingerprint);
    EXPECT_NE(w.session().stream(), before);
    EXPECT_EQ(FindControl<app::CueSlider>(w, "hspositionScratch")->maximum(), 3);
    EXPECT_TRUE(FindControl<QPushButton>(w, "btnStorePreset")->isEnabled());
    EXPECT_EQ(FindControl<QListWidget>(w, "lbPresets")->count(), 30);
    EXPECT_TRUE(m_desktop.boxes().isEmpty());
}

// Closing the window while a large file is read ends the load: the previous stream stays, no
// record is written, and nothing is shown.
TEST_F(PlayerLargeLoadTest, ClosingTheWindowEndsALoadStillReadingItsFile) {
    TfrmMain& w = showPlayer();
    QTemporaryDir folder;
    const QString giant = GiantFile(folder);
    ASSERT_FALSE(giant.isEmpty());
    w.LoadAudio(toneFile(AudioFormat::Wav, 2.0));
    const QString identifier = w.session().fingerprint();
    const audio::StreamHandle before = w.session().stream();

    QTimer::singleShot(0, &w, [&] { w.close(); });
    EXPECT_FALSE(w.LoadAudio(giant));

    EXPECT_EQ(w.session().fingerprint(), identifier);
    EXPECT_EQ(w.session().stream(), before);
    EXPECT_TRUE(m_desktop.boxes().isEmpty());
}

} // namespace
