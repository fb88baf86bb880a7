// Playlist speed at the size a large practice library reaches: 10,000 entries imported from a
// file, and the search filter applied on every keystroke of a 10-character text typed and then
// deleted again (20 recomputes per iteration).
#include "playlist/PlaylistFile.h"
#include "playlist/PlaylistModel.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace brivano::playlist;

namespace {

constexpr int kEntries = 10000;

// Names of the shape a music folder has: artist, album, numbered title.
QStringList MakePaths() {
    static const char* const kWords[] = {"Blue",  "Moon",  "River", "Night", "Train",
                                         "Sweet", "Home",  "Fire",  "Rain",  "Song",
                                         "Road",  "Heart", "Dance", "Light", "Dream"};
    QStringList paths;
    paths.reserve(kEntries);
    for (int i = 0; i < kEntries; ++i) {
        const QString artist = QString("%1 %2").arg(kWords[i % 15], kWords[(i / 15) % 15]);
        const QString title =
            QString("%1 %2 %3").arg(kWords[(i * 7) % 15], kWords[(i * 11) % 15]).arg(i);
        paths.append(QString("/home/user/Music/%1/Album %2/%3 - %4.mp3")
                         .arg(artist)
                         .arg(i % 40)
                         .arg(i % 20 + 1, 2, 10, QChar(u'0'))
                         .arg(title));
    }
    return paths;
}

void BM_ImportPlaylist(benchmark::State& state) {
    QTemporaryDir dir;
    const QString m3u = dir.filePath("big.m3u");
    QList<PlaylistLine> entries;
    for (const QString& path : MakePaths())
        entries.append({path, QString()});
    if (!WritePlaylistFile(m3u, entries)) {
        state.SkipWithError("cannot write the playlist");
        return;
    }
    PlaylistModel model;
    for (auto _ : state) {
        const auto lines = ReadPlaylistFile(m3u);
        model.replaceAllLines(*lines);
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.counters["entries"] = model.entryCount();
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_ImportPlaylist)->Unit(benchmark::kMillisecond);

void BM_FilterKeystrokes(benchmark::State& state) {
    PlaylistModel model;
    model.replaceAll(MakePaths());
    const QString text = "night song"; // narrows to one entry in 15 by the last character
    int keystrokes = 0;
    for (auto _ : state) {
        for (qsizetype n = 1; n <= text.size(); ++n, ++keystrokes)
            model.applySearchText(text.left(n));
        for (qsizetype n = text.size() - 1; n >= 0; --n, ++keystrokes)
            model.applySearchText(text.left(n));
        benchmark::DoNotOptimize(model.rowCount());
    }
    // Seconds per keystroke: the time a user waits for the list after each character.
    state.counters["per_keystroke"] =
        benchmark::Counter(keystrokes, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FilterKeystrokes)->Unit(benchmark::kMillisecond);

void BM_SortByName(benchmark::State& state) {
    PlaylistModel model;
    const QStringList paths = MakePaths();
    for (auto _ : state) {
        state.PauseTiming();
        model.replaceAll(paths);
        state.ResumeTiming();
        benchmark::DoNotOptimize(model.sortByDisplayName(0));
    }
}
BENCHMARK(BM_SortByName)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
