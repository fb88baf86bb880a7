// The start-up check that the libraries loaded at run time are the ones the engine was built for.
#include "audio/AudioEngine.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswresample/swresample.h>
}
#include <soundtouch/SoundTouch.h>

namespace brivano::audio {

bool AudioEngine::checkLibraryVersions(std::string* library) {
    auto failed = [library](const char* name) {
        if (library)
            *library = name;
        return false;
    };
    // A different major version has a different ABI: the program would misread its structures.
    if (avcodec_version() >> 16 != LIBAVCODEC_VERSION_MAJOR)
        return failed("libavcodec");
    if (avformat_version() >> 16 != LIBAVFORMAT_VERSION_MAJOR)
        return failed("libavformat");
    if (swresample_version() >> 16 != LIBSWRESAMPLE_VERSION_MAJOR)
        return failed("libswresample");
    if (avutil_version() >> 16 != LIBAVUTIL_VERSION_MAJOR)
        return failed("libavutil");
    // Version ids read as 20302 for 2.3.2.
    if (soundtouch::SoundTouch::getVersionId() / 10000 != 2)
        return failed("SoundTouch");

    // The codecs behind MP3, AAC/MP4/M4A, OGG, FLAC, WAV and WMA files; OGG files may also hold
    // Opus and M4A files Apple Lossless.
    static constexpr AVCodecID kNeeded[] = {
        AV_CODEC_ID_MP3,       AV_CODEC_ID_AAC,   AV_CODEC_ID_VORBIS, AV_CODEC_ID_FLAC,
        AV_CODEC_ID_PCM_S16LE, AV_CODEC_ID_WMAV2, AV_CODEC_ID_ALAC,   AV_CODEC_ID_OPUS,
    };
    for (AVCodecID id : kNeeded) {
        if (!avcodec_find_decoder(id))
            return failed("libavcodec");
    }
    if (library)
        library->clear();
    return true;
}

} // namespace brivano::audio
