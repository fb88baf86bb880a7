#include "audio/FfmpegInput.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brivano::audio::ffmpeg {

namespace {

constexpr int kIoBufferSize = 64 * 1024;

// The demuxers of the eight formats: MP3, WAV, Ogg (Vorbis, Opus), FLAC, ADTS AAC, MP4/M4A
// ("mov" covers mp4, m4a and 3gp) and ASF for WMA. Playlist-like demuxers (hls, concat, ...)
// are left out on purpose.
constexpr const char* kAllowedDemuxers = "mp3,wav,ogg,flac,aac,mov,asf";

// Real audio headers sit in the first megabyte; a larger probe only lets junk keep us busy.
constexpr std::int64_t kProbeSize = 2 * 1024 * 1024;
// Enough decoded audio to learn a stream's parameters (ADTS carries them only in its frames).
constexpr std::int64_t kAnalyzeDuration = 2 * AV_TIME_BASE;
// Opening a local file takes milliseconds; this only stops a file that makes a demuxer spin.
constexpr auto kOpenBudget = std::chrono::seconds(5);

int refuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

struct DictionaryDeleter {
    void operator()(AVDictionary* dictionary) const noexcept { av_dict_free(&dictionary); }
};

} // namespace

std::shared_ptr<const InputFile> InputFile::open(const std::string& utf8Path, std::string* error) {
    // Non-blocking so that a FIFO named like an audio file cannot hang the open; regular files
    // read the same either way, and anything else is refused below.
    const int fd = ::open(utf8Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (error)
            *error = std::strerror(errno);
        return nullptr;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        if (error)
            *error = "not a regular file";
        return nullptr;
    }
    return std::shared_ptr<const InputFile>(new InputFile(fd, info.st_size));
}

InputFile::~InputFile() {
    ::close(m_fd);
}

FfmpegInput::FfmpegInput(std::shared_ptr<const InputFile> file, std::stop_token stop)
    : m_file(std::move(file)), m_stop(std::move(stop)) {}

FfmpegInput::~FfmpegInput() {
    // The format context reads through m_avio: close it first.
    m_format.reset();
    m_avio.reset();
}

std::unique_ptr<FfmpegInput> FfmpegInput::open(std::shared_ptr<const InputFile> file,
                                               std::string* error, std::stop_token stop) {
    silenceLog();
    auto fail = [error](std::string text) {
        if (error)
            *error = std::move(text);
        return nullptr;
    };
    if (!file)
        return fail("no file");
    if (file->size() == 0)
        return fail("the file is empty");

    std::unique_ptr<FfmpegInput> input(new FfmpegInput(std::move(file), std::move(stop)));
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    if (!buffer)
        return fail("out of memory");
    input->m_avio.reset(avio_alloc_context(buffer, kIoBufferSize, 0, input.get(), &readPacket,
                                           nullptr, &seekPacket));
    if (!input->m_avio) {
        av_free(buffer);
        return fail("out of memory");
    }

    AVFormatContext* format = avformat_alloc_context();
    if (!format)
        return fail("out of memory");
    format->pb = input->m_avio.get();
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    format->io_open = &refuseNestedOpen;

    AVDictionary* rawOptions = nullptr;
    av_dict_set(&rawOptions, "format_whitelist", kAllowedDemuxers, 0);
    av_dict_set(&rawOptions, "protocol_whitelist", "file", 0);
    av_dict_set_int(&rawOptions, "probesize", kProbeSize, 0);
    av_dict_set_int(&rawOptions, "formatprobesize", kProbeSize, 0);
    av_dict_set_int(&rawOptions, "analyzeduration", kAnalyzeDuration, 0);
    std::unique_ptr<AVDictionary, DictionaryDeleter> options(rawOptions);

    input->setDeadline(Clock::now() + kOpenBudget);
    rawOptions = options.release();
    int result = avformat_open_input(&format, nullptr, nullptr, &rawOptions);
    options.reset(rawOptions);
    if (result < 0) // avformat_open_input frees the context on failure
        return fail("not an audio file we can open (" + errorText(result) + ")");
    input->m_format.reset(format);

    result = avformat_find_stream_info(format, nullptr);
    input->clearDeadline();
    if (result < 0)
        return fail("cannot read the stream information (" + errorText(result) + ")");
    return input;
}

void FfmpegInput::setDeadline(Clock::time_point deadline) {
    m_deadline.store(deadline.time_since_epoch().count(), std::memory_order_relaxed);
}

void FfmpegInput::clearDeadline() {
    setDeadline(Clock::time_point::max());
}

bool FfmpegInput::expired() const {
    if (m_stop.stop_requested())
        return true;
    const auto deadline = m_deadline.load(std::memory_order_relaxed);
    return Clock::now().time_since_epoch().count() > deadline;
}

int FfmpegInput::readPacket(void* opaque, std::uint8_t* buffer, int size) {
    auto* self = static_cast<FfmpegInput*>(opaque);
    if (self->expired())
        return AVERROR_EXIT;
    const ssize_t got = ::pread(self->m_file->descriptor(), buffer, static_cast<size_t>(size),
                                static_cast<off_t>(self->m_offset));
    if (got < 0)
        return AVERROR(errno);
    if (got == 0)
        return AVERROR_EOF;
    self->m_offset += got;
    return static_cast<int>(got);
}

std::int64_t FfmpegInput::seekPacket(void* opaque, std::int64_t offset, int whence) {
    auto* self = static_cast<FfmpegInput*>(opaque);
    const std::int64_t size = self->m_file->size();
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return size;
    case SEEK_SET:
        break;
    case SEEK_CUR:
        offset += self->m_offset;
        break;
    case SEEK_END:
        offset += size;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (offset < 0)
        return AVERROR(EINVAL);
    self->m_offset = offset;
    return offset;
}

} // namespace brivano::audio::ffmpeg
