// brivano-render: its command line, and the program itself on generated files.
#include "EngineTestSupport.h"

#include "RenderOptions.h"
#include "WavFileWriter.h"
#include "audio/Decoder.h"
#include "audio/fixtures/Fixtures.h"

#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace brivano::test {
namespace {

using namespace brivano::render;
namespace fs = std::filesystem;

TEST(RenderOptions, TimesInSecondsOrMinutesAndSeconds) {
    struct Case {
        const char* text;
        std::optional<double> seconds;
    };
    for (const Case& c :
         {Case{"90", 90.0}, Case{"1.5", 1.5}, Case{"1:30", 90.0}, Case{"0:05", 5.0},
          Case{"12:00.25", 720.25}, Case{"75:00", 4500.0}, Case{"1:5", std::nullopt},
          Case{"1:60", std::nullopt}, Case{"-3", std::nullopt}, Case{"1:-3", std::nullopt},
          Case{"a", std::nullopt}, Case{"1:2:03", std::nullopt}, Case{"", std::nullopt}}) {
        EXPECT_EQ(parseTime(c.text), c.seconds) << c.text;
    }
}

TEST(RenderOptions, EveryOptionIsReadIntoItsField) {
    std::string error;
    const auto o =
        parseRenderOptions({"in.mp3",  "-o",    "out.wav", "--tempo", "-30",
                            "--pitch", "3",     "--cents", "-25",     "--volume",
                            "80",      "--pan", "-4",      "--eq",    "0,1,2,9,10,17,18,19",
                            "--from",  "0:10",  "--to",    "20.5",    "--repeat",
                            "3"},
                           &error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->input, "in.mp3");
    EXPECT_EQ(o->output, "out.wav");
    EXPECT_EQ(o->tempoPercent, -30.0);
    EXPECT_EQ(o->pitchSemitones, 3.0);
    EXPECT_EQ(o->cents, -25.0);
    EXPECT_EQ(o->volume, 80);
    EXPECT_EQ(o->pan, -4);
    ASSERT_TRUE(o->eq);
    EXPECT_EQ(*o->eq, (std::array<int, 8>{0, 1, 2, 9, 10, 17, 18, 19}));
    EXPECT_EQ(o->fromSeconds, 10.0);
    EXPECT_EQ(o->toSeconds, 20.5);
    EXPECT_EQ(o->repeat, 3);
}

TEST(RenderOptions, BadCommandLinesAreRejectedWithAReason) {
    const std::vector<std::vector<std::string>> bad = {
        {"-o", "out.wav"},
        {"in.wav"},
        {"in.wav", "-o"},
        {"in.wav", "other.wav", "-o", "out.wav"},
        {"in.wav", "-o", "out.wav", "--tempo", "76"},
        {"in.wav", "-o", "out.wav", "--tempo", "fast"},
        {"in.wav", "-o", "out.wav", "--pitch", "-12"},
        {"in.wav", "-o", "out.wav", "--cents", "100"},
        {"in.wav", "-o", "out.wav", "--volume", "101"},
        {"in.wav", "-o", "out.wav", "--volume", "50.5"},
        {"in.wav", "-o", "out.wav", "--pan", "11"},
        {"in.wav", "-o", "out.wav", "--eq", "1,2,3,4,5,6,7"},
        {"in.wav", "-o", "out.wav", "--eq", "1,2,3,4,5,6,7,20"},
        {"in.wav", "-o", "out.wav", "--eq", "1,2,3,4,5,6,7,8,"},
        {"in.wav", "-o", "out.wav", "--eq", "1,2,3,4,5,6,7,8,9"},
        {"in.wav", "-o", "out.wav", "--from", "0:75"},
        {"in.wav", "-o", "out.wav", "--from", "10", "--to", "5"},
        {"in.wav", "-o", "out.wav", "--repeat", "0"},
        {"in.wav", "-o", "out.wav", "--speed", "2"},
    };
    for (const auto& args : bad) {
        std::string error;
        std::string line;
        for (const auto& a : args)
            line += a + " ";
        EXPECT_FALSE(parseRenderOptions(args, &error)) << line;
        EXPECT_FALSE(error.empty()) << line;
    }
}

TEST(RenderWav, SixteenBitSamplesRoundToNearestEvenAndClipAtFullScale) {
    struct Case {
        float in;
        std::int16_t out;
        bool clipped;
    };
    const Case cases[] = {
        {0.0f, 0, false},         {1234.0f / 32768, 1234, false},
        {-1.0f, -32768, false},   {0.5f / 32768, 0, false},
        {1.5f / 32768, 2, false}, {-2.5f / 32768, -2, false},
        {0.4f / 32768, 0, false}, {32767.0f / 32768, 32767, false},
        {1.0f, 32767, true},      {-1.01f, -32768, true},
        {1e12f, 32767, true},     {-1e12f, -32768, true},
    };
    // Long enough for the four-at-a-time path and the rest, each case in every lane.
    std::vector<float> in;
    std::vector<Case> expected;
    for (int repeat = 0; repeat < 3; ++repeat) {
        for (const Case& c : cases) {
            in.push_back(c.in);
            expected.push_back(c);
        }
    }
    std::vector<std::int16_t> out(in.size());
    const std::uint64_t clipped = toPcm16(in.data(), out.data(), in.size());
    std::uint64_t expectedClipped = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        EXPECT_EQ(out[i], expected[i].out) << "sample " << i << " = " << in[i];
        expectedClipped += expected[i].clipped;
    }
    EXPECT_EQ(clipped, expectedClipped);
}

// Runs brivano-render; returns its exit code (-1 when it did not run to an exit).
int runRender(const QStringList& args, std::string* output = nullptr) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(BRIVANO_RENDER_PATH), args);
    if (!process.waitForStarted(-1) || !process.waitForFinished(-1) ||
        process.exitStatus() != QProcess::NormalExit)
        return -1;
    if (output)
        *output = process.readAll().toStdString();
    return process.exitCode();
}

class RenderTool : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder =
            fs::temp_directory_path() / ("brivano-render-test-" + std::to_string(::getpid()));
        fs::create_directories(m_folder);
    }
    void TearDown() override {
        fs::permissions(m_folder, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(m_folder);
    }
    std::string tone(double seconds, double hz, AudioFormat format = AudioFormat::Wav) {
        ToneSpec spec;
        spec.format = format;
        spec.seconds = seconds;
        spec.frequency = hz;
        spec.layout = Layout::OppositeStereo;
        std::string error;
        const std::string path = makeToneFile(m_folder.string(), "tone", spec, &error);
        EXPECT_FALSE(path.empty()) << error;
        return path;
    }
    static std::vector<float> decode(const std::string& path) {
        std::string error;
        auto decoder = audio::Decoder::open(path, &error);
        EXPECT_TRUE(decoder) << error;
        return decoder ? readToEnd(*decoder) : std::vector<float>{};
    }
    // Files in the folder other than `keep`: a failed render leaves nothing behind.
    std::vector<std::string> strayFiles(const std::vector<std::string>& keep) const {
        std::vector<std::string> stray;
        for (const auto& entry : fs::directory_iterator(m_folder)) {
            const std::string name = entry.path().filename().string();
            if (std::find(keep.begin(), keep.end(), entry.path().string()) == keep.end())
                stray.push_back(name);
        }
        return stray;
    }
    QString at(const char* name) const {
        return QString::fromStdString((m_folder / name).string());
    }

    fs::path m_folder;
};

// The WAV header's format code and bits per sample.
std::pair<int, int> wavFormat(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    char header[36];
    if (!file.read(header, sizeof header) || std::string(header, 4) != "RIFF" || header[22] != 2 ||
        (static_cast<unsigned char>(header[24]) | static_cast<unsigned char>(header[25]) << 8) !=
            44100)
        return {-1, -1};
    return {header[20], header[34]};
}

TEST_F(RenderTool, WritesAWavAtTheTempoAndPitchAsked) {
    const std::string input = tone(3.0, 440.0);
    std::string output;
    ASSERT_EQ(runRender({QString::fromStdString(input), "-o", at("out.wav"), "--tempo", "-30",
                         "--pitch", "3", "--cents", "-50", "--float"},
                        &output),
              0)
        << output;
    const std::string out = (m_folder / "out.wav").string();
    EXPECT_EQ(wavFormat(out), std::make_pair(3, 32)) << "IEEE float, 32 bits";
    const std::vector<float> samples = decode(out);
    EXPECT_NEAR(static_cast<double>(samples.size() / 2), 3.0 * 44100 / 0.7,
                3.0 * 44100 / 0.7 * 0.005);
    const auto left = channel(samples, 0);
    const double expected = 440.0 * std::pow(2.0, 2.5 / 12.0);
    EXPECT_NEAR(peakFrequencyNear(slice(left, left.size() / 2 - 22050, 44100), expected), expected,
                expected * 0.002);
    // The opposite-sign channels stay opposite.
    for (std::size_t i = 0; i < samples.size(); i += 2)
        ASSERT_NEAR(samples[i], -samples[i + 1], 1e-5) << i;
    EXPECT_TRUE(strayFiles({input, out}).empty());
}

TEST_F(RenderTool, APassageRepeatedIsTheSourceSliceAgainAndAgain) {
    const std::string input = tone(4.0, 440.0);
    const std::vector<float> source = decode(input);
    ASSERT_EQ(runRender({QString::fromStdString(input), "-o", at("loop.wav"), "--from", "0:01",
                         "--to", "2.5", "--repeat", "3"}),
              0);
    EXPECT_EQ(wavFormat((m_folder / "loop.wav").string()), std::make_pair(1, 16)) << "16-bit PCM";
    // 16-bit sound passed through unchanged comes out bit for bit.
    const std::vector<float> out = decode((m_folder / "loop.wav").string());
    const std::size_t passage = static_cast<std::size_t>(1.5 * 44100) * 2;
    ASSERT_EQ(out.size(), 3 * passage);
    for (std::size_t pass = 0; pass < 3; ++pass) {
        for (std::size_t i = 0; i < passage; ++i)
            ASSERT_EQ(out[pass * passage + i], source[44100 * 2 + i])
                << "pass " << pass << " sample " << i;
    }
}

TEST_F(RenderTool, PartsMadeSideBySideJoinWithoutASeam) {
    // 30 s at tempo -30 in three parts: the joins must neither click nor shift the tone, and
    // the whole must last as long as in one piece.
    const std::string input = tone(30.0, 440.0);
    ASSERT_EQ(runRender({QString::fromStdString(input), "-o", at("one.wav"), "--tempo", "-30",
                         "--pitch", "2", "--float", "--threads", "1"}),
              0);
    ASSERT_EQ(runRender({QString::fromStdString(input), "-o", at("three.wav"), "--tempo", "-30",
                         "--pitch", "2", "--float", "--threads", "3"}),
              0);
    const std::vector<float> one = decode((m_folder / "one.wav").string());
    const std::vector<float> three = decode((m_folder / "three.wav").string());
    EXPECT_NEAR(static_cast<double>(three.size()), static_cast<double>(one.size()),
                one.size() * 0.001);
    const double hz = 440.0 * std::pow(2.0, 2.0 / 12.0);
    const auto left = channel(three, 0);
    EXPECT_LT(roughness(slice(left, 44100, left.size() - 2 * 44100), hz), 1.5);
    // Around each join (a third and two thirds in) the tone is as before.
    for (double at : {1.0 / 3.0, 2.0 / 3.0}) {
        const auto middle = static_cast<std::size_t>(at * static_cast<double>(left.size()));
        EXPECT_NEAR(peakFrequencyNear(slice(left, middle - 22050, 44100), hz), hz, hz * 0.002)
            << at;
    }
    for (std::size_t i = 0; i < three.size(); i += 2)
        ASSERT_NEAR(three[i], -three[i + 1], 1e-5) << "channels stay opposite, frame " << i / 2;
}

TEST_F(RenderTool, PartsOfAFileWhoseHeaderMisstatesItsLengthStillJoin) {
    // A VBR MP3 without a table of contents that starts with a second of silence: its length is
    // estimated from the first frames' low bit rate, several times too long.
    const std::string input = (m_folder / "misstated.mp3").string();
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start("ffmpeg", {"-nostdin",
                            "-v",
                            "error",
                            "-f",
                            "lavfi",
                            "-i",
                            "anullsrc=r=44100:cl=stereo:d=1",
                            "-f",
                            "lavfi",
                            "-i",
                            "anoisesrc=d=29:r=44100:a=0.3",
                            "-filter_complex",
                            "[1]aformat=channel_layouts=stereo[n];[0][n]concat=n=2:v=0:a=1",
                            "-c:a",
                            "libmp3lame",
                            "-q:a",
                            "0",
                            "-write_xing",
                            "0",
                            QString::fromStdString(input)});
    ASSERT_TRUE(ffmpeg.waitForFinished(-1));
    ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAll().toStdString();
    std::int64_t exact = 0;
    {
        std::string error;
        auto decoder = audio::Decoder::open(input, &error);
        ASSERT_TRUE(decoder) << error;
        const std::int64_t estimate = decoder->lengthFrames();
        exact = decoder->waitForExactLength();
        ASSERT_GT(estimate, exact * 3 / 2) << "the fixture must misstate its length";
    }

    std::string output;
    ASSERT_EQ(runRender({QString::fromStdString(input), "-o", at("out.wav"), "--tempo", "-30",
                         "--threads", "2"},
                        &output),
              0)
        << output;
    const double frames = static_cast<double>(decode((m_folder / "out.wav").string()).size() / 2);
    EXPECT_NEAR(frames, static_cast<double>(exact) / 0.7, static_cast<double>(exact) / 0.7 * 0.005);
}

TEST_F(RenderTool, EqualiserVolumeAndPanFollowTheSliders) {
    const std::string input = tone(2.0, 1000.0);
    // Band 5 (1000 Hz) at the top: +10 dB; the others at 9: flat. Volume 50, pan 5 to the right:
    // the left side at half of the half.
    ASSERT_EQ(runRender({QString::fromStdString(input), "-o", at("eq.wav"), "--eq",
                         "9,9,9,9,9,19,9,9", "--volume", "50", "--pan", "5"}),
              0);
    const std::vector<float> source = decode(input);
    const std::vector<float> out = decode((m_folder / "eq.wav").string());
    ASSERT_EQ(out.size(), source.size());
    const double in = rms(slice(channel(source, 0), 44100, 44100));
    const double left = rms(slice(channel(out, 0), 44100, 44100));
    const double right = rms(slice(channel(out, 1), 44100, 44100));
    EXPECT_NEAR(20.0 * std::log10(left / in), 10.0 + 20.0 * std::log10(0.25), 0.5);
    EXPECT_NEAR(20.0 * std::log10(right / in), 10.0 + 20.0 * std::log10(0.5), 0.5);
}

TEST_F(RenderTool, FailuresExitWithAReasonAndLeaveNoFile) {
    const std::string input = tone(1.0, 440.0);
    const std::string junk = (m_folder / "junk.mp3").string();
    std::ofstream(junk) << "not audio at all";
    fs::create_directories(m_folder / "locked");
    fs::permissions(m_folder / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    const bool canLock = ::access((m_folder / "locked").c_str(), W_OK) != 0; // not as root

    struct Case {
        const char* name;
        QStringList args;
        int exitCode;
    };
    std::vector<Case> cases = {
        {"missing input", {at("missing.wav"), "-o", at("a.wav")}, 1},
        {"undecodable input", {QString::fromStdString(junk), "-o", at("b.wav")}, 1},
        {"output folder missing", {QString::fromStdString(input), "-o", at("no/such/c.wav")}, 1},
        {"bad option", {QString::fromStdString(input), "-o", at("d.wav"), "--tempo", "99"}, 2},
        {"passage past the end",
         {QString::fromStdString(input), "-o", at("e.wav"), "--to", "5"},
         1},
    };
    if (canLock)
        cases.push_back(
            {"unwritable folder", {QString::fromStdString(input), "-o", at("locked/f.wav")}, 1});
    for (const Case& c : cases) {
        std::string output;
        EXPECT_EQ(runRender(c.args, &output), c.exitCode) << c.name;
        EXPECT_NE(output.find("brivano-render: "), std::string::npos) << c.name << ": " << output;
    }
    EXPECT_TRUE(strayFiles({input, junk, (m_folder / "locked").string()}).empty());
    EXPECT_TRUE(fs::is_empty(m_folder / "locked"));
}

} // namespace
} // namespace brivano::test
