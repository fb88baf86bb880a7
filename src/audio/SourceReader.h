// Reads a decoder through the stream's loop (LoopSource: positions here are its timeline frames)
// and remembers the last frames read, so that going back a little (as the tempo stage does when
// it hands over between its paths: the stretcher reads ahead of what is heard) is served from
// memory instead of a seek in the file, which can take long in compressed files.
//
// Thread: the stream's decoder worker only.
#pragma once

#include "audio/Decoder.h"
#include "audio/LoopSource.h"

#include <cstdint>
#include <vector>

namespace brivano::audio {

class SourceReader {
public:
    // Remembers `historyFrames` frames.
    SourceReader(Decoder& decoder, std::int64_t historyFrames);

    // Positions at timeline frame `frame`: from memory when it lies in the remembered stretch,
    // else by seeking the decoder (and forgetting).
    bool seek(std::int64_t frame);
    // Positions at source frame `frame` on a new timeline (a seek of the stream). What is
    // remembered still serves while no seam has been read.
    bool restart(std::int64_t frame);
    std::int64_t read(float* interleaved, std::int64_t frames);
    // The next frame read() delivers.
    std::int64_t position() const { return m_position; }

    LoopSource& loop() { return m_loop; }
    const LoopSource& loop() const { return m_loop; }

private:
    LoopSource m_loop;
    std::vector<float> m_history; // a ring of stereo frames
    std::int64_t m_capacity;
    std::int64_t m_decoded = 0;   // frames remembered, at most m_capacity
    std::int64_t m_decoderAt = 0; // the decoder's next frame: the end of the remembered stretch
    std::int64_t m_position = 0;
};

} // namespace brivano::audio
