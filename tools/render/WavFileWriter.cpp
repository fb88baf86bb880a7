/*
 * Writes stereo 32-bit float WAV at 44100 Hz through a temporary file beside the target. open
 * makes the temporary file and writes a header with zero sizes, write appends interleaved frames
 * after it, and commit rewrites the header with the real counts, syncs, closes and renames the
 * file over the target. discard, also run by the destructor, closes and deletes any uncommitted
 * temporary file.
 */
#include "WavFileWriter.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace brivano::render {

namespace {

constexpr std::uint32_t kRate = 44100;
constexpr std::uint16_t kChannels = 2;
constexpr std::uint16_t kBytesPerSample = 4;
constexpr std::uint16_t kFormatFloat = 3;
// RIFF header, "fmt " chunk of 18 bytes, "fact" chunk (required for non-PCM data), "data" header.
constexpr std::size_t kHeaderBytes = 12 + 8 + 18 + 8 + 4 + 8;
// RIFF sizes are 32-bit.
constexpr std::uint64_t kMaxDataBytes = 0xffffffffu - kHeaderBytes;

// Reads errno, so it must run straight after the call that failed.
bool failWith(std::string* error, const std::string& what) {
    if (error)
        *error = what + ": " + std::strerror(errno);
    return false;
}

void put16(std::vector<unsigned char>& b, std::uint16_t v) {
    b.push_back(static_cast<unsigned char>(v & 0xff));
    b.push_back(static_cast<unsigned char>(v >> 8));
}
// Little-endian: 44100 (0xAC44) is written as 44 AC 00 00.
void put32(std::vector<unsigned char>& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xff));
}
void putTag(std::vector<unsigned char>& b, const char* tag) {
    b.insert(b.end(), tag, tag + 4);
}

} // namespace

WavFileWriter::~WavFileWriter() {
    discard();
}

void WavFileWriter::discard() {
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (!m_tempPath.empty()) {
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
    }
}

bool WavFileWriter::open(const std::string& path, std::string* error) {
    // Any file a previous open left unfinished is removed first.
    discard();
    m_path = path;
    m_frames = 0;
    std::string pattern = path + ".partial-XXXXXX";
    // mkstemp fills in the X's in place, so pattern becomes the real temporary name.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return failWith(error, "cannot write " + path);
    m_tempPath = pattern;
    // mkstemp makes the file private; the result gets the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    m_file = ::fdopen(fd, "wb");
    if (!m_file) {
        ::close(fd);
        const bool ok = failWith(error, "cannot write " + path);
        // m_file is still null here, so discard only unlinks the temporary file.
        discard();
        return ok;
    }
    return writeHeader(error);
}

bool WavFileWriter::writeHeader(std::string* error) {
    // open calls this with m_frames 0 and commit calls it again once the count is final; the fseek
    // below puts the header back at byte 0 each time.
    const std::uint64_t dataBytes = m_frames * kChannels * kBytesPerSample;
    std::vector<unsigned char> h;
    h.reserve(kHeaderBytes);
    putTag(h, "RIFF");
    // The RIFF size leaves out the first 8 bytes: with 1000 frames it is 58 - 8 + 8000 = 8050.
    put32(h, static_cast<std::uint32_t>(kHeaderBytes - 8 + dataBytes));
    putTag(h, "WAVE");
    putTag(h, "fmt ");
    // An 18-byte fmt body: format, channels, rate, byte rate 352800, block align 8, 32 bits and a
    // zero extension size.
    put32(h, 18);
    put16(h, kFormatFloat);
    put16(h, kChannels);
    put32(h, kRate);
    put32(h, kRate * kChannels * kBytesPerSample);
    put16(h, kChannels * kBytesPerSample);
    put16(h, kBytesPerSample * 8);
    put16(h, 0);
    putTag(h, "fact");
    put32(h, 4);
    put32(h, static_cast<std::uint32_t>(m_frames));
    putTag(h, "data");
    put32(h, static_cast<std::uint32_t>(dataBytes));
    if (std::fseek(m_file, 0, SEEK_SET) != 0 ||
        std::fwrite(h.data(), 1, h.size(), m_file) != h.size())
        return failWith(error, "cannot write " + m_path);
    return true;
}

bool WavFileWriter::write(const float* interleaved, std::size_t frames, std::string* error) {
    if (!m_file) {
        if (error)
            *error = "no output file open";
        return false;
    }
    // The check runs before anything is written, so a refused block leaves the file and the count
    // as they were.
    if ((m_frames + frames) * kChannels * kBytesPerSample > kMaxDataBytes) {
        if (error)
            *error = "the output would exceed the 4 GB a WAV file can hold";
        return false;
    }
    // WAV is little-endian, as is every machine this builds for.
    static_assert(sizeof(float) == 4);
    const std::size_t count = frames * kChannels;
    if (std::fwrite(interleaved, sizeof(float), count, m_file) != count)
        return failWith(error, "cannot write " + m_path);
    m_frames += frames;
    return true;
}

bool WavFileWriter::commit(std::string* error) {
    if (!m_file) {
        if (error)
            *error = "no output file open";
        return false;
    }
    if (!writeHeader(error))
        return false;
    // The data reaches the disk before the rename makes it visible under the target's name.
    if (std::fflush(m_file) != 0 || ::fsync(::fileno(m_file)) != 0)
        return failWith(error, "cannot write " + m_path);
    const int closed = std::fclose(m_file);
    m_file = nullptr;
    if (closed != 0)
        return failWith(error, "cannot write " + m_path);
    // After any failure above, m_tempPath is still set, so discard removes the temporary file;
    // after the rename it is cleared so the result is not deleted.
    if (std::rename(m_tempPath.c_str(), m_path.c_str()) != 0)
        return failWith(error, "cannot write " + m_path);
    m_tempPath.clear();
    return true;
}

} // namespace brivano::render
