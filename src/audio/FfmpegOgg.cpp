#include "audio/FfmpegOgg.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <unistd.h>
#include <vector>

namespace brivano::audio::ffmpeg {

namespace {

// An Ogg page is at most 27 + 255 + 255 * 255 bytes; two of them fit in this.
constexpr std::int64_t kTailBytes = 2 * (27 + 255 + 255 * 255);
constexpr std::size_t kHeaderSize = 27;

// The size of the page whose header starts at `at`, if a whole page header is there.
std::optional<std::int64_t> pageSize(const std::vector<std::uint8_t>& data, std::size_t at) {
    if (at + kHeaderSize > data.size() || std::memcmp(&data[at], "OggS", 4) != 0 ||
        data[at + 4] != 0)
        return std::nullopt;
    const std::size_t segments = data[at + 26];
    if (at + kHeaderSize + segments > data.size())
        return std::nullopt;
    std::int64_t size = static_cast<std::int64_t>(kHeaderSize + segments);
    for (std::size_t i = 0; i < segments; ++i)
        size += data[at + kHeaderSize + i];
    return size;
}

} // namespace

std::optional<OggTail> findOggTail(const InputFile& file) {
    const std::int64_t start = std::max<std::int64_t>(file.size() - kTailBytes, 0);
    std::vector<std::uint8_t> data(static_cast<std::size_t>(file.size() - start));
    const ssize_t got = ::pread(file.descriptor(), data.data(), data.size(), start);
    if (got != static_cast<ssize_t>(data.size()))
        return std::nullopt;

    // Every place where a page could start, with the offset where it would end.
    std::map<std::int64_t, std::int64_t> startsByEnd;
    for (std::size_t at = 0; at + kHeaderSize <= data.size(); ++at) {
        if (const auto size = pageSize(data, at))
            startsByEnd[static_cast<std::int64_t>(at) + *size] = static_cast<std::int64_t>(at);
    }
    // A chain of two pages ending exactly at the end of the file cannot be a chance match.
    const auto last = startsByEnd.find(static_cast<std::int64_t>(data.size()));
    if (last == startsByEnd.end())
        return std::nullopt;
    const auto previous = startsByEnd.find(last->second);
    if (previous == startsByEnd.end())
        return std::nullopt;
    return OggTail{start + last->second, start + previous->second};
}

} // namespace brivano::audio::ffmpeg
