# Decoder benchmarks: decode speed per format, time to first audio and seeks in a one-hour MP3.
# The audio files are made once with the ffmpeg command into the temporary folder.
add_executable(bench_decoder
    ${CMAKE_CURRENT_SOURCE_DIR}/DecoderBench.cpp
    ${PROJECT_SOURCE_DIR}/tests/audio/fixtures/Fixtures.cpp
    ${PROJECT_SOURCE_DIR}/tests/audio/fixtures/ChildProcess.cpp)
target_include_directories(bench_decoder PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(bench_decoder PRIVATE brivano_audio brivano_common Qt6::Core
    PkgConfig::FFMPEG benchmark::benchmark)
brivano_warnings(bench_decoder)
