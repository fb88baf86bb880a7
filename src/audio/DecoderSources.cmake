set(BRIVANO_DECODER_SOURCES
    Decoder.cpp
    FfmpegDecoder.cpp
    FfmpegIndex.cpp
    FfmpegInput.cpp
    FfmpegOgg.cpp
    FfmpegResampler.cpp
    FfmpegTypes.cpp)
