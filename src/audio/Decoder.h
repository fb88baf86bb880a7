// Streams an audio file as 44100 Hz stereo float frames, never holding the whole file in memory.
// Only the local file is ever opened: FFmpeg is restricted to the file protocol, so a playlist or
// container that points elsewhere cannot make it open another file or address.
//
// Thread: one owner at a time (the stream's decoder worker, or a test).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace brivano::audio {

class Decoder {
public:
    virtual ~Decoder() = default;

    // nullptr when the file cannot be opened or holds no decodable audio; `error` says why.
    static std::unique_ptr<Decoder> open(const std::string& utf8Path, std::string* error);

    // Exact length in frames at 44100 Hz.
    virtual std::int64_t lengthFrames() const = 0;
    // After seek(f), read() returns the frames a continuous decode returns from frame f.
    virtual bool seek(std::int64_t frame) = 0;
    // Reads up to `frames` interleaved stereo frames; returns how many were read, 0 at the end.
    virtual std::int64_t read(float* interleaved, std::int64_t frames) = 0;
};

} // namespace brivano::audio
