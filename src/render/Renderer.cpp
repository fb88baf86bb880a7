#include "render/Renderer.h"

#include "audio/AudioEngine.h"
#include "audio/PassGap.h"
#include "render/OutputFile.h"
#include "render/Segment.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <thread>
#include <vector>

namespace brivano::render {

using namespace brivano::audio;

namespace {

// Stretches shorter than this (in seconds of output) are not worth a thread of their own.
constexpr double kMinSecondsPerSegment = 10.0;
// Source frames by which neighbouring stretches overlap on either side of their join.
constexpr std::int64_t kOverlap = kSampleRate / 4;
// The join: stretches are matched over kMatch frames, shifted by up to kSearch frames (10 ms,
// the stretcher's own search range for its joins) and crossfaded over kFade frames.
constexpr std::int64_t kMatch = 2048;
constexpr std::int64_t kSearch = 441;
constexpr std::int64_t kFade = 512;

RenderResult failure(std::string why) {
    RenderResult r;
    r.error = std::move(why);
    return r;
}

// Where one stretch hands over to the next: the previous one plays up to `end`, then its frames
// [end, end + kFade) fade into the next one's [start, start + kFade), and the next one goes on.
struct Join {
    std::int64_t end = 0;
    std::int64_t start = 0;
};

// Joins at source frame `at`: the best match of the next stretch near where it plays `at` with
// the previous one where that plays `at`, as the stretcher itself joins its sequences.
bool findJoin(const Segment& prev, const Segment& next, std::int64_t at, Join& join) {
    const auto a = static_cast<std::int64_t>(std::llround(prev.frameAt(at)));
    const auto b = static_cast<std::int64_t>(std::llround(next.frameAt(at)));
    if (a + kMatch + kFade > prev.frames() || b - kSearch < 0 ||
        b + kSearch + kMatch + kFade > next.frames())
        return false;
    std::vector<float> x(static_cast<std::size_t>(kMatch) * kChannels);
    std::vector<float> y(static_cast<std::size_t>(kMatch + 2 * kSearch) * kChannels);
    if (!prev.read(a, kMatch, x.data()) || !next.read(b - kSearch, kMatch + 2 * kSearch, y.data()))
        return false;
    // Both channels count: a mix of the two could cancel out.
    double best = -2.0;
    std::int64_t bestShift = 0;
    const auto samples = static_cast<std::size_t>(kMatch) * kChannels;
    for (std::int64_t shift = 0; shift <= 2 * kSearch; ++shift) {
        const float* yShifted = y.data() + static_cast<std::size_t>(shift) * kChannels;
        double xy = 0.0, yy = 1e-12;
        for (std::size_t i = 0; i < samples; ++i) {
            const double v = yShifted[i];
            xy += x[i] * v;
            yy += v * v;
        }
        const double score = xy / std::sqrt(yy);
        if (score > best) {
            best = score;
            bestShift = shift;
        }
    }
    join.end = a;
    join.start = b - kSearch + bestShift;
    return true;
}

bool copyFrames(const Segment& s, std::int64_t from, std::int64_t to, OutputFile& writer,
                std::string* error) {
    if (to <= from)
        return true;
    return writer.append(s.fd(), s.byteOffset(from), static_cast<std::size_t>(to - from), error);
}

bool crossfade(const Segment& prev, const Segment& next, const Join& join, OutputFile& writer,
               std::string* error) {
    std::vector<float> a(static_cast<std::size_t>(kFade) * kChannels);
    std::vector<float> b(a.size());
    if (!prev.read(join.end, kFade, a.data()) || !next.read(join.start, kFade, b.data())) {
        *error = "cannot read back a temporary file";
        return false;
    }
    for (std::int64_t i = 0; i < kFade; ++i) {
        const double t = static_cast<double>(i + 1) / (kFade + 1);
        const auto w = static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * t));
        for (int ch = 0; ch < kChannels; ++ch) {
            const std::size_t k =
                static_cast<std::size_t>(i) * kChannels + static_cast<std::size_t>(ch);
            a[k] += w * (b[k] - a[k]);
        }
    }
    return writer.write(a.data(), static_cast<std::size_t>(kFade), error);
}

// A folder, pipe or device named like an audio file is refused by what it is, before the engine
// opens it: a pipe that nobody writes to would hold the open forever.
std::optional<std::string> notAFile(const std::string& path) {
    std::error_code error;
    const auto type = std::filesystem::status(std::filesystem::u8path(path), error).type();
    if (error)
        return std::nullopt; // missing or out of reach: the engine's open tells
    if (type == std::filesystem::file_type::directory)
        return path + " is a folder, not an audio file";
    if (type != std::filesystem::file_type::regular)
        return path + " is not a regular file";
    return std::nullopt;
}

// The frames a render of source frames [from, to) makes: every pass at its tempo, and the
// routine's pause and count-in before each (the first pass gets the count-in alone).
double expectedFrames(const RenderOptions& o, std::int64_t from, std::int64_t to) {
    double total = 0.0;
    for (int pass = 0; pass < o.repeat; ++pass) {
        const auto p = static_cast<std::size_t>(pass);
        total += static_cast<double>(to - from) / (1.0 + passTempo(o, p) / 100.0);
        if (hasRoutine(o))
            total += static_cast<double>(
                PassGap::lengthOf(o.routine, pass > 0, pass == 0 || o.routine.countInEveryPass));
    }
    return total;
}

} // namespace

RenderResult renderFile(const RenderOptions& o, const std::function<void(double)>& progress,
                        const std::atomic<bool>* cancel) {
    // The input and the passage are checked first, by an engine of their own.
    if (auto why = notAFile(o.input))
        return failure(std::move(*why));
    std::int64_t length = 0;
    const double ratio = 1.0 + o.tempoPercent / 100.0;
    const bool stretched = o.tempoPercent != 0.0 || o.pitchSemitones + o.cents / 100.0 != 0.0 ||
                           std::any_of(o.passTempos.begin(), o.passTempos.end(),
                                       [](double tempo) { return tempo != 0.0; });
    {
        AudioEngine engine;
        if (!engine.init(std::make_unique<NullOutput>()))
            return failure("the engine did not start");
        const StreamHandle s = engine.createStream(o.input);
        if (!s) {
            return failure(engine.lastError() == ErrorCode::FileOpen
                               ? "cannot read " + o.input
                               : o.input + " is not an audio file that can be decoded");
        }
        // Some files state only an estimate of their length; the exact one takes a pass over
        // the file. A passage with set ends or repeated needs it, and so does a stretch made in
        // parts, whose bounds must lie inside the sound (an estimate can be several times too
        // long). Only an unstretched whole file played once simply plays to its end.
        length = o.fromSeconds || o.toSeconds || stretched || o.repeat > 1 || hasRoutine(o)
                     ? engine.waitForExactLength(s)
                     : engine.lengthFrames(s);
    }
    const auto toFrames = [](double seconds) { return std::llround(seconds * kSampleRate); };
    const std::int64_t from = o.fromSeconds ? toFrames(*o.fromSeconds) : 0;
    const std::int64_t to = o.toSeconds ? toFrames(*o.toSeconds) : length;
    if (from >= length)
        return failure("--from lies at or past the end of " + o.input);
    if (to > length)
        return failure("--to lies past the end of " + o.input);

    RenderResult result;
    const auto output = makeOutputFile(o.format, o.floatOutput);
    OutputFile& writer = *output;
    if (!writer.open(o.output, &result.error))
        return result;
    std::filesystem::path folder = std::filesystem::path(o.output).parent_path();
    if (folder.empty())
        folder = ".";

    // Stretches made side by side on the machine's cores. Unstretched sound is cheap and is
    // made in one piece, so that it stays the decoded input frame for frame.
    const double outputSeconds = static_cast<double>(to - from) / ratio / kSampleRate;
    int count = o.threads > 0 ? o.threads : static_cast<int>(std::thread::hardware_concurrency());
    count = std::clamp(count, 1, 8);
    // A repeated passage, or one with a routine around it, is one engine going round its loop.
    if (!stretched || o.repeat > 1 || hasRoutine(o))
        count = 1;
    count = std::max(1, std::min(count, static_cast<int>(outputSeconds / kMinSecondsPerSegment)));

    std::vector<std::int64_t> bounds(static_cast<std::size_t>(count) + 1);
    for (int i = 0; i <= count; ++i)
        bounds[static_cast<std::size_t>(i)] = from + (to - from) * i / count;
    // All made before the first worker starts: a vector that grows while workers read it moves
    // their segments away under them.
    std::vector<std::unique_ptr<Segment>> segments;
    for (int i = 0; i < count; ++i)
        segments.push_back(std::make_unique<Segment>());
    std::vector<std::string> errors(static_cast<std::size_t>(count));
    std::vector<char> ok(static_cast<std::size_t>(count), 0);
    std::atomic<std::int64_t> done{0};
    std::atomic<int> finished{0};
    {
        std::vector<std::jthread> workers;
        for (int i = 0; i < count; ++i) {
            const std::int64_t start = i == 0 ? from : std::max(from, bounds[i] - kOverlap);
            const std::int64_t end = i < count - 1 ? std::min(to, bounds[i + 1] + kOverlap)
                                     : o.toSeconds || o.repeat > 1 || hasRoutine(o)
                                         ? to
                                         : std::numeric_limits<std::int64_t>::max();
            workers.emplace_back([&, i, start, end, segment = segments[i].get()] {
                ok[i] = segment->render(o, writer.format(), folder.string(), start, end, o.repeat,
                                        done, cancel, &errors[i]);
                finished.fetch_add(1);
            });
        }
        const double total = expectedFrames(o, from, to);
        while (progress && finished.load() < count) {
            progress(std::min(1.0, static_cast<double>(done.load()) / total));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    if (cancel && cancel->load()) {
        RenderResult r = failure("cancelled");
        r.cancelled = true;
        return r;
    }
    for (int i = 0; i < count; ++i) {
        if (!ok[i])
            return failure(errors[i]);
    }

    std::vector<Join> joins(static_cast<std::size_t>(count > 0 ? count - 1 : 0));
    for (int i = 0; i + 1 < count; ++i) {
        if (!findJoin(*segments[i], *segments[i + 1], bounds[i + 1], joins[i]))
            return failure("the stretches of the render do not overlap as planned");
    }

    for (int i = 0; i < count; ++i) {
        const std::int64_t begin = i == 0 ? 0 : joins[i - 1].start + kFade;
        const std::int64_t end = i == count - 1 ? segments[i]->frames() : joins[i].end;
        if (!copyFrames(*segments[i], begin, end, writer, &result.error))
            return result;
        if (i + 1 < count &&
            !crossfade(*segments[i], *segments[i + 1], joins[i], writer, &result.error))
            return result;
    }
    if (progress)
        progress(1.0);
    if (!writer.commit(&result.error))
        return result;
    result.ok = true;
    result.frames = writer.framesWritten();
    result.clippedSamples = writer.clippedSamples();
    for (const auto& segment : segments)
        result.clippedSamples += segment->clippedSamples();
    return result;
}

} // namespace brivano::render
