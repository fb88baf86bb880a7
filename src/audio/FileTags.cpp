#include "audio/FileTags.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <memory>

namespace brivano::audio {

namespace {

struct InputCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};

std::string Tag(const AVDictionary* tags, const char* key) {
    const AVDictionaryEntry* entry = av_dict_get(tags, key, nullptr, 0);
    return entry && entry->value ? std::string(entry->value) : std::string();
}

} // namespace

FileTags ReadFileTags(const std::string& utf8Path) {
    AVFormatContext* raw = nullptr;
    // Only plain files: the path comes from a playlist, and no protocol but "file" may open it.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int opened = avformat_open_input(&raw, ("file:" + utf8Path).c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0)
        return {};
    const std::unique_ptr<AVFormatContext, InputCloser> input(raw);
    FileTags tags{Tag(input->metadata, "title"), Tag(input->metadata, "artist")};
    // Ogg and some MP4 files keep their tags on the audio stream rather than the container.
    for (unsigned i = 0; i < input->nb_streams && (tags.title.empty() || tags.artist.empty());
         ++i) {
        if (tags.title.empty())
            tags.title = Tag(input->streams[i]->metadata, "title");
        if (tags.artist.empty())
            tags.artist = Tag(input->streams[i]->metadata, "artist");
    }
    return tags;
}

} // namespace brivano::audio
