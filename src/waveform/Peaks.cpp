/*
 * Turns decoded stereo audio into min/max buckets and finds onsets in them. PeakAccumulator
 * averages the two channels of each frame and keeps a running minimum and maximum until
 * kFramesPerBucket frames are in, then emits a PeakPair. Its state carries across add calls, so a
 * bucket can span two decoder blocks. finish emits the last, partly filled bucket. NearestOnset
 * scans the buckets within a frame window and compares each against the few buckets before it.
 */
#include "waveform/Peaks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace brivano::waveform {

namespace {

// Clamps before scaling, so output stays within -32767 to 32767 and -32768 never occurs. For
// example, 0.5 becomes lround(16383.5) = 16384.
std::int16_t toSample(float value) {
    return static_cast<std::int16_t>(std::lround(std::clamp(value, -1.0f, 1.0f) * 32767.0f));
}

// A rise counts when a bucket is twice (6 dB) as loud as the loudest of the ~23 ms before it,
// and louder than -30 dBFS, so that noise in a quiet passage does not count as a note.
constexpr int kOnsetLookBack = 4;
constexpr int kOnsetFloor = 1036; // 32767 * 10^(-30/20)

// The caller must pass a bucket index below peaks.size(). Bucket 0 has nothing before it, so
// `before` stays 0 and any bucket above the floor counts as an onset.
bool isOnset(std::span<const PeakPair> peaks, std::size_t bucket) {
    const int level = BucketLevel(peaks[bucket]);
    if (level < kOnsetFloor)
        return false;
    const std::size_t from = bucket >= kOnsetLookBack ? bucket - kOnsetLookBack : 0;
    int before = 0;
    for (std::size_t i = from; i < bucket; ++i)
        before = std::max(before, BucketLevel(peaks[i]));
    return level >= 2 * before;
}

} // namespace

std::int64_t BucketsForFrames(std::int64_t frames) {
    // Rounds up, so a trailing partial bucket counts. For example, 257 frames give 2 buckets, and
    // 0 or negative frames give none.
    return frames <= 0 ? 0 : (frames + kFramesPerBucket - 1) / kFramesPerBucket;
}

void PeakAccumulator::add(const float* interleaved, std::int64_t frames,
                          std::vector<PeakPair>& out) {
    for (std::int64_t i = 0; i < frames; ++i) {
        const float mixed = 0.5f * (interleaved[2 * i] + interleaved[2 * i + 1]);
        if (m_inBucket == 0) {
            m_min = mixed;
            m_max = mixed;
        } else {
            m_min = std::min(m_min, mixed);
            m_max = std::max(m_max, mixed);
        }
        if (++m_inBucket == kFramesPerBucket) {
            out.push_back({toSample(m_min), toSample(m_max)});
            m_inBucket = 0;
        }
    }
    // Counts every frame handed in, including those still in an unfinished bucket, so framesSeen
    // is the exact decoded length.
    m_frames += frames;
}

void PeakAccumulator::finish(std::vector<PeakPair>& out) {
    if (m_inBucket > 0)
        out.push_back({toSample(m_min), toSample(m_max)});
    // Resetting here means a second call to finish appends nothing.
    m_inBucket = 0;
}

int BucketLevel(const PeakPair& pair) {
    return std::max(std::abs(static_cast<int>(pair.min)), std::abs(static_cast<int>(pair.max)));
}

std::optional<std::int64_t> NearestOnset(std::span<const PeakPair> peaks, std::int64_t frame,
                                         std::int64_t withinFrames) {
    if (peaks.empty() || withinFrames < 0)
        return std::nullopt;
    const std::int64_t last = static_cast<std::int64_t>(peaks.size()) - 1;
    // first is the lowest bucket starting at or after frame − withinFrames. end is the highest
    // bucket starting at or before frame + withinFrames. For example, frame 1000 with a window of
    // 300 gives (700 + 255) / 256 = 3 and 1300 / 256 = 5, so buckets 3 to 5 are scanned. When the
    // window lies beyond either end, the clamps leave first greater than end and the loop does not
    // run.
    const std::int64_t first = std::clamp<std::int64_t>(
        (frame - withinFrames + kFramesPerBucket - 1) / kFramesPerBucket, 0, last + 1);
    const std::int64_t end =
        std::clamp<std::int64_t>((frame + withinFrames) / kFramesPerBucket, -1, last);
    std::optional<std::int64_t> best;
    for (std::int64_t b = std::max<std::int64_t>(first, 0); b <= end; ++b) {
        if (!isOnset(peaks, static_cast<std::size_t>(b)))
            continue;
        const std::int64_t at = b * kFramesPerBucket;
        // Uses a strict comparison, so on a tie the earlier onset is kept.
        if (!best || std::llabs(at - frame) < std::llabs(*best - frame))
            best = at;
    }
    return best;
}

} // namespace brivano::waveform
