// A container opened by FFmpeg over one local file and nothing else.
//
// The file is read through our own AVIOContext, and the format context may open no further input
// (its io_open always fails), so a playlist, a concat list or a reference inside a container can
// never make FFmpeg read another file or reach an address. Only the demuxers of the audio formats
// the player plays are allowed; probing and stream analysis are capped so a hostile file is
// rejected quickly.
//
// Thread: one owner at a time. Each owner opens its own FfmpegInput; several may share one file.
#pragma once

#include "audio/FfmpegTypes.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>

namespace brivano::audio::ffmpeg {

// A read-only file descriptor. Reads use pread, so several inputs can share it.
class InputFile {
public:
    static std::shared_ptr<const InputFile> open(const std::string& utf8Path, std::string* error);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    int descriptor() const { return m_fd; }
    std::int64_t size() const { return m_size; }

private:
    InputFile(int fd, std::int64_t size) : m_fd(fd), m_size(size) {}
    int m_fd;
    std::int64_t m_size;
};

class FfmpegInput {
public:
    using Clock = std::chrono::steady_clock;

    // nullptr with `error` set when the file is no audio container we accept. `stop` makes every
    // later read fail at once (for inputs used on a background thread).
    static std::unique_ptr<FfmpegInput> open(std::shared_ptr<const InputFile> file,
                                             std::string* error, std::stop_token stop = {});
    ~FfmpegInput();
    FfmpegInput(const FfmpegInput&) = delete;
    FfmpegInput& operator=(const FfmpegInput&) = delete;

    AVFormatContext* format() const { return m_format.get(); }
    const InputFile& file() const { return *m_file; }

    // Until `deadline`, reads proceed; after it they fail, which ends whatever FFmpeg was doing.
    // This bounds the time a damaged file can keep the caller busy.
    void setDeadline(Clock::time_point deadline);
    void clearDeadline();

private:
    FfmpegInput(std::shared_ptr<const InputFile> file, std::stop_token stop);
    static int readPacket(void* opaque, std::uint8_t* buffer, int size);
    static std::int64_t seekPacket(void* opaque, std::int64_t offset, int whence);
    bool expired() const;

    std::shared_ptr<const InputFile> m_file;
    std::stop_token m_stop;
    std::int64_t m_offset = 0;
    std::atomic<Clock::rep> m_deadline{Clock::time_point::max().time_since_epoch().count()};
    AvioPtr m_avio;
    FormatContextPtr m_format;
};

} // namespace brivano::audio::ffmpeg
