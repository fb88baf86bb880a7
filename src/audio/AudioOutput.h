// Where the engine's sound goes: a real device (the sound server's native protocol or PortAudio)
// or a NullOutput whose clock the caller drives (tests and the render tool).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace brivano::audio {

// Fills `frames` stereo frames of interleaved float at 44100 Hz. Runs on the output thread: it
// must follow the real-time rules of AudioEngine.h.
using RenderCallback = std::function<void(float* interleaved, int frames)>;

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // GUI thread. Starts pulling from the callback. False (with a reason) when it cannot start.
    virtual bool start(RenderCallback callback, std::string* error) = 0;
    // GUI thread. After it returns the callback is not running and will not run again.
    virtual void stop() = 0;
    // Frames between the callback writing a frame and the listener hearing it.
    virtual std::int64_t latencyFrames() const = 0;
    // Output underruns reported by the device since start (0 where the device cannot tell).
    virtual std::uint64_t deviceUnderruns() const { return 0; }
    // A real-time device plays silence when decoded audio is late. A non-real-time one (the null
    // output) lets the engine wait for the decoder, so renders are exact and repeatable.
    virtual bool isRealTime() const { return true; }
    // Why the device went away while started (the sound server was killed): from then on the
    // callback no longer runs. Empty while it plays, and where the device cannot tell. Any thread.
    virtual std::string lostReason() const { return {}; }
    // The device in use and how it was opened, for diagnostics; empty where there is nothing to
    // tell. Valid after a successful start.
    virtual std::string description() const { return {}; }
};

// A device without a clock of its own: advance() runs the callback on the caller's thread.
class NullOutput : public AudioOutput {
public:
    bool start(RenderCallback callback, std::string* error) override;
    void stop() override;
    std::int64_t latencyFrames() const override { return 0; }
    bool isRealTime() const override { return false; }

    // Pulls `frames` frames; returns false when not started. `out` may be null (samples dropped).
    bool advance(int frames, float* out = nullptr);
    std::int64_t framesPlayed() const { return m_framesPlayed; }

private:
    RenderCallback m_callback;
    std::int64_t m_framesPlayed = 0;
};

// PortAudio's default output device at 44100 Hz, stereo float. Silences the sound libraries'
// probing messages first (SilenceSoundLibraryProbing).
std::unique_ptr<AudioOutput> makePortAudioOutput();

// A playback stream on the sound server (PulseAudio, or PipeWire through the same protocol) at
// 44100 Hz, stereo float, on the server's default sink (PULSE_SINK chooses another). Its start
// fails within two seconds when no server answers; it never starts one.
std::unique_ptr<AudioOutput> makePulseOutput();

// Milliseconds from the callback to the listener asked of the sound server (10 to 1000; 40 when
// unset), read at each start of the sound server's output.
constexpr const char* kLatencyVariable = "BRIVANO_SOUND_LATENCY_MS";

using OutputFactory = std::function<std::unique_ptr<AudioOutput>()>;

// At each start the output that `first` makes, and when that cannot start the one `second`
// makes; either factory may be empty. Each output is made once, at its first try, and kept. A
// start that fails names both reasons; the description of one that fell back names the first's.
std::unique_ptr<AudioOutput> makeFallbackOutput(OutputFactory first, OutputFactory second);

// The environment variable that chooses the program's output: "portaudio" for PortAudio alone,
// "pulse" for the sound server alone; unset (or anything else), the sound server where one
// answers and PortAudio otherwise.
constexpr const char* kOutputChoiceVariable = "BRIVANO_SOUND_OUTPUT";

// The program's output as kOutputChoiceVariable chooses it.
std::unique_ptr<AudioOutput> makeSystemOutput();

// Replaces the reporting functions of ALSA and JACK, which print what they cannot open while
// devices are probed, by ones that say nothing. Process-wide; harmless to call again.
void SilenceSoundLibraryProbing();

} // namespace brivano::audio
