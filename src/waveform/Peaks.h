// The waveform overview's data: the minimum and maximum sample (both channels mixed) of every
// bucket of kFramesPerBucket source frames, and the onsets (clear rises in level) found in them.
//
// Thread: plain values and functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace brivano::waveform {

// 256 frames at 44100 Hz are 5.8 ms: the overview still has a bucket for every pixel column when
// the view is zoomed in to about 5 ms per pixel, and a 60-minute file takes 2.5 MB.
inline constexpr int kFramesPerBucket = 256;

// Samples as 16-bit values (full scale 32767): the strip is at most a few hundred pixels high.
struct PeakPair {
    std::int16_t min = 0;
    std::int16_t max = 0;
    friend bool operator==(const PeakPair&, const PeakPair&) = default;
};

std::int64_t BucketsForFrames(std::int64_t frames);

// Folds interleaved stereo frames into buckets, block by block, as a decoder delivers them.
class PeakAccumulator {
public:
    // Appends every bucket completed by these frames to `out`.
    void add(const float* interleaved, std::int64_t frames, std::vector<PeakPair>& out);
    // Appends the last, partly filled bucket (if any).
    void finish(std::vector<PeakPair>& out);
    std::int64_t framesSeen() const { return m_frames; }

private:
    std::int64_t m_frames = 0;
    int m_inBucket = 0;
    float m_min = 0.0f;
    float m_max = 0.0f;
};

// The level of a bucket: its larger excursion from zero, 0..32767.
int BucketLevel(const PeakPair& pair);

// The onset nearest to `frame` within `withinFrames` either side: the first frame of a bucket
// whose level is at least twice the loudest of the buckets just before it and clearly above
// silence. Nothing when there is none that near.
std::optional<std::int64_t> NearestOnset(std::span<const PeakPair> peaks, std::int64_t frame,
                                         std::int64_t withinFrames);

} // namespace brivano::waveform
