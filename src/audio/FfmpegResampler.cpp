/*
 * Converts decoded frames of any sample format, channel layout and rate to interleaved stereo
 * float at kOutputRate through swresample. configure records a frame's parameters and builds a
 * context through reset; matches reports whether a later frame can use that context; reset builds
 * a fresh one with the same parameters, dropping the filter history. convert and drain both append
 * to the caller's vector through run.
 */
#include "audio/FfmpegResampler.h"

#include <array>

namespace brivano::audio::ffmpeg {

namespace {

// A frame's layout, with a missing channel order replaced by FFmpeg's default for the count.
AVChannelLayout layoutOf(const AVFrame& frame) {
    AVChannelLayout layout{};
    // A layout with unspecified order or one that fails the check is replaced by the default
    // layout for its channel count.
    if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC ||
        av_channel_layout_check(&frame.ch_layout) == 0)
        av_channel_layout_default(&layout, frame.ch_layout.nb_channels);
    else
        av_channel_layout_copy(&layout, &frame.ch_layout);
    return layout;
}

} // namespace

bool Resampler::configure(const AVFrame& frame, std::string* error) {
    m_context.reset();
    av_channel_layout_uninit(&m_layout);
    m_layout = layoutOf(frame);
    m_format = static_cast<AVSampleFormat>(frame.format);
    m_inputRate = frame.sample_rate;
    return reset(error);
}

bool Resampler::matches(const AVFrame& frame) const {
    if (!m_context || frame.format != m_format || frame.sample_rate != m_inputRate)
        return false;
    AVChannelLayout layout = layoutOf(frame);
    const bool same = av_channel_layout_compare(&layout, &m_layout) == 0;
    av_channel_layout_uninit(&layout);
    return same;
}

bool Resampler::reset(std::string* error) {
    m_context.reset();
    // A frame with no channels, no rate or no format leaves no context, so matches returns false
    // until a valid configure.
    if (m_layout.nb_channels <= 0 || m_inputRate <= 0 || m_format == AV_SAMPLE_FMT_NONE) {
        if (error)
            *error = "the audio stream has no valid sample format";
        return false;
    }
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    SwrContext* raw = nullptr;
    int result = swr_alloc_set_opts2(&raw, &stereo, AV_SAMPLE_FMT_FLT, kOutputRate, &m_layout,
                                     m_format, m_inputRate, 0, nullptr);
    SwrPtr context(raw);
    // The matrix has one input row with stride 1: the two coefficients send the single channel to
    // left and right at unchanged level.
    if (result >= 0 && m_layout.nb_channels == 1) {
        // swresample would put a lone channel at -3 dB on each side; we want it as it is.
        const std::array<double, 2> fullLevel{1.0, 1.0};
        result = swr_set_matrix(context.get(), fullLevel.data(), 1);
    }
    if (result >= 0)
        result = swr_init(context.get());
    if (result < 0) {
        if (error)
            *error = "cannot convert the audio format (" + errorText(result) + ")";
        return false;
    }
    m_context = std::move(context);
    return true;
}

int Resampler::convert(const AVFrame& frame, int offset, std::vector<float>& out) {
    // `offset` skips leading samples of the frame; nothing to convert returns 0 and leaves `out`
    // untouched.
    const int count = frame.nb_samples - offset;
    if (count <= 0)
        return 0;
    const int bytesPerSample = av_get_bytes_per_sample(m_format);
    std::array<const std::uint8_t*, AV_NUM_DATA_POINTERS> planes{};
    const std::uint8_t** input = planes.data();
    std::vector<const std::uint8_t*> manyPlanes;
    // Planar input moves each channel's pointer by offset × bytes per sample; packed input moves
    // its single plane by that times the channel count, so 100 samples of packed 16-bit stereo
    // skip 400 bytes.
    if (av_sample_fmt_is_planar(m_format)) {
        const int channels = m_layout.nb_channels;
        // More channels than the frame's fixed pointer array holds need a heap array for the plane
        // pointers.
        if (channels > AV_NUM_DATA_POINTERS) {
            manyPlanes.resize(static_cast<std::size_t>(channels));
            input = manyPlanes.data();
        }
        for (int channel = 0; channel < channels; ++channel)
            input[channel] = frame.extended_data[channel] + offset * bytesPerSample;
    } else {
        input[0] = frame.extended_data[0] + offset * bytesPerSample * m_layout.nb_channels;
    }
    return run(input, count, out);
}

int Resampler::drain(std::vector<float>& out) {
    if (!m_context)
        return 0;
    // A null input with count 0 makes swresample flush the samples its filter still holds.
    return run(nullptr, 0, out);
}

int Resampler::run(const std::uint8_t** input, int count, std::vector<float>& out) {
    // `out` grows by the upper bound of output frames × 2 floats and is then cut to what
    // swr_convert produced; a negative result keeps the old size and is returned as it is.
    const int capacity = swr_get_out_samples(m_context.get(), count);
    if (capacity <= 0)
        return capacity;
    const std::size_t oldSize = out.size();
    out.resize(oldSize + static_cast<std::size_t>(capacity) * 2);
    auto* target = reinterpret_cast<std::uint8_t*>(out.data() + oldSize);
    const int produced = swr_convert(m_context.get(), &target, capacity, input, count);
    out.resize(oldSize + static_cast<std::size_t>(produced > 0 ? produced : 0) * 2);
    return produced;
}

} // namespace brivano::audio::ffmpeg
