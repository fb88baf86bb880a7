// A value that glides to a new target along a raised cosine, so that a gain or mix change has no
// step and no kink (its slope is zero where the glide starts and ends): the change is inaudible
// as a click.
//
// Thread: whoever owns it (the output callback for a stream's gains).
#pragma once

#include <cmath>
#include <numbers>

namespace brivano::audio {

class Ramp {
public:
    // 1024 frames (23 ms) is quick enough to follow a slider and slow enough to stay smooth.
    static constexpr int kFrames = 1024;

    explicit Ramp(float value = 0.0f) : m_from(value), m_to(value), m_value(value) {}

    // Starts a glide from the present value when the target changes.
    void setTarget(float target) {
        if (target == m_to)
            return;
        m_from = m_value;
        m_to = target;
        m_step = 0;
    }
    // Jumps there (when nothing sounds).
    void jump(float value) {
        m_from = m_to = m_value = value;
        m_step = kFrames;
    }

    bool moving() const { return m_step < kFrames; }
    float target() const { return m_to; }
    float value() const { return m_value; }

    // The value for the next frame.
    float next() {
        if (m_step < kFrames) {
            ++m_step;
            const double t = static_cast<double>(m_step) / kFrames;
            const double shape = 0.5 - 0.5 * std::cos(std::numbers::pi * t);
            m_value = static_cast<float>(m_from + (m_to - m_from) * shape);
        }
        return m_value;
    }

private:
    float m_from;
    float m_to;
    float m_value;
    int m_step = kFrames;
};

} // namespace brivano::audio
