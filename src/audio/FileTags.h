// The title and artist an audio file's tags give (ID3, Vorbis comments, MP4 atoms, ASF), for the
// desktop's media controls. Reads the file's header only.
#pragma once

#include <string>

namespace brivano::audio {

struct FileTags {
    std::string title;  // UTF-8; empty when the file names none
    std::string artist; // UTF-8; empty when the file names none
};

// Any thread. Empty tags when the file cannot be opened or has none.
FileTags ReadFileTags(const std::string& utf8Path);

} // namespace brivano::audio
