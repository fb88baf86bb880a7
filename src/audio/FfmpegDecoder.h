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
// Length. WAV, FLAC and MP4 state their exact length in the header. For the others a background
// thread measures it right after open: for MP3 and ADTS AAC it first reads every packet (no
// decoding) into a PacketIndex, which from then on also makes seeks exact; then a second decoder
// decodes the last second of the file, and where that decode ends is the length.
//
// Thread: one owner at a time, except lengthFrames(), lengthIsExact() and waitForExactLength()
// (any thread). The background thread has its own FFmpeg contexts and shares only the file.
#pragma once

#include "audio/Decoder.h"
#include "audio/FfmpegIndex.h"
#include "audio/FfmpegInput.h"
#include "audio/FfmpegOgg.h"
#include "audio/FfmpegResampler.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace brivano::audio::ffmpeg {

class FfmpegDecoder final : public Decoder {
public:
    static constexpr int kOutputRate = Resampler::kOutputRate;

    struct Options {
        // Measure the exact length on a background thread when the header does not give it.
        bool measureLength = true;
        // Ends all reading at once when requested (for decoders used on a background thread).
        std::stop_token stop;
    };

    // Opens the file and decodes its first audio; nullptr with `error` when that fails.
    static std::unique_ptr<FfmpegDecoder> open(std::shared_ptr<const InputFile> file,
                                               std::string* error, Options options);
    ~FfmpegDecoder() override;

    std::int64_t lengthFrames() const override;
    bool lengthIsExact() const override;
    std::int64_t waitForExactLength() override;
    bool seek(std::int64_t frame) override;
    std::int64_t read(float* interleaved, std::int64_t frames) override;
    std::string description() const override;

    // The source's own sample rate and FFmpeg's name for its demuxer ("mp3", "mov,mp4,...").
    int sourceRate() const { return m_sourceRate; }
    std::string containerName() const;

    // Sets the exact length (from a scan of the file); from then on reads end there.
    void setExactLength(std::int64_t frames);
    // From now on, seeks use `index` (thread-safe).
    void setPacketIndex(std::shared_ptr<const PacketIndex> index);

    // Decodes from `fromFrame` to the end of the stream and returns where it ends, or nothing
    // when no audio could be decoded from there.
    std::optional<std::int64_t> measureEnd(std::int64_t fromFrame);

private:
    FfmpegDecoder() = default;

    // What the background measurement needs, copied before it starts: the owner's thread may
    // reopen the input meanwhile.
    struct LengthJob {
        bool headerIsExact = false;
        std::int64_t headerLength = 0;
        bool needsIndex = false;
        int streamIndex = -1;
        std::int64_t originPts = 0;
        AVRational timeBase{0, 1};
        int sourceRate = 0;
    };
    LengthJob lengthJob() const;
    void measureLengthInBackground(const LengthJob& job, std::stop_token stop);
    void finishLengthJob();
    std::shared_ptr<const PacketIndex> packetIndex() const;
    bool openStream(std::string* error);
    bool decodeFirstAudio(std::string* error);
    void resetPosition(std::int64_t feedFrom, std::int64_t outputStart, std::int64_t target);
    bool rewind();
    bool demuxSeek(std::int64_t sourceSample);
    bool avoidOggLastPage();

    // Decodes until new output is buffered or the stream ends; false when nothing more comes.
    bool decodeMore();
    void handleFrame(AVFrame& frame);
    void appendOutput(std::size_t firstNewSample, int count);
    void finish();
    std::optional<std::int64_t> timelinePosition(const AVFrame& frame) const;
    std::int64_t sourceToOutput(std::int64_t sourceSample) const;
    static std::int64_t sourceToOutput(std::int64_t sourceSample, int sourceRate);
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
    bool m_haveOrigin = false;
    std::int64_t m_originPts = 0;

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

    std::stop_token m_stop;
    // The index a seek moved by, for giving the packets that follow their timestamps.
    std::shared_ptr<const PacketIndex> m_seekIndex;
    bool m_isOgg = false;
    std::optional<std::optional<OggTail>> m_oggTail; // looked up on the first seek
    std::int64_t m_firstPacketPos = -1;              // where the audio starts in the file
    bool m_packetWaiting = false;                    // m_packet holds a packet read ahead

    std::atomic<std::int64_t> m_length{0};
    std::atomic<bool> m_lengthExact{false};
    mutable std::mutex m_lengthMutex; // guards m_index; m_lengthJobDone changes under it
    std::condition_variable m_lengthChanged;
    // Atomic as well: the waiter reads it in the condition variable's predicate, and a
    // ThreadSanitizer build of the tests cannot see every unlock inside the wait.
    std::atomic<bool> m_lengthJobDone{true};
    std::shared_ptr<const PacketIndex> m_index;
    // Last member: stopped and joined first on destruction, while everything it uses exists.
    std::jthread m_lengthJob;
};

} // namespace brivano::audio::ffmpeg
