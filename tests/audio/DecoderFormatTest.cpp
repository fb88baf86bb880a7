// Decoding, length and seeking in every format the player opens, on tones made by ffmpeg.
#include "DecoderTestSupport.h"
#include "audio/Decoder.h"
#include "audio/fixtures/Fixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

namespace brivano::audio {
namespace {

using test::AudioFormat;

constexpr std::int64_t kToneFrames = 3 * 44100;

// One tone file per format, made once for all tests here.
class DecoderFormatTest : public ::testing::TestWithParam<AudioFormat> {
protected:
    static void SetUpTestSuite() {
        s_folder = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(s_folder->isValid());
        for (const AudioFormat format : test::allFormats()) {
            std::string error;
            test::ToneSpec spec;
            spec.format = format;
            // A sweep never repeats itself, so a seek that lands whole periods off still shows.
            spec.frequency = 200.0;
            spec.sweepTo = 2000.0;
            const std::string path = test::makeToneFile(s_folder->path().toStdString(),
                                                        test::formatName(format), spec, &error);
            ASSERT_FALSE(path.empty()) << error;
            s_paths[format] = path;
        }
    }
    static void TearDownTestSuite() {
        s_paths.clear();
        s_folder.reset();
    }

    std::unique_ptr<Decoder> openParam() {
        std::string error;
        auto decoder = Decoder::open(s_paths.at(GetParam()), &error);
        EXPECT_TRUE(decoder) << error;
        return decoder;
    }

    static std::unique_ptr<QTemporaryDir> s_folder;
    static std::map<AudioFormat, std::string> s_paths;
};

std::unique_ptr<QTemporaryDir> DecoderFormatTest::s_folder;
std::map<AudioFormat, std::string> DecoderFormatTest::s_paths;

TEST_P(DecoderFormatTest, LengthIsWhatTheFileHoldsAndWhatReadsDeliver) {
    auto decoder = openParam();
    ASSERT_TRUE(decoder);
    const std::int64_t length = decoder->waitForExactLength();
    EXPECT_TRUE(decoder->lengthIsExact());
    EXPECT_EQ(decoder->lengthFrames(), length);

    // Files that record their encoder delay and padding give back exactly what went in; for the
    // others the reference is what the ffmpeg command decodes.
    const std::int64_t expected = test::recordsExactLength(GetParam())
                                      ? kToneFrames
                                      : test::ffmpegDecodedFrames(s_paths.at(GetParam()));
    ASSERT_GT(expected, 0);
    EXPECT_NEAR(static_cast<double>(length), static_cast<double>(expected), 2.0);

    const std::vector<float> all = test::readToEnd(*decoder);
    EXPECT_EQ(static_cast<std::int64_t>(all.size() / 2), length);
}

TEST_P(DecoderFormatTest, ChannelsStayApart) {
    auto decoder = openParam();
    ASSERT_TRUE(decoder);
    const std::vector<float> all = test::readToEnd(*decoder);
    ASSERT_GT(all.size(), 2u * 44100);
    // Left is +sine and right -sine: their sum cancels and each keeps the tone's energy (0.125
    // for a sine of 0.5). A swap, a mix to mono or a lost channel breaks one of these.
    const auto stats = test_support::channelStats(all);
    EXPECT_NEAR(stats.leftMeanSquare, 0.125, 0.02);
    EXPECT_NEAR(stats.rightMeanSquare, 0.125, 0.02);
    EXPECT_LT(stats.sumMeanSquare, 1e-3);
    EXPECT_LT(stats.productMean, -0.1);
}

TEST_P(DecoderFormatTest, SeekThenReadEqualsContinuousDecode) {
    auto decoder = openParam();
    ASSERT_TRUE(decoder);
    decoder->waitForExactLength();
    const std::vector<float> continuous = test::readToEnd(*decoder);
    const auto total = static_cast<std::int64_t>(continuous.size() / 2);
    ASSERT_GT(total, 2 * 44100);

    // Lossless formats must match bit for bit; lossy decoders rebuild their state from a
    // pre-roll, which leaves at most rounding noise (AAC). One frame of offset at 200 Hz and 0.5
    // is a difference of about 0.014, far above this tolerance.
    const float tolerance = test::isLossless(GetParam()) ? 0.0f : 2e-3f;
    // Backward and forward jumps, a single frame, block edges and the last frames of the file.
    test_support::expectSeeksMatch(
        *decoder, continuous,
        {44100, 0, 1, 1023, 1024, 1153, 57'331, 12'000, total - 3000, 99'999, total - 1, 2},
        tolerance);
}

TEST_P(DecoderFormatTest, SeekPastTheEndReadsNothingAndNegativeSeekIsRefused) {
    auto decoder = openParam();
    ASSERT_TRUE(decoder);
    const std::int64_t length = decoder->waitForExactLength();
    std::vector<float> buffer(512 * 2);
    ASSERT_TRUE(decoder->seek(length));
    EXPECT_EQ(decoder->read(buffer.data(), 512), 0);
    ASSERT_TRUE(decoder->seek(length + 44100));
    EXPECT_EQ(decoder->read(buffer.data(), 512), 0);
    EXPECT_FALSE(decoder->seek(-1));
    // Reading resumes after the end was reached.
    ASSERT_TRUE(decoder->seek(length - 100));
    EXPECT_EQ(decoder->read(buffer.data(), 512), 100);
}

// Cover art of several megabytes before the first MP3 frame: larger than the decoder lets FFmpeg
// probe, yet an ordinary file.
TEST(DecoderTagTest, LargeTagBeforeTheAudioStillOpens) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    std::string error;
    const std::string plain = test::makeToneFile(folder.path().toStdString(), "plain",
                                                 test::ToneSpec{AudioFormat::Mp3}, &error);
    ASSERT_FALSE(plain.empty()) << error;

    // An ID3v2.3 tag with one private frame; sizes are big-endian, the tag's in 7-bit bytes.
    constexpr std::uint32_t kFrameData = 3 * 1024 * 1024;
    constexpr std::uint32_t kTagSize = 10 + kFrameData;
    std::string tag = "ID3";
    tag += {'\x03', '\x00', '\x00'};
    for (const int shift : {21, 14, 7, 0})
        tag += static_cast<char>((kTagSize >> shift) & 0x7f);
    tag += "PRIV";
    for (const int shift : {24, 16, 8, 0})
        tag += static_cast<char>((kFrameData >> shift) & 0xff);
    tag += {'\x00', '\x00'};
    tag += "brivano-test";
    tag.resize(10 + kTagSize, '\x01');

    std::ifstream in(plain, std::ios::binary);
    const std::string audio{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string tagged = folder.path().toStdString() + "/tagged.mp3";
    std::ofstream(tagged, std::ios::binary) << tag << audio;

    auto decoder = Decoder::open(tagged, &error);
    ASSERT_TRUE(decoder) << error;
    EXPECT_EQ(decoder->waitForExactLength(), kToneFrames);
    EXPECT_EQ(static_cast<std::int64_t>(test::readToEnd(*decoder).size() / 2), kToneFrames);
}

INSTANTIATE_TEST_SUITE_P(AllFormats, DecoderFormatTest, ::testing::ValuesIn(test::allFormats()),
                         [](const auto& info) {
                             std::string name = test::formatName(info.param);
                             for (char& c : name) {
                                 if (c == '-')
                                     c = '_';
                             }
                             return name;
                         });

} // namespace
} // namespace brivano::audio
