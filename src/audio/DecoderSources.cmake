set(BRIVANO_DECODER_SOURCES
    Decoder.cpp
    FfmpegDecoder.cpp
    FfmpegInput.cpp
    FfmpegResampler.cpp
    FfmpegTypes.cpp)
