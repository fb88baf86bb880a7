// Fingerprint speed on a large file in the page cache, against reading the same file without
// computing anything (the most any fingerprint could reach here), and the two CRC routines on a
// buffer in memory. The file is made once in /tmp and kept for later runs.
#include "presets/Fingerprint.h"

#include <QFile>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>
#include <zlib.h>

using namespace brivano::presets;

namespace {

constexpr qint64 kFileSize = qint64(512) << 20;
const char* const kFilePath = "/tmp/brivano-bench-fingerprint-512MiB.bin";

std::vector<unsigned char> PatternBlock(std::size_t size, std::uint32_t seed) {
    std::vector<unsigned char> block(size);
    for (auto& byte : block) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<unsigned char>(seed >> 24);
    }
    return block;
}

// Makes the file when it is missing and reads it once so that it sits in the page cache.
bool PrepareFile() {
    static const bool ready = [] {
        QFile file(QString::fromLatin1(kFilePath));
        if (file.size() != kFileSize) {
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return false;
            for (qint64 written = 0; written < kFileSize; written += kFingerprintBlockSize) {
                const auto block = PatternBlock(kFingerprintBlockSize, written >> 20);
                if (file.write(reinterpret_cast<const char*>(block.data()), block.size()) !=
                    static_cast<qint64>(block.size()))
                    return false;
            }
            file.close();
        }
        return FileFingerprint(QString::fromLatin1(kFilePath)).ok();
    }();
    return ready;
}

void BM_FileFingerprint(benchmark::State& state) {
    if (!PrepareFile()) {
        state.SkipWithError("cannot make the test file");
        return;
    }
    for (auto _ : state) {
        const FingerprintResult result = FileFingerprint(QString::fromLatin1(kFilePath));
        if (!result.ok()) {
            state.SkipWithError(qPrintable(result.errorText));
            return;
        }
        benchmark::DoNotOptimize(result.fingerprint);
    }
    state.SetBytesProcessed(state.iterations() * kFileSize);
}

// read() into one reused buffer of the same block size, nothing else.
void BM_PlainRead(benchmark::State& state) {
    if (!PrepareFile()) {
        state.SkipWithError("cannot make the test file");
        return;
    }
    std::vector<char> buffer(kFingerprintBlockSize);
    for (auto _ : state) {
        const int fd = ::open(kFilePath, O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            state.SkipWithError("cannot open the test file");
            return;
        }
        ssize_t got;
        while ((got = ::read(fd, buffer.data(), buffer.size())) > 0)
            benchmark::DoNotOptimize(buffer.data());
        ::close(fd);
    }
    state.SetBytesProcessed(state.iterations() * kFileSize);
}

constexpr std::size_t kMemoryBytes = 64 << 20;

void BM_CrcInMemory_Table(benchmark::State& state) {
    const auto bytes = PatternBlock(kMemoryBytes, 7);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            CrcUpdate(bytes.data(), static_cast<std::int64_t>(bytes.size()), kCrcInitial));
    state.SetBytesProcessed(state.iterations() * kMemoryBytes);
}

void BM_CrcInMemory_Zlib(benchmark::State& state) {
    const auto bytes = PatternBlock(kMemoryBytes, 7);
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32_z(0, bytes.data(), bytes.size()));
    state.SetBytesProcessed(state.iterations() * kMemoryBytes);
}

} // namespace

BENCHMARK(BM_FileFingerprint)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CrcInMemory_Table)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrcInMemory_Zlib)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
