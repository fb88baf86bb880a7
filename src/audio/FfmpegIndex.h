// Where each packet of a file's audio stream starts, and its timestamp.
//
// MP3 and ADTS AAC carry no reliable table of contents: FFmpeg seeks in them by guessing a byte
// position from the bitrate (or a coarse Xing table) and guesses the timestamp with it. A
// continuous read from the start, however, counts every packet exactly. This index keeps that
// count, so that a seek can go to a known packet by byte position and the packets after it get
// the timestamps a continuous read gives them.
//
// Thread: built on a background thread, then shared read-only.
#pragma once

#include "audio/FfmpegInput.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace brivano::audio::ffmpeg {

class PacketIndex {
public:
    struct Entry {
        std::int64_t position; // byte offset of the packet in the file
        std::int64_t pts;      // in the stream's time base, as a read from the start gives it
    };

    // Reads every packet of stream `streamIndex` without decoding; nullptr when the read fails
    // or is stopped.
    static std::shared_ptr<const PacketIndex> build(std::shared_ptr<const InputFile> file,
                                                    int streamIndex, std::stop_token stop);

    // Whether seeking in this container needs an index to be exact.
    static bool neededFor(const AVFormatContext& format);

    // The last packet that starts at or before `pts`; nullptr when none does.
    const Entry* atOrBefore(std::int64_t pts) const;
    // The timestamp of the packet that starts at byte `position`, if it is one.
    std::optional<std::int64_t> ptsAt(std::int64_t position) const;
    const Entry* last() const { return m_entries.empty() ? nullptr : &m_entries.back(); }
    std::size_t size() const { return m_entries.size(); }

    // Gives a packet read after a byte seek what a read from the start gives it: its timestamp,
    // and the encoder delay or padding to trim (the demuxer decides those by timestamp, which it
    // cannot know after a byte seek).
    void restore(AVPacket& packet) const;

private:
    // The trimming side data (AV_PKT_DATA_SKIP_SAMPLES) of one packet.
    struct Trim {
        std::int64_t position;
        std::array<std::uint8_t, 10> data;
    };

    std::vector<Entry> m_entries; // in file order; positions and timestamps both increase
    std::vector<Trim> m_trims;    // usually the first and the last packet only
};

} // namespace brivano::audio::ffmpeg
