/*
 * Renders a passage of a file offline: an AudioEngine started on a NullOutput opens the input and
 * takes the settings, then the loop pulls blocks from the output by hand and appends what the
 * engine produced to a WavFileWriter. Each repeat seeks back to the start frame and plays until
 * the position reaches the end frame or playback stops. The output file replaces OUTPUT only when
 * commit succeeds.
 */
#include "Renderer.h"

#include "WavFileWriter.h"
#include "audio/AudioEngine.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace brivano::render {

using namespace brivano::audio;

namespace {

// The player's equaliser: band centres and width; gain = slider position - 9 dB.
constexpr float kEqCentres[8] = {30, 64, 115, 250, 560, 1000, 2000, 3000};
constexpr float kEqBandwidth = 0.5f;
// Frames pulled from the engine at a time.
constexpr int kBlock = 4096;

RenderResult failure(std::string why) {
    RenderResult r;
    r.error = std::move(why);
    return r;
}

std::string openError(ErrorCode code, const std::string& path) {
    if (code == ErrorCode::FileOpen)
        return "cannot read " + path;
    return path + " is not an audio file that can be decoded";
}

// The settings form one chain, so the first refused one stops the rest. Pitch joins semitones and
// cents (2 and 50 give 2.5), volume 0–100 becomes 0–1, pan -10–10 becomes -1–1, and EQ position p
// gives p - 9 dB, so 0 is -9 dB and 19 is +10 dB; a zero effect handle counts as refused.
bool applySettings(AudioEngine& engine, StreamHandle s, const RenderOptions& o) {
    bool ok = engine.setTempo(s, static_cast<float>(o.tempoPercent)) &&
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

} // namespace

RenderResult renderFile(const RenderOptions& o, const std::function<void(double)>& progress) {
    AudioEngine engine;
    auto ownedOutput = std::make_unique<NullOutput>();
    // Ownership moves into the engine, so the raw pointer is kept in order to drive the output by
    // hand.
    NullOutput* output = ownedOutput.get();
    if (!engine.init(std::move(ownedOutput)))
        return failure("the engine did not start");
    const StreamHandle s = engine.createStream(o.input);
    if (!s)
        return failure(openError(engine.lastError(), o.input));

    const std::int64_t length = engine.waitForExactLength(s);
    const std::int64_t from = o.fromSeconds ? engine.secondsToFrames(s, *o.fromSeconds) : 0;
    const std::int64_t to = o.toSeconds ? engine.secondsToFrames(s, *o.toSeconds) : length;
    // The passage is checked against the exact length here, before the output is opened, so a bad
    // --from or --to leaves no file behind.
    if (from >= length)
        return failure("--from lies at or past the end of " + o.input);
    if (to > length)
        return failure("--to lies past the end of " + o.input);
    if (!applySettings(engine, s, o))
        return failure("the engine refused the settings");

    WavFileWriter writer;
    RenderResult result;
    if (!writer.open(o.output, &result.error))
        return result;

    // E.g. +50 % tempo gives ratio 1.5, so a 132300-frame passage yields 88200 output frames per
    // pass; progress is measured against that total.
    const double ratio = 1.0 + o.tempoPercent / 100.0;
    const double total = static_cast<double>(to - from) / ratio * o.repeat;
    std::vector<float> buffer(static_cast<std::size_t>(kBlock) * kChannels);
    for (int pass = 0; pass < o.repeat; ++pass) {
        engine.setPosition(s, from);
        engine.play(s, false);
        for (;;) {
            const std::int64_t at = engine.positionFrames(s);
            if (at >= to || engine.state(s) != PlaybackState::Playing)
                break;
            // Stops on the frame where the passage ends rather than a block later.
            const auto left =
                static_cast<std::int64_t>(std::ceil(static_cast<double>(to - at) / ratio));
            // E.g. 1000 source frames left at ratio 1.5 asks for ceil(666.7) = 667 frames.
            const int block = static_cast<int>(std::clamp<std::int64_t>(left, 1, kBlock));
            const std::int64_t before = engine.framesOutput(s);
            output->advance(block, buffer.data());
            // Only the frames the engine counted as output are written, which can be fewer than
            // the block asked for.
            const std::int64_t played = engine.framesOutput(s) - before;
            if (!writer.write(buffer.data(), static_cast<std::size_t>(played), &result.error))
                return result;
            if (progress)
                progress(std::min(1.0, static_cast<double>(writer.framesWritten()) / total));
        }
        engine.stop(s);
    }
    if (!writer.commit(&result.error))
        return result;
    result.ok = true;
    result.frames = writer.framesWritten();
    return result;
}

} // namespace brivano::render
