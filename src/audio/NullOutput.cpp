/*
 * An output with no device: start() keeps the render callback, and each advance() pulls that many
 * frames through it, into the caller's buffer or a discarded scratch one, then counts them as
 * played.
 */
#include "audio/AudioOutput.h"

#include <vector>

namespace brivano::audio {

bool NullOutput::start(RenderCallback callback, std::string* error) {
    if (!callback) {
        if (error)
            *error = "no render callback";
        return false;
    }
    m_callback = std::move(callback);
    return true;
}

void NullOutput::stop() {
    m_callback = nullptr;
}

bool NullOutput::advance(int frames, float* out) {
    // Fails before start(), after stop() or on a negative count, and then counts nothing.
    if (!m_callback || frames < 0)
        return false;
    if (out) {
        m_callback(out, frames);
    } else {
        // Not the device thread: a scratch buffer here costs nothing real-time.
        std::vector<float> scratch(static_cast<std::size_t>(frames) * 2);
        m_callback(scratch.data(), frames);
    }
    m_framesPlayed += frames;
    return true;
}

} // namespace brivano::audio
