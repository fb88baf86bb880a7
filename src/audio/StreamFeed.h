// The producing half of a stream: a worker thread that decodes, time-stretches and pitch-shifts
// into a lock-free ring of frames, with a record per block saying which source frames it holds.
//
// Threads
// - GUI thread: construction, destruction, seek(), setSettings().
// - Decoder worker (owned here): everything private.
// - Output callback (the consumer): popBlock(), readFrames(), produced(), waitProduced() and
//   consumed(). popBlock and readFrames never block; waitProduced() and consumed() are for a
//   consumer that is not real-time (the null output), which may wait for the worker.
#pragma once

#include "audio/Decoder.h"
#include "audio/LoopSource.h"
#include "audio/SpscRing.h"
#include "audio/TempoStage.h"
#include "audio/WakeSignal.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace brivano::audio {

// One block of frames in the ring, or the end of the source (frames 0, end true, position the
// source frame where it ended). A block never runs across a seam of the loop.
struct BlockInfo {
    double position = 0.0; // source frame under the block's first frame
    double ratio = 1.0;    // source frames per output frame
    std::uint32_t generation = 0;
    std::uint32_t frames = 0;
    std::uint32_t seam = 0; // a new pass of the loop starts here: the region's serial, else 0
    bool end = false;
};

class StreamFeed {
public:
    // `realTime`: keep the ring short so that changes are heard soon; otherwise fill it whole.
    StreamFeed(std::unique_ptr<Decoder> decoder, bool realTime);
    ~StreamFeed();
    StreamFeed(const StreamFeed&) = delete;
    StreamFeed& operator=(const StreamFeed&) = delete;

    // Any thread (the decoder may refine an estimated length once, see Decoder.h).
    std::int64_t lengthFrames() const { return m_decoder->lengthFrames(); }
    bool lengthIsExact() const { return m_decoder->lengthIsExact(); }
    std::int64_t waitForExactLength() const { return m_decoder->waitForExactLength(); }

    // GUI thread. Blocks labelled `generation` start at `frame`.
    void seek(std::uint32_t generation, std::int64_t frame);
    void setSettings(const TempoSettings& settings);
    // Reaches the worker before a seek() that follows it.
    void setLoop(const LoopCommand& command);
    // Whether the worker has reached the end of the source for `generation`.
    bool sourceEnded(std::uint32_t generation) const {
        return m_sourceEnded.load(std::memory_order_acquire) == generation + 1;
    }

    // Consumer.
    bool popBlock(BlockInfo& block) { return m_blocks.pop(block); }
    std::size_t readFrames(float* out, std::size_t frames) { return m_ring.read(out, frames); }
    std::uint32_t produced() const { return m_produced.load(std::memory_order_acquire); }
    void waitProduced(std::uint32_t seen) const {
        m_produced.wait(seen, std::memory_order_acquire);
    }
    void consumed();
    // GUI thread: whether the stream plays. While it does not, nothing takes from the ring, and
    // the worker sleeps until a command wakes it instead of checking the ring periodically.
    void setConsuming(bool consuming);
    // Whether enough of `generation` is ready to start playing it without a gap right after.
    bool primed(std::uint32_t generation) const {
        return m_primed.load(std::memory_order_acquire) == generation;
    }

private:
    void run();
    void wake();
    // `idle`: nothing to do until a command (a seek, settings, play) arrives.
    void waitForWork(bool idle = false);
    void publishBlock(const BlockInfo& block);
    // Publishes `frames` frames made from `span` as blocks cut at the loop's seams.
    void publishFrames(const LoopSource& loop, const SourceSpan& span, int frames,
                       std::uint32_t generation, std::uint64_t& seamsMarked);

    std::unique_ptr<Decoder> m_decoder;
    const bool m_realTime;
    std::atomic<bool> m_consuming{false};
    FrameRing m_ring;
    SpscQueue<BlockInfo> m_blocks;
    std::atomic<std::uint32_t> m_produced{0};
    std::atomic<std::uint32_t> m_primed{0xffffffff};

    // Commands from the GUI thread, without a lock: a worker at raised priority must never wait
    // for a GUI thread that the system has put aside.
    std::atomic<std::uint64_t> m_seek{0}; // generation (high 24 bits) and frame (low 40 bits)
    TripleBuffer<TempoSettings> m_settings;
    TripleBuffer<LoopCommand> m_loop;
    std::atomic<std::uint32_t> m_sourceEnded{0}; // generation + 1 once its end was published
    std::atomic<bool> m_quit{false};
    // Released by whoever has given the worker something to do (never by a real-time consumer);
    // the worker sleeps on it.
    WakeSignal m_wake;

    std::thread m_worker;
};

} // namespace brivano::audio
