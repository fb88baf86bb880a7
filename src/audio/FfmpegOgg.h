// Ogg's last page. After a seek FFmpeg dates the packets of the page it lands on by counting back
// from the page's end position; the last page's end position is cut to the real end of the audio,
// so counting back from it gives wrong dates. The decoder therefore never starts on the last
// page: it starts on the page before and reads on.
#pragma once

#include "audio/FfmpegInput.h"

#include <cstdint>
#include <optional>

namespace brivano::audio::ffmpeg {

struct OggTail {
    std::int64_t lastPage = 0;     // byte offset of the file's last page
    std::int64_t previousPage = 0; // byte offset of the page before it
};

// Finds the two pages by reading the end of the file; nothing when the file does not end in two
// whole, consecutive Ogg pages.
std::optional<OggTail> findOggTail(const InputFile& file);

} // namespace brivano::audio::ffmpeg
