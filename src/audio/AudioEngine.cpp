/*
 * Mixes up to kMaxStreams decoded streams into one audio output behind a handle-based API. The GUI
 * thread owns the stream and effect maps and makes every call on them. The output's callback sees
 * streams only through a fixed table of atomic pointers: a stream is published by storing its
 * pointer in a free slot and retired by clearing the slot and waiting until no callback is
 * running. Most calls record their outcome as the last error (Ok on success), and transport
 * changes such as creating or freeing a stream, play, pause, stop or a lost output notify the
 * registered observers. An output closed while idle is opened again by play.
 */
#include "audio/AudioEngine.h"

#include "audio/PassGap.h"
#include "audio/SpectrumAnalyzer.h"
#include "audio/Stream.h"

#include <atomic>
#include <cmath>
#include <map>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brivano::audio {

namespace {

// Opened without blocking, so that a FIFO without a writer cannot hold the caller; folders, FIFOs
// and devices are no files to read audio from.
bool isReadableRegularFile(const std::string& utf8Path) {
    const int fd = ::open(utf8Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    return regular;
}

// Streams that may exist at once; the callback walks a fixed table of them so that it never
// touches a container the GUI thread changes.
constexpr int kMaxStreams = 8;

} // namespace

// All engine state sits behind the pointer, with fields grouped by which thread may touch them.
struct AudioEngine::Impl {
    // One created stream: slot is -1 once it is out of the callback's table, and equalizer is 0
    // while none is added.
    struct Entry {
        std::unique_ptr<Stream> stream;
        FxHandle equalizer = 0;
        int slot = -1;
        std::string path; // empty unless opened from a file
    };

    // GUI thread.
    std::unique_ptr<AudioOutput> output;
    bool initialised = false;
    bool outputOpen = false;
    DiagnosticSink diagnostics;
    std::map<int, std::function<void()>> transportObservers;
    int nextObserver = 1;
    ErrorCode error = ErrorCode::Ok;
    std::uint32_t nextHandle = 1;
    std::map<StreamHandle, Entry> streams;
    std::map<FxHandle, StreamHandle> effects;
    // Underruns of released streams, so underrunCount stays cumulative across them; free resets
    // it.
    std::uint64_t retiredUnderruns = 0;
    SpectrumAnalyzer analyzer;

    // Shared with the callback.
    std::array<std::atomic<Stream*>, kMaxStreams> slots{};
    // True while render runs; detach waits on it after clearing a slot, so a stream is never
    // destroyed mid-render.
    std::atomic<bool> inCallback{false};
    std::atomic<std::int64_t> latency{0};
    // The callback reads this without synchronisation, so init sets it only before the output
    // starts.
    bool realTime = true; // fixed while the output runs

    // Callback only.
    std::vector<float> mix =
        std::vector<float>(static_cast<std::size_t>(kMaxRenderBlock) * kChannels);

    void tell(DiagnosticLevel level, const std::string& text) const {
        if (diagnostics)
            diagnostics(level, text);
    }

    // Starts the output with the engine's render callback; false (and told why) when it cannot.
    bool openOutput() {
        std::string reason;
        // The callback captures this Impl, so the output must be stopped before Impl goes away;
        // free does that.
        if (!output->start([this](float* out, int frames) { render(out, frames); }, &reason)) {
            tell(DiagnosticLevel::Warning, "cannot start the sound output: " + reason);
            return false;
        }
        // Read at each start and passed to every stream's render, so a reopened output with
        // another latency is picked up.
        latency.store(output->latencyFrames());
        outputOpen = true;
        if (const std::string device = output->description(); !device.empty())
            tell(DiagnosticLevel::Info, "sound output: " + device);
        return true;
    }

    // A transport call succeeded: tell the observer, then report success.
    bool changed() {
        // A copy: an observer may add or remove observers.
        const auto observers = transportObservers;
        for (const auto& [id, observer] : observers)
            observer();
        return ok();
    }

    ErrorCode fail(ErrorCode code) {
        error = code;
        return code;
    }
    bool ok() {
        error = ErrorCode::Ok;
        return true;
    }

    // The stream behind a handle, or null with the reason in `error`.
    Stream* find(StreamHandle handle) {
        // Init is checked before the handle, so any call on an uninitialised engine reports Init;
        // handles start at 1, so 0 never names a stream.
        if (!initialised) {
            error = ErrorCode::Init;
            return nullptr;
        }
        auto it = streams.find(handle);
        if (handle == 0 || it == streams.end()) {
            error = ErrorCode::Handle;
            return nullptr;
        }
        return it->second.stream.get();
    }
    Stream* findEffect(FxHandle fx) {
        auto it = effects.find(fx);
        if (!initialised) {
            error = ErrorCode::Init;
            return nullptr;
        }
        if (fx == 0 || it == effects.end()) {
            error = ErrorCode::Handle;
            return nullptr;
        }
        // release and removeFx erase an effect together with its equalizer, so the stream handle
        // it maps to is still in streams.
        return streams.at(it->second).stream.get();
    }

    void render(float* out, int frames) {
        // Raised before any slot is read, in the same sequentially consistent order as detach's
        // clearing store: either detach sees the flag up, or this callback sees the cleared slot.
        inCallback.store(true, std::memory_order_seq_cst);
        // Cleared first because each stream adds into it; with no streams the block is silence.
        std::fill(out, out + static_cast<std::size_t>(frames) * kChannels, 0.0f);
        const std::int64_t lat = latency.load(std::memory_order_relaxed);
        for (auto& slot : slots) {
            Stream* stream = slot.load(std::memory_order_seq_cst);
            if (!stream)
                continue;
            // In pieces of at most kMaxRenderBlock frames because mix holds only that many; with a
            // limit of 512, 1000 frames go as 512 then 488.
            for (int done = 0; done < frames;) {
                const int n = std::min(kMaxRenderBlock, frames - done);
                stream->render(mix.data(), n, lat, realTime);
                float* o = out + static_cast<std::size_t>(done) * kChannels;
                // Interleaved samples are summed with no clipping or limiting here.
                for (std::size_t i = 0; i < static_cast<std::size_t>(n) * kChannels; ++i)
                    o[i] += mix[i];
                done += n;
            }
        }
        inCallback.store(false, std::memory_order_release);
    }

    // Takes the stream out of the callback's table and waits until a running callback is done
    // with it.
    void detach(Entry& entry) {
        // A stream already out of the table needs no wait.
        if (entry.slot < 0)
            return;
        slots[entry.slot].store(nullptr, std::memory_order_seq_cst);
        // A callback that loaded the pointer before the clear may still be rendering it; once the
        // flag drops, no callback can reach the stream, and the caller may destroy it.
        while (inCallback.load(std::memory_order_seq_cst))
            std::this_thread::yield();
        entry.slot = -1;
    }

    void release(std::map<StreamHandle, Entry>::iterator it) {
        detach(it->second);
        // Counted before erase destroys the stream, so underrunCount keeps them.
        retiredUnderruns += it->second.stream->underruns();
        if (it->second.equalizer)
            effects.erase(it->second.equalizer);
        streams.erase(it);
    }
};

AudioEngine::AudioEngine() : m_impl(std::make_unique<Impl>()) {}

AudioEngine::~AudioEngine() {
    // Stops the output before Impl, and the this its callback captured, are destroyed.
    free();
}

bool AudioEngine::init(std::unique_ptr<AudioOutput> output) {
    Impl& d = *m_impl;
    if (d.initialised) {
        d.fail(ErrorCode::AlreadyInit);
        return false;
    }
    if (!output) {
        d.fail(ErrorCode::Device);
        return false;
    }
    // Taken before the output moves into Impl and before openOutput starts the callback.
    d.realTime = output->isRealTime();
    d.output = std::move(output);
    // On failure the output is dropped and the engine stays uninitialised, so init may be called
    // again.
    if (!d.openOutput()) {
        d.output.reset();
        d.fail(ErrorCode::Device);
        return false;
    }
    d.initialised = true;
    return d.ok();
}

bool AudioEngine::closeIdleOutput() {
    Impl& d = *m_impl;
    if (!d.initialised || !d.outputOpen)
        return true;
    // Any stream playing or stalled keeps the output open; false tells the caller the engine is
    // not idle.
    for (const auto& [handle, entry] : d.streams) {
        const PlaybackState state = entry.stream->state();
        if (state == PlaybackState::Playing || state == PlaybackState::Stalled)
            return false;
    }
    d.output->stop();
    d.outputOpen = false;
    d.tell(DiagnosticLevel::Info, "sound output closed while idle");
    return true;
}

bool AudioEngine::checkOutput() {
    Impl& d = *m_impl;
    if (!d.initialised || !d.outputOpen)
        return true;
    // An empty reason means the output still runs.
    const std::string reason = d.output->lostReason();
    if (reason.empty())
        return true;
    // Streams are paused so they keep their positions; the Device error is set after changed,
    // which would otherwise reset it to Ok.
    for (const auto& [handle, entry] : d.streams)
        entry.stream->pause();
    d.output->stop();
    d.outputOpen = false;
    d.tell(DiagnosticLevel::Warning, "the sound output stopped: " + reason);
    d.changed();
    d.fail(ErrorCode::Device);
    return false;
}

bool AudioEngine::isOutputOpen() const {
    return m_impl->outputOpen;
}

void AudioEngine::setDiagnosticSink(DiagnosticSink sink) {
    m_impl->diagnostics = std::move(sink);
}

int AudioEngine::addTransportObserver(std::function<void()> observer) {
    // Ids start at 1 and are never reused; removing an unknown id does nothing.
    const int id = m_impl->nextObserver++;
    m_impl->transportObservers.emplace(id, std::move(observer));
    return id;
}

void AudioEngine::removeTransportObserver(int id) {
    m_impl->transportObservers.erase(id);
}

void AudioEngine::free() {
    Impl& d = *m_impl;
    if (d.output && d.outputOpen)
        d.output->stop();
    d.outputOpen = false;
    // One at a time from the front, since release erases the entry it is given.
    while (!d.streams.empty())
        d.release(d.streams.begin());
    d.output.reset();
    d.initialised = false;
    d.retiredUnderruns = 0;
}

bool AudioEngine::isInitialised() const {
    return m_impl->initialised;
}

ErrorCode AudioEngine::lastError() const {
    return m_impl->error;
}

StreamHandle AudioEngine::createStream(const std::string& utf8Path) {
    if (!m_impl->initialised) {
        m_impl->fail(ErrorCode::Init);
        return 0;
    }
    // openSource itself reports nothing; a missing decoder is handled by the OpenedSource
    // overload.
    return createStream(openSource(utf8Path));
}

AudioEngine::OpenedSource AudioEngine::openSource(const std::string& utf8Path) {
    OpenedSource opened;
    opened.utf8Path = utf8Path;
    opened.decoder = Decoder::open(utf8Path, &opened.reason);
    return opened;
}

StreamHandle AudioEngine::createStream(OpenedSource opened) {
    Impl& d = *m_impl;
    if (!d.initialised) {
        d.fail(ErrorCode::Init);
        return 0;
    }
    const std::string& utf8Path = opened.utf8Path;
    if (!opened.decoder) {
        d.tell(DiagnosticLevel::Warning, "cannot play \"" + utf8Path + "\": " + opened.reason);
        // Tell a file that cannot be read from one that is not audio.
        d.fail(isReadableRegularFile(utf8Path) ? ErrorCode::FileFormat : ErrorCode::FileOpen);
        return 0;
    }
    if (const std::string how = opened.decoder->description(); !how.empty())
        d.tell(DiagnosticLevel::Info, "decoding \"" + utf8Path + "\": " + how);
    const StreamHandle handle = createStream(std::move(opened.decoder));
    // Only streams opened from a path record one; streamPath is empty for streams made straight
    // from a decoder.
    if (handle != 0)
        d.streams.at(handle).path = utf8Path;
    return handle;
}

StreamHandle AudioEngine::createStream(std::unique_ptr<Decoder> source) {
    Impl& d = *m_impl;
    if (!d.initialised) {
        d.fail(ErrorCode::Init);
        return 0;
    }
    // Rejects a null decoder and one reporting a negative length.
    if (!source || source->lengthFrames() < 0) {
        d.fail(ErrorCode::Parameter);
        return 0;
    }
    int slot = -1;
    // The first free slot wins; with every slot taken the result is NotAvailable.
    for (int i = 0; i < kMaxStreams && slot < 0; ++i) {
        if (!d.slots[i].load())
            slot = i;
    }
    if (slot < 0) {
        d.fail(ErrorCode::NotAvailable);
        return 0;
    }
    const StreamHandle handle = d.nextHandle++;
    Impl::Entry entry;
    entry.stream = std::make_unique<Stream>(std::move(source), d.realTime);
    entry.slot = slot;
    // Published only once the Stream is fully built; the callback may render it from its next run,
    // before the handle is even returned.
    d.slots[slot].store(entry.stream.get(), std::memory_order_seq_cst);
    d.streams.emplace(handle, std::move(entry));
    d.changed();
    return handle;
}

bool AudioEngine::freeStream(StreamHandle stream) {
    Impl& d = *m_impl;
    if (!d.find(stream))
        return false;
    d.release(d.streams.find(stream));
    return d.changed();
}

std::string AudioEngine::streamPath(StreamHandle stream) const {
    if (!m_impl->find(stream))
        return {};
    // find sets the error only on failure, so each successful query records Ok itself.
    m_impl->ok();
    return m_impl->streams.at(stream).path;
}

std::int64_t AudioEngine::lengthFrames(StreamHandle stream) const {
    Stream* s = m_impl->find(stream);
    if (!s)
        return -1;
    m_impl->ok();
    return s->lengthFrames();
}

bool AudioEngine::lengthIsExact(StreamHandle stream) const {
    Stream* s = m_impl->find(stream);
    if (!s)
        return false;
    m_impl->ok();
    return s->lengthIsExact();
}

std::int64_t AudioEngine::waitForExactLength(StreamHandle stream) {
    Stream* s = m_impl->find(stream);
    if (!s)
        return -1;
    m_impl->ok();
    return s->waitForExactLength();
}

std::int64_t AudioEngine::positionFrames(StreamHandle stream) const {
    Stream* s = m_impl->find(stream);
    if (!s)
        return -1;
    m_impl->ok();
    return s->positionFrames();
}

double AudioEngine::framesToSeconds(StreamHandle stream, std::int64_t frames) const {
    if (!m_impl->find(stream))
        return -1.0;
    if (frames < 0) {
        m_impl->fail(ErrorCode::Parameter);
        return -1.0;
    }
    m_impl->ok();
    // A plain division by the fixed rate; the stream is looked up only to check the handle.
    return static_cast<double>(frames) / kSampleRate;
}

std::int64_t AudioEngine::secondsToFrames(StreamHandle stream, double seconds) const {
    if (!m_impl->find(stream))
        return -1;
    if (!std::isfinite(seconds) || seconds < 0.0) {
        m_impl->fail(ErrorCode::Parameter);
        return -1;
    }
    m_impl->ok();
    // Rounded, so that a frame count turned into seconds and back is the same count.
    return std::llround(seconds * kSampleRate);
}

bool AudioEngine::setPosition(StreamHandle stream, std::int64_t frames) {
    Stream* s = m_impl->find(stream);
    if (!s)
        return false;
    // The end itself is a valid position: frames may equal the length.
    if (frames < 0 || frames > s->lengthFrames()) {
        m_impl->fail(ErrorCode::Position);
        return false;
    }
    s->setPosition(frames);
    return m_impl->ok();
}

bool AudioEngine::setLoopRegion(StreamHandle stream, const LoopRegion& region) {
    Stream* s = m_impl->find(stream);
    if (!s)
        return false;
    // A disabled region is checked only for negative frames; an enabled one also needs start < end
    // and start before the length. Start 100 and end 100 fails enabled and passes disabled.
    const bool negative = region.startFrame < 0 || region.endFrame < 0;
    const bool empty = region.endFrame <= region.startFrame;
    if (negative || (region.enabled && (empty || region.startFrame >= s->lengthFrames()))) {
        m_impl->fail(ErrorCode::Parameter);
        return false;
    }
    s->setLoopRegion(region);
    return m_impl->ok();
}

LoopRegion AudioEngine::loopRegion(StreamHandle stream) const {
    Stream* s = m_impl->find(stream);
    if (!s)
        return LoopRegion{};
    m_impl->ok();
    return s->loopRegion();
}

std::uint64_t AudioEngine::loopPassesHeard(StreamHandle stream) const {
    Stream* s = m_impl->find(stream);
    if (!s)
        return 0;
    m_impl->ok();
    return s->loopPassesHeard();
}

bool AudioEngine::setLoopRoutine(StreamHandle stream, const LoopRoutine& routine) {
    Stream* s = m_impl->find(stream);
    if (!s)
        return false;
    // The pause may be 0 up to kMaxRoutinePauseFrames; with clicks, their interval must lie
    // between PassGap::kClickFrames and the same maximum, while zero clicks ignore the interval.
    const bool pauseOk = routine.pauseFrames >= 0 && routine.pauseFrames <= kMaxRoutinePauseFrames;
    const bool clicksOk =
        routine.clicks >= 0 && routine.clicks <= kMaxRoutineClicks &&
        (routine.clicks == 0 || (routine.clickIntervalFrames >= PassGap::kClickFrames &&
                                 routine.clickIntervalFrames <= kMaxRoutinePauseFrames));
    if (!pauseOk || !clicksOk) {
        m_impl->fail(ErrorCode::Parameter);
        return false;
    }
    s->setLoopRoutine(routine);
    return m_impl->ok();
}

bool AudioEngine::play(StreamHandle stream, bool restart) {
    Stream* s = m_impl->find(stream);
    if (!s)
        return false;
    // The device was closed while idle: open it before the stream starts, so that a device that
    // is gone leaves the stream as it was.
    if (!m_impl->outputOpen && !m_impl->openOutput()) {
        m_impl->fail(ErrorCode::Device);
        return false;
    }
    s->play(restart);
    return m_impl->changed();
}

bool AudioEngine::pause(StreamHandle stream) {
    Stream* s = m_impl->find(stream);
    if (!s)
        return false;
    // Stream::pause returns false when there is nothing to pause; that becomes NotPlaying and no
    // observer is told.
    if (!s->pause()) {
        m_impl->fail(ErrorCode::NotPlaying);
        return false;
    }
    return m_impl->changed();
}

bool AudioEngine::stop(StreamHandle stream) {
    Stream* s = m_impl->find(stream);
    if (!s)
        return false;
    s->stop();
    return m_impl->changed();
}

PlaybackState AudioEngine::state(StreamHandle stream) const {
    Stream* s = m_impl->find(stream);
    // An invalid handle reads as Stopped, with the error set.
    if (!s)
        return PlaybackState::Stopped;
    m_impl->ok();
    return s->state();
}

bool AudioEngine::setVolume(StreamHandle stream, float volume) {
    Stream* s = m_impl->find(stream);
    if (!s)
        return false;
    // Written as the negation of the range test so that NaN fails too; the pan, tempo and pitch
    // checks below do the same.
    if (!(volume >= 0.0f && volume <= 1.0f)) {
        m_impl->fail(ErrorCode::Parameter);
        return false;
    }
    s->setVolume(volume);
    return m_impl->ok();
}

bool AudioEngine::setPan(StreamHandle stream, float pan) {
    Stream* s = m_impl->find(stream);
    if (!s)
        return false;
    if (!(pan >= -1.0f && pan <= 1.0f)) {
        m_impl->fail(ErrorCode::Parameter);
        return false;
    }
    s->setPan(pan);
    return m_impl->ok();
}

bool AudioEngine::setTempo(StreamHandle stream, float percent) {
    Stream* s = m_impl->find(stream);
    if (!s)
        return false;
    if (!(percent >= -95.0f && percent <= 5000.0f)) {
        m_impl->fail(ErrorCode::Parameter);
        return false;
    }
    s->setTempo(percent);
    return m_impl->ok();
}

bool AudioEngine::setPitch(StreamHandle stream, float semitones) {
    Stream* s = m_impl->find(stream);
    if (!s)
        return false;
    if (!(semitones >= -60.0f && semitones <= 60.0f)) {
        m_impl->fail(ErrorCode::Parameter);
        return false;
    }
    s->setPitch(semitones);
    return m_impl->ok();
}

bool AudioEngine::setTempoOptions(StreamHandle stream, const TempoOptions& options) {
    Stream* s = m_impl->find(stream);
    if (!s)
        return false;
    // The stretcher takes anti-alias filter lengths of 8 to 128 in steps of 4; lengths in
    // milliseconds up to a second; 0 or less means its default.
    const bool valid = options.antiAliasLength >= 8 && options.antiAliasLength <= 128 &&
                       options.antiAliasLength % 4 == 0 && options.sequenceMs <= 1000 &&
                       options.seekWindowMs <= 1000 && options.overlapMs <= 1000;
    if (!valid) {
        m_impl->fail(ErrorCode::Parameter);
        return false;
    }
    s->setTempoOptions(options);
    return m_impl->ok();
}

FxHandle AudioEngine::addEqualizer(StreamHandle stream) {
    Impl& d = *m_impl;
    Stream* s = d.find(stream);
    if (!s)
        return 0;
    Impl::Entry& entry = d.streams.at(stream);
    // One equalizer per stream; a second add gives NotAvailable.
    if (entry.equalizer) {
        d.fail(ErrorCode::NotAvailable);
        return 0;
    }
    // Effect handles come from the same counter as stream handles, so no effect handle equals a
    // stream handle.
    const FxHandle fx = d.nextHandle++;
    entry.equalizer = fx;
    d.effects.emplace(fx, stream);
    s->setEqualizerOn(true);
    d.ok();
    return fx;
}

bool AudioEngine::removeFx(StreamHandle stream, FxHandle fx) {
    Impl& d = *m_impl;
    Stream* s = d.find(stream);
    if (!s)
        return false;
    Impl::Entry& entry = d.streams.at(stream);
    // The effect must be this stream's equalizer; another stream's effect handle gives Handle.
    if (fx == 0 || entry.equalizer != fx) {
        d.fail(ErrorCode::Handle);
        return false;
    }
    s->setEqualizerOn(false);
    d.effects.erase(fx);
    entry.equalizer = 0;
    return d.ok();
}

bool AudioEngine::setEqBand(FxHandle fx, const PeakEqBand& band) {
    Stream* s = m_impl->findEffect(fx);
    if (!s)
        return false;
    if (!s->equalizer().setBand(band)) {
        m_impl->fail(ErrorCode::Parameter);
        return false;
    }
    return m_impl->ok();
}

bool AudioEngine::getEqBand(FxHandle fx, PeakEqBand& band) const {
    Stream* s = m_impl->findEffect(fx);
    if (!s)
        return false;
    if (!s->equalizer().getBand(band)) {
        m_impl->fail(ErrorCode::Parameter);
        return false;
    }
    return m_impl->ok();
}

bool AudioEngine::getFft(StreamHandle stream, std::array<float, kFftBins>& magnitudes) const {
    Stream* s = m_impl->find(stream);
    if (!s)
        return false;
    // The stream's most recent kFftSize output samples go through the one shared analyzer into
    // kFftBins magnitudes.
    std::array<float, kFftSize> recent;
    s->recentOutput(recent);
    m_impl->analyzer.analyse(recent, magnitudes);
    return m_impl->ok();
}

std::uint64_t AudioEngine::underrunCount() const {
    // Released streams' underruns plus those of the live ones.
    std::uint64_t total = m_impl->retiredUnderruns;
    for (const auto& [handle, entry] : m_impl->streams)
        total += entry.stream->underruns();
    return total;
}

std::uint64_t AudioEngine::deviceUnderrunCount() const {
    // Zero when no output exists, as before init or after free.
    return m_impl->output ? m_impl->output->deviceUnderruns() : 0;
}

std::int64_t AudioEngine::framesOutput(StreamHandle stream) const {
    Stream* s = m_impl->find(stream);
    if (!s)
        return -1;
    m_impl->ok();
    return s->framesOutput();
}

} // namespace brivano::audio
