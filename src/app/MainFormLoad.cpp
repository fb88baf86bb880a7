// Loading an audio file as the current stream: the session ties the file to its presets and opens
// the stream; the window fills the preset list and applies the first preset. Loading never starts
// playback.
#include "app/MainForm.h"
#include "app/MessagePanel.h"

#include <QPushButton>

namespace brivano::app {

bool TfrmMain::LoadAudio(const QString& _audioFileName) {
    ShowTransport(false, QLatin1String(practice::kStartAudioText));
    btnStorePreset->setEnabled(false);
    HideMsgBox(msgbox);

    // A failure of the fingerprint or the store is shown in a box and ends the load before the
    // previous stream is touched; a newer load that came while the file was read replaces this one.
    // The file is opened for playing on the fingerprint's thread too: probing a large file that
    // is not audio takes longer than the window may stop answering.
    audio::AudioEngine::OpenedSource opened;
    const presets::FingerprintResult fingerprint =
        fingerprintAnswering(_audioFileName, [&opened, path = _audioFileName.toStdString()] {
            opened = audio::AudioEngine::openSource(path);
        });
    if (fingerprint.cancelled)
        return false;
    if (!m_session->loadPresets(fingerprint))
        return true;
    ShowPresetList();
    // A file that cannot be opened leaves no stream and no message; the rest of the load runs.
    m_session->setStretcher(playbackStretcher());
    m_session->openStream(_audioFileName, std::move(opened));
    applyFirstPreset();
    // The equaliser as the first preset left it (a restored one is on from the start).
    m_session->applyEqualizer();
    btnStorePreset->setEnabled(true);
    return true;
}

} // namespace brivano::app
