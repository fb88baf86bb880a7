#include "audio/StreamFeed.h"

#include <chrono>
#include <vector>

namespace brivano::audio {

namespace {

constexpr std::size_t kRingFrames = 16384;
// Frames kept ready for a real-time device: 2048 frames (46 ms) ride out a scheduling delay of
// the worker, and a change of tempo or pitch still reaches the ear well within 150 ms.
constexpr std::size_t kRealTimeFill = 2048;
// Frames kept ready for a non-real-time consumer: enough for the worker and the consumer to run
// side by side; changes while playing reach the output after this many frames.
constexpr std::size_t kFill = 8192;
// Largest block produced at once.
constexpr int kBlockFrames = 1024;
// Smallest room worth waking up for.
constexpr std::size_t kMinRoom = 256;
// How often the worker looks at the ring when a real-time consumer cannot signal it.
constexpr auto kRealTimePoll = std::chrono::milliseconds(2);

} // namespace

StreamFeed::StreamFeed(std::unique_ptr<Decoder> decoder, bool realTime)
    : m_decoder(std::move(decoder)), m_realTime(realTime), m_ring(kRingFrames, kChannels),
      m_blocks(kRingFrames / 4) {
    m_worker = std::thread([this] { run(); });
}

StreamFeed::~StreamFeed() {
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        m_woken = true;
    }
    m_wake.notify_one();
    m_worker.join();
}

void StreamFeed::seek(std::uint32_t generation, std::int64_t frame) {
    {
        std::lock_guard lock(m_mutex);
        m_seekGeneration = generation;
        m_seekFrame = frame;
        m_woken = true;
    }
    m_wake.notify_one();
}

void StreamFeed::setSettings(const TempoSettings& settings) {
    {
        std::lock_guard lock(m_mutex);
        m_settings = settings;
        m_settingsChanged = true;
        m_woken = true;
    }
    m_wake.notify_one();
}

void StreamFeed::consumed() {
    {
        std::lock_guard lock(m_mutex);
        m_woken = true;
    }
    m_wake.notify_one();
}

void StreamFeed::waitForWork() {
    std::unique_lock lock(m_mutex);
    if (m_realTime)
        m_wake.wait_for(lock, kRealTimePoll, [this] { return m_woken; });
    else
        m_wake.wait(lock, [this] { return m_woken; });
    m_woken = false;
}

void StreamFeed::publishBlock(const BlockInfo& block) {
    m_blocks.push(block);
    m_produced.fetch_add(1, std::memory_order_release);
    m_produced.notify_all();
}

void StreamFeed::run() {
    TempoStage stage(*m_decoder);
    std::vector<float> buffer(static_cast<std::size_t>(kBlockFrames) * kChannels);
    std::uint32_t generation = 0;
    bool endSent = false;
    bool mustSeek = true;
    std::int64_t seekFrame = 0;

    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_quit)
                return;
            if (m_seekGeneration != generation) {
                generation = m_seekGeneration;
                seekFrame = m_seekFrame;
                mustSeek = true;
            }
            if (m_settingsChanged) {
                stage.setSettings(m_settings);
                m_settingsChanged = false;
            }
        }
        if (mustSeek) {
            stage.seek(seekFrame);
            endSent = false;
            mustSeek = false;
        }

        if (stage.atEnd()) {
            if (!endSent && m_blocks.hasRoom(1)) {
                BlockInfo end;
                end.generation = generation;
                end.end = true;
                end.position = static_cast<double>(stage.endFrame());
                publishBlock(end);
                endSent = true;
            }
            waitForWork();
            continue;
        }

        const std::size_t filled = m_ring.readable();
        const std::size_t target = m_realTime ? kRealTimeFill : kFill;
        const std::size_t room = filled < target ? target - filled : 0;
        if (room < kMinRoom || !m_blocks.hasRoom(2)) {
            waitForWork();
            continue;
        }

        SourceSpan span;
        const int frames = stage.produce(
            buffer.data(), static_cast<int>(std::min<std::size_t>(room, kBlockFrames)), span);
        if (frames <= 0)
            continue; // the stage is at its end now; the next turn reports it
        m_ring.write(buffer.data(), static_cast<std::size_t>(frames));
        BlockInfo block;
        block.position = span.position;
        block.ratio = span.ratio;
        block.generation = generation;
        block.frames = static_cast<std::uint32_t>(frames);
        publishBlock(block);
    }
}

} // namespace brivano::audio
