// Presets on the session: applying a preset with and without loop points, picking one by click,
// double click and Enter, saving exact points and reading them back after a new load, the string
// that holds when it no longer agrees, clearing, and the file's own pitch and equaliser.
#include "practice/SessionFixture.h"

#include "presets/PresetName.h"
#include "presets/RawDb.h"

namespace brivano::practice::test {
namespace {

using audio::PlaybackState;

// Writes a preset string straight into the store, past the session; column presetN holds the
// preset the session indexes as N - 1, and with no WHERE every row gets the text.
class PresetsTest : public SessionFixture {
protected:
    void storeString(int preset, const QString& text) {
        presets::test::RawDb(storePath())
            .exec(QStringLiteral("UPDATE presets SET preset%1 = '%2'").arg(preset).arg(text));
    }
};

TEST_F(PresetsTest, APresetSetsItsPointersOrTheWholeFile) {
    load();
    // Slot 2 gets a loop of 3 s to 6 s and slot 3 a start after its end; the second load makes the
    // session read both.
    storeString(2, QStringLiteral("Riff|00:03|00:06"));
    storeString(3, QStringLiteral("Broken|00:07|00:03"));
    load();
    EXPECT_EQ(m_session.startFrame(), 0) << "the first preset has no loop points";
    EXPECT_EQ(m_session.endFrame(), Frames(kSongSeconds));
    m_session.applyPreset(1, false);
    EXPECT_EQ(m_session.startFrame(), Frames(3.0));
    EXPECT_EQ(m_session.endFrame(), Frames(6.0));
    EXPECT_FALSE(m_session.presetLoop()) << "applying leaves the flag alone";
    // The broken string leaves the end on the whole file and posts a single notice that names the
    // preset.
    m_session.applyPreset(2, false);
    EXPECT_EQ(m_session.endFrame(), Frames(kSongSeconds));
    ASSERT_EQ(m_notices.size(), 1);
    EXPECT_TRUE(m_notices.front().contains("Broken"));
}

TEST_F(PresetsTest, PickingMovesOnlyToAStartPointerAndADoubleClickPlays) {
    load();
    storeString(2, QStringLiteral("Riff|00:03|00:06"));
    load();
    // How a preset is picked decides whether the position moves and whether playback starts; row 0
    // has no loop points, so its start is 0, and row 1 starts at 3 s.
    struct Case {
        const char* what;
        int row;
        PresetPick pick;
        double position;
        PlaybackState state;
    };
    // A start of 0 never moves the position; for row 1 a click or a double click seeks to 3 s,
    // Enter does not, and only the double click starts playback.
    const Case cases[] = {
        {"click, start 0", 0, PresetPick::Click, 1.0, PlaybackState::Stopped},
        {"double click, start 0", 0, PresetPick::DoubleClick, 1.0, PlaybackState::Stopped},
        {"click", 1, PresetPick::Click, 3.0, PlaybackState::Stopped},
        {"Enter", 1, PresetPick::Enter, 1.0, PlaybackState::Stopped},
        {"double click", 1, PresetPick::DoubleClick, 3.0, PlaybackState::Playing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each pick starts stopped, with the loop flag off and the player at 1 s, so the flag
        // being on afterwards shows that every kind of pick turns it on.
        m_session.stop();
        m_session.setPresetLoop(false);
        setPosition(1.0);
        m_session.pickPreset(c.row, c.pick, false);
        EXPECT_TRUE(m_session.presetLoop());
        EXPECT_NEAR(position(), c.position, 0.01);
        EXPECT_EQ(m_session.state(), c.state);
    }

    // While playing, a preset without a start pointer leaves playback where it is.
    m_session.stop();
    setPosition(1.0);
    m_session.togglePlay();
    play(1.0);
    // Read after a second of play so the check below can show the pick neither stopped nor moved
    // playback.
    const double playedTo = position();
    m_session.pickPreset(0, PresetPick::Click, false);
    EXPECT_EQ(m_session.state(), PlaybackState::Playing);
    EXPECT_NEAR(position(), playedTo, 0.01);
}

TEST_F(PresetsTest, SavedExactPointsComeBackWithTheNextLoad) {
    load();
    setPosition(3.37);
    ASSERT_TRUE(m_session.setStartToPosition());
    setPosition(5.81);
    ASSERT_TRUE(m_session.setEndToPosition());
    // savePreset returns the name it stored; the string keeps whole seconds, 3.37 s down to 3 and
    // 5.81 s up to 6.
    EXPECT_EQ(m_session.savePreset(4, QStringLiteral("Riff")), QStringLiteral("Riff"));
    EXPECT_EQ(m_session.presetStrings().at(4), "Riff|00:03|00:06");

    load();
    // The exact frames come back after the new load, not the whole seconds shown in the string.
    m_session.applyPreset(4, false);
    EXPECT_EQ(m_session.startFrame(), Frames(3.37));
    EXPECT_EQ(m_session.endFrame(), Frames(5.81));

    // Another program moves the end: the string holds.
    storeString(5, QStringLiteral("Riff|00:03|00:08"));
    load();
    // Once the string no longer agrees with the saved exact points, both pointers come from the
    // string, so even the unchanged start is 3 s rather than 3.37 s.
    m_session.applyPreset(4, false);
    EXPECT_EQ(m_session.startFrame(), Frames(3.0));
    EXPECT_EQ(m_session.endFrame(), Frames(8.0));
}

TEST_F(PresetsTest, ANameBeginningWithASpaceIsRefusedAndNothingIsSaved) {
    load();
    EXPECT_FALSE(m_session.savePreset(0, QStringLiteral(" Riff")));
    EXPECT_EQ(m_notices, QStringList{QLatin1String(presets::kLeadingSpaceMessage)});
    EXPECT_EQ(m_session.presetStrings().at(0), "Preset 1");
    // Read from the store by the file's fingerprint, showing the refusal left the saved data alone
    // as well as the session's copy.
    EXPECT_EQ(m_store->GetPresets(m_session.fingerprint()).texts.at(0), "Preset 1");
}

TEST_F(PresetsTest, ClearEmptiesThePresetUntilTheNextLoad) {
    load();
    storeString(2, QStringLiteral("Riff|00:03|00:06"));
    load();
    m_session.pickPreset(1, PresetPick::Click, false);
    setPosition(5.0);
    // Empties the slot in the session only: the pointers go to the whole file, the loop flag stays
    // on, and the next load reads the stored string back.
    m_session.clearPreset(1, false);
    EXPECT_EQ(m_session.presetStrings().at(1), QString());
    EXPECT_EQ(m_session.startFrame(), 0);
    EXPECT_EQ(m_session.endFrame(), Frames(kSongSeconds));
    EXPECT_TRUE(m_session.presetLoop());
    EXPECT_NEAR(position(), 5.0, 0.01) << "a start of 0 does not move the position";
    load();
    EXPECT_EQ(m_session.presetStrings().at(1), "Riff|00:03|00:06");
}

TEST_F(PresetsTest, PitchAndEqualiserSavedForTheFileComeBackWithAPreset) {
    load();
    m_session.setPitch(-5);
    m_session.setCents(35);
    m_session.setEqBand(3, 4);
    m_session.setEqOn(true);
    m_session.savePitch();
    m_session.saveEqualizer();
    // The saved pitch and equaliser stay in the store while setDefaults puts the session back to
    // pitch 0 and the equaliser off.
    m_session.setDefaults();

    QStringList sources;
    QObject::connect(&m_session, &PracticeSession::eqSourceChanged,
                     [&](bool fromSong) { sources << (fromSong ? "song" : "none"); });
    // The true argument asks for the file's pitch and equaliser as well; eqSourceChanged must fire
    // exactly once and report the song as the source.
    m_session.applyPreset(0, true);
    EXPECT_EQ(m_session.pitch(), -5);
    EXPECT_EQ(m_session.cents(), 35);
    EXPECT_TRUE(m_session.eqOn());
    EXPECT_EQ(m_session.eqBand(3), 4);
    EXPECT_EQ(sources, QStringList{"song"});

    // Without the preference nothing is restored.
    m_session.setDefaults();
    m_session.applyPreset(0, false);
    EXPECT_EQ(m_session.pitch(), 0);
    EXPECT_FALSE(m_session.eqOn());
}

TEST_F(PresetsTest, NothingIsSavedBeforeAFileIsLoaded) {
    m_session.savePitch();
    m_session.saveEqualizer();
    EXPECT_FALSE(m_session.savePreset(0, QStringLiteral("x")));
    m_session.pickPreset(0, PresetPick::Click, false);
    EXPECT_FALSE(m_session.presetLoop());
    // No call above may write a row before a file is loaded; the count comes back as text, hence
    // "0".
    EXPECT_EQ(presets::test::RawDb(storePath()).value("SELECT count(*) FROM presets"), "0");
}

} // namespace
} // namespace brivano::practice::test
