// The FFmpeg implementation of Decoder.
//
// Positions. The decoder's timeline is what a continuous decode from the start of the file
// produces: the first decoded sample (after the encoder delay FFmpeg trims) is frame 0. While it
// decodes straight on, the decoder counts samples. After a seek it learns where it landed from the
// timestamps of the decoded frames, measured from the timestamp of the very first decoded frame,
// decodes a pre-roll that lets the codec and the resampler settle, and drops everything before
// the target, so that seek-then-read gives the same samples as a continuous decode.
//
// Resampling. A source at another rate goes through swresample at an exact rational ratio. After
// a seek a fresh resampler starts at a source sample whose output index is a whole number (a
// multiple of rate / gcd(rate, 44100)) some way before the target, so its phase is the same as in
// a continuous decode and its filter history is filled with the real signal by the target.
//
// Thread: one owner at a time, except lengthFrames() and lengthIsExact() (any thread).
#pragma once

#include "audio/Decoder.h"
#include "audio/FfmpegInput.h"
#include "audio/FfmpegResampler.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brivano::audio::ffmpeg {

class FfmpegDecoder final : public Decoder {
public:
    static constexpr int kOutputRate = Resampler::kOutputRate;

    // Opens the file and decodes its first audio; nullptr with `error` when that fails.
    static std::unique_ptr<FfmpegDecoder> open(std::shared_ptr<const InputFile> file,
                                               std::string* error);
    ~FfmpegDecoder() override;

    std::int64_t lengthFrames() const override;
    bool lengthIsExact() const override;
    bool seek(std::int64_t frame) override;
    std::int64_t read(float* interleaved, std::int64_t frames) override;

    // The source's own sample rate and FFmpeg's name for its demuxer ("mp3", "mov,mp4,...").
    int sourceRate() const { return m_sourceRate; }
    std::string containerName() const;

    // Sets the exact length (from a scan of the file); from then on reads end there.
    void setExactLength(std::int64_t frames);

private:
    FfmpegDecoder() = default;

    bool openStream(std::string* error);
    bool decodeFirstAudio(std::string* error);
    void resetPosition(std::int64_t feedFrom, std::int64_t outputStart, std::int64_t target);
    bool rewind();
    bool demuxSeek(std::int64_t sourceSample);

    // Decodes until new output is buffered or the stream ends; false when nothing more comes.
    bool decodeMore();
    void handleFrame(AVFrame& frame);
    void appendOutput(std::size_t firstNewSample, int count);
    void finish();
    std::optional<std::int64_t> timelinePosition(const AVFrame& frame) const;
    std::int64_t sourceToOutput(std::int64_t sourceSample) const;
    std::int64_t prerollSamples() const;
    std::size_t bufferedFrames() const { return m_buffer.size() / 2 - m_bufferPos; }

    std::shared_ptr<const InputFile> m_file;
    std::unique_ptr<FfmpegInput> m_input;
    AVStream* m_stream = nullptr;
    CodecContextPtr m_codec;
    PacketPtr m_packet;
    FramePtr m_frame;
    Resampler m_resampler;
    int m_sourceRate = 0;
    bool m_lossless = false;
    // Timestamp (stream time base) of the first frame a decode from the start delivers.
    std::int64_t m_originPts = AV_NOPTS_VALUE;

    // Converted frames not yet read; m_bufferPos frames of it are consumed.
    std::vector<float> m_buffer;
    std::size_t m_bufferPos = 0;

    std::int64_t m_nextSource = 0; // timeline index (source rate) of the next decoded sample
    std::int64_t m_feedFrom = 0;   // decoded samples before this do not go to the resampler
    std::int64_t m_nextOutput = 0; // output index of the next frame the resampler delivers
    std::int64_t m_dropUntil = 0;  // output frames before this are discarded (the seek target)
    bool m_needSync = true;        // the next decoded frame's position comes from its timestamp
    bool m_rewound = false;        // the input was reopened: the next frame is the timeline start
    int m_frameSamples = 0;        // the largest decoded frame seen
    bool m_demuxEnded = false;
    bool m_ended = false;
    int m_badPackets = 0;

    std::atomic<std::int64_t> m_length{0};
    std::atomic<bool> m_lengthExact{false};
};

} // namespace brivano::audio::ffmpeg
