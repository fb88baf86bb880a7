// The Standard stretcher: SoundTouch's overlap-add with a search for the best join.
//
// Thread: the stream's decoder worker only.
#pragma once

#include "audio/Stretcher.h"

namespace soundtouch {
class SoundTouch;
}

namespace brivano::audio {

class StandardStretcher : public Stretcher {
public:
    StandardStretcher();
    ~StandardStretcher() override;

    void setOptions(const TempoOptions& options) override;
    void setRates(double tempo, double semitones) override;
    void put(const float* interleaved, unsigned frames) override;
    unsigned available() const override;
    unsigned receive(float* interleaved, unsigned maxFrames) override;
    void flush() override;
    void clear() override;
    double heardBias() const override { return m_bias; }
    bool restartsOnRateChange() const override { return false; }

private:
    std::unique_ptr<soundtouch::SoundTouch> m_touch;
    double m_bias = 0.0;
};

} // namespace brivano::audio
