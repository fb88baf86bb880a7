// The time-stretcher inside the tempo stage: takes interleaved stereo frames at one speed and
// pitch and gives them back at another. Two kinds: Standard (SoundTouch, light on the processor)
// and Finer (Rubber Band's finer engine, clearer at slow speeds and on chords, several times the
// work). Both start their output in line with their input: the first frame out is heard as the
// first frame put in, give or take heardBias().
//
// Thread: the stream's decoder worker only (whoever owns the stretcher).
#pragma once

#include "audio/AudioEngine.h"

#include <memory>

namespace brivano::audio {

class Stretcher {
public:
    virtual ~Stretcher() = default;

    // Options of the stretcher itself (the Finer stretcher has none to set).
    virtual void setOptions(const TempoOptions& options) = 0;
    // `tempo`: source frames per output frame; `semitones`: pitch shift. Takes effect on the
    // frames put in from now on.
    virtual void setRates(double tempo, double semitones) = 0;

    // Source frames a fresh start wants just before its first frame, to play them in (their
    // output is not given); 0 when it needs none.
    virtual unsigned leadInFrames() const { return 0; }
    // Right after clear(): the `frames` source frames just before the start (at most
    // leadInFrames(); fewer at the start of the source).
    virtual void putLeadIn(const float*, unsigned) {}
    virtual void put(const float* interleaved, unsigned frames) = 0;
    // Output frames ready to be received.
    virtual unsigned available() const = 0;
    virtual unsigned receive(float* interleaved, unsigned maxFrames) = 0;
    // No more input: everything put in comes out, followed by silence.
    virtual void flush() = 0;
    // Forgets everything put in; the next put() starts afresh at the rates set.
    virtual void clear() = 0;

    // Source frames by which what is heard in the output runs ahead of the nominal position
    // (output frames times the tempo), for the rates last set.
    virtual double heardBias() const = 0;
    // Whether a change of rates while running is best made as a fresh start with a crossfade:
    // a stretcher that holds much input already analysed would otherwise play it at the new
    // rates and put the heard position off by the difference.
    virtual bool restartsOnRateChange() const = 0;
};

// The stretcher of that kind; the Standard one where the Finer one is not built in.
std::unique_ptr<Stretcher> makeStretcher(StretchEngine engine);

} // namespace brivano::audio
