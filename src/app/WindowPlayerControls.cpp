/*
 * Implements PlayerControls by driving the main window and the audio engine. Queries read the
 * engine's state for the window's current stream and read the window's widgets. Actions call the
 * window's own handlers (the play button, the cue slider, playlist clicks), so each behaves as the
 * same user input would. The changed signal is raised from several sources (engine transport
 * observers, the position timer, the tempo slider, the playlist model and its selection), so
 * listeners re-read the state after any of them. The engine observer registered in the constructor
 * is removed in the destructor.
 */
#include "app/WindowPlayerControls.h"

#include "app/CueSlider.h"
#include "app/MainForm.h"
#include "app/PathOpener.h"
#include "app/ValueSlider.h"
#include "audio/FileTags.h"
#include "playlist/DisplayName.h"
#include "playlist/PlaylistModel.h"

#include <QListView>
#include <QPushButton>
#include <QTimer>
#include <cmath>

namespace brivano::app {

namespace {

// Used with audio::kSampleRate to turn frames into microseconds; with a rate of 48000, 96000
// frames give 96000 * 1000000 / 48000 = 2000000 µs.
constexpr qint64 kMicrosecondsPerSecond = 1000000;

} // namespace

WindowPlayerControls::WindowPlayerControls(TfrmMain& window, audio::AudioEngine& engine,
                                           PathOpener& opener)
    : PlayerControls(&window), m_window(window), m_engine(engine), m_opener(opener) {
    // The engine calls this after each successful stream creation or release, play, pause and
    // stop, and when the output is lost; the id is kept so the destructor can unregister it before
    // the captured this dangles.
    m_observer = m_engine.addTransportObserver([this] { emit changed(); });
    // Playback that ends by itself is seen by the position tick.
    connect(m_window.TimerPosition, &QTimer::timeout, this, &PlayerControls::changed);
    // Tempo moves, playlist resets and insertions, and a moved caret change what tempoPercent,
    // canPlay, canGoNext and canGoPrevious report.
    connect(m_window.tbTempo, &ValueSlider::changed, this, &PlayerControls::changed);
    connect(m_window.playlistEntries, &QAbstractItemModel::modelReset, this,
            &PlayerControls::changed);
    connect(m_window.playlistEntries, &QAbstractItemModel::rowsInserted, this,
            &PlayerControls::changed);
    connect(m_window.lbPlayList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &PlayerControls::changed);
}

WindowPlayerControls::~WindowPlayerControls() {
    m_engine.removeTransportObserver(m_observer);
}

PlayerControls::Status WindowPlayerControls::status() const {
    // Stalled is reported as Playing. An unknown or zero handle reads as Stopped from the engine,
    // so no loaded stream means Stopped.
    switch (m_engine.state(m_window.session().stream())) {
    case audio::PlaybackState::Playing:
    case audio::PlaybackState::Stalled:
        return Status::Playing;
    case audio::PlaybackState::Paused:
        return Status::Paused;
    case audio::PlaybackState::Stopped:
        break;
    }
    return Status::Stopped;
}

std::optional<PlayerControls::Track> WindowPlayerControls::track() const {
    const audio::StreamHandle stream = m_window.session().stream();
    if (stream == 0)
        return std::nullopt;
    // Tags are read from the file only when the handle changes; the engine hands out handles from
    // an increasing counter, so loading another stream always reads again.
    if (stream != m_taggedStream) {
        const std::string path = m_engine.streamPath(stream);
        const audio::FileTags tags = audio::ReadFileTags(path);
        m_tagged = Track{};
        m_tagged.id = stream;
        m_tagged.path = QString::fromStdString(path);
        m_tagged.title = QString::fromStdString(tags.title);
        m_tagged.artist = QString::fromStdString(tags.artist);
        m_tagged.displayName = playlist::PlaylistDisplayName(m_tagged.path);
        m_taggedStream = stream;
    }
    // The length is taken on every call, outside the cache, because the engine may refine it while
    // the stream lives.
    Track current = m_tagged;
    const std::int64_t frames = m_engine.lengthFrames(stream);
    // lengthFrames gives -1 for an unknown handle; any non-positive length is reported as 0 µs.
    current.lengthUs = frames > 0 ? frames * kMicrosecondsPerSecond / audio::kSampleRate : 0;
    return current;
}

qint64 WindowPlayerControls::positionUs() const {
    const std::int64_t frames = m_engine.positionFrames(m_window.session().stream());
    // Multiplying before dividing keeps fractions of a second; a position of -1 (no stream)
    // becomes 0.
    return frames > 0 ? frames * kMicrosecondsPerSecond / audio::kSampleRate : 0;
}

bool WindowPlayerControls::canPlay() const {
    // Space acts only with a playlist entry selected, and plays only a loaded file.
    return m_window.session().stream() != 0 && m_window.hasPlaylistSelection() &&
           status() != Status::Playing;
}

bool WindowPlayerControls::canPause() const {
    return m_window.hasPlaylistSelection() && status() == Status::Playing;
}

bool WindowPlayerControls::canSeek() const {
    return m_window.session().stream() != 0;
}

int WindowPlayerControls::currentRow() const {
    return m_window.lbPlayList->currentIndex().row();
}

bool WindowPlayerControls::canGoNext() const {
    const int rows = m_window.playlistEntries->rowsShown();
    return rows > 0 && currentRow() + 1 < rows;
}

bool WindowPlayerControls::canGoPrevious() const {
    return currentRow() > 0;
}

double WindowPlayerControls::tempoPercent() const {
    return m_window.tbTempo->position();
}

void WindowPlayerControls::setTempoPercent(double percent) {
    // Rounded to a whole percent and clamped to the slider's range; 12.6 becomes 13, and 900 with
    // a maximum of 100 becomes 100.
    m_window.tbTempo->setPosition(
        std::clamp(std::round(percent), minimumTempoPercent(), maximumTempoPercent()));
}

double WindowPlayerControls::minimumTempoPercent() const {
    return m_window.tbTempo->minimumPosition();
}

double WindowPlayerControls::maximumTempoPercent() const {
    return m_window.tbTempo->maximumPosition();
}

// The play button's handler both starts and pauses, so play and pause guard it with canPlay and
// canPause to act in one direction only.
void WindowPlayerControls::playPause() {
    m_window.btnPlayClick();
}

void WindowPlayerControls::play() {
    if (canPlay())
        m_window.btnPlayClick();
}

void WindowPlayerControls::pause() {
    if (canPause())
        m_window.btnPlayClick();
}

void WindowPlayerControls::stop() {
    // Nothing to stop, so no changed signal either.
    if (status() == Status::Stopped)
        return;
    // As at the end pointer: the stream stops, and the next tick pops the play button up.
    m_window.SetStopButton();
    emit changed();
}

void WindowPlayerControls::next() {
    moveInPlaylist(+1);
}

void WindowPlayerControls::previous() {
    moveInPlaylist(-1);
}

void WindowPlayerControls::moveInPlaylist(int step) {
    const int row = currentRow() + step;
    // Does nothing without a caret or when the target falls outside the rows shown, such as next
    // on the last row.
    if (currentRow() < 0 || row < 0 || row >= m_window.playlistEntries->rowsShown())
        return;
    // Taken before the switch, so the choice between the two handlers follows the file that was
    // playing.
    const bool wasPlaying = status() == Status::Playing;
    m_window.setCurrentPlaylistEntry(m_window.playlistEntries->entryOfRow(row));
    if (wasPlaying)
        m_window.lbPlayListListDblClick(); // loads and plays from the start
    else
        m_window.lbPlayListListClick(); // loads
    emit changed();
}

void WindowPlayerControls::seekToUs(qint64 target) {
    if (!canSeek())
        return;
    // As a move of the cue slider, which works playing, paused or stopped, in whole seconds.
    const int seconds = static_cast<int>(std::clamp<qint64>(
        (target + kMicrosecondsPerSecond / 2) / kMicrosecondsPerSecond,
        m_window.hspositionScratch->minimum(), m_window.hspositionScratch->maximum()));
    // Raised only for the duration of this seek and lowered again before seeked is emitted.
    m_window.IsScratchActive = true;
    if (m_window.hspositionScratch->value() == seconds) {
        // The slider does not report an unchanged value; seek the same way it would.
        m_engine.setPosition(m_window.session().stream(),
                             m_engine.secondsToFrames(m_window.session().stream(), seconds));
    } else {
        m_window.hspositionScratch->setValue(seconds);
    }
    m_window.IsScratchActive = false;
    // Reports the engine's new position, which can differ from target by the rounding to whole
    // seconds.
    emit seeked(positionUs());
}

void WindowPlayerControls::raise() {
    RaiseWindow(m_window);
}

void WindowPlayerControls::quit() {
    // As the window's close button: no question, the settings are saved.
    m_window.close();
}

void WindowPlayerControls::openPaths(const QStringList& paths) {
    m_opener.open(paths);
}

} // namespace brivano::app
