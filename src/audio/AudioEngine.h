// The player's audio engine: one output device, at most one current stream (a decoder feeding a
// tempo/pitch stage, the equaliser, volume and pan), positions, playback state and FFT data.
//
// Threads
// - GUI thread: every public call of AudioEngine. Calls are synchronous in effect: after
//   setPosition returns the position reads back as set, after play returns the state is Playing.
// - Decoder worker (one per stream): decodes, time-stretches and pitch-shifts into a lock-free
//   ring.
// - Output callback (the device's thread, or the caller of NullOutput::advance): copies from the
//   ring to the device buffer, applying the equaliser, volume and pan on the way, so that changes
//   of those are heard at once.
//
// Real-time rules for the output callback: it never blocks, never takes a lock that the GUI thread
// may hold, never allocates, never does file I/O and never logs. Commands from the GUI thread reach
// the audio side through atomics or a lock-free queue. An empty ring plays silence (an underrun is
// counted, never waited for).
//
// Handles: 0 means "no stream"/"no effect". Every call on 0, on a released handle or before
// init() is rejected, returns false (or 0/empty) and changes nothing; lastError() then tells why.
#pragma once

#include "audio/AudioOutput.h"
#include "audio/Decoder.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace brivano::audio {

using StreamHandle = std::uint32_t;
using FxHandle = std::uint32_t;

constexpr int kSampleRate = 44100;
constexpr int kChannels = 2;
constexpr int kFftBins = 512;

enum class PlaybackState { Stopped = 0, Playing = 1, Stalled = 2, Paused = 3 };

// Codes of the last failure, shown to the user in "(Error code: N)".
enum class ErrorCode : int {
    Ok = 0,
    Init = 8,          // init() was not called or failed
    AlreadyInit = 14,  // init() called twice
    Handle = 5,        // 0, released or unknown handle
    FileOpen = 2,      // the file cannot be opened
    FileFormat = 41,   // not a decodable audio file
    Position = 7,      // position out of range
    Parameter = 20,    // a value out of range
    Device = 23,       // no usable output device
    NotPlaying = 24,   // pause() on a stream that is not playing
    NotAvailable = 37, // the stream already has its equaliser, or no room for another stream
    Unknown = -1,
};

// One band of the peaking equaliser, as read and written per band.
struct PeakEqBand {
    int lBand = 0;           // 0..7
    float fBandwidth = 0.5f; // octaves
    float fQ = 0.0f;         // used when fBandwidth is 0
    float fCenter = 1000.0f; // Hz
    float fGain = 0.0f;      // dB
    int lChannel = -1;       // -1 = all channels
};

// Which time-stretcher a stream uses: Standard (SoundTouch) or Finer (Rubber Band's finer
// engine, clearer at slow speeds and on chords for several times the work). A build without the
// Finer one uses the Standard one for both.
enum class StretchEngine { Standard = 0, Finer = 1 };

// Options of the time-stretcher, set per stream.
struct TempoOptions {
    StretchEngine engine = StretchEngine::Standard;
    int sequenceMs = 45;
    int seekWindowMs = 0; // 0 = the stretcher's default
    int overlapMs = 0;    // 0 = the stretcher's default
    int antiAliasLength = 32;
    // Kept for the callers' records: changes of tempo and pitch are always smoothed.
    bool preventClick = true;
    // The stretcher's quicker search for its joins: about a third of the work, at a small cost
    // in sound (the player leaves it off; offered to renders that value speed). Standard only.
    bool quickSeek = false;
};

// What the engine tells about its choices (Info: the device, each file's decoder) and failures
// (Warning: why a file cannot be played, why the device cannot start).
enum class DiagnosticLevel { Info, Warning };
using DiagnosticSink = std::function<void(DiagnosticLevel, const std::string&)>;

// Whether this build has the Finer stretcher. Any thread.
bool finerStretchAvailable();
// Makes finerStretchAvailable() say no while `withheld`, as on a build without the Finer
// stretcher, so that the fall-back to the Standard one can be tried on any build. Any thread.
void withholdFinerStretch(bool withheld);

// A passage of a stream played over and over (or once, to its end frame), seamlessly: the decoder
// worker reads on from the start frame right after the end frame, into the same tempo stage, with
// a short equal-power crossfade in the source at the seam, so the passage keeps its length.
struct LoopRegion {
    std::int64_t startFrame = 0; // first frame of the passage
    std::int64_t endFrame = 0;   // one past its last frame
    bool enabled = false;        // off: the stream plays to the end of the file as before
    bool repeat = true;          // on: the passage comes round again at once; off: playback stops
                                 // exactly at endFrame
};

// What surrounds each pass of a loop region: a silent pause and a count-in of clicks before the
// passage, and a number of passes. Pause and clicks are heard time, independent of the tempo.
// The pass that starts playback at the region's start gets the count-in but no pause.
struct LoopRoutine {
    std::int64_t pauseFrames = 0;
    int clicks = 0;                       // count-in clicks, the first accented
    std::int64_t clickIntervalFrames = 0; // one beat; the last click is one beat before the pass
    bool countInEveryPass = true;         // false: only before the pass that starts playback
    std::uint32_t passLimit = 0;          // 0: endless; else playback stops exactly at the end
                                          // frame after that many passes
    bool operator==(const LoopRoutine&) const = default;
};
// Largest pause and count-in the engine takes.
constexpr std::int64_t kMaxRoutinePauseFrames = 60LL * kSampleRate;
constexpr int kMaxRoutineClicks = 16;

class AudioEngine {
public:
    AudioEngine();
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    // Library check at start-up: the run-time FFmpeg and SoundTouch match the versions built
    // against and decoders exist for the eight formats. On failure `library` names the failing
    // one ("libavcodec" or "SoundTouch").
    static bool checkLibraryVersions(std::string* library);

    // Takes the output and starts it. False with lastError() Device when it cannot start.
    bool init(std::unique_ptr<AudioOutput> output);
    // Releases the stream and the output. Harmless when not initialised.
    void free();
    bool isInitialised() const;

    // The output's life after init: closeIdleOutput() stops it while no stream plays, so that
    // nothing wakes periodically and the sound server may suspend the device; the next play()
    // starts it again (and fails with lastError() Device when it cannot). How long to wait
    // before closing is the caller's policy. GUI thread.
    // True when the output is closed afterwards; false while a stream plays or stalls.
    bool closeIdleOutput();
    // GUI thread, called now and then (the window's position tick): false when the output went
    // away while open (the sound server was killed). Such an output is closed, every stream that
    // played is paused where it was, the diagnostic sink is told why, as when an output cannot
    // start, and the transport observers are told; the next play opens an output again.
    bool checkOutput();
    bool isOutputOpen() const;

    // Where the engine tells its choices and failures; none at first. GUI thread; the sink is
    // called on the GUI thread only, never from the output callback.
    void setDiagnosticSink(DiagnosticSink sink);

    // Observers are called on the GUI thread after every successful play, pause, stop,
    // createStream and freeStream, so that callers can follow the transport without polling. (A
    // stream that reaches its end stops on the audio side without a call; callers that care poll
    // state().) GUI thread; the id removes the observer again.
    int addTransportObserver(std::function<void()> observer);
    void removeTransportObserver(int id);

    ErrorCode lastError() const;

    // Opens the file as the current stream (decoder + tempo stage), stopped at its start.
    // Returns 0 on failure. A new stream does not replace the old one: callers free it first.
    StreamHandle createStream(const std::string& utf8Path);
    // The slow half of createStream(path), touching nothing of the engine: probing the file and
    // reading its headers (a large file that is not audio can take a tenth of a second). Any
    // thread, so that a window can open the file while it keeps answering.
    struct OpenedSource {
        std::string utf8Path;
        std::unique_ptr<Decoder> decoder; // null when the file cannot be played
        std::string reason;               // why not
    };
    static OpenedSource openSource(const std::string& utf8Path);
    // createStream(path) with the file already opened by openSource: the same stream, the same
    // diagnostics and errors.
    StreamHandle createStream(OpenedSource opened);
    // The same with any source of frames (tests and tools play generated sound through it).
    StreamHandle createStream(std::unique_ptr<Decoder> source);
    bool freeStream(StreamHandle stream);
    // The file a stream was opened from (UTF-8); empty for other sources and rejected handles.
    std::string streamPath(StreamHandle stream) const;

    // Length and position in frames at kSampleRate; -1 when rejected. For files that do not
    // state their exact length the length is the decoder's estimate until it has measured it in
    // the background (see Decoder.h): poll lengthIsExact() and read the length again then.
    std::int64_t lengthFrames(StreamHandle stream) const;
    bool lengthIsExact(StreamHandle stream) const;
    // Blocks until the length is exact and returns it (tools and tests); -1 when rejected.
    std::int64_t waitForExactLength(StreamHandle stream);
    // The source position being heard (stretcher and device latency accounted for).
    std::int64_t positionFrames(StreamHandle stream) const;
    double framesToSeconds(StreamHandle stream, std::int64_t frames) const;
    std::int64_t secondsToFrames(StreamHandle stream, double seconds) const;
    bool setPosition(StreamHandle stream, std::int64_t frames);

    bool play(StreamHandle stream, bool restart);
    bool pause(StreamHandle stream);
    bool stop(StreamHandle stream);
    // Stopped for 0 or a released handle.
    PlaybackState state(StreamHandle stream) const;

    bool setVolume(StreamHandle stream, float volume);   // 0..1
    bool setPan(StreamHandle stream, float pan);         // -1 (left only) .. 1 (right only)
    bool setTempo(StreamHandle stream, float percent);   // -95..5000, the player uses -75..75
    bool setPitch(StreamHandle stream, float semitones); // -60..60, the player uses -11.95..11.95
    bool setTempoOptions(StreamHandle stream, const TempoOptions& options);

    // The equaliser: one effect with eight bands on the stream.
    FxHandle addEqualizer(StreamHandle stream);
    bool removeFx(StreamHandle stream, FxHandle fx);
    bool setEqBand(FxHandle fx, const PeakEqBand& band);
    // Reads back band `band.lBand` into `band`.
    bool getEqBand(FxHandle fx, PeakEqBand& band) const;

    // Magnitudes of a 1024-point FFT (Hann window, channels mixed) of the most recent output;
    // a full-scale sine gives about 0.5 in its bin. False when rejected.
    bool getFft(StreamHandle stream, std::array<float, kFftBins>& magnitudes) const;

    // GUI thread. Rejected (false, lastError Parameter) when enabled with end <= start, or start
    // beyond the length, or a negative frame; an end beyond the (measured) length is clamped to
    // it. While playing: takes effect at once when the position heard lies outside the new region
    // (playback goes to its start), else at the next seam. A position set outside an enabled
    // region plays from there: before the start it runs into the passage, at or after the end it
    // goes to the start at once (repeat on) or ends (repeat off). A stream that has played to the
    // end of an enabled region starts again at the region's start on play().
    bool setLoopRegion(StreamHandle stream, const LoopRegion& region);
    // GUI thread. The region as in force: while the length is an estimate the end is clamped to
    // the estimate; once measured, to the measured length, and a start at or past it reads as
    // disabled (the stream then ends there instead of looping silence).
    LoopRegion loopRegion(StreamHandle stream) const;
    // GUI thread. Seams heard since the region was last set (passes completed); the practice
    // session counts passes with it. 0 when rejected.
    std::uint64_t loopPassesHeard(StreamHandle stream) const;
    // GUI thread. The routine around the passes of the loop region; a default LoopRoutine is the
    // plain loop. Rejected (false, lastError Parameter) when a value is negative or beyond the
    // limits above, or when clicks come closer than a click lasts. Passes count from the start
    // of playback (play() on a stopped stream) or the last setLoopRegion, as loopPassesHeard
    // does; a passes limit set below the passes already played ends at the next end frame.
    // A tempo set while the pause or count-in before a pass is heard, early enough for the worker
    // to make the pass again, applies to that whole pass.
    bool setLoopRoutine(StreamHandle stream, const LoopRoutine& routine);

    // Output underruns since init (frames the device asked for that were not ready).
    std::uint64_t underrunCount() const;
    // Underruns the device itself reported since init (0 where it cannot tell).
    std::uint64_t deviceUnderrunCount() const;
    // Frames of the stream that have reached the output since it was created, its silence not
    // counted (a render knows from it where the stream ended inside the last block); -1 when
    // rejected.
    std::int64_t framesOutput(StreamHandle stream) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace brivano::audio
