// The session's life, the loaded file and the sound values with the equaliser.
#include "practice/PracticeSession.h"

#include "presets/Fingerprint.h"
#include "presets/PresetStore.h"

#include "audio/Decoder.h"

#include <QFileInfo>
#include <array>

namespace brivano::practice {

namespace {

// The extensions the player opens; all of them go through the same engine call.
constexpr std::array<const char*, 8> kAudioExtensions = {"flac", "aac", "mp4", "m4a",
                                                         "mp3",  "wma", "wav", "ogg"};

// The suffix after the last dot is lowercased, so "Song.MP3" matches; a name without a dot has an
// empty suffix and fails.
bool IsAudioFileName(const QString& path) {
    const QString extension = QFileInfo(path).suffix().toLower();
    for (const char* known : kAudioExtensions)
        if (extension == QLatin1String(known))
            return true;
    return false;
}

constexpr std::array<float, kEqBandCount> kBandCentres = {30,  64,   115,  250,
                                                          560, 1000, 2000, 3000}; // Hz
constexpr float kBandwidth = 0.5f;                                                // octaves
constexpr int kAllChannels = -1;
// Every band starts at +1 dB before its slider's value is applied.
constexpr float kStartGain = 1.0f;

float BandGain(int value) {
    return static_cast<float>(value - (kEqBandMaximum - kEqBandDefault)); // 10 gives +1 dB
}

} // namespace

double PitchSemitones(double pitchSteps, double cents) {
    // Cents are hundredths of a semitone: pitch 2 with cents -15 gives 1.85 semitones.
    return pitchSteps + cents / 100.0;
}

PracticeSession::PracticeSession(audio::AudioEngine& engine, QObject* parent)
    : QObject(parent), m_engine(engine) {
    // The sliders' values exist before any file is loaded; applyEqualizer later pushes them onto
    // each new stream.
    m_eqBands.fill(kEqBandDefault);
}

PracticeSession::~PracticeSession() {
    m_engine.freeStream(m_stream);
}

bool PracticeSession::loadPresetsFor(const QString& path) {
    return loadPresets(presets::FileFingerprint(path));
}

bool PracticeSession::loadPresets(const presets::FingerprintResult& fingerprint) {
    // A fingerprint error is reported; a missing store fails silently.
    if (!fingerprint.ok()) {
        emit storeFailed(fingerprint.errorText);
        return false;
    }
    if (!m_store)
        return false;
    // The file record is added before the presets are read. A failing step emits storeFailed and
    // returns, leaving the previous fingerprint, texts and exact points untouched.
    const presets::StoreResult added = m_store->AddFileRecord(fingerprint.fingerprint);
    if (added.failed()) {
        emit storeFailed(added.errorText);
        return false;
    }
    const presets::TextsResult stored = m_store->GetPresets(fingerprint.fingerprint);
    if (stored.failed()) {
        emit storeFailed(stored.errorText);
        return false;
    }
    // The session's preset state changes only once every store call succeeded.
    m_fingerprint = fingerprint.fingerprint;
    m_presetStrings = stored.texts;
    m_exact = m_store->GetExactPoints(m_fingerprint);
    emit presetsLoaded();
    return true;
}

void PracticeSession::openStream(const QString& path) {
    // For an unknown extension the source is never opened, and the empty OpenedSource leads to no
    // stream.
    openStream(path, IsAudioFileName(path) ? audio::AudioEngine::openSource(path.toStdString())
                                           : audio::AudioEngine::OpenedSource{});
}

void PracticeSession::openStream(const QString& path, audio::AudioEngine::OpenedSource opened) {
    // Playback of the previous file ends here, whatever its state; its effect goes with it.
    m_engine.freeStream(m_stream);
    // The old effect handle belongs to the freed stream; applyEqualizer must not try to remove it
    // from the new one.
    m_eqFx = 0;
    takeStream(IsAudioFileName(path) ? m_engine.createStream(std::move(opened)) : 0, path);
}

void PracticeSession::openStream(std::unique_ptr<audio::Decoder> source) {
    m_engine.freeStream(m_stream);
    m_eqFx = 0;
    // A decoder stream is created without the extension check.
    takeStream(m_engine.createStream(std::move(source)));
}

void PracticeSession::takeStream(audio::StreamHandle stream, const QString& path) {
    // The path is kept only with a stream; ExportRenderOptions treats an empty path as no file
    // loaded.
    m_sourcePath = stream != 0 ? path : QString();
    showTransport(false, QLatin1String(kStartAudioText));
    m_stream = stream;
    m_lengthFrames = m_engine.lengthFrames(m_stream);
    // The end pointer goes to the length in whole seconds, as frames. For 3.99 s it lands at 3 s,
    // and the start is pulled down so that it never lies after the end.
    m_end = lengthSeconds() * audio::kSampleRate;
    m_start = std::min(m_start, m_end);

    // Every setting is pushed onto the new stream, the equaliser last, since the stream starts
    // with no effect.
    m_engine.setTempoOptions(m_stream, tempoOptions());
    applyLoopRegion();
    // The pass count restarts with each file.
    m_passesSeen = 0;
    applyRoutine();
    applyEqualizer();
    emit streamChanged();
    emit pointersChanged();
}

audio::TempoOptions PracticeSession::tempoOptions() const {
    audio::TempoOptions options;
    options.engine = m_stretcher;
    options.sequenceMs = 45;
    options.antiAliasLength = 32;
    options.preventClick = true;
    options.seekWindowMs = 0; // the stretcher's defaults
    options.overlapMs = 0;
    return options;
}

void PracticeSession::setStretcher(audio::StretchEngine stretcher) {
    m_stretcher = stretcher;
    m_engine.setTempoOptions(m_stream, tempoOptions());
}

void PracticeSession::releaseStream() {
    // Playback stops before the stream is freed. The handle is then zeroed, so later engine calls
    // carry 0.
    stop();
    m_engine.freeStream(m_stream);
    m_stream = 0;
    m_sourcePath.clear();
    m_eqFx = 0;
    showTransport(false, QLatin1String(kPlayFromStartText));
    emit streamChanged();
}

std::optional<presets::ExactPoints> PracticeSession::exactPoints(int row) const {
    // Rows outside the preset count give nothing instead of indexing past m_exact.
    if (row < 0 || row >= presets::kPresetCount)
        return std::nullopt;
    return m_exact[static_cast<std::size_t>(row)];
}

std::int64_t PracticeSession::lengthSeconds() const {
    // Cut toward zero: 3.99 s is 3 s. Nothing known is 0.
    return m_lengthFrames > 0 ? m_lengthFrames / audio::kSampleRate : 0;
}

void PracticeSession::followLength() {
    const std::int64_t frames = m_engine.lengthFrames(m_stream);
    // A negative length is unknown and is ignored.
    if (frames == m_lengthFrames || frames < 0)
        return;
    // Only whole seconds count: a length growing from 3.2 s to 3.8 s changes the frames but emits
    // nothing.
    const std::int64_t shown = lengthSeconds();
    m_lengthFrames = frames;
    const std::int64_t seconds = lengthSeconds();
    if (seconds == shown)
        return;
    // An end pointer still at the old length takes the new one; one moved elsewhere stays.
    if (m_end == shown * audio::kSampleRate) {
        // Example: the length grows from 3 s to 5 s; an end at 3 s moves to 5 s.
        m_end = seconds * audio::kSampleRate;
        m_start = std::min(m_start, m_end);
        applyLoopRegion();
        emit pointersChanged();
    }
    // The signal carries the old and the new length in seconds.
    emit lengthChanged(shown, seconds);
}

// ---- Sound values ----

void PracticeSession::applySound() {
    // Volume percent becomes a 0..1 factor, and pan steps are divided by 10: 5 steps give 0.5.
    m_engine.setVolume(m_stream, static_cast<float>(m_volume / 100.0));
    m_engine.setTempo(m_stream, static_cast<float>(m_tempo));
    applyPitch();
    m_engine.setPan(m_stream, static_cast<float>(m_pan / 10.0));
    applyEqualizer();
}

void PracticeSession::applyPitch() {
    m_engine.setPitch(m_stream, static_cast<float>(PitchSemitones(m_pitch, m_cents)));
}

void PracticeSession::setTempo(double percent) {
    if (!kTempoRange.contains(percent))
        return;
    m_tempo = percent;
    // The last non-zero value is remembered for toggleTempo.
    if (percent != 0.0)
        m_tempoPrevious = percent;
    m_engine.setTempo(m_stream, static_cast<float>(percent));
    emit tempoChanged(percent);
}

void PracticeSession::setPitch(double steps) {
    if (!kPitchRange.contains(steps))
        return;
    m_pitch = steps;
    if (steps != 0.0)
        m_pitchPrevious = steps;
    applyPitch();
    emit pitchChanged(steps);
}

void PracticeSession::setCents(double cents) {
    if (!kCentsRange.contains(cents))
        return;
    m_cents = cents;
    if (cents != 0.0)
        m_centsPrevious = cents;
    applyPitch();
    emit centsChanged(cents);
}

void PracticeSession::setVolume(double percent) {
    if (!kVolumeRange.contains(percent))
        return;
    m_volume = percent;
    m_engine.setVolume(m_stream, static_cast<float>(percent / 100.0));
    emit volumeChanged(percent);
}

void PracticeSession::setPan(double steps) {
    if (!kPanRange.contains(steps))
        return;
    m_pan = steps;
    m_engine.setPan(m_stream, static_cast<float>(steps / 10.0));
    emit panChanged(steps);
}

void PracticeSession::toggleTempo() {
    // A non-zero tempo goes to 0; at 0, the last non-zero tempo returns.
    setTempo(m_tempo == 0.0 ? m_tempoPrevious : 0.0);
}

void PracticeSession::togglePitch() {
    // Each value decides for itself: pitch 2 with cents 0 gives pitch 0 with the last cents.
    const double pitch = m_pitch == 0.0 ? m_pitchPrevious : 0.0;
    const double cents = m_cents == 0.0 ? m_centsPrevious : 0.0;
    // Each setter applies the pitch itself, so the engine briefly gets the new pitch with the old
    // cents.
    setPitch(pitch);
    setCents(cents);
}

void PracticeSession::setDefaults() {
    // Each setter emits its own signal, and a value out of its range is ignored.
    setVolume(kVolumeDefault);
    setPitch(0.0);
    setCents(0.0);
    setTempo(0.0);
    for (int band = 0; band < kEqBandCount; ++band)
        setEqBand(band, kEqBandDefault);
    // This comes after the bands, and it removes the effect, so the bands are only kept as values.
    setEqOn(false);
    // The pan stays where the user put it.
}

// ---- Equaliser ----

int PracticeSession::eqBand(int band) const {
    // A band outside the range reads as the default.
    return band >= 0 && band < kEqBandCount ? m_eqBands[static_cast<std::size_t>(band)]
                                            : kEqBandDefault;
}

void PracticeSession::setEqOn(bool on) {
    if (m_eqOn != on) {
        m_eqOn = on;
        emit eqOnChanged(on);
    }
    // The equaliser is applied even when the flag is unchanged, so the effect is always rebuilt
    // from the current values.
    applyEqualizer();
}

void PracticeSession::applyEqualizer() {
    // Any old effect is removed each time; the effect is built from scratch, never patched.
    m_engine.removeFx(m_stream, m_eqFx);
    m_eqFx = 0;
    if (!m_eqOn)
        return;
    m_eqFx = m_engine.addEqualizer(m_stream);
    m_eqParameters.fBandwidth = kBandwidth;
    m_eqParameters.fQ = 0.0f;
    m_eqParameters.lChannel = kAllChannels;
    for (int band = 0; band < kEqBandCount; ++band) {
        m_eqParameters.lBand = band;
        m_eqParameters.fCenter = kBandCentres[static_cast<std::size_t>(band)];
        // First pass: each band gets its centre, half-octave bandwidth, all channels and the start
        // gain. setEqBand below then reads each band back and sets its slider's gain.
        m_eqParameters.fGain = kStartGain;
        m_engine.setEqBand(m_eqFx, m_eqParameters);
    }
    for (int band = 0; band < kEqBandCount; ++band)
        setEqBand(band, m_eqBands[static_cast<std::size_t>(band)]);
}

void PracticeSession::setEqBand(int band, int value) {
    // A band or value out of range is ignored without a signal.
    if (band < 0 || band >= kEqBandCount || value < 0 || value > kEqBandMaximum)
        return;
    const bool changed = m_eqBands[static_cast<std::size_t>(band)] != value;
    m_eqBands[static_cast<std::size_t>(band)] = value;
    // The band's centre, bandwidth and channels come back from the effect; without one both
    // calls are refused and only the value is kept.
    m_eqParameters.lBand = band;
    m_engine.getEqBand(m_eqFx, m_eqParameters);
    m_eqParameters.fGain = BandGain(value);
    m_engine.setEqBand(m_eqFx, m_eqParameters);
    // The value is stored and applied even when unchanged, but the signal goes only on a change.
    if (changed)
        emit eqBandChanged(band, value);
}

} // namespace brivano::practice
