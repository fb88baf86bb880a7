// One playable stream: the feed (decoder worker, tempo stage, ring) and the output side that the
// callback runs (transport state, position, equaliser, volume and pan, spectrum capture).
//
// Threads
// - GUI thread: construction, destruction and every public call but render().
// - Output callback: render() only. It never blocks, locks or allocates when the output is
//   real-time; for a non-real-time output it waits for the worker instead of playing silence.
#pragma once

#include "audio/AudioEngine.h"
#include "audio/Equalizer.h"
#include "audio/PassGap.h"
#include "audio/Ramp.h"
#include "audio/StreamFeed.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace brivano::audio {

// Largest number of frames render() processes in one go; longer requests are split.
constexpr int kMaxRenderBlock = 1024;
constexpr int kFftSize = 1024;

class Stream {
public:
    Stream(std::unique_ptr<Decoder> decoder, bool realTime);
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    std::int64_t lengthFrames() const { return m_feed->lengthFrames(); }
    bool lengthIsExact() const { return m_feed->lengthIsExact(); }
    std::int64_t waitForExactLength() const { return m_feed->waitForExactLength(); }
    // The source frame being heard.
    std::int64_t positionFrames() const;
    void setPosition(std::int64_t frame);

    // See AudioEngine::setLoopRegion; `region` is already checked.
    void setLoopRegion(const LoopRegion& region);
    LoopRegion loopRegion() const;
    std::uint64_t loopPassesHeard() const;
    // See AudioEngine::setLoopRoutine; `routine` is already checked.
    void setLoopRoutine(const LoopRoutine& routine);

    void play(bool restart);
    bool pause();
    void stop();
    PlaybackState state() const;

    void setVolume(float volume) { m_volume.store(volume, std::memory_order_relaxed); }
    void setPan(float pan) { m_pan.store(pan, std::memory_order_relaxed); }
    void setTempo(float percent);
    void setPitch(float semitones);
    void setTempoOptions(const TempoOptions& options);

    Equalizer& equalizer() { return m_equalizer; }
    const Equalizer& equalizer() const { return m_equalizer; }
    // The equaliser is faded in and out rather than switched, so that adding or removing it does
    // not click.
    void setEqualizerOn(bool on);

    // The most recent 1024 output frames, channels mixed, oldest first.
    void recentOutput(std::array<float, kFftSize>& mono) const;
    // Frames of this stream that reached the output (its silence not counted).
    std::int64_t framesOutput() const { return m_framesOutput.load(std::memory_order_relaxed); }
    // Frames the output asked for while this stream was playing but had none ready.
    std::uint64_t underruns() const { return m_underruns.load(std::memory_order_relaxed); }

    // Output callback: writes `frames` frames. `latencyFrames` is the device latency; `realTime`
    // says whether an empty ring means silence (true) or waiting for the worker (false).
    void render(float* out, int frames, std::int64_t latencyFrames, bool realTime);

    static constexpr std::uint32_t kGenerationMask = 0xffffff;

private:
    static std::uint64_t pack(std::uint32_t generation, PlaybackState state) {
        return (static_cast<std::uint64_t>(generation) << 8) | static_cast<std::uint64_t>(state);
    }
    static std::uint32_t generationOf(std::uint64_t c) {
        return static_cast<std::uint32_t>(c >> 8);
    }
    static PlaybackState stateOf(std::uint64_t c) { return static_cast<PlaybackState>(c & 0xff); }
    void setState(PlaybackState state);
    void pushSettings();

    // Takes up to `frames` frames from the ring; the rest of `out` is left alone.
    int pull(float* out, int frames, std::uint32_t generation, bool realTime);
    void renderChunk(float* out, int frames, bool realTime);
    void dropStale(std::uint32_t generation);
    void applyEqualizer(float* out, int frames);
    void applyGains(float* out, int frames);
    void targetGains(float& left, float& right) const;
    void capture(const float* out, int frames);
    bool ended() const;
    // Callback: a new pass of the loop starts with the block just taken.
    void passSeam(const BlockInfo& block);
    // Callback: the seam taken last has been heard.
    void countSeam();
    // Callback: what the routine does with the block just taken, the first of a pass or of a new
    // position. False when the passes limit ends playback here instead.
    bool routineAt(const BlockInfo& block, std::uint32_t generation);
    // Callback: the generation changed; `keepGap` when it restarts the pass whose gap is heard.
    void newGeneration(std::uint32_t generation);
    // GUI thread: the worker makes the pass whose gap is being heard again, with the settings
    // just pushed, when the gap leaves time for that.
    void restartPassInGap();
    void sendLoopCommand(LoopCommand command);
    // Callback: the source frame heard, `latencyFrames` after the frames taken from the ring.
    double heardPosition(std::int64_t latencyFrames, bool playing);

    std::unique_ptr<StreamFeed> m_feed;

    // GUI thread.
    TempoSettings m_settings;
    std::uint32_t m_generation = 0;
    LoopRegion m_region;
    std::uint32_t m_loopSerial = 0;
    LoopCommand m_loopCommand; // as last sent to the worker
    LoopRoutine m_routine;

    // Written by the GUI thread, read by the callback (which may also end playback).
    std::atomic<std::uint64_t> m_control;
    std::atomic<std::int64_t> m_seekFrame{0};
    std::atomic<float> m_volume{1.0f};
    std::atomic<float> m_pan{0.0f};
    std::atomic<bool> m_eqOn{false};
    Equalizer m_equalizer;
    // What the callback needs of the routine and the region.
    struct RoutineView {
        LoopRoutine routine;
        std::int64_t regionStart = 0;
        bool regionOn = false;
    };
    TripleBuffer<RoutineView> m_routineView;
    // Bumped when passes count from 1 again (play from stopped, a new region).
    std::atomic<std::uint32_t> m_routineEpoch{0};
    // The generation of a seek that restarts the pass whose gap is being heard.
    std::atomic<std::uint32_t> m_keepGapGeneration{0xffffffff};

    // Written by the callback, read by the GUI thread.
    // The heard source frame (low 40 bits) with the generation it belongs to (high 24 bits),
    // and what lets the GUI thread follow it between two callbacks on a real-time device.
    std::atomic<std::uint64_t> m_heard{0};
    std::atomic<std::int64_t> m_heardAtNs{0};
    std::atomic<float> m_heardAdvance{0.0f}; // source frames the last callback covered
    std::atomic<float> m_heardRatio{1.0f};   // source frames per output frame
    std::atomic<bool> m_heardMoving{false};
    // A seam taken from the ring but not heard yet: the heard position wraps from the first
    // frame to the second; -1 when none.
    std::atomic<std::int64_t> m_heardWrapAt{-1};
    std::atomic<std::int64_t> m_heardWrapTo{0};
    // Seams heard of the present region: its serial (high 24 bits) and their count.
    std::atomic<std::uint64_t> m_passes{0};
    std::atomic<std::uint32_t> m_endedMark{0}; // generation + 1 once its source was played out
    std::atomic<bool> m_stalled{false};
    std::atomic<std::int64_t> m_gapLeft{0}; // frames of a gap still to come out of render()
    std::atomic<std::int64_t> m_framesOutput{0};
    std::atomic<std::uint64_t> m_underruns{0};
    std::array<std::atomic<float>, kFftSize> m_recent{};
    std::atomic<std::uint32_t> m_recentWrite{0};

    // Callback only.
    PassGap m_gap;
    std::uint32_t m_epochSeen = 0;
    std::uint32_t m_seamsTaken = 0; // seams since passes last counted from 1
    bool m_freshGeneration = false; // no block of the current generation taken yet
    BlockInfo m_held; // the first block of a new position, taken out while dropping stale ones
    bool m_hasHeld = false;
    std::uint32_t m_blockLeft = 0;
    std::uint32_t m_consumerGeneration = 0;
    double m_nextPosition = 0.0; // source frame under the next frame out of the ring
    std::int64_t m_taken = 0;    // frames taken from the ring since the position was set
    double m_floor = 0.0;        // the heard position is never before where this pass began
    // The last seam taken: frames taken before it, the source frame reached there, and the floor
    // of the pass before it.
    bool m_seamTaken = false;
    bool m_seamCounted = true;
    std::uint32_t m_seamSerial = 0;
    std::int64_t m_seamTakenAt = 0;
    double m_beforeSeam = 0.0;
    double m_floorBeforeSeam = 0.0;
    double m_ratio = 1.0;
    bool m_flowing = false;     // frames of the current generation have been played
    bool m_consumedEnd = false; // the end of the current generation's source was reached
    bool m_sounding = false;    // the last chunk was played, not silenced by the state
    Ramp m_gainLeft{1.0f};
    Ramp m_gainRight{1.0f};
    Ramp m_eqMix{0.0f}; // 0 dry .. 1 equalised
    std::array<float, kMaxRenderBlock * kChannels> m_dry{};
};

} // namespace brivano::audio
