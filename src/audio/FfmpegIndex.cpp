/*
 * Reads one audio stream packet by packet, without decoding, into two tables: each packet's byte
 * position with its timestamp, and any per-packet trimming side data. build fills both. atOrBefore
 * and ptsAt binary-search the position/timestamp table, which works because build appends an entry
 * only when both its position and its timestamp keep order. restore uses both tables to give a
 * packet read after a byte seek its timestamp and trimming.
 */
#include "audio/FfmpegIndex.h"

#include <algorithm>

namespace brivano::audio::ffmpeg {

bool PacketIndex::neededFor(const AVFormatContext& format) {
    return av_match_list(format.iformat->name, "mp3,aac", ',') > 0;
}

std::shared_ptr<const PacketIndex> PacketIndex::build(std::shared_ptr<const InputFile> file,
                                                      int streamIndex, std::stop_token stop) {
    auto input = FfmpegInput::open(std::move(file), nullptr, stop);
    if (!input || streamIndex < 0 || streamIndex >= static_cast<int>(input->format()->nb_streams))
        return nullptr;
    AVFormatContext* format = input->format();
    // With every other stream set to discard all, the read loop sees only this stream's packets.
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (static_cast<int>(i) != streamIndex)
            format->streams[i]->discard = AVDISCARD_ALL;
    }
    auto index = std::make_shared<PacketIndex>();
    PacketPtr packet = makePacket();
    std::int64_t nextPts = AV_NOPTS_VALUE;
    while (true) {
        const int result = av_read_frame(format, packet.get());
        if (result == AVERROR_EOF)
            break;
        // A read error or a stop request yields no index at all, never a partial one.
        if (result < 0 || stop.stop_requested())
            return nullptr;
        if (packet->stream_index == streamIndex && packet->pos >= 0) {
            // A packet without a timestamp is dated from the previous one: pts 1152 with duration
            // 1152 gives the next packet 2304.
            std::int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : nextPts;
            auto& entries = index->m_entries;
            // Skipping out-of-order packets keeps positions strictly increasing and timestamps
            // non-decreasing, which the binary searches in atOrBefore and ptsAt rely on.
            const bool ordered =
                entries.empty() || (packet->pos > entries.back().position &&
                                    pts != AV_NOPTS_VALUE && pts >= entries.back().pts);
            if (pts != AV_NOPTS_VALUE && ordered)
                entries.push_back({packet->pos, pts});
            std::size_t size = 0;
            const std::uint8_t* trim =
                av_packet_get_side_data(packet.get(), AV_PKT_DATA_SKIP_SAMPLES, &size);
            // Side data shorter than Trim::data is ignored rather than copied short.
            if (trim && size >= std::tuple_size_v<decltype(Trim::data)>) {
                Trim& added = index->m_trims.emplace_back();
                added.position = packet->pos;
                std::copy_n(trim, added.data.size(), added.data.begin());
            }
            if (pts != AV_NOPTS_VALUE && packet->duration > 0)
                nextPts = pts + packet->duration;
        }
        av_packet_unref(packet.get());
    }
    index->m_entries.shrink_to_fit();
    return index;
}

const PacketIndex::Entry* PacketIndex::atOrBefore(std::int64_t pts) const {
    // upper_bound finds the first entry whose pts is above `pts`, so the entry before it is the
    // answer: with entries at 0, 1152 and 2304, a query of 2000 returns 1152; a query of -1 finds
    // begin and returns nullptr.
    auto after =
        std::upper_bound(m_entries.begin(), m_entries.end(), pts,
                         [](std::int64_t value, const Entry& entry) { return value < entry.pts; });
    if (after == m_entries.begin())
        return nullptr;
    return &*(after - 1);
}

void PacketIndex::restore(AVPacket& packet) const {
    const auto pts = ptsAt(packet.pos);
    // A position that is not in the index leaves the packet without a timestamp.
    packet.pts = pts.value_or(AV_NOPTS_VALUE);
    packet.dts = packet.pts;

    const auto trim = std::find_if(m_trims.begin(), m_trims.end(), [&](const Trim& candidate) {
        return candidate.position == packet.pos;
    });
    std::size_t size = 0;
    std::uint8_t* data = av_packet_get_side_data(&packet, AV_PKT_DATA_SKIP_SAMPLES, &size);
    // Existing trimming side data is overwritten, either with the recorded values or with zeros,
    // so no trimming the demuxer chose after the seek survives.
    if (data && size >= std::tuple_size_v<decltype(Trim::data)>) {
        // Zeros trim nothing.
        if (trim != m_trims.end())
            std::copy(trim->data.begin(), trim->data.end(), data);
        else
            std::fill_n(data, size, std::uint8_t{0});
    } else if (trim != m_trims.end()) {
        // A packet that lacks side data but had some in the continuous read gets it added.
        data = av_packet_new_side_data(&packet, AV_PKT_DATA_SKIP_SAMPLES, trim->data.size());
        if (data)
            std::copy(trim->data.begin(), trim->data.end(), data);
    }
}

std::optional<std::int64_t> PacketIndex::ptsAt(std::int64_t position) const {
    // Only an exact position match counts; a byte offset inside a packet gives nothing.
    auto found = std::lower_bound(
        m_entries.begin(), m_entries.end(), position,
        [](const Entry& entry, std::int64_t value) { return entry.position < value; });
    if (found == m_entries.end() || found->position != position)
        return std::nullopt;
    return found->pts;
}

} // namespace brivano::audio::ffmpeg
