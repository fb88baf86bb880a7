// The Finer stretcher: Rubber Band's finer engine (its third-generation, multi-resolution phase
// vocoder) in its real-time mode, so that tempo and pitch may change at any time. The stretcher
// delays its output; the delay is taken out here (the source just before the start put in ahead
// of the first frame, its answer dropped), so that the output starts in line with the input, at
// full level and in phase with it, as the Standard one does.
//
// Thread: the stream's decoder worker only.
#pragma once

#include "audio/Stretcher.h"

#include <vector>

namespace RubberBand {
class RubberBandStretcher;
}

namespace brivano::audio {

class FinerStretcher : public Stretcher {
public:
    FinerStretcher();
    ~FinerStretcher() override;

    void setOptions(const TempoOptions&) override {}
    void setRates(double tempo, double semitones) override;
    unsigned leadInFrames() const override;
    void putLeadIn(const float* interleaved, unsigned frames) override;
    void put(const float* interleaved, unsigned frames) override;
    unsigned available() const override;
    unsigned receive(float* interleaved, unsigned maxFrames) override;
    void flush() override;
    void clear() override;
    // With the start delay taken out (and the finer resampler when pitched) the output is heard
    // in line with the input: measured on sweeps over tempo -75..+50 and pitch -11.95..+11.95,
    // within 10 ms.
    double heardBias() const override { return 0.0; }
    bool restartsOnRateChange() const override { return true; }

private:
    void process(const float* interleaved, unsigned frames);
    // Before the first frame of a fresh start: the lead-in (silence where the source gave none)
    // in, and the answer to it marked for dropping.
    void startIfFresh(const float* leadIn = nullptr, unsigned frames = 0);
    void dropDelay();

    std::unique_ptr<RubberBand::RubberBandStretcher> m_rubber;
    bool m_fresh = true;
    std::size_t m_toDrop = 0;
    double m_timeRatio = 1.0;
    double m_pitchScale = 1.0;
    // Output owed for what was put in (each frame times the time ratio then), and output given
    // or dropped after the start's delay: flush() runs until the two meet.
    double m_owed = 0.0;
    double m_given = 0.0;
    std::vector<float> m_left;
    std::vector<float> m_right;
};

} // namespace brivano::audio
