#include "render/Segment.h"

#include "audio/AudioEngine.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace brivano::render {

using namespace brivano::audio;

namespace {

// The player's equaliser: band centres and width; gain = slider position - 9 dB.
constexpr float kEqCentres[8] = {30, 64, 115, 250, 560, 1000, 2000, 3000};
constexpr float kEqBandwidth = 0.5f;
// Frames pulled from the engine at a time.
constexpr int kBlock = 4096;
// Frames pulled at a time once a pass has ended and the tempo steps at its seam: the seam is taken
// early in the pause, so that the engine makes the whole next pass at the new tempo.
constexpr int kSeamBlock = 64;

bool applySettings(AudioEngine& engine, StreamHandle s, const RenderOptions& o) {
    TempoOptions options;
    options.quickSeek = o.quick;
    options.engine = o.finer ? StretchEngine::Finer : StretchEngine::Standard;
    bool ok = engine.setTempoOptions(s, options) &&
              engine.setTempo(s, static_cast<float>(passTempo(o, 0))) &&
              engine.setPitch(s, static_cast<float>(o.pitchSemitones + o.cents / 100.0)) &&
              engine.setVolume(s, static_cast<float>(o.volume) / 100.0f) &&
              engine.setPan(s, static_cast<float>(o.pan) / 10.0f);
    if (ok && o.eq) {
        const FxHandle fx = engine.addEqualizer(s);
        ok = fx != 0;
        for (int b = 0; b < 8 && ok; ++b) {
            PeakEqBand band;
            band.lBand = b;
            band.fBandwidth = kEqBandwidth;
            band.fQ = 0.0f;
            band.fCenter = kEqCentres[b];
            band.fGain = static_cast<float>((*o.eq)[static_cast<std::size_t>(b)] - 9);
            band.lChannel = -1;
            ok = engine.setEqBand(fx, band);
        }
    }
    return ok;
}

bool writeAll(int fd, const void* data, std::size_t bytes) {
    const char* p = static_cast<const char*>(data);
    std::size_t left = bytes;
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

Segment::~Segment() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool Segment::render(const RenderOptions& o, SampleFormat format, const std::string& folder,
                     std::int64_t from, std::int64_t to, int passes,
                     std::atomic<std::int64_t>& done, const std::atomic<bool>* cancel,
                     std::string* error) {
    m_format = format;
    auto fail = [error](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    // Unnamed at once: nothing is left behind, whatever happens to the program.
    std::string pattern = folder + "/.brivano-render-XXXXXX";
    m_fd = ::mkstemp(pattern.data());
    if (m_fd < 0)
        return fail("cannot write in " + folder + ": " + std::strerror(errno));
    ::unlink(pattern.c_str());

    AudioEngine engine;
    auto owned = std::make_unique<NullOutput>();
    NullOutput* output = owned.get();
    if (!engine.init(std::move(owned)))
        return fail("the engine did not start");
    const StreamHandle s = engine.createStream(o.input);
    if (!s)
        return fail("cannot read " + o.input);
    engine.waitForExactLength(s);
    if (!applySettings(engine, s, o))
        return fail("the engine refused the settings");

    std::vector<float> buffer(static_cast<std::size_t>(kBlock) * kChannels);
    std::vector<std::int16_t> pcm(buffer.size());
    // The passage comes round through the engine's loop, as in the player, with the routine's
    // pauses and count-in made by the engine itself.
    const bool looped = passes > 1 || hasRoutine(o);
    if (looped && !engine.setLoopRegion(s, LoopRegion{from, to, true, true}))
        return fail("the engine refused the passage");
    if (hasRoutine(o)) {
        LoopRoutine routine = o.routine;
        routine.passLimit = static_cast<std::uint32_t>(passes);
        if (!engine.setLoopRoutine(s, routine))
            return fail("the engine refused the practice routine");
    }
    engine.setPosition(s, from);
    engine.play(s, false);
    std::uint64_t tempoPass = 0; // the pass whose tempo the engine has
    double ratio = 1.0 + passTempo(o, 0) / 100.0;
    for (;;) {
        const std::int64_t at = engine.positionFrames(s);
        m_map.emplace_back(m_frames, at);
        const std::uint64_t passesHeard = engine.loopPassesHeard(s);
        const bool lastPass = passesHeard + 1 >= static_cast<std::uint64_t>(passes);
        // A last block that ends right on the end frame is heard as the seam back to the start
        // rather than as the end frame: the seam after the last pass ends the passage too.
        if ((lastPass && at >= to) ||
            (looped && passesHeard >= static_cast<std::uint64_t>(passes)) ||
            engine.state(s) != PlaybackState::Playing)
            break;
        if (cancel && cancel->load(std::memory_order_relaxed))
            return fail("cancelled");
        if (passesHeard != tempoPass) {
            // Set during the pause before the pass, as the player's trainer sets it.
            tempoPass = passesHeard;
            const double tempo = passTempo(o, passesHeard);
            if (1.0 + tempo / 100.0 != ratio) {
                ratio = 1.0 + tempo / 100.0;
                if (!engine.setTempo(s, static_cast<float>(tempo)))
                    return fail("the engine refused the settings");
            }
        }
        const bool stepAtSeam =
            !lastPass && passTempo(o, passesHeard + 1) != passTempo(o, passesHeard);
        // Stops on the frame where the stretch ends rather than a block later. Clamped before
        // the conversion: a part that runs to the end of the file has no end frame of its own.
        double left =
            lastPass || stepAtSeam ? std::ceil(static_cast<double>(to - at) / ratio) : kBlock;
        if (stepAtSeam && left < 1.0)
            left = kSeamBlock;
        const int block = static_cast<int>(std::clamp(left, 1.0, static_cast<double>(kBlock)));
        const std::int64_t before = engine.framesOutput(s);
        output->advance(block, buffer.data());
        const std::int64_t played = engine.framesOutput(s) - before;
        const auto samples = static_cast<std::size_t>(played) * kChannels;
        bool written = false;
        if (format == SampleFormat::Pcm16) {
            m_clipped += toPcm16(buffer.data(), pcm.data(), samples);
            written = writeAll(m_fd, pcm.data(), samples * sizeof(std::int16_t));
        } else {
            written = writeAll(m_fd, buffer.data(), samples * sizeof(float));
        }
        if (!written)
            return fail("cannot write in " + folder + ": " + std::strerror(errno));
        m_frames += played;
        done.fetch_add(played, std::memory_order_relaxed);
    }
    return true;
}

double Segment::frameAt(std::int64_t source) const {
    if (m_map.empty())
        return 0.0;
    auto it = std::lower_bound(m_map.begin(), m_map.end(), source,
                               [](const auto& entry, std::int64_t s) { return entry.second < s; });
    if (it == m_map.begin())
        return static_cast<double>(it->first);
    if (it == m_map.end())
        return static_cast<double>(m_map.back().first);
    const auto& [o1, s1] = *it;
    const auto& [o0, s0] = *(it - 1);
    if (s1 == s0)
        return static_cast<double>(o0);
    return static_cast<double>(o0) + static_cast<double>(o1 - o0) *
                                         static_cast<double>(source - s0) /
                                         static_cast<double>(s1 - s0);
}

bool Segment::read(std::int64_t at, std::int64_t count, float* out) const {
    if (at < 0 || count < 0 || at + count > m_frames)
        return false;
    const auto samples = static_cast<std::size_t>(count) * kChannels;
    std::vector<std::int16_t> pcm(m_format == SampleFormat::Pcm16 ? samples : 0);
    char* p = m_format == SampleFormat::Pcm16 ? reinterpret_cast<char*>(pcm.data())
                                              : reinterpret_cast<char*>(out);
    std::size_t left = samples * bytesPerSample(m_format);
    off_t offset = static_cast<off_t>(byteOffset(at));
    while (left > 0) {
        const ssize_t n = ::pread(m_fd, p, left, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= static_cast<std::size_t>(n);
        offset += n;
    }
    for (std::size_t i = 0; i < pcm.size(); ++i)
        out[i] = static_cast<float>(pcm[i]) / 32768.0f;
    return true;
}

} // namespace brivano::render
