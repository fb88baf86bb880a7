// Headers that state what no recording has: sample rates, channel counts and lengths outside what
// the player plays are refused at open with a reason, before any buffer is sized from them; the
// values at the edges still play.
#include "audio/Decoder.h"
#include "audio/InputBounds.h"
#include "audio/fixtures/Fixtures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace brivano::audio {
namespace {

struct BoundsCase {
    const char* what;
    test::WavHeaderSpec wav;
    const char* reason; // nullptr: the file plays
};

TEST(DecoderBoundsTest, HeadersBeyondWhatThePlayerPlaysAreRefused) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::vector<BoundsCase> cases = {
        // 4,044 bytes that once took the resampler gigabytes.
        {"1 Hz", {1, 1, 4000, 0}, "sample rate of 1 Hz"},
        {"0 Hz", {0, 1, 4000, 0}, ""},
        {"10 MHz", {10'000'000, 2, 4000, 0}, "sample rate of 10000000 Hz"},
        {"just below the lowest rate", {kMinSourceRate - 1, 1, 4000, 0}, "sample rate"},
        {"just above the highest rate", {kMaxSourceRate + 1, 2, 4000, 0}, "sample rate"},
        {"1,000 channels", {44100, 1000, 64000, 0}, ""},
        {"one channel too many", {44100, kMaxSourceChannels + 1, 66 * 100, 0}, "33 channels"},
        {"the lowest rate", {kMinSourceRate, 1, 4000, 0}, nullptr},
        {"the highest rate", {kMaxSourceRate, 2, 40000, 0}, nullptr},
        {"eight channels", {48000, 8, 16 * 4800, 0}, nullptr},
    };
    for (const BoundsCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder.path().toStdString() + "/hostile.wav";
        ASSERT_TRUE(test::writeHandMadeWav(path, c.wav));
        std::string error;
        auto decoder = Decoder::open(path, &error);
        if (!c.reason) {
            ASSERT_TRUE(decoder) << error;
            EXPECT_GT(test::readToEnd(*decoder).size(), 0u);
            continue;
        }
        EXPECT_FALSE(decoder);
        EXPECT_FALSE(error.empty());
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

// A data chunk that claims four gigabytes (600 hours at the lowest rate) in a file of four
// kilobytes: the length is what the file holds, and nothing is sized from the claim.
TEST(DecoderBoundsTest, StatedLengthBeyondTheFileIsNotBelieved) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string path = folder.path().toStdString() + "/claims.wav";
    ASSERT_TRUE(test::writeHandMadeWav(path, {kMinSourceRate, 1, 4000, 0xfffffff0u}));
    std::string error;
    auto decoder = Decoder::open(path, &error);
    ASSERT_TRUE(decoder) << error;
    // 2,000 samples at 1,000 Hz are two seconds.
    const std::int64_t twoSeconds = 2 * 44100;
    EXPECT_NEAR(static_cast<double>(decoder->waitForExactLength()), twoSeconds, 64);
    EXPECT_NEAR(static_cast<double>(test::readToEnd(*decoder).size() / 2), twoSeconds, 64);
}

// A sparse file of 8 GB named like an MP3: nothing but zeros, refused after the probe instead of
// being read to its end.
TEST(DecoderBoundsTest, GiantSparseFileIsRefused) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string path = folder.path().toStdString() + "/giant.mp3";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const bool sized = ::ftruncate(fd, std::int64_t{8} << 30) == 0;
    ::close(fd);
    ASSERT_TRUE(sized);
    std::string error;
    EXPECT_FALSE(Decoder::open(path, &error));
    EXPECT_FALSE(error.empty());
}

} // namespace
} // namespace brivano::audio
