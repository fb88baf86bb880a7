// Where a render's sound goes: a file that appears whole or not at all. The samples go to a
// temporary file in the target's folder, which replaces the target in one rename once everything
// is on disk; an output destroyed before commit() removes its temporary file, so a failure or a
// cancelled render leaves no partial file and any older file of that name untouched.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace brivano::render {

enum class SampleFormat { Pcm16, Float32 };

inline std::size_t bytesPerSample(SampleFormat f) {
    return f == SampleFormat::Float32 ? 4 : 2;
}

// The file types a render can write.
enum class OutputFormat { Wav, Flac, Mp3, Opus };

// The type named by a path's extension (case aside): .wav, .flac, .mp3 or .opus.
std::optional<OutputFormat> outputFormatOf(const std::string& path);
// "wav", "flac", "mp3" or "opus".
std::optional<OutputFormat> outputFormatNamed(const std::string& name);
const char* extensionOf(OutputFormat format); // without the dot

class OutputFile {
public:
    virtual ~OutputFile() = default;

    // The format in which append() takes frames.
    virtual SampleFormat format() const = 0;
    // False with the reason when the folder cannot take the file.
    virtual bool open(const std::string& path, std::string* error) = 0;
    virtual bool write(const float* interleaved, std::size_t frames, std::string* error) = 0;
    // Appends `frames` frames already in format(), read from file `fd` at byte `offset`.
    virtual bool append(int fd, std::int64_t offset, std::size_t frames, std::string* error) = 0;
    virtual bool commit(std::string* error) = 0;

    virtual std::uint64_t framesWritten() const = 0;
    // Samples beyond full scale that a 16-bit file had to cut.
    virtual std::uint64_t clippedSamples() const = 0;
};

// WAV is 16-bit unless `floatWav`; FLAC is 16-bit, MP3 192 kbit/s, Opus 128 kbit/s (at 48 kHz).
std::unique_ptr<OutputFile> makeOutputFile(OutputFormat format, bool floatWav);

} // namespace brivano::render
