/*
 * Implements both Decoder factories by opening the local file and handing it to the FFmpeg
 * decoder; openForScan differs only in its options, turning off length measurement and passing the
 * stop token through.
 */
#include "audio/Decoder.h"

#include "audio/FfmpegDecoder.h"

namespace brivano::audio {

namespace {

// Both steps write their failure reason to `why`, which is copied to `error` only when no decoder
// results and `error` is non-null.
std::unique_ptr<Decoder> openWith(const std::string& utf8Path, std::string* error,
                                  ffmpeg::FfmpegDecoder::Options options) {
    std::string why;
    auto file = ffmpeg::InputFile::open(utf8Path, &why);
    std::unique_ptr<Decoder> decoder;
    if (file)
        decoder = ffmpeg::FfmpegDecoder::open(std::move(file), &why, std::move(options));
    if (!decoder && error)
        *error = why;
    return decoder;
}

} // namespace

std::unique_ptr<Decoder> Decoder::open(const std::string& utf8Path, std::string* error) {
    return openWith(utf8Path, error, {});
}

std::unique_ptr<Decoder> Decoder::openForScan(const std::string& utf8Path, std::string* error,
                                              std::stop_token stop) {
    ffmpeg::FfmpegDecoder::Options options;
    options.measureLength = false;
    options.stop = std::move(stop);
    return openWith(utf8Path, error, std::move(options));
}

} // namespace brivano::audio
