// The waveform strip: the overview of the loaded file with the loop region and the playhead, tied
// to the practice session. The strip only shows and asks; the session keeps the pointer rules.
#include "app/MainForm.h"
#include "app/WaveformStrip.h"
#include "waveform/WaveformLoader.h"

#include <QTimer>
#include <QVBoxLayout>

namespace brivano::app {

namespace {
constexpr int kWaveformHeight = 72;
} // namespace

void TfrmMain::CreateWaveformStrip(QWidget* frame) {
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_waveformLoader = new waveform::WaveformLoader(this);
    waveformStrip = new WaveformStrip(*m_waveformLoader, frame);
    waveformStrip->setObjectName(QStringLiteral("waveformStrip"));
    waveformStrip->setFixedSize(kClientWidth, kWaveformHeight);
    waveformStrip->setFocusPolicy(Qt::NoFocus);
    column->addWidget(waveformStrip);
}

void TfrmMain::ConnectWaveformStrip() {
    practice::PracticeSession* session = m_session.get();
    WaveformStrip* strip = waveformStrip;
    strip->setPositionSource(
        [session] { return session->hasStream() ? session->positionFrames() : -1; });
    connect(session, &practice::PracticeSession::streamChanged, this, &TfrmMain::LoadWaveform);
    connect(session, &practice::PracticeSession::pointersChanged, strip,
            [session, strip] { strip->setRegion(session->startFrame(), session->endFrame()); });
    connect(session, &practice::PracticeSession::lengthChanged, strip,
            [session, strip] { strip->setLengthEstimate(session->lengthFrames()); });
    connect(session, &practice::PracticeSession::transportChanged, strip,
            [strip](bool playing) { strip->setPlaying(playing); });
    // The position tick also brings a length the engine measured since, and a position moved
    // while not playing (a seek, a pointer button).
    connect(TimerPosition, &QTimer::timeout, strip, [session, strip] {
        strip->setLengthEstimate(std::max<std::int64_t>(session->lengthFrames(), 0));
        strip->refreshPlayhead();
    });

    connect(strip, &WaveformStrip::seekRequested, this, [this, strip](std::int64_t frame) {
        m_session->seekSeconds(static_cast<double>(frame) / audio::kSampleRate);
        strip->refreshPlayhead();
    });
    connect(strip, &WaveformStrip::regionDragged, this,
            [this](std::int64_t start, std::int64_t end) { m_session->setPointers(start, end); });
}

void TfrmMain::LoadWaveform() {
    const std::string path = m_engine.streamPath(m_session->stream());
    if (!m_session->hasStream() || path.empty()) {
        m_waveformLoader->clear();
    } else {
        m_waveformLoader->setCacheFolder(appDataPath.isEmpty() ? QString()
                                                               : appDataPath + "waveforms");
        m_waveformLoader->load(QString::fromStdString(path), m_session->fingerprint());
    }
    waveformStrip->setLengthEstimate(std::max<std::int64_t>(m_session->lengthFrames(), 0));
    waveformStrip->setRegion(m_session->startFrame(), m_session->endFrame());
    waveformStrip->refreshPlayhead();
}

} // namespace brivano::app
