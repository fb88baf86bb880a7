// Loading an audio file as the current stream: the previous stream goes, a new one is opened by
// the file's extension, its length is shown, the first preset and the tempo options are applied
// and the equaliser is built. Loading never starts playback.
#include "app/CueSlider.h"
#include "app/LedDisplay.h"
#include "app/MainForm.h"
#include "app/MessagePanel.h"
#include "app/StatusBar.h"
#include "common/TimeValue.h"

#include <QFileInfo>
#include <QPushButton>
#include <array>

namespace brivano::app {

namespace {

// The extensions the player opens, by the decoder family that reads them. They are tested in this
// order, lower-cased, and the first match wins; all of them open through the same engine call.
constexpr std::array<const char*, 8> kAudioExtensions = {"flac",        // FLAC
                                                         "aac",         // raw AAC
                                                         "mp4",  "m4a", // AAC or ALAC in MP4
                                                         "mp3",  "wma", "wav", "ogg"}; // the rest

bool IsAudioFileName(const QString& path) {
    const QString extension = QFileInfo(path).suffix().toLower();
    for (const char* known : kAudioExtensions)
        if (extension == QLatin1String(known))
            return true;
    return false;
}

// Whole seconds of a length in frames, cut toward zero (3.99 s is 3 s). Nothing to show is 0.
std::uint32_t WholeSeconds(std::int64_t frames) {
    return frames > 0 ? static_cast<std::uint32_t>(frames / audio::kSampleRate) : 0;
}

} // namespace

bool TfrmMain::LoadAudio(const QString& _audioFileName) {
    ShowTransport(false, QStringLiteral("<spacebar> Start Audio"));
    btnStorePreset->setEnabled(false);
    HideMsgBox(msgbox);

    switch (loadPresetsFor(_audioFileName)) {
    case PresetsLoad::Ready:
        break;
    case PresetsLoad::Failed:
        return true;
    case PresetsLoad::Superseded:
        return false;
    }

    // Playback of the previous file ends here, whatever its state.
    m_engine.freeStream(streamChannel);
    // A file that cannot be opened leaves no stream and no message; the rest of the load runs.
    streamChannel =
        IsAudioFileName(_audioFileName) ? m_engine.createStream(_audioFileName.toStdString()) : 0;

    ShowSongLength(m_engine.lengthFrames(streamChannel));
    applyFirstPreset();

    m_engine.setTempoOptions(streamChannel, playbackTempoOptions());

    chkEQClick();
    btnStorePreset->setEnabled(true);
    return true;
}

audio::TempoOptions TfrmMain::playbackTempoOptions() const {
    audio::TempoOptions options;
    options.engine = playbackStretcher();
    options.sequenceMs = 45;
    options.antiAliasLength = 32;
    options.preventClick = true;
    options.seekWindowMs = 0; // the stretcher's defaults
    options.overlapMs = 0;
    return options;
}

void TfrmMain::ShowSongLength(std::int64_t lengthFrames) {
    m_songLengthFrames = lengthFrames;
    const std::uint32_t seconds = WholeSeconds(lengthFrames);
    songLength = SecondsToTime(seconds);
    ledPositionEnd->setTime(songLength);
    ledPosition->setTime(songLength);
    hspositionScratch->setMaximum(static_cast<int>(seconds));
}

void TfrmMain::FollowSongLength() {
    // Some files state their length only roughly; the engine measures it while the file plays and
    // reports the exact value later. The displays that still show the old length take the new one,
    // a pointer moved elsewhere meanwhile stays where it is.
    const std::int64_t frames = m_engine.lengthFrames(streamChannel);
    if (frames == m_songLengthFrames || frames < 0)
        return;
    const std::uint32_t shown = WholeSeconds(m_songLengthFrames);
    const std::uint32_t seconds = WholeSeconds(frames);
    m_songLengthFrames = frames;
    if (seconds == shown)
        return;
    songLength = SecondsToTime(seconds);
    for (LedDisplay* display : {ledPositionEnd, ledPosition})
        if (TimeToSeconds(display->time()) == shown)
            display->setTime(songLength);
    hspositionScratch->setMaximum(static_cast<int>(seconds));
}

} // namespace brivano::app
