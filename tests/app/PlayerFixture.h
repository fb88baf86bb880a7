// The window with the player driven by hand: AppFixture's window, shown, with its timers stopped so
// that the test runs every position and spectrum tick itself; tone files made once per program;
// the null output's clock advanced in whole frames.
#pragma once

#include "app/AppFixture.h"
#include "audio/fixtures/Fixtures.h"

#include <QString>
#include <string>
#include <vector>

namespace brivano::testing {

class PlayerFixture : public AppFixture {
protected:
    // Shows the window (its first-show steps run) and stops its timers.
    app::TfrmMain& showPlayer();

    // A tone file of the given format and length, made on first use and kept for the program's
    // run. `extension` replaces the format's own (".MP3", ".txt"), copying the file.
    static QString toneFile(test::AudioFormat format, double seconds,
                            const QString& extension = QString(), double frequency = 440.0);

    // A playlist entry, selected: the transport keys act only with one.
    void selectPlaylistEntry();
    // A 10-second tone, loaded and selected in the playlist, stopped at its start.
    app::TfrmMain& loaded();

    // A key pressed and released where the focus is, as the keyboard would deliver it (without
    // time stamps, so the window acts on the release at once).
    void releaseKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    // Lets the null output play `seconds` of sound (rounded to whole frames).
    void advance(double seconds);
    // The same, returning what it played (interleaved stereo).
    std::vector<float> record(double seconds);
    // The cue slider moved to `seconds` by the user: pressed, moved and let go.
    void dragCue(int seconds);
    // The cue slider held by the user's mouse (a press that did not move it), then let go.
    void holdCue();
    void letGoOfCue();
    // Runs the window's timers' handlers through their timeout signals.
    void tickPosition();
    void tickRender();

    // The current stream's position in seconds, and its playback state.
    double positionSeconds();
    audio::PlaybackState state();
};

// Seconds to frames at the engine's rate.
std::int64_t framesOf(double seconds);

// The key's name, for failure messages.
std::string keyName(Qt::Key key);

} // namespace brivano::testing
