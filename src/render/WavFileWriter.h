// Writes a 44100 Hz stereo WAV file, 16-bit PCM or 32-bit float, so that it appears whole or not
// at all (see OutputFile.h).
#pragma once

#include "render/OutputFile.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace brivano::render {

// Float samples to 16-bit, rounded to the nearest step the way the decoder reads 16-bit files
// back, so that 16-bit sound passed through unchanged comes out bit for bit. Returns how many
// samples lay beyond full scale (written as full scale).
std::uint64_t toPcm16(const float* in, std::int16_t* out, std::size_t samples);

class WavFileWriter : public OutputFile {
public:
    using Format = SampleFormat;

    explicit WavFileWriter(Format format = Format::Pcm16) : m_format(format) {}
    SampleFormat format() const override { return m_format; }
    ~WavFileWriter() override;
    WavFileWriter(const WavFileWriter&) = delete;
    WavFileWriter& operator=(const WavFileWriter&) = delete;

    // False with the system's reason when the folder cannot take the file.
    bool open(const std::string& path, std::string* error) override;
    bool write(const float* interleaved, std::size_t frames, std::string* error) override;
    // Appends `frames` frames already in this writer's format, read from file `fd` at byte
    // `offset`, copied inside the kernel where it can.
    bool append(int fd, std::int64_t offset, std::size_t frames, std::string* error) override;
    bool commit(std::string* error) override;

    std::uint64_t framesWritten() const override { return m_frames; }
    // 16-bit only: samples given to write() beyond full scale, written as full scale.
    std::uint64_t clippedSamples() const override { return m_clipped; }

private:
    bool writeHeader(std::string* error);
    void discard();

    std::string m_path;
    std::string m_tempPath;
    std::FILE* m_file = nullptr;
    Format m_format;
    std::uint64_t m_frames = 0;
    std::uint64_t m_clipped = 0;
    std::vector<std::int16_t> m_pcm;
};

} // namespace brivano::render
