// Converts decoded frames of any layout, sample format and rate to 44100 Hz interleaved stereo
// float. Mono is copied to both channels at full level; more channels are mixed down.
//
// Thread: one owner at a time.
#pragma once

#include "audio/FfmpegTypes.h"

#include <string>
#include <vector>

namespace brivano::audio::ffmpeg {

class Resampler {
public:
    static constexpr int kOutputRate = 44100;

    Resampler() = default;
    ~Resampler() { av_channel_layout_uninit(&m_layout); }
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // Sets up for frames like `frame`; false with `error` when swresample refuses the format.
    bool configure(const AVFrame& frame, std::string* error);
    bool configured() const { return m_context != nullptr; }
    // True when `frame` has the layout, format and rate of the current set-up.
    bool matches(const AVFrame& frame) const;
    int inputRate() const { return m_inputRate; }

    // Forgets all history, as if freshly configured (after a seek).
    bool reset(std::string* error);

    // Appends the converted samples of `frame`, skipping its first `offset` samples, to `out`
    // (interleaved stereo). Returns the number of frames appended, or a negative AVERROR.
    int convert(const AVFrame& frame, int offset, std::vector<float>& out);
    // Appends what the filter still holds at the end of the stream.
    int drain(std::vector<float>& out);

private:
    int run(const std::uint8_t** input, int count, std::vector<float>& out);

    SwrPtr m_context;
    AVChannelLayout m_layout{};
    AVSampleFormat m_format = AV_SAMPLE_FMT_NONE;
    int m_inputRate = 0;
};

} // namespace brivano::audio::ffmpeg
