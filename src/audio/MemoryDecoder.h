// A decoder over frames held in memory: generated sound for tests, benchmarks and tools, played
// through AudioEngine::createStream(std::unique_ptr<Decoder>).
//
// Thread: one owner at a time, like every Decoder.
#pragma once

#include "audio/Decoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace brivano::audio {

class MemoryDecoder : public Decoder {
public:
    // `interleaved` holds stereo frames at 44100 Hz.
    explicit MemoryDecoder(std::vector<float> interleaved) : m_samples(std::move(interleaved)) {}

    std::int64_t lengthFrames() const override {
        return static_cast<std::int64_t>(m_samples.size() / 2);
    }
    bool seek(std::int64_t frame) override {
        if (frame < 0 || frame > lengthFrames())
            return false;
        m_next = frame;
        return true;
    }
    std::int64_t read(float* interleaved, std::int64_t frames) override {
        const std::int64_t n = std::clamp<std::int64_t>(lengthFrames() - m_next, 0, frames);
        if (n > 0)
            std::memcpy(interleaved, m_samples.data() + m_next * 2,
                        static_cast<std::size_t>(n) * 2 * sizeof(float));
        m_next += n;
        return n;
    }

private:
    std::vector<float> m_samples;
    std::int64_t m_next = 0;
};

} // namespace brivano::audio
