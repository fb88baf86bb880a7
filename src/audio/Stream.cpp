#include "audio/Stream.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace brivano::audio {

namespace {

constexpr int kPositionBits = 40;
constexpr std::uint64_t kPositionMask = (std::uint64_t{1} << kPositionBits) - 1;

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

Stream::Stream(std::unique_ptr<Decoder> decoder, bool realTime)
    : m_feed(std::make_unique<StreamFeed>(std::move(decoder), realTime)),
      m_control(pack(0, PlaybackState::Stopped)) {
    m_settings.options = TempoOptions{};
    m_feed->setSettings(m_settings);
}

Stream::~Stream() = default;

bool Stream::ended() const {
    return m_endedMark.load(std::memory_order_acquire) == ((m_generation + 1) & kGenerationMask);
}

void Stream::setState(PlaybackState state) {
    m_control.store(pack(m_generation, state), std::memory_order_release);
}

PlaybackState Stream::state() const {
    const PlaybackState s = stateOf(m_control.load(std::memory_order_acquire));
    if (s == PlaybackState::Playing && m_stalled.load(std::memory_order_relaxed))
        return PlaybackState::Stalled;
    return s;
}

void Stream::setPosition(std::int64_t frame) {
    m_generation = (m_generation + 1) & kGenerationMask;
    m_seekFrame.store(frame, std::memory_order_relaxed);
    // Keeps the state the callback may have just changed (the end of the source).
    std::uint64_t c = m_control.load(std::memory_order_relaxed);
    while (!m_control.compare_exchange_weak(c, pack(m_generation, stateOf(c)),
                                            std::memory_order_release, std::memory_order_relaxed)) {
    }
    m_feed->seek(m_generation, frame);
}

std::int64_t Stream::positionFrames() const {
    const std::uint64_t heard = m_heard.load(std::memory_order_acquire);
    if ((heard >> kPositionBits) != m_generation)
        return m_seekFrame.load(std::memory_order_relaxed);
    double position = static_cast<double>(heard & kPositionMask);
    if (m_heardMoving.load(std::memory_order_relaxed)) {
        // Between two callbacks of a real-time device the listener hears on at the stream's
        // speed; no further than the last callback reached.
        const double elapsed = static_cast<double>(nowNs() - m_heardAtNs.load()) * 1e-9;
        const double advance = m_heardAdvance.load(std::memory_order_relaxed);
        position += std::clamp(elapsed * kSampleRate * m_heardRatio.load(std::memory_order_relaxed),
                               0.0, advance);
    }
    auto frame = static_cast<std::int64_t>(std::llround(position));
    // A seam on its way to the ear: the listener is in the next pass once past it.
    const std::int64_t wrapAt = m_heardWrapAt.load(std::memory_order_relaxed);
    if (wrapAt >= 0 && frame >= wrapAt)
        frame = m_heardWrapTo.load(std::memory_order_relaxed) + (frame - wrapAt);
    return std::clamp<std::int64_t>(frame, 0, lengthFrames());
}

void Stream::setLoopRegion(const LoopRegion& region) {
    m_region = region;
    m_loopSerial = (m_loopSerial + 1) & kGenerationMask;
    if (m_loopSerial == 0)
        m_loopSerial = 1;
    m_passes.store(static_cast<std::uint64_t>(m_loopSerial) << kPositionBits,
                   std::memory_order_release);
    m_routineEpoch.fetch_add(1, std::memory_order_release);
    m_routineView.back() = RoutineView{m_routine, region.startFrame, region.enabled};
    m_routineView.publish();
    LoopCommand command;
    command.region = region;
    command.serial = m_loopSerial;
    if (stateOf(m_control.load(std::memory_order_acquire)) == PlaybackState::Playing) {
        const std::int64_t heard = positionFrames();
        const LoopRegion inForce = loopRegion();
        if (inForce.enabled && (heard < inForce.startFrame || heard >= inForce.endFrame)) {
            sendLoopCommand(command);
            setPosition(inForce.startFrame);
            return;
        }
        // Heard inside: the region takes over at the next seam, unless the worker, which reads
        // ahead, is outside it already.
        command.seamIfOutside = true;
        sendLoopCommand(command);
        // The worker may have reached the end of the source with the old region already: it
        // starts again from what is heard, with the new one.
        if (m_feed->sourceEnded(m_generation) && !ended())
            setPosition(heard);
        return;
    }
    sendLoopCommand(command);
    // While nothing plays, what the worker made ahead is made again with the new region.
    if (!ended())
        setPosition(positionFrames());
}

void Stream::sendLoopCommand(LoopCommand command) {
    command.gapAtSeam = PassGap::lengthOf(m_routine, true, m_routine.countInEveryPass) > 0;
    m_loopCommand = command;
    m_feed->setLoop(command);
}

void Stream::setLoopRoutine(const LoopRoutine& routine) {
    m_routine = routine;
    m_routineView.back() = RoutineView{routine, m_region.startFrame, m_region.enabled};
    m_routineView.publish();
    // The same region again (a jump it asked for is harmless twice), with the fades the new
    // routine needs at its seams.
    sendLoopCommand(m_loopCommand);
}

void Stream::restartPassInGap() {
    // Time for the worker to make a new start and for the callback to see it before the gap ends
    // (a device period and more).
    constexpr std::int64_t kRestartMargin = 8192;
    const LoopRegion region = loopRegion();
    if (!region.enabled || m_gapLeft.load(std::memory_order_acquire) < kRestartMargin ||
        stateOf(m_control.load(std::memory_order_acquire)) != PlaybackState::Playing)
        return;
    m_keepGapGeneration.store((m_generation + 1) & kGenerationMask, std::memory_order_release);
    setPosition(region.startFrame);
}

LoopRegion Stream::loopRegion() const {
    LoopRegion region = m_region;
    region.endFrame = std::min(region.endFrame, lengthFrames());
    // Only a length measured shorter than its estimate gets here: the stream ends there.
    if (region.enabled && region.startFrame >= region.endFrame)
        region.enabled = false;
    return region;
}

std::uint64_t Stream::loopPassesHeard() const {
    const std::uint64_t passes = m_passes.load(std::memory_order_acquire);
    return (passes >> kPositionBits) == m_loopSerial ? passes & kPositionMask : 0;
}

void Stream::play(bool restart) {
    if (stateOf(m_control.load(std::memory_order_acquire)) == PlaybackState::Stopped) {
        m_passes.store(static_cast<std::uint64_t>(m_loopSerial) << kPositionBits,
                       std::memory_order_release);
        m_routineEpoch.fetch_add(1, std::memory_order_release);
    }
    // A stream that has played to its end starts again from the beginning, or from the start of
    // the region it ended in.
    if (restart) {
        setPosition(0);
    } else if (ended()) {
        const LoopRegion region = loopRegion();
        setPosition(region.enabled ? region.startFrame : 0);
    }
    m_feed->setConsuming(true);
    std::uint64_t c = m_control.load(std::memory_order_relaxed);
    if (stateOf(c) != PlaybackState::Playing)
        setState(PlaybackState::Playing);
}

bool Stream::pause() {
    if (stateOf(m_control.load(std::memory_order_acquire)) != PlaybackState::Playing)
        return false;
    setState(PlaybackState::Paused);
    m_feed->setConsuming(false);
    return true;
}

void Stream::stop() {
    setState(PlaybackState::Stopped);
    m_feed->setConsuming(false);
}

void Stream::setTempo(float percent) {
    m_settings.tempoPercent = percent;
    pushSettings();
    restartPassInGap();
}

void Stream::setPitch(float semitones) {
    m_settings.pitchSemitones = semitones;
    pushSettings();
}

void Stream::setTempoOptions(const TempoOptions& options) {
    m_settings.options = options;
    pushSettings();
}

void Stream::pushSettings() {
    m_feed->setSettings(m_settings);
    // While nothing plays, what the worker made ahead with the old settings is made again, so
    // that the new ones apply from the very next frame heard.
    const PlaybackState s = stateOf(m_control.load(std::memory_order_acquire));
    if (s != PlaybackState::Playing && !ended())
        setPosition(positionFrames());
}

void Stream::setEqualizerOn(bool on) {
    if (on && !m_eqOn.load(std::memory_order_relaxed))
        m_equalizer.reset();
    m_eqOn.store(on, std::memory_order_release);
}

void Stream::recentOutput(std::array<float, kFftSize>& mono) const {
    const std::uint32_t end = m_recentWrite.load(std::memory_order_acquire);
    for (int i = 0; i < kFftSize; ++i)
        mono[i] = m_recent[(end + static_cast<std::uint32_t>(i)) % kFftSize].load(
            std::memory_order_relaxed);
}

void Stream::render(float* out, int frames, std::int64_t latencyFrames, bool realTime) {
    m_routineView.update();
    const std::uint32_t epoch = m_routineEpoch.load(std::memory_order_acquire);
    if (epoch != m_epochSeen) {
        m_epochSeen = epoch;
        m_seamsTaken = 0;
    }
    for (int done = 0; done < frames;) {
        const int n = std::min(kMaxRenderBlock, frames - done);
        renderChunk(out + static_cast<std::ptrdiff_t>(done) * kChannels, n, realTime);
        done += n;
    }

    const std::uint64_t c = m_control.load(std::memory_order_acquire);
    const std::uint32_t generation = generationOf(c);
    const bool playing = stateOf(c) == PlaybackState::Playing && m_consumerGeneration == generation;
    const double heard = heardPosition(latencyFrames, playing);
    const auto frame = static_cast<std::uint64_t>(
        std::clamp<double>(std::round(heard), 0.0, static_cast<double>(kPositionMask)));
    m_heardAtNs.store(nowNs(), std::memory_order_relaxed);
    m_heardAdvance.store(static_cast<float>(frames * m_ratio), std::memory_order_relaxed);
    m_heardRatio.store(static_cast<float>(m_ratio), std::memory_order_relaxed);
    // A stalled stream is silent: the listener does not hear on until sound comes again.
    m_heardMoving.store(realTime && playing && m_flowing && !m_consumedEnd &&
                            !m_stalled.load(std::memory_order_relaxed),
                        std::memory_order_relaxed);
    m_heard.store((static_cast<std::uint64_t>(m_consumerGeneration) << kPositionBits) | frame,
                  std::memory_order_release);
    m_gapLeft.store(m_gap.left(), std::memory_order_release);
}

double Stream::heardPosition(std::int64_t latencyFrames, bool playing) {
    const std::int64_t heardAt = m_taken - latencyFrames; // frames taken before the one heard
    const bool seamPending = m_seamTaken && heardAt < m_seamTakenAt;
    if (m_seamTaken && !m_seamCounted && !seamPending)
        countSeam();
    const bool seamAhead = playing && seamPending;
    m_heardWrapAt.store(seamAhead ? std::llround(m_beforeSeam) : -1, std::memory_order_relaxed);
    m_heardWrapTo.store(std::llround(m_floor), std::memory_order_relaxed);
    if (!playing)
        return m_nextPosition;
    // What the device plays now left the ring `latencyFrames` frames ago, but never earlier than
    // where this pass (or this generation) started.
    if (seamAhead) {
        const auto behind = static_cast<double>(m_seamTakenAt - heardAt);
        return std::max(std::min(m_floorBeforeSeam, m_beforeSeam), m_beforeSeam - behind * m_ratio);
    }
    return std::max(std::min(m_floor, m_nextPosition),
                    m_nextPosition - static_cast<double>(latencyFrames) * m_ratio);
}

void Stream::passSeam(const BlockInfo& block) {
    if (m_seamTaken && !m_seamCounted)
        countSeam(); // passes shorter than the device's latency
    m_seamTaken = true;
    m_seamCounted = false;
    m_seamSerial = block.seam;
    m_seamTakenAt = m_taken;
    m_beforeSeam = m_nextPosition;
    m_floorBeforeSeam = m_floor;
    m_floor = block.position;
}

void Stream::countSeam() {
    m_seamCounted = true;
    // Only seams of the region in force count; the GUI thread may set a new one meanwhile.
    std::uint64_t passes = m_passes.load(std::memory_order_relaxed);
    if ((passes >> kPositionBits) == m_seamSerial)
        m_passes.compare_exchange_strong(passes, passes + 1, std::memory_order_release,
                                         std::memory_order_relaxed);
}

void Stream::newGeneration(std::uint32_t generation) {
    // A seek: what is left of the current block belongs to the old position.
    m_feed->readFrames(nullptr, m_blockLeft);
    m_blockLeft = 0;
    if (m_hasHeld && m_held.generation != generation) {
        m_feed->readFrames(nullptr, m_held.frames);
        m_hasHeld = false;
    }
    // A restart of the pass whose gap is heard: the gap goes on, and its seam stays counted.
    // Made too late, it plays the pass from its start without a new count-in.
    const bool restartOfPass = m_keepGapGeneration.load(std::memory_order_acquire) == generation;
    const bool keepGap = restartOfPass && m_gap.left() > 0;
    if (keepGap && m_seamTaken && !m_seamCounted)
        countSeam();
    if (!keepGap)
        m_gap.cancel();
    m_freshGeneration = !restartOfPass;
    m_consumerGeneration = generation;
    m_nextPosition = static_cast<double>(m_seekFrame.load(std::memory_order_relaxed));
    m_floor = m_nextPosition;
    m_taken = 0;
    m_seamTaken = false;
    m_flowing = false;
    m_consumedEnd = false;
    m_stalled.store(false, std::memory_order_relaxed);
}

bool Stream::routineAt(const BlockInfo& block, std::uint32_t generation) {
    const RoutineView& view = m_routineView.current();
    const LoopRoutine& routine = view.routine;
    if (block.seam != 0) {
        ++m_seamsTaken;
        if (routine.passLimit > 0 && m_seamsTaken >= routine.passLimit) {
            // The last pass has ended exactly at the end frame: what follows is not played.
            m_feed->readFrames(nullptr, block.frames);
            m_seamTaken = false;
            std::uint64_t passes = m_passes.load(std::memory_order_relaxed);
            if ((passes >> kPositionBits) == block.seam)
                m_passes.compare_exchange_strong(passes, passes + 1, std::memory_order_release,
                                                 std::memory_order_relaxed);
            m_consumedEnd = true;
            m_endedMark.store((generation + 1) & kGenerationMask, std::memory_order_release);
            std::uint64_t expected = pack(generation, PlaybackState::Playing);
            m_control.compare_exchange_strong(expected, pack(generation, PlaybackState::Stopped));
            return false;
        }
        passSeam(block);
        m_gap.start(routine, true, routine.countInEveryPass);
    } else if (m_freshGeneration && view.regionOn &&
               std::abs(block.position - static_cast<double>(view.regionStart)) < 0.5) {
        // Playback starts at the passage: its count-in, without the pause.
        m_gap.start(routine, false, true);
    }
    m_freshGeneration = false;
    return true;
}

void Stream::renderChunk(float* out, int frames, bool realTime) {
    const std::uint64_t c = m_control.load(std::memory_order_acquire);
    const std::uint32_t generation = generationOf(c);
    if (generation != m_consumerGeneration)
        newGeneration(generation);

    const std::size_t samples = static_cast<std::size_t>(frames) * kChannels;
    if (stateOf(c) != PlaybackState::Playing) {
        std::fill(out, out + samples, 0.0f);
        m_stalled.store(false, std::memory_order_relaxed);
        m_sounding = false;
        if (!m_flowing)
            dropStale(generation); // the worker may prepare a new position meanwhile
        return;
    }
    if (!m_sounding) {
        // Starting from silence, volume and pan may jump to their values without a click.
        float left = 1.0f;
        float right = 1.0f;
        targetGains(left, right);
        m_gainLeft.jump(left);
        m_gainRight.jump(right);
        m_sounding = true;
    }
    if (m_consumedEnd) {
        // Playing was asked for again after the end was reached in the same instant.
        std::uint64_t expected = pack(generation, PlaybackState::Playing);
        m_control.compare_exchange_strong(expected, pack(generation, PlaybackState::Stopped));
        std::fill(out, out + samples, 0.0f);
        return;
    }

    const int got = pull(out, frames, generation, realTime);
    std::fill(out + static_cast<std::size_t>(got) * kChannels, out + samples, 0.0f);
    if (got < frames && !m_consumedEnd && m_flowing) {
        m_underruns.fetch_add(static_cast<std::uint64_t>(frames - got), std::memory_order_relaxed);
        m_stalled.store(true, std::memory_order_relaxed);
    } else if (got > 0) {
        m_stalled.store(false, std::memory_order_relaxed);
    }
    if (got > 0)
        m_flowing = true;
    m_framesOutput.fetch_add(got, std::memory_order_relaxed);

    applyEqualizer(out, frames);
    capture(out, frames);
    applyGains(out, frames);
}

int Stream::pull(float* out, int frames, std::uint32_t generation, bool realTime) {
    // A real-time device starts a new position only once a little of it is ready, so that the
    // first frames are not followed by a gap.
    if (realTime && !m_flowing && m_blockLeft == 0 && m_gap.left() == 0 &&
        !m_feed->primed(generation)) {
        dropStale(generation);
        return 0;
    }
    int got = 0;
    while (got < frames) {
        if (m_gap.left() > 0) {
            // Heard time: the source position waits at the start of the pass meanwhile.
            const auto n = static_cast<int>(std::min<std::int64_t>(m_gap.left(), frames - got));
            m_gap.write(out + static_cast<std::ptrdiff_t>(got) * kChannels, n);
            m_taken += n;
            got += n;
            continue;
        }
        if (m_blockLeft == 0) {
            BlockInfo block;
            if (m_hasHeld) {
                block = m_held;
                m_hasHeld = false;
            } else if (!m_feed->popBlock(block)) {
                if (realTime)
                    break;
                // Not real-time: wait for the worker rather than play a gap.
                const std::uint32_t seen = m_feed->produced();
                if (!m_feed->popBlock(block)) {
                    // The worker may be asleep on a ring this side has just emptied.
                    m_feed->consumed();
                    m_feed->waitProduced(seen);
                    continue;
                }
            }
            if (block.generation != generation) {
                m_feed->readFrames(nullptr, block.frames);
                continue;
            }
            if (block.end) {
                m_consumedEnd = true;
                m_nextPosition = block.position;
                m_endedMark.store((generation + 1) & kGenerationMask, std::memory_order_release);
                std::uint64_t expected = pack(generation, PlaybackState::Playing);
                m_control.compare_exchange_strong(expected,
                                                  pack(generation, PlaybackState::Stopped));
                break;
            }
            if (!routineAt(block, generation))
                break;
            m_blockLeft = block.frames;
            m_nextPosition = block.position;
            m_ratio = block.ratio;
            if (m_gap.left() > 0)
                continue;
        }
        const int n = std::min<int>(static_cast<int>(m_blockLeft), frames - got);
        m_feed->readFrames(out + static_cast<std::ptrdiff_t>(got) * kChannels,
                           static_cast<std::size_t>(n));
        m_blockLeft -= static_cast<std::uint32_t>(n);
        m_nextPosition += n * m_ratio;
        m_taken += n;
        got += n;
    }
    if (!realTime && got > 0)
        m_feed->consumed();
    return got;
}

void Stream::dropStale(std::uint32_t generation) {
    // Frames of an earlier position fill the ring for nothing: away with them, so that the worker
    // has room for the new one. The first block of the new position is held for playing.
    BlockInfo block;
    while (!m_hasHeld && m_blockLeft == 0 && m_feed->popBlock(block)) {
        if (block.generation == generation) {
            m_held = block;
            m_hasHeld = true;
        } else {
            m_feed->readFrames(nullptr, block.frames);
        }
    }
}

void Stream::applyEqualizer(float* out, int frames) {
    const bool on = m_eqOn.load(std::memory_order_acquire);
    if (!on && m_eqMix.value() == 0.0f && !m_eqMix.moving())
        return;
    if (on && m_eqMix.value() == 0.0f)
        m_equalizer.clearState();
    m_eqMix.setTarget(on ? 1.0f : 0.0f);
    const bool fading = m_eqMix.moving();
    const std::size_t samples = static_cast<std::size_t>(frames) * kChannels;
    if (fading)
        std::copy(out, out + samples, m_dry.begin());
    m_equalizer.process(out, frames);
    if (!fading)
        return;
    for (int i = 0; i < frames; ++i) {
        const float wet = m_eqMix.next();
        for (int ch = 0; ch < kChannels; ++ch) {
            const std::size_t k = static_cast<std::size_t>(i) * kChannels + ch;
            out[k] = wet * out[k] + (1.0f - wet) * m_dry[k];
        }
    }
}

void Stream::capture(const float* out, int frames) {
    std::uint32_t w = m_recentWrite.load(std::memory_order_relaxed);
    for (int i = 0; i < frames; ++i, ++w)
        m_recent[w % kFftSize].store(0.5f * (out[2 * i] + out[2 * i + 1]),
                                     std::memory_order_relaxed);
    m_recentWrite.store(w % kFftSize, std::memory_order_release);
}

void Stream::targetGains(float& left, float& right) const {
    // Pan is a balance: the far side fades out while the near side stays at full level.
    const float volume = m_volume.load(std::memory_order_relaxed);
    const float pan = m_pan.load(std::memory_order_relaxed);
    left = volume * std::min(1.0f, 1.0f - pan);
    right = volume * std::min(1.0f, 1.0f + pan);
}

void Stream::applyGains(float* out, int frames) {
    float left = 1.0f;
    float right = 1.0f;
    targetGains(left, right);
    m_gainLeft.setTarget(left);
    m_gainRight.setTarget(right);
    if (!m_gainLeft.moving() && !m_gainRight.moving()) {
        if (left == 1.0f && right == 1.0f)
            return;
        for (int i = 0; i < frames; ++i) {
            out[2 * i] *= left;
            out[2 * i + 1] *= right;
        }
        return;
    }
    for (int i = 0; i < frames; ++i) {
        out[2 * i] *= m_gainLeft.next();
        out[2 * i + 1] *= m_gainRight.next();
    }
}

} // namespace brivano::audio
