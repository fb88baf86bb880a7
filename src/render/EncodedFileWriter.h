// Writes FLAC, MP3 or Opus with FFmpeg's encoders, whole or not at all (see OutputFile.h). Takes
// 44100 Hz stereo float frames; Opus is resampled to 48 kHz, the only rate it codes.
#pragma once

#include "audio/FfmpegTypes.h"
#include "render/OutputFile.h"

#include <vector>

namespace brivano::render {

class EncodedFileWriter : public OutputFile {
public:
    explicit EncodedFileWriter(OutputFormat format);
    ~EncodedFileWriter() override;
    EncodedFileWriter(const EncodedFileWriter&) = delete;
    EncodedFileWriter& operator=(const EncodedFileWriter&) = delete;

    SampleFormat format() const override { return SampleFormat::Float32; }
    bool open(const std::string& path, std::string* error) override;
    bool write(const float* interleaved, std::size_t frames, std::string* error) override;
    bool append(int fd, std::int64_t offset, std::size_t frames, std::string* error) override;
    bool commit(std::string* error) override;
    std::uint64_t framesWritten() const override { return m_frames; }
    std::uint64_t clippedSamples() const override { return m_clipped; }

private:
    bool fail(std::string* error, const std::string& what, int code = 0);
    // Encodes whole frames from the queue; with `last`, also the rest and the encoder's tail.
    bool encodeQueued(bool last, std::string* error);
    bool drainPackets(std::string* error);
    // Frees the contexts (closing the temporary file first) and removes the temporary file.
    void discard();

    OutputFormat m_format;
    std::string m_path;
    std::string m_tempPath;
    audio::ffmpeg::OutputContextPtr m_container;
    audio::ffmpeg::CodecContextPtr m_codec;
    audio::ffmpeg::SwrPtr m_resampler;
    audio::ffmpeg::AudioFifoPtr m_queue;
    audio::ffmpeg::FramePtr m_frame;
    audio::ffmpeg::PacketPtr m_packet;
    std::int64_t m_nextPts = 0;
    std::uint64_t m_frames = 0;
    std::uint64_t m_clipped = 0;
    std::vector<float> m_read;
};

} // namespace brivano::render
