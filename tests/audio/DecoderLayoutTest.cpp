// Sample rates and channel layouts other than 44100 Hz stereo, and long VBR MP3 files.
#include "DecoderTestSupport.h"
#include "audio/Decoder.h"
#include "audio/fixtures/Fixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brivano::audio {
namespace {

using test::AudioFormat;
using test::Layout;

struct LayoutCase {
    const char* name;
    AudioFormat format;
    int sampleRate;
    Layout layout;
};

class DecoderLayoutTest : public ::testing::TestWithParam<LayoutCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        test::ToneSpec spec;
        spec.format = GetParam().format;
        spec.sampleRate = GetParam().sampleRate;
        spec.layout = GetParam().layout;
        spec.frequency = 200.0;
        spec.sweepTo = 2000.0;
        std::string error;
        m_path = test::makeToneFile(m_folder.path().toStdString(), "tone", spec, &error);
        ASSERT_FALSE(m_path.empty()) << error;
        m_decoder = Decoder::open(m_path, &error);
        ASSERT_TRUE(m_decoder) << error;
    }

    QTemporaryDir m_folder;
    std::string m_path;
    std::unique_ptr<Decoder> m_decoder;
};

TEST_P(DecoderLayoutTest, ConvertsToStereoAt44100WithExactLengthAndSeeks) {
    const std::int64_t length = m_decoder->waitForExactLength();
    // Three seconds, converted to 44100 Hz; the MP3 records its encoder delay and padding.
    EXPECT_NEAR(static_cast<double>(length), 3.0 * 44100, 2.0);
    const std::vector<float> all = test::readToEnd(*m_decoder);
    ASSERT_EQ(static_cast<std::int64_t>(all.size() / 2), length);

    const auto stats = test_support::channelStats(all);
    switch (GetParam().layout) {
    case Layout::Mono:
        // The one channel on both sides at its own level (0.125 for a 0.5 sine), not 3 dB down.
        EXPECT_EQ(stats.largestDifference, 0.0);
        EXPECT_NEAR(stats.leftMeanSquare, 0.125, 0.02);
        break;
    case Layout::OppositeStereo:
        EXPECT_NEAR(stats.leftMeanSquare, 0.125, 0.02);
        EXPECT_NEAR(stats.rightMeanSquare, 0.125, 0.02);
        EXPECT_LT(stats.sumMeanSquare, 1e-3);
        break;
    case Layout::Surround51:
        // Front left goes to the left only.
        EXPECT_GT(stats.leftMeanSquare, 0.01);
        EXPECT_LT(stats.rightMeanSquare, 1e-8);
        break;
    case Layout::Stereo:
        break;
    }

    const float tolerance = test::isLossless(GetParam().format) ? 0.0f : 2e-3f;
    test_support::expectSeeksMatch(
        *m_decoder, all, {70'001, 0, 1, 333, 12'345, length - 2000, length - 1}, tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecoderLayoutTest,
    ::testing::Values(LayoutCase{"mono_wav", AudioFormat::Wav, 44100, Layout::Mono},
                      LayoutCase{"mono_mp3_22050", AudioFormat::Mp3, 22050, Layout::Mono},
                      LayoutCase{"mono_opus", AudioFormat::OggOpus, 48000, Layout::Mono},
                      LayoutCase{"wav_48000", AudioFormat::Wav, 48000, Layout::OppositeStereo},
                      LayoutCase{"flac_96000", AudioFormat::Flac, 96000, Layout::OppositeStereo},
                      LayoutCase{"m4a_aac_32000", AudioFormat::M4aAac, 32000,
                                 Layout::OppositeStereo},
                      LayoutCase{"flac_surround", AudioFormat::Flac, 44100, Layout::Surround51}),
    [](const auto& info) { return std::string(info.param.name); });

// VBR MP3 without a table of contents: neither the length nor a seek position can be worked out
// from the header, and the frame sizes vary all along the file.
TEST(DecoderVbrMp3Test, LengthAndSeeksAreExactWithoutTableOfContents) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    test::ToneSpec spec;
    spec.format = AudioFormat::Mp3NoToc;
    spec.seconds = 30.0;
    spec.frequency = 100.0;
    spec.sweepTo = 8000.0;
    spec.amplitude = 0.3;
    spec.noise = 0.2;
    std::string error;
    const std::string path = test::makeToneFile(folder.path().toStdString(), "vbr", spec, &error);
    ASSERT_FALSE(path.empty()) << error;

    auto decoder = Decoder::open(path, &error);
    ASSERT_TRUE(decoder) << error;
    const std::int64_t length = decoder->waitForExactLength();
    EXPECT_TRUE(decoder->lengthIsExact());
    EXPECT_EQ(length, test::ffmpegDecodedFrames(path));
    const std::vector<float> all = test::readToEnd(*decoder);
    ASSERT_EQ(static_cast<std::int64_t>(all.size() / 2), length);
    test_support::expectSeeksMatch(*decoder, all,
                                   {1'000'001, 44'100, 700'000, 1'300'000, 5, length - 1}, 0.0f);
}

} // namespace
} // namespace brivano::audio
