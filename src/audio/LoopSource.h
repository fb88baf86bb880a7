// The source of a stream as the tempo stage reads it: the decoder's frames along a timeline that
// runs on across the seams of a loop region. After the region's end frame it goes on from the
// start frame, with a short equal-power crossfade in the source at the seam, so that neither
// stretcher ever sees a gap or a reset and the passage keeps its length.
//
// Timeline frames count the frames read since the last restart, starting at the restart's source
// frame, so until the first seam a timeline frame is the source frame itself. The seams are
// remembered so that a timeline frame can be told as the source frame it holds.
//
// Thread: the stream's decoder worker only.
#pragma once

#include "audio/AudioEngine.h"
#include "audio/Decoder.h"

#include <array>
#include <cstdint>
#include <vector>

namespace brivano::audio {

// A region as the GUI thread hands it to the worker.
struct LoopCommand {
    LoopRegion region;
    std::uint32_t serial = 0; // counts the region changes; seams carry it
    // The position heard lies inside the new region, but the worker, which reads ahead, may be
    // outside it already (past the new end, or past an old seam): then it goes to the start at
    // once rather than play on.
    bool seamIfOutside = false;
    // Silence comes between the passes (a routine's pause or count-in): each pass fades out at
    // the end frame and the next fades in from silence, instead of the crossfade.
    bool gapAtSeam = false;
};

// Where a pass begins: timeline frame `timeline` holds source frame `source`.
struct Seam {
    std::int64_t timeline = 0;
    std::int64_t source = 0;
    std::uint32_t serial = 0;
};

class LoopSource {
public:
    // 256 frames (5.8 ms): long enough that the seam does not click, short enough that the
    // downbeat at the start is not blurred.
    static constexpr int kSeamFadeFrames = 256;

    explicit LoopSource(Decoder& decoder);

    // A new timeline from source frame `frame` (a seek of the stream); seams are forgotten.
    bool restart(std::int64_t frame);
    // Goes to timeline frame `timeline` of the present timeline.
    bool seek(std::int64_t timeline);
    // Reads up to `frames` stereo frames along the timeline; fewer only at the end: the end of
    // the source without a repeating region, or the region's end with repeat off.
    std::int64_t read(float* interleaved, std::int64_t frames);
    void setRegion(const LoopCommand& command);

    // The source frame heard at (fractional) timeline frame `timeline`.
    double sourceFrameAt(double timeline) const;
    // Seams since the last restart, and seam number `index` among them (false once it is no
    // longer remembered; only the most recent ones are).
    std::uint64_t seamCount() const { return m_seamCount; }
    bool seam(std::uint64_t index, Seam& seam) const;
    // Whether source frame `frame` lies past the end of an enabled region.
    bool beyondRegion(std::int64_t frame) const {
        return m_command.region.enabled && frame > regionEnd();
    }
    // Whether the timeline still equals the source (no seam since the last restart).
    bool unrolled() const { return m_seamCount == 0; }

private:
    std::int64_t regionEnd() const;
    // Goes to the region's start, fading out what would have followed under its first frames.
    bool seamNow();
    void blendSeam(float* out, std::int64_t frames);
    // Fades out what of `frames` frames at the present position lies in the passage's last
    // frames, when a gap follows the passage.
    void fadeBeforeGap(float* out, std::int64_t frames) const;
    int seamFadeFrames() const;

    static constexpr std::size_t kRemembered = 64;

    Decoder& m_decoder;
    LoopCommand m_command;
    std::int64_t m_position = 0; // next source frame
    std::int64_t m_timeline = 0; // next timeline frame
    bool m_jumpPending = false;
    bool m_seamedEmpty = false; // a seam with nothing read since: the region holds no sound
    std::array<Seam, kRemembered> m_seams{};
    std::uint64_t m_seamCount = 0;

    std::vector<float> m_tail; // what followed the seam, faded out under the passage's start
    int m_fadeFrames = 0;
    int m_fadeDone = 0;
};

} // namespace brivano::audio
