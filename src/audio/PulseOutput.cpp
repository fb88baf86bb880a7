// A playback stream on the sound server (PulseAudio, or PipeWire through its PulseAudio protocol)
// at 44100 Hz, stereo float, without ALSA in between.
//
// Threads: start()/stop() on the GUI thread. libpulse's threaded main loop runs the stream on a
// thread of its own ("brivano-sound"); its write callback renders straight into the buffer
// libpulse hands out from its shared-memory pool, so nothing of ours allocates, locks or waits
// there. The main loop's lock is held around every callback; the GUI thread takes it only inside
// start() and stop(), while the stream is being made or taken down.
#include "audio/AudioOutput.h"
#include "audio/DeviceThreadRealtime.h"

#include <pulse/pulseaudio.h>

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace brivano::audio {

namespace {

constexpr std::uint32_t kRate = 44100;
constexpr std::size_t kFrameBytes = 2 * sizeof(float);

// The delay between the callback writing a frame and the listener hearing it, held by the sound
// server. Small bites (below) keep the stream's buffer fuller than an even split did, so 34 ms
// hears a control as soon as 40 ms did before, and still covers more of a late server thread.
// kLatencyVariable (milliseconds, within the bounds) chooses another balance.
constexpr pa_usec_t kDefaultLatencyUs = 34'000;
constexpr pa_usec_t kLeastLatencyUs = 10'000;
constexpr pa_usec_t kMostLatencyUs = 1'000'000;

// The server passes its requests for sound, and the sound we send, through its main thread, which
// is not real-time: with every core busy it was seen waiting up to 100 ms for a core while the
// sink's real-time thread went on playing. Only what waits in the stream's own buffer covers such
// a wait; what the sink has already taken does not. So the sink takes small bites, a tenth of the
// latency (the request size, which with early requests is also the sink's own latency), and the
// rest of the latency stays in the stream's buffer: of 40 ms the stream holds 36 where an even
// split (the server's choice when asked to adjust the latency) left it 30, covering about 20.
constexpr pa_usec_t kLeastBiteUs = 2'000;
constexpr pa_usec_t kMostBiteUs = 20'000;

pa_usec_t BiteUs(pa_usec_t targetUs) {
    return std::clamp(targetUs / 10, kLeastBiteUs, kMostBiteUs);
}

pa_usec_t TargetLatencyUs() {
    bool ok = false;
    const qint64 ms = qEnvironmentVariableIntValue(kLatencyVariable, &ok);
    if (!ok)
        return kDefaultLatencyUs;
    return std::clamp(static_cast<pa_usec_t>(std::max<qint64>(ms, 0)) * 1000, kLeastLatencyUs,
                      kMostLatencyUs);
}
// A server that does not answer within this time is taken as absent, so that a hung server cannot
// hold the GUI thread.
constexpr pa_usec_t kAnswerTimeoutUs = 2'000'000;

class PulseOutput : public AudioOutput {
public:
    ~PulseOutput() override { stop(); }

    bool start(RenderCallback callback, std::string* error) override {
        if (m_loop)
            return fail(error, "the output is already started");
        if (!callback)
            return fail(error, "no render callback");
        m_callback = std::move(callback);
        m_targetUs = TargetLatencyUs();
        m_lostError.store(kNotLost);
        std::string why;
        if (!open(&why)) {
            stop();
            return fail(error, why);
        }
        return true;
    }

    void stop() override {
        if (!m_loop)
            return;
        pa_threaded_mainloop_lock(m_loop);
        m_playing = false;
        if (m_stream) {
            // Disconnected rather than drained: what is still queued is silence or sound the user
            // has just stopped.
            pa_stream_set_write_callback(m_stream, nullptr, nullptr);
            pa_stream_set_underflow_callback(m_stream, nullptr, nullptr);
            pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
            m_stream = nullptr;
        }
        if (m_context) {
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
            m_context = nullptr;
        }
        pa_threaded_mainloop_unlock(m_loop);
        // Joins the loop's thread: no callback runs after this.
        pa_threaded_mainloop_stop(m_loop);
        pa_threaded_mainloop_free(m_loop);
        m_loop = nullptr;
        m_realtime.end();
        m_callback = nullptr;
    }

    std::int64_t latencyFrames() const override { return m_latency.load(); }
    std::uint64_t deviceUnderruns() const override { return m_underruns.load(); }
    std::string description() const override { return m_description; }
    std::string lostReason() const override {
        const int error = m_lostError.load();
        return error == kNotLost ? std::string()
                                 : std::string("the sound server went away: ") + pa_strerror(error);
    }

private:
    static bool fail(std::string* error, const std::string& text) {
        if (error)
            *error = text;
        return false;
    }

    // The whole start with the loop's lock held; false with `why` at the first step that fails.
    bool open(std::string* why) {
        m_loop = pa_threaded_mainloop_new();
        if (!m_loop)
            return fail(why, "cannot make the sound server's main loop");
        pa_threaded_mainloop_set_name(m_loop, "brivano-sound");
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "Brivano");
        if (!m_context)
            return fail(why, "cannot make a sound server context");
        pa_context_set_state_callback(m_context, &PulseOutput::onStateChange, this);
        // Never starts a server of its own: without one the caller falls back to another output.
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return fail(why, contextError("cannot reach the sound server"));
        if (pa_threaded_mainloop_start(m_loop) < 0)
            return fail(why, "cannot start the sound server's main loop");

        Locked locked(m_loop);
        if (!waitUntil([this] { return contextReady(); }))
            return fail(why, contextError("cannot reach the sound server"));
        if (!connectStream())
            return fail(why, contextError("the sound server refused the playback stream"));
        if (!waitUntil([this] { return streamReady(); }))
            return fail(why, contextError("the sound server refused the playback stream"));
        describe();
        m_playing = true;
        return true;
    }

    bool connectStream() {
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, kRate, 2};
        m_stream = pa_stream_new(m_context, "Playback", &spec, nullptr);
        if (!m_stream)
            return false;
        pa_stream_set_state_callback(m_stream, &PulseOutput::onStreamState, this);
        pa_stream_set_write_callback(m_stream, &PulseOutput::onWrite, this);
        pa_stream_set_underflow_callback(m_stream, &PulseOutput::onUnderflow, this);
        const pa_usec_t biteUs = BiteUs(m_targetUs);
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(m_targetUs - biteUs, &spec));
        attr.prebuf = static_cast<std::uint32_t>(-1);
        attr.minreq = static_cast<std::uint32_t>(pa_usec_to_bytes(biteUs, &spec));
        attr.fragsize = static_cast<std::uint32_t>(-1);
        m_realtime.begin();
        return pa_stream_connect_playback(m_stream, nullptr, &attr, PA_STREAM_EARLY_REQUESTS,
                                          nullptr, nullptr) == 0;
    }

    // The latency heard: the stream's own buffer, and the sink's buffer, whose size the timing
    // information tells (a sink that cannot go as low as asked keeps more).
    void describe() {
        std::int64_t frames = static_cast<std::int64_t>(m_targetUs * kRate / 1'000'000);
        const pa_buffer_attr* attr = pa_stream_get_buffer_attr(m_stream);
        m_timingKnown = false;
        pa_operation* update =
            pa_stream_update_timing_info(m_stream, &PulseOutput::onTimingInfo, this);
        if (attr && update && waitUntil([this] { return m_timingKnown ? 1 : 0; })) {
            const pa_timing_info* timing = pa_stream_get_timing_info(m_stream);
            const pa_usec_t sinkUs = timing ? timing->configured_sink_usec : 0;
            frames = static_cast<std::int64_t>(attr->tlength / kFrameBytes) +
                     static_cast<std::int64_t>(sinkUs * kRate / 1'000'000);
        }
        if (update)
            pa_operation_unref(update);
        m_latency.store(frames);
        const char* sink = pa_stream_get_device_name(m_stream);
        const char* server = pa_context_get_server(m_context);
        m_description = std::string(sink ? sink : "?") + " (sound server " +
                        (server ? server : "?") + "), latency " +
                        std::to_string(frames * 1000 / kRate) + " ms";
    }

    // Waits with the lock held until `state` says ready (1) or failed (-1), or the time is up.
    template <class State> bool waitUntil(State state) {
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_loop);
        timeval deadline{};
        pa_timeval_add(pa_gettimeofday(&deadline), kAnswerTimeoutUs);
        m_timedOut = false;
        pa_time_event* timer = api->time_new(api, &deadline, &PulseOutput::onTimeout, this);
        int now = state();
        while (now == 0 && !m_timedOut) {
            pa_threaded_mainloop_wait(m_loop);
            now = state();
        }
        api->time_free(timer);
        return now > 0;
    }

    int contextReady() const {
        const pa_context_state_t state = pa_context_get_state(m_context);
        if (state == PA_CONTEXT_READY)
            return 1;
        return PA_CONTEXT_IS_GOOD(state) ? 0 : -1;
    }

    int streamReady() const {
        const pa_stream_state_t state = pa_stream_get_state(m_stream);
        if (state == PA_STREAM_READY)
            return 1;
        return PA_STREAM_IS_GOOD(state) ? 0 : -1;
    }

    std::string contextError(const std::string& what) const {
        if (m_timedOut)
            return what + ": no answer";
        return what + ": " + pa_strerror(m_context ? pa_context_errno(m_context) : PA_ERR_UNKNOWN);
    }

    // Holds the main loop's lock for a scope.
    class Locked {
    public:
        explicit Locked(pa_threaded_mainloop* loop) : m_loop(loop) {
            pa_threaded_mainloop_lock(m_loop);
        }
        ~Locked() { pa_threaded_mainloop_unlock(m_loop); }
        Locked(const Locked&) = delete;
        Locked& operator=(const Locked&) = delete;

    private:
        pa_threaded_mainloop* m_loop;
    };

    static void onStateChange(pa_context* context, void* self) {
        auto* me = static_cast<PulseOutput*>(self);
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
            me->noteLost();
        pa_threaded_mainloop_signal(me->m_loop, 0);
    }
    static void onStreamState(pa_stream* stream, void* self) {
        auto* me = static_cast<PulseOutput*>(self);
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
            me->noteLost();
        pa_threaded_mainloop_signal(me->m_loop, 0);
    }
    // The server or our stream on it is gone while playing (a failure while starting is start's
    // own to report). Loop thread, under its lock.
    void noteLost() {
        if (!m_playing)
            return;
        const int error = m_context ? pa_context_errno(m_context) : PA_ERR_UNKNOWN;
        int expected = kNotLost;
        m_lostError.compare_exchange_strong(expected, error == PA_OK ? PA_ERR_UNKNOWN : error);
    }
    static void onTimingInfo(pa_stream*, int, void* self) {
        auto* me = static_cast<PulseOutput*>(self);
        me->m_timingKnown = true;
        pa_threaded_mainloop_signal(me->m_loop, 0);
    }
    static void onTimeout(pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
        auto* me = static_cast<PulseOutput*>(self);
        me->m_timedOut = true;
        pa_threaded_mainloop_signal(me->m_loop, 0);
    }

    // The server ran out of our sound and played silence.
    static void onUnderflow(pa_stream*, void* self) {
        static_cast<PulseOutput*>(self)->m_underruns.fetch_add(1, std::memory_order_relaxed);
    }

    static void onWrite(pa_stream* stream, std::size_t wanted, void* self) {
        auto* me = static_cast<PulseOutput*>(self);
        me->m_realtime.noteDeviceThread();
        while (wanted >= kFrameBytes) {
            void* data = nullptr;
            std::size_t bytes = wanted;
            if (pa_stream_begin_write(stream, &data, &bytes) < 0 || !data)
                return;
            bytes -= bytes % kFrameBytes;
            if (bytes == 0) {
                pa_stream_cancel_write(stream);
                return;
            }
            me->m_callback(static_cast<float*>(data), static_cast<int>(bytes / kFrameBytes));
            if (pa_stream_write(stream, data, bytes, nullptr, 0, PA_SEEK_RELATIVE) < 0)
                return;
            wanted -= bytes < wanted ? bytes : wanted;
        }
    }

    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    bool m_timedOut = false;    // under the loop's lock
    bool m_timingKnown = false; // under the loop's lock
    bool m_playing = false;     // under the loop's lock: started, and not being stopped
    static constexpr int kNotLost = -1;
    std::atomic<int> m_lostError{kNotLost}; // the server's error once it went away while playing
    RenderCallback m_callback;
    pa_usec_t m_targetUs = kDefaultLatencyUs;
    std::string m_description;
    std::atomic<std::int64_t> m_latency{0};
    std::atomic<std::uint64_t> m_underruns{0};
    DeviceThreadRealtime m_realtime;
};

} // namespace

std::unique_ptr<AudioOutput> makePulseOutput() {
    return std::make_unique<PulseOutput>();
}

} // namespace brivano::audio
