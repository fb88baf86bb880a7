// Peaking-equaliser biquads after the audio-EQ cookbook. Coefficients are computed where the
// settings change (the GUI thread); filtering runs on the audio side with the coefficients only.
#pragma once

namespace brivano::audio {

// Normalised coefficients (a0 = 1) of one second-order section.
struct BiquadCoefficients {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

    // Peaking filter at `centreHz` with `gainDb` at the centre. The width is `bandwidthOctaves`
    // when above 0, else the quality factor `q`.
    static BiquadCoefficients peaking(double sampleRate, double centreHz, double gainDb,
                                      double bandwidthOctaves, double q);

    // Magnitude response in dB at `hz`, from the coefficients themselves.
    double gainDbAt(double sampleRate, double hz) const;

    bool isIdentity() const { return b0 == 1.0 && b1 == a1 && b2 == a2; }
};

// Filter state of one channel (direct form I, which tolerates coefficient changes while running
// better than the transposed forms because its state holds plain signal history).
struct BiquadState {
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

    double process(const BiquadCoefficients& c, double x) {
        const double y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

} // namespace brivano::audio
