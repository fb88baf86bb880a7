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

    // Length in frames at 44100 Hz. Exact once lengthIsExact() is true; before that an estimate
    // from the file's header (see lengthIsExact). Callable from any thread.
    virtual std::int64_t lengthFrames() const = 0;
    // Some files do not state their exact length (MP3, ADTS AAC, Ogg, WMA): the decoder then
    // measures it on a background thread right after open, without delaying the first audio, and
    // lengthFrames() changes from the estimate to the exact value once. Callers that show the
    // length poll lengthIsExact() (cheap, any thread) and read lengthFrames() again when it turns
    // true. Until then, seeks in such files land within a few milliseconds of the target.
    virtual bool lengthIsExact() const { return true; }
    // Blocks until the length is exact and returns it (for tools and tests; any thread).
    virtual std::int64_t waitForExactLength() { return lengthFrames(); }

    // After seek(f), read() returns the frames a continuous decode returns from frame f.
    virtual bool seek(std::int64_t frame) = 0;
    // Reads up to `frames` interleaved stereo frames; returns how many were read, 0 at the end.
    virtual std::int64_t read(float* interleaved, std::int64_t frames) = 0;
};

} // namespace brivano::audio
