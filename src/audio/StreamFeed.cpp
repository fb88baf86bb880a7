#include "audio/StreamFeed.h"

#include <algorithm>
#include <cmath>

#include <chrono>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <vector>

namespace brivano::audio {

namespace {

constexpr std::size_t kRingFrames = 16384;
// Frames kept ready for a real-time device: 3072 frames (70 ms) ride out a late wake-up of the
// worker on a busy machine, and a change of tempo or pitch still reaches the ear within 150 ms
// with the device's own 40 ms.
constexpr std::size_t kRealTimeFill = 3072;
// Frames kept ready for a non-real-time consumer: enough for the worker and the consumer to run
// side by side; changes while playing reach the output after this many frames.
constexpr std::size_t kFill = 8192;
// Frames of a new position made ready before a real-time consumer starts playing them: right
// after a seek the decoder and the stretcher start from nothing, and the first blocks can come
// slower than the device takes them.
constexpr std::size_t kStartFill = 1024;
// Largest block produced at once.
constexpr int kBlockFrames = 1024;
// Smallest room worth working for: small for a real-time device so that the ring stays full;
// larger otherwise, so that the worker and the consumer wake each other less often.
constexpr std::size_t kRealTimeMinRoom = 512;
constexpr std::size_t kMinRoom = 2048;
// Longest sleep of the worker when nothing wakes it; a real-time consumer cannot signal, so the
// worker sleeps until the ring is due for a refill.
constexpr auto kLongestSleep = std::chrono::milliseconds(100);
constexpr auto kShortestSleep = std::chrono::milliseconds(1);
// While the stream is not played or has sent its end, only a command gives the worker work, and
// every command wakes it; this bound only keeps a lost wake-up from holding it for good.
constexpr auto kIdleSleep = std::chrono::seconds(10);
constexpr int kPositionBits = 40;
constexpr std::uint64_t kPositionMask = (std::uint64_t{1} << kPositionBits) - 1;

} // namespace

StreamFeed::StreamFeed(std::unique_ptr<Decoder> decoder, bool realTime)
    : m_decoder(std::move(decoder)), m_realTime(realTime), m_ring(kRingFrames, kChannels),
      m_blocks(kRingFrames / 4) {
    m_worker = std::thread([this] { run(); });
}

StreamFeed::~StreamFeed() {
    m_quit.store(true);
    wake();
    m_worker.join();
}

void StreamFeed::wake() {
    m_wake.notify();
}

void StreamFeed::seek(std::uint32_t generation, std::int64_t frame) {
    m_seek.store((static_cast<std::uint64_t>(generation) << kPositionBits) |
                     (static_cast<std::uint64_t>(frame) & kPositionMask),
                 std::memory_order_release);
    wake();
}

void StreamFeed::setSettings(const TempoSettings& settings) {
    m_settings.back() = settings;
    m_settings.publish();
    wake();
}

void StreamFeed::setLoop(const LoopCommand& command) {
    m_loop.back() = command;
    m_loop.publish();
    wake();
}

void StreamFeed::consumed() {
    wake();
}

void StreamFeed::setConsuming(bool consuming) {
    m_consuming.store(consuming, std::memory_order_release);
    wake();
}

void StreamFeed::waitForWork(bool idle) {
    std::chrono::milliseconds sleep = kLongestSleep;
    if (idle || !m_consuming.load(std::memory_order_acquire)) {
        sleep = kIdleSleep;
    } else if (m_realTime) {
        // Until the device has taken enough for the next refill to be worth it.
        const std::size_t filled = m_ring.readable();
        const std::size_t due = kRealTimeFill - kRealTimeMinRoom;
        const auto frames = filled > due ? filled - due : 0;
        sleep = std::clamp(std::chrono::milliseconds(frames * 1000 / kSampleRate), kShortestSleep,
                           kLongestSleep);
    }
    m_wake.waitFor(sleep);
}

void StreamFeed::publishBlock(const BlockInfo& block) {
    m_blocks.push(block);
    m_produced.fetch_add(1, std::memory_order_release);
    m_produced.notify_all();
}

void StreamFeed::publishFrames(const LoopSource& loop, const SourceSpan& span, int frames,
                               std::uint32_t generation, std::uint64_t& seamsMarked) {
    double at = span.position; // timeline frame under the next frame
    auto left = static_cast<std::uint32_t>(frames);
    Seam seam;
    while (left > 0) {
        BlockInfo block;
        block.generation = generation;
        block.ratio = span.ratio;
        // Seams reached by now start this block (several only when passes are shorter than a
        // block).
        for (; seamsMarked < loop.seamCount(); ++seamsMarked) {
            if (!loop.seam(seamsMarked, seam))
                continue;
            if (static_cast<double>(seam.timeline) > at + 1e-6)
                break;
            block.seam = seam.serial;
        }
        block.frames = left;
        // Cut before the next seam; a full queue takes the rest in one block, which only blurs
        // the position a little.
        if (seamsMarked < loop.seamCount() && loop.seam(seamsMarked, seam) && m_blocks.hasRoom(3)) {
            const double cut =
                std::ceil((static_cast<double>(seam.timeline) - at) / span.ratio - 1e-9);
            if (cut < static_cast<double>(left))
                block.frames = static_cast<std::uint32_t>(std::max(1.0, cut));
        }
        block.position = loop.sourceFrameAt(at);
        publishBlock(block);
        at += block.frames * span.ratio;
        left -= block.frames;
    }
}

namespace {

// A worker that feeds a real-time device must get the processor when it needs it, even on a busy
// machine: the lowest real-time priority where allowed (as the device thread), else a raised
// niceness where allowed, else nothing changes.
void raisePriority() {
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO);
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0)
        return;
    setpriority(PRIO_PROCESS, 0, -10); // Linux: this thread only
}

} // namespace

void StreamFeed::run() {
    if (m_realTime)
        raisePriority();
    TempoStage stage(*m_decoder);
    std::vector<float> buffer(static_cast<std::size_t>(kBlockFrames) * kChannels);
    std::uint32_t generation = 0;
    bool endSent = false;
    bool mustSeek = true;
    std::int64_t seekFrame = 0;

    std::uint64_t seenSeek = 0;
    std::size_t sinceSeek = 0;
    std::uint64_t seamsMarked = 0; // seams of the loop already marked on a block
    for (;;) {
        if (m_quit.load(std::memory_order_acquire))
            return;
        const std::uint64_t command = m_seek.load(std::memory_order_acquire);
        if (command != seenSeek) {
            seenSeek = command;
            generation = static_cast<std::uint32_t>(command >> kPositionBits);
            seekFrame = static_cast<std::int64_t>(command & kPositionMask);
            mustSeek = true;
        }
        if (m_settings.update())
            stage.setSettings(m_settings.current());
        LoopSource& loop = stage.source().loop();
        if (m_loop.update())
            loop.setRegion(m_loop.current());
        if (mustSeek) {
            // A seek goes where it was asked: no jump left over from a region change.
            LoopCommand command = m_loop.current();
            command.seamIfOutside = false;
            loop.setRegion(command);
            stage.seek(seekFrame);
            endSent = false;
            mustSeek = false;
            sinceSeek = 0;
            seamsMarked = 0;
        }

        if (stage.atEnd()) {
            if (!endSent && m_blocks.hasRoom(1)) {
                BlockInfo end;
                end.generation = generation;
                end.end = true;
                end.position = loop.sourceFrameAt(static_cast<double>(stage.endFrame()));
                publishBlock(end);
                endSent = true;
                m_sourceEnded.store(generation + 1, std::memory_order_release);
                m_primed.store(generation, std::memory_order_release);
            }
            waitForWork(endSent);
            continue;
        }

        const std::size_t filled = m_ring.readable();
        const std::size_t target = m_realTime ? kRealTimeFill : kFill;
        const std::size_t room = filled < target ? target - filled : 0;
        if (room < (m_realTime ? kRealTimeMinRoom : kMinRoom) || !m_blocks.hasRoom(4)) {
            waitForWork();
            continue;
        }

        SourceSpan span;
        const int frames = stage.produce(
            buffer.data(), static_cast<int>(std::min<std::size_t>(room, kBlockFrames)), span);
        if (frames <= 0)
            continue; // the stage is at its end now; the next turn reports it
        m_ring.write(buffer.data(), static_cast<std::size_t>(frames));
        publishFrames(loop, span, frames, generation, seamsMarked);
        sinceSeek += static_cast<std::size_t>(frames);
        if (sinceSeek >= kStartFill)
            m_primed.store(generation, std::memory_order_release);
    }
}

} // namespace brivano::audio
