// Writes a 44100 Hz stereo 32-bit float WAV file so that it appears whole or not at all: the
// samples go to a temporary file in the target's folder, which replaces the target in one rename
// once everything is on disk. A writer destroyed before commit() removes its temporary file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace brivano::render {

class WavFileWriter {
public:
    WavFileWriter() = default;
    ~WavFileWriter();
    WavFileWriter(const WavFileWriter&) = delete;
    WavFileWriter& operator=(const WavFileWriter&) = delete;

    // False with the system's reason when the folder cannot take the file.
    bool open(const std::string& path, std::string* error);
    bool write(const float* interleaved, std::size_t frames, std::string* error);
    bool commit(std::string* error);

    std::uint64_t framesWritten() const { return m_frames; }

private:
    bool writeHeader(std::string* error);
    void discard();

    std::string m_path;
    std::string m_tempPath;
    std::FILE* m_file = nullptr;
    std::uint64_t m_frames = 0;
};

} // namespace brivano::render
