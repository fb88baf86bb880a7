// Time of each preset-store operation on a store of 10,000 records, about what a practice
// library of many years reaches. Writes include the commit to disk (synchronous FULL), which
// is what the user waits for. Every write stores a value other than the one there: SQLite skips
// an update that changes no byte, and that would time nothing.
#include "BigStoreFile.h"
#include "presets/StoreStartup.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace brivano::presets;

namespace {

constexpr int kRecords = 10000;

using brivano::bench::KeyOf;

// A folder holding a store of kRecords records, made once per run.
class BigStore {
public:
    // As a function-local static, it is built on the first call and shared by every benchmark. The
    // file is written once per run, and rows added by the write benchmarks stay in it.
    static BigStore& instance() {
        static BigStore store;
        return store;
    }
    QString path() const { return m_dir.filePath(QStringLiteral("presetdata.cds")); }
    bool ok() const { return m_ok; }

private:
    // m_dir is declared first, so it exists before the body calls path(). m_ok stays false if the
    // folder or the write fails.
    BigStore() { m_ok = m_dir.isValid() && brivano::bench::WriteStoreOfRecords(path(), kRecords); }

    QTemporaryDir m_dir;
    bool m_ok = false;
};

// Marks the benchmark skipped when the store cannot be made or opened. Callers return as soon as
// they get null.
std::unique_ptr<PresetStore> Open(benchmark::State& state) {
    if (!BigStore::instance().ok()) {
        state.SkipWithError("cannot make the store");
        return nullptr;
    }
    OpenedStore opened = OpenStore(BigStore::instance().path());
    if (!opened.store || !opened.keptAsideFileName.isEmpty())
        state.SkipWithError("cannot open the store");
    return std::move(opened.store);
}

// Record 5,000 exists, since the file holds keys 0 to 9,999.
const QString kMiddle = KeyOf(kRecords / 2);

// Open here only decides whether to skip, and its store is dropped at once. Each iteration then
// opens the file again from nothing.
void BM_OpenStoreWithCheck(benchmark::State& state) {
    if (!Open(state))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(OpenStore(BigStore::instance().path()).store);
}

// The key already has a record, so this times the path that finds it rather than inserting.
void BM_AddFileRecord_Existing(benchmark::State& state) {
    auto store = Open(state);
    if (!store)
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(store->AddFileRecord(kMiddle).status);
}

void BM_AddFileRecord_New(benchmark::State& state) {
    auto store = Open(state);
    if (!store)
        return;
    // Static, so repeated runs in one process keep making keys not yet stored. It starts at the
    // first key the file lacks.
    static int next = kRecords;
    for (auto _ : state)
        if (store->AddFileRecord(KeyOf(next++)).failed())
            state.SkipWithError("write failed");
}

void BM_GetPresets(benchmark::State& state) {
    auto store = Open(state);
    if (!store)
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(store->GetPresets(kMiddle).texts);
}

void BM_GetEQAndPitch(benchmark::State& state) {
    auto store = Open(state);
    if (!store)
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(store->GetEQAndPitch(kMiddle).texts);
}

void BM_StorePreset(benchmark::State& state) {
    auto store = Open(state);
    if (!store)
        return;
    int n = 0;
    for (auto _ : state) {
        const QString preset = QStringLiteral("Chorus %1|01:05|01:32").arg(n);
        // Slots cycle 1 to 30, and the text carries n, so every write changes the slot. For
        // example, n = 31 writes "Chorus 31" over slot 2's "Chorus 1".
        if (store->StorePreset(kMiddle, n++ % 30 + 1, preset).failed())
            state.SkipWithError("write failed");
    }
}

void BM_StorePitch(benchmark::State& state) {
    auto store = Open(state);
    if (!store)
        return;
    int n = 0;
    // Values cycle -11 to 11, so each differs from the one written before it.
    for (auto _ : state)
        if (store->StorePitch(kMiddle, QString::number(n++ % 23 - 11), QStringLiteral("35"))
                .failed())
            state.SkipWithError("write failed");
}

void BM_StoreEQ(benchmark::State& state) {
    auto store = Open(state);
    if (!store)
        return;
    std::array<QString, kEqBandCount + 1> texts;
    int n = 0;
    for (auto _ : state) {
        // Every band gets n % 20, which always differs from the previous iteration's value.
        texts.fill(QString::number(n++ % 20));
        if (store->StoreEQ(kMiddle, texts).failed())
            state.SkipWithError("write failed");
    }
}

} // namespace

BENCHMARK(BM_OpenStoreWithCheck)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddFileRecord_Existing)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetPresets)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetEQAndPitch)->Unit(benchmark::kMicrosecond);
// Writes use wall time, because waiting for the disk commit costs little CPU.
BENCHMARK(BM_AddFileRecord_New)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StorePreset)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StorePitch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StoreEQ)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
