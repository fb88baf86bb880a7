/*
 * Builds a WAV file under a temporary name beside the target and moves it into place only when it
 * is complete. open() creates the temporary file and writes a header with zero sizes. write()
 * converts or copies float frames, and append() copies bytes already in the output format from
 * another file. Both advance m_frames, which commit() uses to rewrite the header before it
 * flushes, syncs, closes and renames. Until commit() succeeds, discard() or the destructor deletes
 * the temporary file. toPcm16 also serves the segment renderer.
 */
#include "render/WavFileWriter.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brivano::render {

namespace {

constexpr std::uint32_t kRate = 44100;
constexpr std::uint16_t kChannels = 2;
// These are the WAVE format tags for integer PCM and IEEE float.
constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
// RIFF header, "fmt " chunk of 18 bytes, "fact" chunk (required for float data, harmless for
// PCM), "data" header: the same size for both formats.
constexpr std::size_t kHeaderBytes = 12 + 8 + 18 + 8 + 4 + 8;
// RIFF sizes are 32-bit.
constexpr std::uint64_t kMaxDataBytes = 0xffffffffu - kHeaderBytes;

// Reads errno, so it must run before any later call can overwrite it. It always returns false, so
// callers can return its result directly.
bool failWith(std::string* error, const std::string& what) {
    if (error)
        *error = what + ": " + std::strerror(errno);
    return false;
}

// Writes little-endian, low byte first, as RIFF requires.
void put16(std::vector<unsigned char>& b, std::uint16_t v) {
    b.push_back(static_cast<unsigned char>(v & 0xff));
    b.push_back(static_cast<unsigned char>(v >> 8));
}
void put32(std::vector<unsigned char>& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xff));
}
void putTag(std::vector<unsigned char>& b, const char* tag) {
    b.insert(b.end(), tag, tag + 4);
}

} // namespace

// Example: 0.5 gives 16384. -1.0 gives -32768, which is not clipped. 1.0 gives 32768, which counts
// as clipped and is stored as 32767.
std::uint64_t toPcm16(const float* in, std::int16_t* out, std::size_t samples) {
    std::uint64_t clipped = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    // Four at a time: the conversion rounds to nearest (even), the pack saturates at full scale.
    const __m128 scale = _mm_set1_ps(32768.0f);
    const __m128 top = _mm_set1_ps(32767.0f);
    const __m128 bottom = _mm_set1_ps(-32768.0f);
    // Eight samples per iteration as two vectors of four. The scalar loop below handles the
    // remaining samples % 8, or every sample when SSE2 is absent.
    for (; i + 8 <= samples; i += 8) {
        const __m128 a = _mm_mul_ps(_mm_loadu_ps(in + i), scale);
        const __m128 b = _mm_mul_ps(_mm_loadu_ps(in + i + 4), scale);
        // Bits 0-3 flag the four samples of a and bits 4-7 those of b, so the popcount is the
        // number of clipped samples in the eight.
        const int over = _mm_movemask_ps(_mm_or_ps(_mm_cmpgt_ps(a, top), _mm_cmplt_ps(a, bottom))) |
                         _mm_movemask_ps(_mm_or_ps(_mm_cmpgt_ps(b, top), _mm_cmplt_ps(b, bottom)))
                             << 4;
        if (over)
            clipped += static_cast<std::uint64_t>(__builtin_popcount(static_cast<unsigned>(over)));
        // Clamped first: beyond 2^31 the conversion would turn the sign.
        const __m128 ca = _mm_min_ps(_mm_max_ps(a, bottom), top);
        const __m128 cb = _mm_min_ps(_mm_max_ps(b, bottom), top);
        const __m128i packed = _mm_packs_epi32(_mm_cvtps_epi32(ca), _mm_cvtps_epi32(cb));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), packed);
    }
#endif
    for (; i < samples; ++i) {
        const float scaled = std::nearbyint(in[i] * 32768.0f);
        if (scaled > 32767.0f || scaled < -32768.0f)
            ++clipped;
        out[i] = static_cast<std::int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
    }
    return clipped;
}

WavFileWriter::~WavFileWriter() {
    discard();
}

// commit() clears m_tempPath after renaming, so discarding afterwards never deletes the finished
// file.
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
    // Any unfinished earlier file is dropped, and the frame count restarts for the new file.
    discard();
    m_path = path;
    m_frames = 0;
    // Adding a suffix to the target path keeps the temporary file in the same folder, so the
    // rename in commit() stays within one filesystem.
    std::string pattern = path + ".partial-XXXXXX";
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
        // The error text is taken before discard(), because the unlink there could change errno.
        const bool ok = failWith(error, "cannot write " + path);
        discard();
        return ok;
    }
    // The placeholder header reserves the first kHeaderBytes (58) bytes, so samples start right
    // after it.
    return writeHeader(error);
}

bool WavFileWriter::writeHeader(std::string* error) {
    const std::uint16_t bytesPerSample = m_format == Format::Float32 ? 4 : 2;
    // Example: one second of 16-bit audio is 44100 * 2 * 2 = 176400 bytes.
    const std::uint64_t dataBytes = m_frames * kChannels * bytesPerSample;
    std::vector<unsigned char> h;
    h.reserve(kHeaderBytes);
    putTag(h, "RIFF");
    // The RIFF size counts everything after its own 8 bytes: 50 + dataBytes.
    put32(h, static_cast<std::uint32_t>(kHeaderBytes - 8 + dataBytes));
    putTag(h, "WAVE");
    putTag(h, "fmt ");
    put32(h, 18);
    put16(h, m_format == Format::Float32 ? kFormatFloat : kFormatPcm);
    put16(h, kChannels);
    put32(h, kRate);
    // The byte rate is 176400 for 16-bit and 352800 for float.
    put32(h, kRate * kChannels * bytesPerSample);
    put16(h, static_cast<std::uint16_t>(kChannels * bytesPerSample));
    put16(h, static_cast<std::uint16_t>(bytesPerSample * 8));
    // The size of the extension is zero, which fills out the 18-byte fmt chunk.
    put16(h, 0);
    putTag(h, "fact");
    put32(h, 4);
    put32(h, static_cast<std::uint32_t>(m_frames));
    putTag(h, "data");
    put32(h, static_cast<std::uint32_t>(dataBytes));
    // After this seek and write, the position sits at the end of the header. At open that is where
    // the data begins, and commit() closes the file straight after.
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
    const std::size_t bytesPerSample = m_format == Format::Float32 ? 4 : 2;
    // The limit is checked before anything is written, so a refused block leaves the file as it
    // was.
    if ((m_frames + frames) * kChannels * bytesPerSample > kMaxDataBytes) {
        if (error)
            *error = "the output would exceed the 4 GB a WAV file can hold";
        return false;
    }
    // WAV is little-endian, as is every machine this builds for.
    const std::size_t count = frames * kChannels;
    std::size_t written = 0;
    if (m_format == Format::Float32) {
        static_assert(sizeof(float) == 4);
        written = std::fwrite(interleaved, sizeof(float), count, m_file);
    } else {
        m_pcm.resize(count);
        m_clipped += toPcm16(interleaved, m_pcm.data(), count);
        written = std::fwrite(m_pcm.data(), sizeof(std::int16_t), count, m_file);
    }
    if (written != count)
        return failWith(error, "cannot write " + m_path);
    m_frames += frames;
    return true;
}

bool WavFileWriter::append(int fd, std::int64_t offset, std::size_t frames, std::string* error) {
    if (!m_file) {
        if (error)
            *error = "no output file open";
        return false;
    }
    std::size_t left = frames * kChannels * bytesPerSample(m_format);
    if (m_frames * kChannels * bytesPerSample(m_format) + left > kMaxDataBytes) {
        if (error)
            *error = "the output would exceed the 4 GB a WAV file can hold";
        return false;
    }
    // Flushing pushes the stream's buffered bytes to the descriptor first. Otherwise the copy
    // would land ahead of data passed to write().
    if (std::fflush(m_file) != 0)
        return failWith(error, "cannot write " + m_path);
    const int out = ::fileno(m_file);
    off_t from = static_cast<off_t>(offset);
    std::vector<char> buffer;
    while (left > 0) {
        // A null output offset writes at the descriptor's position and moves it. The source offset
        // advances through `from`.
        ssize_t n = ::copy_file_range(fd, &from, out, nullptr, left, 0);
        if (n < 0 &&
            (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
            // No copy inside the kernel here: through a buffer.
            buffer.resize(std::min<std::size_t>(left, 1 << 20));
            n = ::pread(fd, buffer.data(), std::min(left, buffer.size()), from);
            if (n > 0 && ::write(out, buffer.data(), static_cast<std::size_t>(n)) != n)
                n = -1;
            if (n > 0)
                from += n;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A result of zero means the source ended before all the frames were copied.
        if (n <= 0)
            return failWith(error, "cannot write " + m_path);
        left -= static_cast<std::size_t>(n);
    }
    // The stream's own idea of the position follows what was written under it.
    if (std::fseek(m_file, 0, SEEK_END) != 0)
        return failWith(error, "cannot write " + m_path);
    m_frames += frames;
    return true;
}

// The steps run in order: final header, flush, fsync, close, rename. The target name therefore
// only ever points to a complete file. On failure m_tempPath stays set, so discard() removes the
// partial file.
bool WavFileWriter::commit(std::string* error) {
    if (!m_file) {
        if (error)
            *error = "no output file open";
        return false;
    }
    if (!writeHeader(error))
        return false;
    if (std::fflush(m_file) != 0 || ::fsync(::fileno(m_file)) != 0)
        return failWith(error, "cannot write " + m_path);
    const int closed = std::fclose(m_file);
    m_file = nullptr;
    if (closed != 0)
        return failWith(error, "cannot write " + m_path);
    // rename replaces an existing file at m_path in one step.
    if (std::rename(m_tempPath.c_str(), m_path.c_str()) != 0)
        return failWith(error, "cannot write " + m_path);
    m_tempPath.clear();
    return true;
}

} // namespace brivano::render
