// Streams an audio file as 44100 Hz stereo float frames, never holding the whole file in memory.
// Mono is copied to both channels; more channels are mixed down to two.
// Only the local file is ever opened: FFmpeg reads it through our own I/O and may open nothing
// else, and only the demuxers of the player's audio formats are allowed, so a playlist or a
// container that points elsewhere cannot make it open another file or address.
//
// Thread: one owner at a time (the stream's decoder worker, or a test), except where a member
// says otherwise.
#pragma once

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>

namespace brivano::audio {

class Decoder {
public:
    virtual ~Decoder() = default;

    // nullptr when the file cannot be opened or holds no decodable audio; `error` says why.
    static std::unique_ptr<Decoder> open(const std::string& utf8Path, std::string* error);
    // The same for a decoder that reads the file once from start to end on a background thread
    // (an overview of the whole file): no length measurement of its own, since reading to the
    // end finds the length anyway, and every read ends at once when `stop` is requested.
    static std::unique_ptr<Decoder> openForScan(const std::string& utf8Path, std::string* error,
                                                std::stop_token stop);

    // Length in frames at 44100 Hz: what a read from the start to the end delivers. Callable
    // from any thread.
    //
    // Right after open it comes from the file's header. Where the header states it exactly
    // (WAV, FLAC, MP4/M4A) lengthIsExact() is true at once; for MP3, ADTS AAC, Ogg and WMA it
    // is an estimate and lengthIsExact() is false. A background thread started by open (after
    // the first audio is ready, at low priority) then measures the length by decoding the file's
    // last second (MP3 and ADTS AAC: after reading all packet headers once, which also makes
    // later seeks exact and fast). When it is done, lengthFrames() holds the measured value and
    // lengthIsExact() turns true. A damaged file can end before its header says; the length then
    // drops to where the audio really ends, found by that measurement or by a read reaching the
    // end. Callers that show the length poll lengthIsExact() and lengthFrames() (cheap atomics)
    // and take the new value when it changes.
    virtual std::int64_t lengthFrames() const = 0;
    virtual bool lengthIsExact() const { return true; }
    // Blocks until the background measurement is done and returns the length (for tools and
    // tests; any thread). If the file could not be measured, the header's estimate.
    virtual std::int64_t waitForExactLength() { return lengthFrames(); }
    // After seek(f), read() returns the frames a continuous decode returns from frame f, sample
    // for sample. A frame at or past the end leaves read() returning 0; a negative frame is
    // refused (false), as is a file that can no longer be read.
    virtual bool seek(std::int64_t frame) = 0;
    // Reads up to `frames` interleaved stereo frames; returns how many were read, 0 at the end.
    virtual std::int64_t read(float* interleaved, std::int64_t frames) = 0;

    // What decodes the source, for diagnostics ("mp3 in mp3, 48000 Hz, 2 channels"); empty
    // where there is nothing to tell.
    virtual std::string description() const { return {}; }
};

} // namespace brivano::audio
