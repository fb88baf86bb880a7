// The loader: the overview comes in the background and in order, a new load cancels the old one
// at once, the cache answers a file seen before and a damaged cache is replaced.
#include "Signals.h"
#include "audio/MemoryDecoder.h"
#include "waveform/WaveformLoader.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>

using namespace brivano;
using namespace brivano::waveform;
using namespace brivano::waveform::test;

namespace {

constexpr int kBound = 10000; // milliseconds

// What a test decoder tells after it was handed to a job.
struct Probe {
    std::atomic<std::int64_t> reads{0};
    std::atomic<bool> destroyed{false};
};

// A tone that never ends, with the length of a long file as its estimate.
class EndlessDecoder : public audio::Decoder {
public:
    explicit EndlessDecoder(std::shared_ptr<Probe> probe) : m_probe(std::move(probe)) {}
    ~EndlessDecoder() override { m_probe->destroyed = true; }
    std::int64_t lengthFrames() const override { return std::int64_t{3600} * kRate; }
    bool lengthIsExact() const override { return false; }
    bool seek(std::int64_t) override { return true; }
    std::int64_t read(float* interleaved, std::int64_t frames) override {
        ++m_probe->reads;
        std::fill(interleaved, interleaved + frames * 2, 0.25f);
        return frames;
    }

private:
    std::shared_ptr<Probe> m_probe;
};

// Generated samples behind a header length that is only an estimate.
class EstimatedDecoder : public audio::Decoder {
public:
    EstimatedDecoder(std::vector<float> samples, std::int64_t estimate)
        : m_samples(std::move(samples)), m_estimate(estimate) {}
    std::int64_t lengthFrames() const override { return m_estimate; }
    bool lengthIsExact() const override { return false; }
    bool seek(std::int64_t frame) override { return m_samples.seek(frame); }
    std::int64_t read(float* interleaved, std::int64_t frames) override {
        return m_samples.read(interleaved, frames);
    }

private:
    audio::MemoryDecoder m_samples;
    std::int64_t m_estimate;
};

PeakJob::OpenDecoder memory(std::vector<float> samples) {
    return [samples = std::move(samples)](std::stop_token) {
        return std::make_unique<audio::MemoryDecoder>(samples);
    };
}

bool waitComplete(WaveformLoader& loader) {
    return QTest::qWaitFor([&] { return loader.complete(); }, kBound);
}

const QString kFingerprint = QStringLiteral("00112233445566778899aabbccddeeff");

TEST(WaveformLoader, TheOverviewOfAToneBurstArrivesWhole) {
    WaveformLoader loader;
    QSignalSpy changed(&loader, &WaveformLoader::peaksChanged);
    loader.load(memory(ToneBurst(20.0, 10.0, 11.0, 0.5)), QString());
    ASSERT_TRUE(waitComplete(loader));
    EXPECT_FALSE(loader.state().failed);
    EXPECT_EQ(loader.state().lengthFrames, 20 * kRate);
    ASSERT_EQ(loader.peaks().size(), BucketsForFrames(20 * kRate));
    EXPECT_EQ(loader.peaks()[(10 * kRate) / kFramesPerBucket - 1], PeakPair{});
    EXPECT_GT(BucketLevel(loader.peaks()[(10 * kRate) / kFramesPerBucket + 2]), 16000);
    EXPECT_GE(changed.count(), 2) << "the load and the result are both announced";
}

TEST(WaveformLoader, ALengthThatWasAnEstimateIsCorrectedWhenTheEndIsRead) {
    WaveformLoader loader;
    const std::int64_t real = 5 * kRate;
    const std::int64_t estimate = 8 * kRate;
    loader.load(
        [&](std::stop_token) {
            return std::make_unique<EstimatedDecoder>(ToneBurst(5.0, 0, 5, 0.3), estimate);
        },
        QString());
    // Before anything is read, the overview is laid out on what the player shows.
    EXPECT_EQ(loader.layoutFrames(estimate), estimate);
    ASSERT_TRUE(waitComplete(loader));
    EXPECT_EQ(loader.layoutFrames(estimate), real);
}

TEST(WaveformLoader, AFileThatCannotBeDecodedGivesAnEmptyOverview) {
    WaveformLoader loader;
    loader.load(QStringLiteral("/nonexistent/song.mp3"), QString());
    ASSERT_TRUE(waitComplete(loader));
    EXPECT_TRUE(loader.state().failed);
    EXPECT_TRUE(loader.peaks().empty());
    EXPECT_EQ(loader.layoutFrames(1000), 1000);
}

TEST(WaveformLoader, ANewLoadCancelsTheRunningOneAtOnce) {
    WaveformLoader loader;
    auto probe = std::make_shared<Probe>();
    loader.load([probe](std::stop_token) { return std::make_unique<EndlessDecoder>(probe); },
                QString());
    // The endless file is being read and shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loader.peaks().empty(); }, kBound));

    loader.load(memory(ToneBurst(2.0, 0, 0, 0.0)), QString());
    EXPECT_TRUE(loader.peaks().empty()) << "the old file's overview is gone with the load";
    // The old job stops within a block: its decoder is closed and read no more.
    ASSERT_TRUE(QTest::qWaitFor([&] { return probe->destroyed.load(); }, kBound));
    const std::int64_t readsAtEnd = probe->reads;

    ASSERT_TRUE(waitComplete(loader));
    EXPECT_EQ(loader.peaks().size(), BucketsForFrames(2 * kRate));
    for (const PeakPair& p : loader.peaks())
        ASSERT_EQ(p, PeakPair{}) << "only the new (silent) file shows, nothing of the old tone";
    EXPECT_EQ(probe->reads, readsAtEnd);
    EXPECT_EQ(loader.retiringJobs(), 0);
}

TEST(WaveformLoader, AFileSeenBeforeComesFromTheCacheAndADamagedCacheIsReplaced) {
    QTemporaryDir dir;
    WaveformLoader loader;
    loader.setCacheFolder(dir.path());
    const auto samples = ToneBurst(3.0, 1.0, 2.0, 0.5);
    loader.load(memory(samples), kFingerprint);
    ASSERT_TRUE(waitComplete(loader));
    EXPECT_FALSE(loader.state().fromCache);
    const std::vector<PeakPair> decoded = loader.peaks();
    const QString cacheFile = PeakCachePath(dir.path(), kFingerprint);
    // The cache is written after the last bucket is published.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadPeakCache(cacheFile, kFingerprint).has_value(); },
                                kBound));

    // Opened again: no decoder is needed.
    loader.load([](std::stop_token) { return std::unique_ptr<audio::Decoder>(); }, kFingerprint);
    ASSERT_TRUE(waitComplete(loader));
    EXPECT_TRUE(loader.state().fromCache);
    EXPECT_EQ(loader.peaks(), decoded);
    EXPECT_EQ(loader.state().lengthFrames, 3 * kRate);

    // A cache file cut short is ignored, the file decoded again and the cache written anew.
    QFile file(cacheFile);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(file.size() / 2));
    file.close();
    loader.load(memory(samples), kFingerprint);
    ASSERT_TRUE(waitComplete(loader));
    EXPECT_FALSE(loader.state().fromCache);
    EXPECT_EQ(loader.peaks(), decoded);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadPeakCache(cacheFile, kFingerprint).has_value(); },
                                kBound));
}

} // namespace
