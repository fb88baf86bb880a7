#include "audio/Decoder.h"

#include "audio/FfmpegDecoder.h"

namespace brivano::audio {

std::unique_ptr<Decoder> Decoder::open(const std::string& utf8Path, std::string* error) {
    std::string why;
    auto file = ffmpeg::InputFile::open(utf8Path, &why);
    std::unique_ptr<Decoder> decoder;
    if (file)
        decoder = ffmpeg::FfmpegDecoder::open(std::move(file), &why, {});
    if (!decoder && error)
        *error = why;
    return decoder;
}

} // namespace brivano::audio
