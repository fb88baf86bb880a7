// The tempo and pitch stage of a stream: reads the decoder and time-stretches and pitch-shifts
// with SoundTouch. While tempo and pitch are both neutral the stretcher is left out entirely, so
// the output is the decoded input itself; switching between the two paths crossfades briefly so
// that the hand-over does not click.
//
// Thread: the stream's decoder worker only.
#pragma once

#include "audio/AudioEngine.h"
#include "audio/Decoder.h"
#include "audio/SourceReader.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace soundtouch {
class SoundTouch;
}

namespace brivano::audio {

struct TempoSettings {
    double tempoPercent = 0.0; // -95..5000
    double pitchSemitones = 0.0;
    TempoOptions options;

    bool isNeutral() const { return tempoPercent == 0.0 && pitchSemitones == 0.0; }
    // Source frames consumed per output frame.
    double ratio() const { return 1.0 + tempoPercent / 100.0; }
};

// Where a block of output comes from: the source frame under its first frame and how many source
// frames each output frame advances.
struct SourceSpan {
    double position = 0.0;
    double ratio = 1.0;
};

class TempoStage {
public:
    explicit TempoStage(Decoder& decoder);
    ~TempoStage();
    TempoStage(const TempoStage&) = delete;
    TempoStage& operator=(const TempoStage&) = delete;

    // Restarts at source frame `frame` on a new timeline: the next output starts exactly there.
    bool seek(std::int64_t frame);
    // Takes effect at the next produce().
    void setSettings(const TempoSettings& settings);

    // Writes up to `maxFrames` interleaved stereo frames; returns how many, 0 at the end of the
    // source. `span` tells where they come from.
    int produce(float* out, int maxFrames, SourceSpan& span);

    bool atEnd() const { return m_atEnd; }
    // Once atEnd(): the source frame at which the source ended.
    std::int64_t endFrame() const { return m_directPos; }
    bool stretching() const { return !m_bypass; }

    // What it reads: positions here (endFrame(), SourceSpan) are frames of the source's timeline,
    // which runs on across the seams of a loop; the source tells them as source frames.
    SourceReader& source() { return m_source; }

private:
    void applyOptions();
    // Applies the settings and options to the stretcher and works out m_bias.
    void configureStretcher();
    std::int64_t stretchStartFor(std::int64_t heard) const;
    void enterStretch();
    void leaveStretch();
    void restartStretch();
    // Takes the stretcher's next frames as the fade-out and empties it; returns the source frame
    // under the first of them, where the decoder now stands.
    std::int64_t fadeOutStretcher();
    int produceDirect(float* out, int maxFrames, SourceSpan& span);
    int produceStretched(float* out, int maxFrames, SourceSpan& span);
    // Feeds the stretcher until it holds `frames` output frames or the source ends.
    void fillStretcher(unsigned frames);
    // Output frames the stretcher may still give: after the source ended its final flush pads
    // with silence, which is cut off where the source ended.
    unsigned stretchedLimit(unsigned frames) const;
    void blendFade(float* out, int frames);

    SourceReader m_source;
    std::unique_ptr<soundtouch::SoundTouch> m_stretcher;
    TempoSettings m_settings;
    TempoSettings m_applied;
    bool m_optionsDirty = true;

    bool m_bypass = true;
    bool m_atEnd = false;
    bool m_sourceEnded = false;   // the decoder has nothing more (stretch path)
    std::int64_t m_directPos = 0; // next source frame of the direct path
    double m_stretchPos = 0.0;    // nominal source frame of the stretcher's next output frame
    double m_bias = 0.0;          // source frames between the nominal and the heard position
    // Output the stretcher made before the last change of settings, with what applied then.
    unsigned m_oldFrames = 0;
    double m_oldRatio = 1.0;
    double m_oldBias = 0.0;

    // The path being left, faded out under the first frames of the path taken over.
    std::vector<float> m_fade;
    int m_fadeFrames = 0;
    int m_fadeDone = 0;

    std::vector<float> m_input;
};

} // namespace brivano::audio
