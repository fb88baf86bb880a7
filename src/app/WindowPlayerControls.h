// PlayerControls over the main window: each action does what the same key or button does in the
// window (Space plays, pauses and continues; the cue slider seeks; the tempo slider sets the
// tempo; the playlist's caret moves to the next or previous entry, which loads it). GUI thread.
#pragma once

#include "app/PlayerControls.h"
#include "audio/AudioEngine.h"

namespace brivano::app {

class PathOpener;
class TfrmMain;

class WindowPlayerControls : public PlayerControls {
    Q_OBJECT
public:
    // Lives as long as the window (its child).
    WindowPlayerControls(TfrmMain& window, audio::AudioEngine& engine, PathOpener& opener);
    ~WindowPlayerControls() override;

    Status status() const override;
    std::optional<Track> track() const override;
    qint64 positionUs() const override;
    bool canPlay() const override;
    bool canPause() const override;
    bool canSeek() const override;
    bool canGoNext() const override;
    bool canGoPrevious() const override;
    double tempoPercent() const override;
    void setTempoPercent(double percent) override;
    double minimumTempoPercent() const override;
    double maximumTempoPercent() const override;
    void playPause() override;
    void play() override;
    void pause() override;
    void stop() override;
    void next() override;
    void previous() override;
    void seekToUs(qint64 target) override;
    void raise() override;
    void quit() override;
    void openPaths(const QStringList& paths) override;

private:
    // Moves the caret by `step` rows and loads that entry, as the arrow keys in the list do;
    // playback goes on with the new file when it was playing.
    void moveInPlaylist(int step);
    int currentRow() const;

    TfrmMain& m_window;
    audio::AudioEngine& m_engine;
    PathOpener& m_opener;
    int m_observer = 0;
    // The tags of the loaded stream, read once per load.
    mutable audio::StreamHandle m_taggedStream = 0;
    mutable Track m_tagged;
};

} // namespace brivano::app
