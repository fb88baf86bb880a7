// The practice session: the player's whole state and its rules, without widgets. It owns the
// current stream, the loop pointers in frames with the preset-loop flag and Loop, the sound values
// (tempo, pitch, cents, volume, pan, the equaliser) with the last non-zero tempo, pitch and cents,
// and the loaded file with its fingerprint and preset record. It talks to the engine and the
// preset store and announces every change with a signal; the window shows what it announces and
// passes the user's actions in.
//
// The loop plays through the engine's loop region: with the preset-loop flag on, the stream plays
// the passage between the pointers and, with Loop on, comes round seamlessly.
//
// GUI thread only: every call and every signal.
#pragma once

#include "audio/AudioEngine.h"
#include "practice/PracticeRoutine.h"
#include "practice/TransportTexts.h"
#include "presets/ExactPoints.h"
#include "presets/Fingerprint.h"
#include "presets/StoreSchema.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace brivano::presets {
class PresetStore;
}

namespace brivano::practice {

static_assert(presets::kExactFrameRate == audio::kSampleRate,
              "exact loop points are kept at the engine's rate");

constexpr int kEqBandCount = presets::kEqBandCount;
constexpr int kEqBandDefault = 10; // the band sliders' middle position (+1 dB)
constexpr int kEqBandMaximum = 19;

// The engine's pitch in semitones for the pitch slider's steps and the cents slider's value.
double PitchSemitones(double pitchSteps, double cents);

// How far the "-" and "+" pointer buttons move a pointer.
enum class NudgeStep { Second, Tenth, Hundredth };
std::int64_t NudgeFrames(NudgeStep step);

// What a selection in the preset list does after applying the preset.
enum class PresetPick {
    Click,       // moves the position to the start pointer (unless it is 0), playback as it was
    DoubleClick, // the same, and plays from there
    Enter,       // only applies it and switches the loop on
};

// The sound values' ranges, as the sliders offer them. A value outside its range is ignored.
struct ValueRange {
    double minimum;
    double maximum;
    double step;
    bool contains(double value) const { return value >= minimum && value <= maximum; }
};
inline constexpr ValueRange kTempoRange{-75, 75, 10};
inline constexpr ValueRange kPitchRange{-11, 11, 1};
inline constexpr ValueRange kCentsRange{-95, 95, 5};
inline constexpr ValueRange kVolumeRange{0, 100, 10};
inline constexpr ValueRange kPanRange{-10, 10, 1};
inline constexpr double kVolumeDefault = 100.0;

// Failures of the store or of reading a file are announced with the signal storeFailed (for an
// error box); refused user input with the signal notice (for the message panel).

class PracticeSession : public QObject {
    Q_OBJECT
public:
    // The engine must outlive the session.
    explicit PracticeSession(audio::AudioEngine& engine, QObject* parent = nullptr);
    ~PracticeSession() override;

    // The store the presets live in; null until start-up opened one. Must outlive the session.
    void setStore(presets::PresetStore* store) { m_store = store; }
    presets::PresetStore* store() const { return m_store; }

    // ---- The loaded file ----
    // Ties `path` to its presets: fingerprint, the store's record, the thirty preset strings and
    // their exact points. On failure nothing changes (the current stream plays on).
    bool loadPresetsFor(const QString& path);
    // The same with the fingerprint already read (the window reads it on a thread of its own).
    bool loadPresets(const presets::FingerprintResult& fingerprint);
    // The stretcher for playback (the preferences choose it); a playing stream changes at once.
    void setStretcher(audio::StretchEngine stretcher);
    audio::StretchEngine stretcher() const { return m_stretcher; }
    // Releases the current stream and opens `path` (null when it cannot be opened: no message),
    // shows the new length, sets the end pointer to it and applies the tempo options and the
    // equaliser. Never plays. Announces streamChanged.
    void openStream(const QString& path);
    // The same with the file already opened (AudioEngine::openSource) away from the GUI thread.
    void openStream(const QString& path, audio::AudioEngine::OpenedSource opened);
    // The same for a source that is not a file (a generated signal, a test's decoder).
    void openStream(std::unique_ptr<audio::Decoder> source);
    // Releases the stream (the playlist was cleared); the file's presets stay described.
    void releaseStream();
    audio::StreamHandle stream() const { return m_stream; }
    // The equaliser effect on the stream; 0 while the equaliser is off or there is no stream.
    audio::FxHandle equalizerEffect() const { return m_eqFx; }
    bool hasStream() const { return m_stream != 0; }
    // The file the current stream plays; empty without one, or for a source that is no file.
    const QString& sourcePath() const { return m_sourcePath; }
    const QString& fingerprint() const { return m_fingerprint; }
    const QStringList& presetStrings() const { return m_presetStrings; }
    std::optional<presets::ExactPoints> exactPoints(int row) const;
    // The length in frames as last seen, and in whole seconds (cut), as the displays show it.
    std::int64_t lengthFrames() const { return m_lengthFrames; }
    std::int64_t lengthSeconds() const;
    // Takes a length the engine measured since (files that state theirs only roughly). A pointer
    // that stood at the old length moves with it. Announces lengthChanged when the whole seconds
    // changed.
    void followLength();

    // ---- Loop pointers (frames at the engine's rate) ----
    std::int64_t startFrame() const { return m_start; }
    std::int64_t endFrame() const { return m_end; }
    // The whole seconds a preset string keeps: the start rounded down, the end rounded up.
    std::int64_t startSecond() const;
    std::int64_t endSecond() const;
    // Sets both pointers as a preset or a load gives them; no rule is checked.
    void setPointers(std::int64_t startFrame, std::int64_t endFrame);
    // "Set Start" and "Set End": the exact position heard, refused with a notice (see the signal
    // `notice`) when the start would not lie before the end, or the end before the start. True
    // when the pointer took the position.
    bool setStartToPosition();
    bool setEndToPosition();
    // The "-" and "+" buttons: move a pointer and the position to it; silent when refused (start
    // below 0 or not before the end, end not after the start or not within the file).
    bool nudgeStart(int direction, NudgeStep step);
    bool nudgeEnd(int direction, NudgeStep step);

    // ---- Flags ----
    bool presetLoop() const { return m_presetLoop; }
    void setPresetLoop(bool on);
    bool repeat() const { return m_repeat; }
    // Loop on a stopped stream starts it at once, and the transport shows that it plays.
    void setRepeat(bool on);

    // ---- Transport ----
    audio::PlaybackState state() const;
    std::int64_t positionFrames() const;
    double positionSeconds() const;
    // The transport as the Play button and the status bar show it.
    bool transportPlaying() const { return m_transportPlaying; }
    const QString& transportText() const { return m_transportText; }
    // Positions (at the start pointer with the loop on) and starts playback, then applies the
    // sound values: a stream carries none of them until it plays.
    void startPlayback(bool restart, bool play);
    void stop();
    // Restart from the start pointer or the beginning; shows playing whatever the state.
    void rewind();
    // Space: pause while playing, start while stopped, resume while paused (without applying the
    // sound values again); nothing while stalled.
    void togglePlay();
    // Enter, Left and Right while not playing act as Space; true when playing (the caller rewinds
    // or steps the cue).
    bool playingOrStart();
    // Moves the position to `seconds` (the cue slider).
    void seekSeconds(double seconds);
    // The position tick: follows the length, restarts a stopped stream with Loop on, and shows a
    // stream that ended by itself as stopped. Announces positionChanged while playing.
    void tick();

    // ---- Sound values ----
    double tempo() const { return m_tempo; }
    double pitch() const { return m_pitch; }
    double cents() const { return m_cents; }
    double volume() const { return m_volume; }
    double pan() const { return m_pan; }
    double tempoPrevious() const { return m_tempoPrevious; }
    double pitchPrevious() const { return m_pitchPrevious; }
    double centsPrevious() const { return m_centsPrevious; }
    void setTempo(double percent);
    void setPitch(double steps);
    void setCents(double cents);
    void setVolume(double percent); // 0..100
    void setPan(double steps);      // -10..10
    // T: tempo between 0 and the last non-zero tempo. P: pitch and cents, each for itself.
    void toggleTempo();
    void togglePitch();
    // Volume 100, pitch, cents and tempo 0, every band 10, equaliser off. Pan stays.
    void setDefaults();

    // ---- Equaliser (band values as the sliders hold them: 0..19, gain = value - 9 dB) ----
    bool eqOn() const { return m_eqOn; }
    int eqBand(int band) const;
    // Switches the equaliser and rebuilds (on) or removes (off) the effect on the stream.
    void setEqOn(bool on);
    // Rebuilds or removes the effect as the switch says.
    void applyEqualizer();
    void setEqBand(int band, int value);
    // The equaliser's parameters as last set on the effect (the band last touched).
    const audio::PeakEqBand& eqParameters() const { return m_eqParameters; }

    // ---- Presets ----
    // Applies preset `row`: its pointers (exact when kept, else whole seconds; none: 0 and the
    // length) and, with `restoreEqAndPitch`, the file's stored pitch and equaliser. A string only a
    // damaged store holds is announced as a notice. Does not touch the flag.
    void applyPreset(int row, bool restoreEqAndPitch);
    // A selection in the preset list: applies the preset, switches the loop on and, as `pick`
    // says, moves to the start pointer and plays. Nothing without a stream.
    void pickPreset(int row, PresetPick pick, bool restoreEqAndPitch);
    // "Save Preset": the name and the pointers (exact) into preset `row`. Returns the name as
    // stored (for the list entry), or nothing when the name was refused (a notice) or the store
    // failed.
    std::optional<QString> savePreset(int row, const QString& name);
    // "Clear Preset": preset `row` becomes empty here (the store keeps it) and is picked again.
    void clearPreset(int row, bool restoreEqAndPitch);
    // The two "save" buttons; nothing without a loaded file.
    void savePitch();
    void saveEqualizer();
    // Puts the file's stored pitch and equaliser back. Announces eqSourceChanged.
    void restoreEqAndPitch();

    // ---- Practice routine (see PracticeRoutine.h) ----
    const RoutineSettings& routine() const { return m_routine; }
    // Takes a routine for the loop; refused (false, nothing changes) when a value is out of
    // range. The trainer starts again, and with it on the tempo goes to its start. Announces
    // routineChanged.
    bool setRoutine(const RoutineSettings& settings);
    // The "missed" key: the pass being played does not count towards the trainer's next step.
    void markMissed();
    // The "back off" key: the trainer's tempo goes one step back at once.
    void backOff();
    // "OK" in the Practice dialog: takes the routine and keeps it in the store with the preset
    // applied last (a plain routine removes the one kept). False when refused.
    bool keepRoutine(const RoutineSettings& settings);
    const SpeedTrainer& trainer() const { return m_trainer; }
    // The pass heard (from 1) since playback started.
    int routinePass() const;
    // The status bar's account of the routine; empty while the loop plays plainly.
    const QString& routineStatus() const { return m_routineStatus; }
    // Follows the passes the engine has heard: the trainer's steps and the status. The tick
    // calls it, and while a routine plays a faster timer of the session's own does, so that a
    // step reaches the engine while the pause before the next pass is heard.
    void followRoutine();

signals:
    void streamChanged();
    void lengthChanged(std::int64_t oldSeconds, std::int64_t newSeconds);
    void pointersChanged();
    void presetLoopChanged(bool on);
    void repeatChanged(bool on);
    void transportChanged(bool playing, const QString& text);
    // The position heard, in whole seconds (halves to the even second), while playing.
    void positionChanged(std::int64_t seconds);
    void tempoChanged(double percent);
    void pitchChanged(double steps);
    void centsChanged(double cents);
    void volumeChanged(double percent);
    void panChanged(double steps);
    void eqOnChanged(bool on);
    void eqBandChanged(int band, int value);
    // After a restore: the stored equaliser was on (caption "S") or off (no caption).
    void eqSourceChanged(bool fromSong);
    void presetsLoaded();
    void presetStringChanged(int row);
    // A text for the message panel and how long it stays, in milliseconds.
    void notice(const QString& text, int milliseconds);
    // A store failure to show in an error box.
    void storeFailed(const QString& text);
    void routineChanged();
    void routineStatusChanged(const QString& text);

private:
    void showTransport(bool playing, const QString& text);
    void takeStream(audio::StreamHandle stream, const QString& path = {});
    audio::TempoOptions tempoOptions() const;
    void applySound();
    void applyPitch();
    void applyLoopRegion();
    bool zeroLengthLoop() const;
    void movePositionTo(std::int64_t frame);
    std::int64_t lengthFramesForPointers() const;

    audio::AudioEngine& m_engine;
    presets::PresetStore* m_store = nullptr;

    audio::StreamHandle m_stream = 0;
    QString m_sourcePath;
    std::int64_t m_lengthFrames = -1; // as last shown; -1 before a stream
    QString m_fingerprint;
    QStringList m_presetStrings;
    std::array<std::optional<presets::ExactPoints>, presets::kPresetCount> m_exact;

    std::int64_t m_start = 0;
    std::int64_t m_end = 0;
    bool m_presetLoop = false;
    bool m_repeat = false;
    bool m_transportPlaying = false;
    QString m_transportText = QLatin1String(kPlayFromStartText);

    double m_tempo = 0.0;
    double m_pitch = 0.0;
    double m_cents = 0.0;
    double m_volume = 100.0;
    double m_pan = 0.0;
    double m_tempoPrevious = 0.0;
    double m_pitchPrevious = 0.0;
    double m_centsPrevious = 0.0;

    bool m_eqOn = false;
    std::array<int, kEqBandCount> m_eqBands;
    audio::FxHandle m_eqFx = 0;
    audio::StretchEngine m_stretcher = audio::StretchEngine::Standard;
    audio::PeakEqBand m_eqParameters{0, 0.0f, 0.0f, 0.0f, 0.0f, 0};

    // The practice routine.
    void applyRoutine();
    // Takes the routine kept with preset `row`; one that cannot be read is ignored with a notice.
    void loadRoutine(int row);
    std::uint32_t routinePassLimit() const;
    bool routineEnded() const;
    void showRoutineStatus();
    RoutineSettings m_routine;
    SpeedTrainer m_trainer;
    std::uint64_t m_passesSeen = 0;
    std::uint32_t m_passLimitSent = 0;
    int m_routineRow = -1; // the preset the routine belongs to
    QString m_routineStatus;
    QTimer m_routineTimer;
};

} // namespace brivano::practice
