// PortAudio's default output device at 44100 Hz, stereo float.
//
// Threads: start()/stop() on the GUI thread; the callback runs on PortAudio's device thread and
// only forwards to the engine's render callback (real-time rules of AudioEngine.h). The device
// thread is made real-time once it is known (DeviceThreadRealtime).
#include "audio/AudioOutput.h"
#include "audio/DeviceThreadRealtime.h"

#include <pa_linux_alsa.h>
#include <portaudio.h>

#include <algorithm>
#include <atomic>

namespace brivano::audio {

namespace {

// Asked-for device latency. PortAudio's "low" default goes down to a few milliseconds, which a
// shared machine cannot keep up under load; 40 ms rides out scheduling delays while keeping the
// delay between a change and hearing it small.
constexpr double kMinLatencySeconds = 0.04;

class PortAudioOutput : public AudioOutput {
public:
    ~PortAudioOutput() override {
        stop();
        if (m_initialised)
            Pa_Terminate();
    }

    bool start(RenderCallback callback, std::string* error) override {
        if (m_stream)
            return fail(error, "the output is already started");
        if (!callback)
            return fail(error, "no render callback");
        // PortAudio stays initialised from the first start to the end: initialising probes every
        // device, which takes longer than a play may wait for its first sound when the engine
        // opens the output again after an idle pause. While stopped no stream is open, so the
        // sound server may suspend the device.
        PaError err = paNoError;
        if (!m_initialised) {
            err = Pa_Initialize();
            if (err != paNoError)
                return fail(error, Pa_GetErrorText(err));
            m_initialised = true;
        }

        PaStreamParameters params{};
        params.device = Pa_GetDefaultOutputDevice();
        if (params.device == paNoDevice) {
            stop();
            return fail(error, "no default output device");
        }
        const PaDeviceInfo* info = Pa_GetDeviceInfo(params.device);
        params.channelCount = 2;
        params.sampleFormat = paFloat32;
        params.suggestedLatency =
            std::max(info ? info->defaultLowOutputLatency : 0.0, kMinLatencySeconds);
        m_callback = std::move(callback);
        err = Pa_OpenStream(&m_stream, nullptr, &params, 44100.0, paFramesPerBufferUnspecified,
                            paNoFlag, &PortAudioOutput::onAudio, this);
        if (err == paNoError) {
            // The device thread runs at real-time priority where the system allows it, so that
            // other load on the machine does not make the device wait.
            const PaHostApiInfo* api = Pa_GetHostApiInfo(info ? info->hostApi : -1);
            if (api && api->type == paALSA)
                PaAlsa_EnableRealtimeScheduling(m_stream, 1);
            err = Pa_StartStream(m_stream);
            if (err != paNoError)
                Pa_CloseStream(m_stream);
        }
        if (err != paNoError) {
            m_stream = nullptr;
            stop();
            return fail(error, Pa_GetErrorText(err));
        }
        if (const PaStreamInfo* si = Pa_GetStreamInfo(m_stream))
            m_latency.store(static_cast<std::int64_t>(si->outputLatency * 44100.0 + 0.5));
        // Through ALSA's pulse plugin the sound reaches the server from the plugin's own thread,
        // which holds only the device's short buffer: at normal priority busy cores starve it and
        // the server plays silence. It runs as real-time as the device thread.
        m_realtime.begin({kPulsePluginThread});
        const PaHostApiInfo* api = info ? Pa_GetHostApiInfo(info->hostApi) : nullptr;
        m_description = std::string(info && info->name ? info->name : "?") + " (" +
                        (api && api->name ? api->name : "?") + "), latency " +
                        std::to_string(m_latency.load() * 1000 / 44100) + " ms";
        return true;
    }

    void stop() override {
        if (m_stream) {
            // Aborted rather than drained: what is still queued is silence or sound the user
            // has just stopped, and a drain can hold the caller (the GUI thread) for a second.
            Pa_AbortStream(m_stream);
            Pa_CloseStream(m_stream);
            m_stream = nullptr;
        }
        m_realtime.end();
        m_callback = nullptr;
    }

    std::int64_t latencyFrames() const override { return m_latency.load(); }
    std::uint64_t deviceUnderruns() const override { return m_underruns.load(); }
    std::string description() const override { return m_description; }

private:
    static bool fail(std::string* error, const char* text) {
        if (error)
            *error = text;
        return false;
    }

    static int onAudio(const void*, void* output, unsigned long frames,
                       const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags flags, void* self) {
        auto* me = static_cast<PortAudioOutput*>(self);
        me->m_realtime.noteDeviceThread();
        if (flags & paOutputUnderflow)
            me->m_underruns.fetch_add(1, std::memory_order_relaxed);
        me->m_callback(static_cast<float*>(output), static_cast<int>(frames));
        return paContinue;
    }

    PaStream* m_stream = nullptr;
    bool m_initialised = false;
    RenderCallback m_callback;
    std::string m_description;
    std::atomic<std::int64_t> m_latency{0};
    std::atomic<std::uint64_t> m_underruns{0};

    // The name libpulse gives its threaded main loop, which ALSA's pulse plugin runs.
    static constexpr char kPulsePluginThread[] = "threaded-ml";
    DeviceThreadRealtime m_realtime;
};

} // namespace

std::unique_ptr<AudioOutput> makePortAudioOutput() {
    SilenceSoundLibraryProbing();
    return std::make_unique<PortAudioOutput>();
}

} // namespace brivano::audio
