// Move-only owners for the FFmpeg objects the decoder and the encoded-file writer use, and FFmpeg
// error texts.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/avstring.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <memory>
#include <string>

namespace brivano::audio::ffmpeg {

struct CodecContextDeleter {
    void operator()(AVCodecContext* context) const noexcept { avcodec_free_context(&context); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;

struct PacketDeleter {
    void operator()(AVPacket* packet) const noexcept { av_packet_free(&packet); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

struct FrameDeleter {
    void operator()(AVFrame* frame) const noexcept { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

struct SwrDeleter {
    void operator()(SwrContext* context) const noexcept { swr_free(&context); }
};
using SwrPtr = std::unique_ptr<SwrContext, SwrDeleter>;

// A custom-I/O AVIOContext together with its buffer, which FFmpeg may have reallocated.
struct AvioDeleter {
    void operator()(AVIOContext* context) const noexcept {
        if (context)
            av_freep(&context->buffer);
        avio_context_free(&context);
    }
};
using AvioPtr = std::unique_ptr<AVIOContext, AvioDeleter>;

struct FormatContextDeleter {
    void operator()(AVFormatContext* context) const noexcept { avformat_close_input(&context); }
};
using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextDeleter>;

// A container being written: its file (opened with avio_open) is closed with it.
struct OutputContextDeleter {
    void operator()(AVFormatContext* context) const noexcept {
        if (!context)
            return;
        avio_closep(&context->pb);
        avformat_free_context(context);
    }
};
using OutputContextPtr = std::unique_ptr<AVFormatContext, OutputContextDeleter>;

struct AudioFifoDeleter {
    void operator()(AVAudioFifo* fifo) const noexcept { av_audio_fifo_free(fifo); }
};
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, AudioFifoDeleter>;

// The planes of av_samples_alloc_array_and_samples: the array and the one buffer they share.
struct SampleArrayDeleter {
    void operator()(uint8_t** planes) const noexcept {
        if (!planes)
            return;
        av_freep(&planes[0]);
        av_freep(&planes);
    }
};
using SampleArrayPtr = std::unique_ptr<uint8_t*, SampleArrayDeleter>;

PacketPtr makePacket();
FramePtr makeFrame();

// The text FFmpeg gives for an AVERROR code.
std::string errorText(int averror);

// FFmpeg's own log goes nowhere: the decoder reports failures through its error texts. Safe to
// call from any thread, any number of times.
void silenceLog();

} // namespace brivano::audio::ffmpeg
