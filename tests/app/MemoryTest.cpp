// Each file's own pitch and equaliser in the window: the two "save" buttons, and the restore that
// applying a preset does when the preference asks for it.
#include "app/Controls.h"
#include "app/PresetsFixture.h"

#include "app/EqSlider.h"
#include "app/PreferencesDialog.h"
#include "app/StatusBar.h"
#include "app/ValueSlider.h"
#include "presets/Fingerprint.h"

#include <QCheckBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

namespace brivano::testing {
namespace {

using test::AudioFormat;

// Whether a check box shows its whole caption: it is as large as the caption needs, and no
// control stacked above it covers the caption's text.
::testing::AssertionResult ShowsWholeCaption(const QCheckBox* box) {
    // The box must be at least as large as its size hint in both directions; a box too narrow or
    // too short in either one fails before any overlap is checked.
    const QSize hint = box->sizeHint();
    if (box->width() < hint.width() || box->height() < hint.height())
        return ::testing::AssertionFailure()
               << "the box is " << box->width() << "x" << box->height() << ", its caption needs "
               << hint.width() << "x" << hint.height();
    // The style option is filled from the box and given its caption, so the style can return the
    // rectangle it reserves for the caption beside the indicator.
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    const QRect contents = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
    // The caption's measured size is placed left-aligned and vertically centred inside that
    // rectangle. It is then shifted by the box's position, so it is in the parent's coordinates
    // like the siblings' geometry.
    const QRect text =
        QStyle::alignedRect(box->layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter,
                            box->fontMetrics().size(Qt::TextShowMnemonic, box->text()), contents)
            .translated(box->pos());
    // Only siblings after the box in the parent's child list are checked, because Qt paints later
    // children above earlier ones. Hidden siblings and children that are not widgets are skipped.
    // The box needs a parent widget.
    const QObjectList& siblings = box->parentWidget()->children();
    for (qsizetype i = siblings.indexOf(box) + 1; i < siblings.size(); ++i) {
        const auto* above = qobject_cast<const QWidget*>(siblings[i]);
        if (above && above->isVisible() && above->geometry().intersects(text))
            return ::testing::AssertionFailure()
                   << above->objectName().toStdString() << " covers the caption";
    }
    return ::testing::AssertionSuccess();
}

class MemoryTest : public PresetsFixture {
protected:
    app::TfrmMain& startWithTone() {
        app::TfrmMain& w = start();
        // The tone's path is kept in m_tone, because stored() and the tests find the file's record
        // through its fingerprint.
        m_tone = toneFile(AudioFormat::Wav, 3.0);
        w.LoadAudio(m_tone);
        return w;
    }
    QString stored(const QString& column) {
        return storedValue(presets::FileFingerprint(m_tone).fingerprint, column);
    }
    void setBands(const std::array<int, 8>& positions) {
        // The positions are indexed by band, so this assumes there are no more than eight sliders.
        const auto sliders = EqSliders(window());
        for (std::size_t band = 0; band < sliders.size(); ++band)
            sliders[band]->setValue(positions[band]);
    }
    // The equaliser switched as the user does it, with a click.
    void switchEq(bool on) {
        auto* const chkEQ = FindControl<QCheckBox>(window(), "chkEQ");
        // A click toggles the box, so it is clicked only when its state differs from the one
        // wanted; the assertion then confirms the state.
        if (chkEQ->isChecked() != on)
            QTest::mouseClick(chkEQ, Qt::LeftButton);
        ASSERT_EQ(chkEQ->isChecked(), on);
    }
    std::array<int, 8> bands() {
        // The array is zero-initialised, so a band with no slider reads as 0.
        std::array<int, 8> positions{};
        const auto sliders = EqSliders(window());
        for (std::size_t band = 0; band < sliders.size(); ++band)
            positions[band] = sliders[band]->value();
        return positions;
    }

    QString m_tone;
};

TEST_F(MemoryTest, TheSaveButtonsWriteNothingBeforeAFileIsLoaded) {
    app::TfrmMain& w = start();
    const int records = storedRecordCount();
    FindControl<app::ValueSlider>(w, "tbPitch")->setPosition(4);
    QTest::mouseClick(FindControl<QPushButton>(w, "btnSavePitch"), Qt::LeftButton);
    QTest::mouseClick(FindControl<QPushButton>(w, "btnSaveEQ"), Qt::LeftButton);
    // Without a loaded file, neither button may add a record or show a message box.
    EXPECT_EQ(storedRecordCount(), records);
    EXPECT_TRUE(m_desktop.boxes().isEmpty()) << m_desktop.boxTexts().join('|').toStdString();
}

TEST_F(MemoryTest, SavedPitchAndCentsComeBackWithTheFileAlsoAfterAMove) {
    app::TfrmMain& w = startWithTone();
    auto* const tbPitch = FindControl<app::ValueSlider>(w, "tbPitch");
    auto* const tbCents = FindControl<app::ValueSlider>(w, "tbCents");
    auto* const tbTempo = FindControl<app::ValueSlider>(w, "tbTempo");
    auto* const sb = FindControl<app::StatusBar>(w, "sb");
    tbPitch->setPosition(-5);
    tbCents->setPosition(35);
    tbTempo->setPosition(-30);
    QTest::mouseClick(FindControl<QPushButton>(w, "btnSavePitch"),
                      Qt::RightButton); // any mouse button saves
    EXPECT_EQ(stored("pitch"), "-5");
    EXPECT_EQ(stored("cents"), "35");
    // The tempo slider stands at -30, yet the stored tempo is expected to be 0: the pitch button
    // does not save the tempo.
    EXPECT_EQ(stored("tempo"), "0");

    w.LoadAudio(toneFile(AudioFormat::Wav, 2.0)); // never saved: its record holds 0 and 0
    EXPECT_EQ(tbPitch->position(), 0);
    EXPECT_EQ(tbCents->position(), 0);

    // The moved copy must bring back -5 and 35, so the record is expected to be found by the
    // file's fingerprint, not by its path.
    w.LoadAudio(copyElsewhere(m_tone, "moved.wav"));
    EXPECT_EQ(tbPitch->position(), -5);
    EXPECT_EQ(tbCents->position(), 35);
    EXPECT_EQ(sb->panelText(app::kPanelPitch), "Pitch: -5 Step") << "the slider's handler ran";
    EXPECT_EQ(sb->panelText(app::kPanelCents), "Cents: +35");
    EXPECT_EQ(tbTempo->position(), -30) << "no stored value changes the tempo";
}

TEST_F(MemoryTest, EqualiserSavedOnComesBackOnFromTheSong) {
    app::TfrmMain& w = startWithTone();
    auto* const chkEQ = FindControl<QCheckBox>(w, "chkEQ");
    const std::array<int, 8> saved = {3, 19, 0, 10, 12, 7, 15, 1};
    setBands(saved);
    switchEq(true);
    QTest::mouseClick(FindControl<QPushButton>(w, "btnSaveEQ"), Qt::LeftButton);
    // Bands 0, 1, 2 and 7 hold 3, 19, 0 and 1. The switch saved on is expected to read -1, giving
    // "3,19,0,1,-1".
    EXPECT_EQ(stored("eq0 || ',' || eq1 || ',' || eq2 || ',' || eq7 || ',' || eqonoff"),
              "3,19,0,1,-1");

    switchEq(false);
    setBands({10, 10, 10, 10, 10, 10, 10, 10});
    // Applying preset 1 under the fixture's preference must switch the equaliser on, mark it "S"
    // and put back all eight saved bands.
    clickPreset(1);
    EXPECT_TRUE(chkEQ->isChecked());
    EXPECT_EQ(chkEQ->text(), "S");
    EXPECT_EQ(chkEQ->toolTip(), "EQ from song");
    EXPECT_TRUE(ShowsWholeCaption(chkEQ));
    EXPECT_EQ(bands(), saved);
}

TEST_F(MemoryTest, EqualiserSavedOffLeavesBandsAndSwitchAndEmptiesTheCaption) {
    app::TfrmMain& w = startWithTone();
    auto* const chkEQ = FindControl<QCheckBox>(w, "chkEQ");
    setBands({4, 4, 4, 4, 4, 4, 4, 4});
    switchEq(false);
    QTest::mouseClick(FindControl<QPushButton>(w, "btnSaveEQ"), Qt::LeftButton);
    EXPECT_EQ(stored("eqonoff"), "0");

    const std::array<int, 8> changed = {7, 8, 9, 10, 11, 12, 13, 14};
    setBands(changed);
    switchEq(true);
    // The caption and tooltip are set by hand, so the restore can be seen clearing them even
    // though it leaves the bands and the switch alone.
    chkEQ->setText("S");
    chkEQ->setToolTip("EQ from song");
    clickPreset(2);
    EXPECT_EQ(bands(), changed);
    EXPECT_TRUE(chkEQ->isChecked());
    EXPECT_EQ(chkEQ->text(), "");
    EXPECT_EQ(chkEQ->toolTip(), "");
}

TEST_F(MemoryTest, OnlyThePreferenceYesRestores) {
    app::TfrmMain& w = startWithTone();
    auto* const tbPitch = FindControl<app::ValueSlider>(w, "tbPitch");
    auto* const tbCents = FindControl<app::ValueSlider>(w, "tbCents");
    auto* const chkEQ = FindControl<QCheckBox>(w, "chkEQ");
    tbPitch->setPosition(-5);
    tbCents->setPosition(35);
    QTest::mouseClick(FindControl<QPushButton>(w, "btnSavePitch"), Qt::LeftButton);
    switchEq(true);
    setBands({1, 1, 1, 1, 1, 1, 1, 1});
    QTest::mouseClick(FindControl<QPushButton>(w, "btnSaveEQ"), Qt::LeftButton);

    // Neither 0 nor 5 is the restoring preference. Each pass first moves every control away from
    // the saved values, so any restore would show.
    for (int preference : {0, 5}) {
        SCOPED_TRACE(preference);
        FindControl<app::TfrmPreferences>(w, "frmPreferences")->doReadEQPitch = preference;
        tbPitch->setPosition(2);
        tbCents->setPosition(-10);
        switchEq(false);
        setBands({9, 9, 9, 9, 9, 9, 9, 9});
        // The file is loaded again before the preset is applied, so the test covers the preset's
        // restore with this preference.
        w.LoadAudio(m_tone);
        clickPreset(3);
        EXPECT_EQ(tbPitch->position(), 2);
        EXPECT_EQ(tbCents->position(), -10);
        EXPECT_FALSE(chkEQ->isChecked());
        EXPECT_EQ(chkEQ->text(), "");
        EXPECT_EQ(bands(), (std::array<int, 8>{9, 9, 9, 9, 9, 9, 9, 9}));
    }
}

TEST_F(MemoryTest, FractionalCentsAreWrittenWithAPointAndReadWithEitherSeparator) {
    app::TfrmMain& w = startWithTone();
    auto* const tbCents = FindControl<app::ValueSlider>(w, "tbCents");
    tbCents->setPosition(12.5);
    QTest::mouseClick(FindControl<QPushButton>(w, "btnSavePitch"), Qt::LeftButton);
    // 12.5 must be written with a point.
    EXPECT_EQ(stored("cents"), "12.5");

    // A store carried from a computer that wrote a comma.
    writeStoredValue(presets::FileFingerprint(m_tone).fingerprint, "cents", "-37,5");
    // The comma-written -37,5 must still be read as -37.5 when the preset restores it.
    clickPreset(1);
    EXPECT_EQ(tbCents->position(), -37.5);
}

} // namespace
} // namespace brivano::testing
