# Engine benchmarks: render speed per file type and per tempo on a null output, the equaliser,
# and live playback through the system output (CPU load, reaction times, underruns under load, memory).
# bench/audio/compare_render.sh compares brivano-render with soundstretch.
add_executable(bench_engine
    ${CMAKE_CURRENT_SOURCE_DIR}/EngineBench.cpp
    ${PROJECT_SOURCE_DIR}/tests/audio/fixtures/Fixtures.cpp
    ${PROJECT_SOURCE_DIR}/tests/audio/fixtures/ChildProcess.cpp)
target_include_directories(bench_engine PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(bench_engine PRIVATE brivano_audio brivano_common Qt6::Core
    PkgConfig::FFMPEG benchmark::benchmark)
brivano_warnings(bench_engine)

add_executable(bench_live
    ${CMAKE_CURRENT_SOURCE_DIR}/LiveBench.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/LoopBench.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/RoutineBench.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/SinkRecording.cpp
    ${PROJECT_SOURCE_DIR}/tests/audio/fixtures/Fixtures.cpp
    ${PROJECT_SOURCE_DIR}/tests/audio/fixtures/ChildProcess.cpp)
target_include_directories(bench_live PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(bench_live PRIVATE brivano_audio brivano_practice brivano_common Qt6::Core
    PkgConfig::FFMPEG)
brivano_warnings(bench_live)

# Quality measures of stretched signals for bench/audio/compare_stretch.sh.
add_executable(bench_stretch_quality ${CMAKE_CURRENT_SOURCE_DIR}/StretchQuality.cpp)
target_link_libraries(bench_stretch_quality PRIVATE PkgConfig::FFTW)
brivano_warnings(bench_stretch_quality)
