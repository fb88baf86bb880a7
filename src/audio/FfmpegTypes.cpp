/*
 * Allocates FFmpeg packets and frames into owning pointers, throwing std::bad_alloc when
 * allocation fails; turns AVERROR codes into text; and quiets FFmpeg's logging once per process.
 */
#include "audio/FfmpegTypes.h"

#include <mutex>
#include <new>

namespace brivano::audio::ffmpeg {

PacketPtr makePacket() {
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        throw std::bad_alloc();
    return packet;
}

FramePtr makeFrame() {
    FramePtr frame(av_frame_alloc());
    if (!frame)
        throw std::bad_alloc();
    return frame;
}

std::string errorText(int averror) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    // av_strerror fails for codes it has no text for; the bare number is given instead.
    if (av_strerror(averror, text, sizeof text) < 0)
        return "error " + std::to_string(averror);
    return text;
}

void silenceLog() {
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_QUIET);
        av_log_set_callback(nullptr);
    });
}

} // namespace brivano::audio::ffmpeg
