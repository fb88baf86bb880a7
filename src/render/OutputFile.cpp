/*
 * Maps format names and path extensions to OutputFormat through one table, and picks the writer
 * class for each format.
 */
#include "render/OutputFile.h"

#include "render/EncodedFileWriter.h"
#include "render/WavFileWriter.h"

#include <algorithm>
#include <cctype>

namespace brivano::render {

namespace {

// Used in both directions; the names are lowercase because lookups lowercase their input first.
constexpr std::pair<const char*, OutputFormat> kNames[] = {
    {"wav", OutputFormat::Wav},
    {"flac", OutputFormat::Flac},
    {"mp3", OutputFormat::Mp3},
    {"opus", OutputFormat::Opus},
};

} // namespace

std::optional<OutputFormat> outputFormatNamed(const std::string& name) {
    std::string lower = name;
    // Goes through unsigned char, because std::tolower on a negative char is undefined; "FLAC"
    // thus finds Flac.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& [text, format] : kNames) {
        if (lower == text)
            return format;
    }
    return std::nullopt;
}

std::optional<OutputFormat> outputFormatOf(const std::string& path) {
    const auto dot = path.rfind('.');
    const auto slash = path.rfind('/');
    // The dot has to come after the last slash: "a.b/track" gives nothing, "song.Mp3" gives Mp3,
    // and "song." looks up "" and gives nothing.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::nullopt;
    return outputFormatNamed(path.substr(dot + 1));
}

const char* extensionOf(OutputFormat format) {
    for (const auto& [text, f] : kNames) {
        if (f == format)
            return text;
    }
    return "wav";
}

// Only WAV goes to WavFileWriter; every other format goes to the FFmpeg encoder.
std::unique_ptr<OutputFile> makeOutputFile(OutputFormat format, bool floatWav) {
    if (format == OutputFormat::Wav)
        return std::make_unique<WavFileWriter>(floatWav ? SampleFormat::Float32
                                                        : SampleFormat::Pcm16);
    return std::make_unique<EncodedFileWriter>(format);
}

} // namespace brivano::render
