/*
 * Encodes 44100 Hz stereo float frames with FFmpeg into a temporary file beside the target, which
 * commit() renames over the target. open() builds the whole chain: the container, the encoder
 * context and its stream, a resampler from float at 44100 Hz to the encoder's rate and sample
 * format, a sample queue, and one frame and one packet reused throughout. write() and append()
 * push samples through the resampler into the queue. encodeQueued() cuts the queue into
 * encoder-sized frames with running timestamps, and drainPackets() writes each packet the encoder
 * returns. The destructor or the next open() calls discard(), which deletes the temporary file
 * unless commit() has already renamed it.
 */
#include "render/EncodedFileWriter.h"

extern "C" {
#include <libavutil/error.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brivano::render {

namespace ff = audio::ffmpeg;

namespace {

// The rate of the frames callers pass in: always the resampler's input rate, and the output rate
// for every format but Opus.
constexpr int kInputRate = 44100;

// The muxer's short name, the encoder's name, the rate the encoder runs at and its bit rate.
struct Codec {
    const char* container;
    const char* encoder;
    int rate;
    std::int64_t bitRate; // 0 for lossless
};

Codec codecFor(OutputFormat f) {
    switch (f) {
    case OutputFormat::Flac:
        return {"flac", "flac", kInputRate, 0};
    case OutputFormat::Mp3:
        return {"mp3", "libmp3lame", kInputRate, 192000};
    case OutputFormat::Opus:
        return {"ogg", "libopus", 48000, 128000};
    case OutputFormat::Wav:
        // WAV falls through to the 16-bit PCM row; makeOutputFile hands WAV to WavFileWriter, so
        // that row serves only a writer built directly with Wav.
        break;
    }
    return {"wav", "pcm_s16le", kInputRate, 0};
}

std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

} // namespace

EncodedFileWriter::EncodedFileWriter(OutputFormat format) : m_format(format) {}

EncodedFileWriter::~EncodedFileWriter() {
    discard();
}

// The container goes first so that its file is closed before the unlink. An empty m_tempPath means
// nothing was created, or commit() has already renamed the file.
void EncodedFileWriter::discard() {
    m_container.reset();
    m_codec.reset();
    m_resampler.reset();
    m_queue.reset();
    m_frame.reset();
    m_packet.reset();
    if (!m_tempPath.empty()) {
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
    }
}

// Code 0 means a system call failed and errno holds the reason, so it must be called straight
// after that call. Returns false so that callers can return its result directly.
bool EncodedFileWriter::fail(std::string* error, const std::string& what, int code) {
    if (error)
        *error = what + ": " + (code ? avError(code) : std::string(std::strerror(errno)));
    return false;
}

bool EncodedFileWriter::open(const std::string& path, std::string* error) {
    discard();
    m_path = path;
    m_frames = m_clipped = 0;
    m_nextPts = 0;
    // mkstemp swaps the XXXXXX for unique characters and creates the file exclusively, so two
    // renders to one target never share a temporary file. Keeping it in the target's folder keeps
    // the final rename on one filesystem.
    std::string pattern = path + ".partial-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return fail(error, "cannot write " + path);
    m_tempPath = pattern;
    // mkstemp creates the file with mode 0600. The umask can only be read by setting it, so it is
    // set and then restored, and the file gets 0666 minus the umask, as an ordinary new file
    // would. The descriptor is closed because avio_open reopens the file by path.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);

    const Codec c = codecFor(m_format);
    const AVCodec* encoder = avcodec_find_encoder_by_name(c.encoder);
    if (!encoder) {
        if (error)
            *error = std::string("this system's FFmpeg has no ") + c.encoder + " encoder";
        // Deletes the temporary file at once; the later failures leave it for the next discard().
        discard();
        return false;
    }
    AVFormatContext* container = nullptr;
    int r = avformat_alloc_output_context2(&container, nullptr, c.container, m_tempPath.c_str());
    m_container.reset(container);
    if (r < 0)
        return fail(error, "cannot write " + path, r);
    m_codec.reset(avcodec_alloc_context3(encoder));
    if (!m_codec)
        return fail(error, "cannot write " + path, AVERROR(ENOMEM));
    m_codec->sample_rate = c.rate;
    av_channel_layout_default(&m_codec->ch_layout, 2);
    // The first sample format the encoder lists, or float when it lists none.
    m_codec->sample_fmt = encoder->sample_fmts ? encoder->sample_fmts[0] : AV_SAMPLE_FMT_FLT;
    // FLAC keeps 16 bits, as a CD does; FFmpeg's encoder would otherwise pick 32.
    if (m_format == OutputFormat::Flac)
        m_codec->sample_fmt = AV_SAMPLE_FMT_S16;
    if (c.bitRate > 0)
        m_codec->bit_rate = c.bitRate;
    // With a time base of 1/rate, each timestamp counts samples, which is how m_nextPts advances.
    m_codec->time_base = {1, c.rate};
    if (m_container->oformat->flags & AVFMT_GLOBALHEADER)
        m_codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((r = avcodec_open2(m_codec.get(), encoder, nullptr)) < 0)
        return fail(error, std::string("cannot start the ") + c.encoder + " encoder", r);
    AVStream* stream = avformat_new_stream(m_container.get(), nullptr);
    if (!stream)
        return fail(error, "cannot write " + path, AVERROR(ENOMEM));
    // Copied after avcodec_open2, so the stream also gets what opening the encoder filled in, such
    // as its extradata.
    avcodec_parameters_from_context(stream->codecpar, m_codec.get());
    stream->time_base = m_codec->time_base;

    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    SwrContext* resampler = nullptr;
    // Reads interleaved stereo float at 44100 Hz and writes the encoder's layout, format and rate;
    // for Opus this also converts 44100 Hz to 48000 Hz.
    r = swr_alloc_set_opts2(&resampler, &m_codec->ch_layout, m_codec->sample_fmt,
                            m_codec->sample_rate, &stereo, AV_SAMPLE_FMT_FLT, kInputRate, 0,
                            nullptr);
    m_resampler.reset(resampler);
    if (r < 0 || (r = swr_init(m_resampler.get())) < 0)
        return fail(error, "cannot convert the samples", r);
    // 8192 samples per channel to begin with; av_audio_fifo_write grows the queue as needed.
    m_queue.reset(av_audio_fifo_alloc(m_codec->sample_fmt, 2, 8192));
    m_frame = ff::makeFrame();
    m_packet = ff::makePacket();
    if (!m_queue || !m_frame || !m_packet)
        return fail(error, "cannot write " + path, AVERROR(ENOMEM));

    if ((r = avio_open(&m_container->pb, m_tempPath.c_str(), AVIO_FLAG_WRITE)) < 0 ||
        (r = avformat_write_header(m_container.get(), nullptr)) < 0)
        return fail(error, "cannot write " + path, r);
    return true;
}

bool EncodedFileWriter::write(const float* interleaved, std::size_t frames, std::string* error) {
    if (!m_codec) {
        if (error)
            *error = "no output file open";
        return false;
    }
    if (m_format == OutputFormat::Flac) {
        // Counts samples, not frames: the frame {1.2, -0.5} adds 1, and {1.5, -1.1} adds 2. Only
        // FLAC counts, because only its 16-bit output has to cut them.
        for (std::size_t i = 0; i < frames * 2; ++i)
            m_clipped += std::fabs(interleaved[i]) > 1.0f ? 1 : 0;
    }
    // An upper bound on the output for `frames` input frames plus what the resampler already
    // holds. It is at least 1, so the allocation below never asks for zero samples.
    const int room = swr_get_out_samples(m_resampler.get(), static_cast<int>(frames));
    uint8_t** allocated = nullptr;
    int r = av_samples_alloc_array_and_samples(&allocated, nullptr, 2, std::max(room, 1),
                                               m_codec->sample_fmt, 0);
    const ff::SampleArrayPtr planes(allocated);
    if (r < 0)
        return fail(error, "cannot write " + m_path, r);
    // Interleaved float is a single plane, so one input pointer is enough.
    const auto* in = reinterpret_cast<const uint8_t*>(interleaved);
    const int got =
        swr_convert(m_resampler.get(), planes.get(), room, &in, static_cast<int>(frames));
    // got can be 0 while the resampler holds samples back; they come out on later calls or in
    // commit().
    r = got < 0 ? got
                : av_audio_fifo_write(m_queue.get(), reinterpret_cast<void**>(planes.get()), got);
    if (r < 0)
        return fail(error, "cannot write " + m_path, r);
    // Counts input frames at 44100 Hz, even when Opus writes 48000 Hz.
    m_frames += frames;
    return encodeQueued(false, error);
}

// Reads 16384 frames (131072 bytes) at a time and passes each chunk to write(). pread leaves the
// descriptor's own position alone, retries on EINTR, and continues after short reads. Hitting end
// of file before all `frames` are read is an error.
bool EncodedFileWriter::append(int fd, std::int64_t offset, std::size_t frames,
                               std::string* error) {
    constexpr std::size_t kChunk = 16384;
    m_read.resize(kChunk * 2);
    while (frames > 0) {
        const std::size_t n = std::min(frames, kChunk);
        std::size_t bytes = n * 2 * sizeof(float);
        auto* p = reinterpret_cast<char*>(m_read.data());
        while (bytes > 0) {
            const ssize_t got = ::pread(fd, p, bytes, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return fail(error, "cannot read back a temporary file");
            p += got;
            bytes -= static_cast<std::size_t>(got);
            offset += got;
        }
        if (!write(m_read.data(), n, error))
            return false;
        frames -= n;
    }
    return true;
}

bool EncodedFileWriter::encodeQueued(bool last, std::string* error) {
    // The encoder's fixed frame size, or 4096 when frame_size is 0 because the encoder takes
    // frames of any size.
    const int size = m_codec->frame_size > 0 ? m_codec->frame_size : 4096;
    AVAudioFifo* queue = m_queue.get();
    while (av_audio_fifo_size(queue) >= size || (last && av_audio_fifo_size(queue) > 0)) {
        const int n = std::min(size, av_audio_fifo_size(queue));
        // Unreferencing drops the previous buffer and resets the fields, so each loop sets them
        // again before av_frame_get_buffer.
        av_frame_unref(m_frame.get());
        m_frame->nb_samples = n;
        m_frame->format = m_codec->sample_fmt;
        m_frame->sample_rate = m_codec->sample_rate;
        av_channel_layout_copy(&m_frame->ch_layout, &m_codec->ch_layout);
        int r = av_frame_get_buffer(m_frame.get(), 0);
        if (r < 0 ||
            (r = av_audio_fifo_read(queue, reinterpret_cast<void**>(m_frame->data), n)) < 0)
            return fail(error, "cannot write " + m_path, r);
        // With Opus frames of 960 samples, the timestamps run 0, 960, 1920 and so on.
        m_frame->pts = m_nextPts;
        m_nextPts += n;
        if ((r = avcodec_send_frame(m_codec.get(), m_frame.get())) < 0)
            return fail(error, "cannot encode " + m_path, r);
        if (!drainPackets(error))
            return false;
    }
    if (last) {
        // A null frame puts the encoder into draining mode, so the drain below returns its last
        // packets until EOF.
        const int r = avcodec_send_frame(m_codec.get(), nullptr);
        if (r < 0)
            return fail(error, "cannot encode " + m_path, r);
        return drainPackets(error);
    }
    return true;
}

bool EncodedFileWriter::drainPackets(std::string* error) {
    for (;;) {
        // EAGAIN means the encoder needs more input, and EOF means it is fully drained; both end
        // this call without error.
        int r = avcodec_receive_packet(m_codec.get(), m_packet.get());
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return true;
        if (r < 0)
            return fail(error, "cannot encode " + m_path, r);
        m_packet->stream_index = 0;
        // Converts from the codec's 1/rate to the stream's time base, which the muxer may have
        // changed when it wrote the header.
        av_packet_rescale_ts(m_packet.get(), m_codec->time_base,
                             m_container->streams[0]->time_base);
        r = av_interleaved_write_frame(m_container.get(), m_packet.get());
        // A failed write can also show up only as an error stored in the I/O context.
        if (r < 0 || m_container->pb->error < 0)
            return fail(error, "cannot write " + m_path, r < 0 ? r : m_container->pb->error);
    }
}

bool EncodedFileWriter::commit(std::string* error) {
    if (!m_codec) {
        if (error)
            *error = "no output file open";
        return false;
    }
    // What the resampler still holds, then the last partial frame and the encoder's tail.
    const int room = swr_get_out_samples(m_resampler.get(), 0);
    // A null input in swr_convert flushes the samples the resampler delays, so the tail of the
    // sound is kept.
    if (room > 0) {
        uint8_t** allocated = nullptr;
        const int r = av_samples_alloc_array_and_samples(&allocated, nullptr, 2, room,
                                                         m_codec->sample_fmt, 0);
        const ff::SampleArrayPtr planes(allocated);
        if (r < 0)
            return fail(error, "cannot write " + m_path, r);
        const int got = swr_convert(m_resampler.get(), planes.get(), room, nullptr, 0);
        if (got < 0)
            return fail(error, "cannot convert the samples", got);
        if (const int w =
                av_audio_fifo_write(m_queue.get(), reinterpret_cast<void**>(planes.get()), got);
            w < 0)
            return fail(error, "cannot write " + m_path, w);
    }
    if (!encodeQueued(true, error))
        return false;
    int r = av_write_trailer(m_container.get());
    if (r < 0)
        return fail(error, "cannot write " + m_path, r);
    avio_flush(m_container->pb);
    if (m_container->pb->error < 0)
        return fail(error, "cannot write " + m_path, m_container->pb->error);
    if ((r = avio_closep(&m_container->pb)) < 0)
        return fail(error, "cannot write " + m_path, r);
    // On disk before the rename, so that a crash leaves the old file or the new, never half.
    const int fd = ::open(m_tempPath.c_str(), O_RDONLY);
    // fsync on a new descriptor puts the data written through the now-closed avio handle on disk.
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!synced)
        return fail(error, "cannot write " + m_path);
    // Within one filesystem the rename replaces any existing target in a single step.
    if (std::rename(m_tempPath.c_str(), m_path.c_str()) != 0)
        return fail(error, "cannot write " + m_path);
    // Cleared so that discard() does not unlink the name that was just renamed away.
    m_tempPath.clear();
    discard();
    return true;
}

} // namespace brivano::render
