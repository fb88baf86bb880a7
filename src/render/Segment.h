// One stretch of a render, made by its own engine on a null output, so that several stretches
// can be made at once on several cores. The frames go to an unnamed temporary file, already in
// the output's sample format so that they can be copied as they are; a map of output frames to
// the source frames heard lets the stretches be joined where they overlap.
#pragma once

#include "audio/AudioEngine.h"
#include "render/RenderOptions.h"
#include "render/WavFileWriter.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace brivano::render {

class Segment {
public:
    Segment() = default;
    ~Segment();
    Segment(const Segment&) = delete;
    Segment& operator=(const Segment&) = delete;

    // Renders the source frames [from, to) as heard, `passes` times over through the engine's
    // loop with the options' routine around the passes (pauses, count-in, a tempo per pass), with
    // the options' sound settings, into a temporary file in `folder`. `done` counts
    // the frames made, for progress; `cancel` (may be null) ends it early, as a failure.
    bool render(const RenderOptions& options, SampleFormat format, const std::string& folder,
                std::int64_t from, std::int64_t to, int passes, std::atomic<std::int64_t>& done,
                const std::atomic<bool>* cancel, std::string* error);

    std::int64_t frames() const { return m_frames; }
    // The output frame at which `source` is heard (interpolated between the engine's blocks);
    // for a segment of one pass.
    double frameAt(std::int64_t source) const;
    // Reads `count` frames from output frame `at`.
    bool read(std::int64_t at, std::int64_t count, float* out) const;
    // For copying frames as they are: the file and the byte where output frame `at` starts.
    int fd() const { return m_fd; }
    std::int64_t byteOffset(std::int64_t at) const {
        return at * audio::kChannels * static_cast<std::int64_t>(bytesPerSample(m_format));
    }
    std::uint64_t clippedSamples() const { return m_clipped; }

private:
    int m_fd = -1;
    SampleFormat m_format = SampleFormat::Float32;
    std::int64_t m_frames = 0;
    std::uint64_t m_clipped = 0;
    // (output frame, source frame heard there) after every block.
    std::vector<std::pair<std::int64_t, std::int64_t>> m_map;
};

} // namespace brivano::render
