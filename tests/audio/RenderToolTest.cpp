// brivano-render: its command line, and the program itself on generated files.
#include "EngineTestSupport.h"

#include "RenderOptions.h"
#include "Renderer.h"
#include "WavFileWriter.h"
#include "audio/Decoder.h"
#include "audio/LoopSource.h"
#include "audio/fixtures/ChildProcess.h"
#include "audio/fixtures/Fixtures.h"

#include <QStandardPaths>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brivano::test {
namespace {

using namespace brivano::render;
namespace fs = std::filesystem;

// parseTime takes plain seconds or minutes and seconds. After a colon the seconds must be two
// digits below 60, so "1:5" and "1:60" give nothing. The minutes may pass 59: "75:00" is 75·60 =
// 4500. "12:00.25" is 12·60 + 0.25 = 720.25. Negatives, letters, a second colon and empty text
// give nothing.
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
        // Streaming the text names the failing case, since the loop runs every case under one
        // test.
        EXPECT_EQ(parseTime(c.text), c.seconds) << c.text;
    }
}

// Every option is set to a value away from its default, so each field shows that it was read and
// not left as it was.
TEST(RenderOptions, EveryOptionIsReadIntoItsField) {
    std::string error;
    // A negative value such as "-30" after --tempo is taken as that option's value, not as an
    // unknown option.
    const auto o =
        parseRenderOptions({"in.mp3",  "-o",       "out.wav", "--tempo", "-30",
                            "--pitch", "3",        "--cents", "-25",     "--volume",
                            "80",      "--pan",    "-4",      "--eq",    "0,1,2,9,10,17,18,19",
                            "--from",  "0:10",     "--to",    "20.5",    "--repeat",
                            "3",       "--engine", "finer"},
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
    // --eq takes exactly eight comma-separated slider positions. The rejected lines show that 20
    // is out of range, and that seven values, nine values or a trailing comma all fail.
    EXPECT_EQ(*o->eq, (std::array<int, 8>{0, 1, 2, 9, 10, 17, 18, 19}));
    EXPECT_EQ(o->fromSeconds, 10.0);
    EXPECT_EQ(o->toSeconds, 20.5);
    EXPECT_EQ(o->repeat, 3);
    // "--engine finer" sets the boolean finer; "standard" is the other engine name the tests use.
    EXPECT_TRUE(o->finer);
    // With no --format, the format comes from the output's extension: ".wav" gives Wav.
    EXPECT_EQ(o->format, OutputFormat::Wav);
    // The extension is matched regardless of case, so "x.FLAC" gives Flac.
    EXPECT_EQ(parseRenderOptions({"in.wav", "-o", "x.FLAC"}, &error)->format, OutputFormat::Flac);
    // An output name with no extension still gets its format from --format.
    EXPECT_EQ(parseRenderOptions({"in.wav", "-o", "x", "--format", "opus"}, &error)->format,
              OutputFormat::Opus);
}

// Each line breaks one rule: a missing input or output, -o with no value, or two inputs. Others
// give a value out of range (tempo 76, pitch -12, cents 100, volume 101, pan 11) or one of the
// wrong kind (a word, a fractional volume). The rest give a malformed eq, a time with 75 seconds,
// a passage that ends before it starts, no repeats, or an unknown option, engine or format.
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
        {"in.wav", "-o", "out.wav", "--engine", "best"},
        {"in.wav", "-o", "out.wav", "--format", "aiff"},
    };
    // Every bad line must both return no options and set a non-empty error, so a silent refusal
    // fails too.
    for (const auto& args : bad) {
        std::string error;
        std::string line;
        for (const auto& a : args)
            line += a + " ";
        EXPECT_FALSE(parseRenderOptions(args, &error)) << line;
        EXPECT_FALSE(error.empty()) << line;
    }
}

// toPcm16 scales by 32768 and rounds halves to even: 0.5 becomes 0, 1.5 becomes 2 and -2.5 becomes
// -2. Exactly -1.0 is -32768 and is not clipped. +1.0 would be 32768, one past the largest value,
// so it becomes 32767 and counts as clipped.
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
    // The twelve cases are laid down three times, 36 samples in all. expected is kept in step with
    // in, so index i in one matches index i in the other.
    for (int repeat = 0; repeat < 3; ++repeat) {
        for (const Case& c : cases) {
            in.push_back(c.in);
            expected.push_back(c);
        }
    }
    std::vector<std::int16_t> out(in.size());
    // toPcm16 returns how many samples it clipped, which is compared with the number of flags set
    // in the expected cases.
    const std::uint64_t clipped = toPcm16(in.data(), out.data(), in.size());
    std::uint64_t expectedClipped = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        EXPECT_EQ(out[i], expected[i].out) << "sample " << i << " = " << in[i];
        // A bool adds as 0 or 1, so this counts the cases marked clipped.
        expectedClipped += expected[i].clipped;
    }
    EXPECT_EQ(clipped, expectedClipped);
}

// runProcess takes standard strings, so the Qt list is converted one string at a time.
std::vector<std::string> toStd(const QStringList& list) {
    std::vector<std::string> strings;
    for (const QString& s : list)
        strings.push_back(s.toStdString());
    return strings;
}

// Runs brivano-render, within `limits` (a file size as on a full file system; a time after which
// it counts as hung); returns its exit code (-1 when it did not run to an exit).
int runRender(const QStringList& args, std::string* output = nullptr,
              const ProcessLimits& limits = {}) {
    // BRIVANO_RENDER_PATH is the render program's path, set when this test is built.
    ProcessRun run = runProcess(BRIVANO_RENDER_PATH, toStd(args), limits);
    // -1 never equals the exit codes 0, 1 or 2 that the tests expect, so a killed or hung run
    // always fails its check.
    if (!run.exited)
        return -1;
    // Output is kept only for a run that exited; callers that pass no pointer do not get it.
    if (output)
        *output = std::move(run.output);
    return run.exitCode;
}

// Each test gets its own folder under the system's temporary directory, made before the test and
// removed with all its contents after it.
class RenderTool : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps two test programs running at once from sharing a
        // folder.
        m_folder =
            fs::temp_directory_path() / ("brivano-render-test-" + std::to_string(::getpid()));
        fs::create_directories(m_folder);
    }
    void TearDown() override {
        // Owner permissions are added back first so that remove_all can enter the folder and
        // delete it even after a test has changed its permissions.
        fs::permissions(m_folder, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(m_folder);
    }
    // Makes a test tone in the folder, in the OppositeStereo layout whose right channel the tests
    // check as the negative of the left. A failure is recorded without stopping the test, which
    // then gets an empty path.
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
    // Decodes the whole file to interleaved stereo floats. If the file will not open, the failure
    // is recorded and an empty vector is returned.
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
    // Gives a path in the test folder as a QString, ready for a render command line.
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

// Tempo -30 plays at 0.7 speed, so 3 s lasts 3/0.7 ≈ 4.29 s, about 189000 frames, within 0.5%.
// Pitch 3 semitones less 50 cents is 2.5 semitones: 440·2^(2.5/12) ≈ 508.3 Hz. That pitch is
// measured over one second at the middle of the left channel.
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
    // Only the input and the output remain, so any temporary file the render made is gone.
    EXPECT_TRUE(strayFiles({input, out}).empty());
}

// Tempo -50 halves the speed, so 3 s becomes 264600 frames. Pitch 3 gives 440·2^(3/12) ≈ 523.3 Hz.
TEST_F(RenderTool, TheFinerStretcherGivesTheSameLengthAndPitch) {
    const std::string input = tone(3.0, 440.0);
    std::string output;
    ASSERT_EQ(runRender({QString::fromStdString(input), "-o", at("out.wav"), "--tempo", "-50",
                         "--pitch", "3", "--engine", "finer"},
                        &output),
              0)
        << output;
    const std::vector<float> samples = decode((m_folder / "out.wav").string());
    EXPECT_NEAR(static_cast<double>(samples.size() / 2), 3.0 * 44100 / 0.5,
                3.0 * 44100 / 0.5 * 0.005);
    const auto left = channel(samples, 0);
    const double expected = 440.0 * std::pow(2.0, 3.0 / 12.0);
    EXPECT_NEAR(peakFrequencyNear(slice(left, left.size() / 2 - 22050, 44100), expected), expected,
                expected * 0.002);
}

// Tempo -30 and pitch 2 give 189000 frames and 440·2^(2/12) ≈ 493.9 Hz. Each encoder gets its own
// added tolerance for the padding at the ends.
TEST_F(RenderTool, EncodedFormatsDecodeBackWithTheLengthAndPitchAsked) {
    const std::string input = tone(3.0, 440.0);
    struct Case {
        const char* output;
        QStringList extra;
        const char* container;  // what a file-type sniffer finds at its start
        double lengthTolerance; // frames: encoders add a little at the ends
    };
    const double expected = 440.0 * std::pow(2.0, 2.0 / 12.0);
    for (const Case& c : {Case{"out.flac", {}, "fLaC", 0}, Case{"out.mp3", {}, "ID3", 2400},
                          Case{"out.opus", {}, "OggS", 1200},
                          Case{"named.bin", {"--format", "mp3"}, "ID3", 2400}}) {
        QStringList args = {
            QString::fromStdString(input), "-o", at(c.output), "--tempo", "-30", "--pitch", "2"};
        args += c.extra;
        std::string output;
        ASSERT_EQ(runRender(args, &output), 0) << c.output << ": " << output;
        const std::string out = (m_folder / c.output).string();
        std::ifstream file(out, std::ios::binary);
        // Only as many bytes as the magic has are compared: three for "ID3", four for the others.
        std::string head(4, '\0');
        file.read(head.data(), 4);
        EXPECT_EQ(head.substr(0, std::strlen(c.container)), c.container) << c.output;
        const std::vector<float> samples = decode(out);
        EXPECT_NEAR(static_cast<double>(samples.size() / 2), 3.0 * 44100 / 0.7,
                    3.0 * 44100 / 0.7 * 0.005 + c.lengthTolerance)
            << c.output;
        const auto left = channel(samples, 0);
        EXPECT_NEAR(peakFrequencyNear(slice(left, left.size() / 2 - 22050, 44100), expected),
                    expected, expected * 0.002)
            << c.output;
        // Each output is removed so that the final check finds only the input left.
        fs::remove(out);
    }
    EXPECT_TRUE(strayFiles({input}).empty());
}

// Runs the renderer in this process on 20 s slowed to half speed with one thread, so the render is
// still going when cancel is set.
TEST_F(RenderTool, CancelLeavesNoFileAndAnOlderOneUntouched) {
    const std::string input = tone(20.0, 440.0);
    const std::string target = (m_folder / "out.mp3").string();
    std::ofstream(target) << "an older export";
    RenderOptions o;
    o.input = input;
    o.output = target;
    o.format = OutputFormat::Mp3;
    o.tempoPercent = -50;
    o.threads = 1;
    std::atomic<bool> cancel{false};
    // Cancelled once the render is under way, as the export's Cancel button does.
    const RenderResult r = renderFile(
        o, [&](double done) { cancel.store(cancel.load() || done > 0.05); }, &cancel);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.cancelled);
    std::ifstream file(target);
    // The file already at the output's name keeps its old content byte for byte after the cancel.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "an older export");
    EXPECT_TRUE(strayFiles({input, target}).empty());
}

// The passage runs from 1 s to 2.5 s, 44100 to 110250 frames. That is 66150 frames, or 132300
// interleaved samples, and three passes must give exactly three times that.
TEST_F(RenderTool, APassageRepeatedGoesRoundTheEnginesLoop) {
    const std::string input = tone(4.0, 440.0);
    const std::vector<float> source = decode(input);
    ASSERT_EQ(runRender({QString::fromStdString(input), "-o", at("loop.wav"), "--from", "0:01",
                         "--to", "2.5", "--repeat", "3"}),
              0);
    EXPECT_EQ(wavFormat((m_folder / "loop.wav").string()), std::make_pair(1, 16)) << "16-bit PCM";
    // 16-bit sound passed through unchanged comes out bit for bit, but for the loop's crossfade
    // at the start of each pass after the first.
    const std::vector<float> out = decode((m_folder / "loop.wav").string());
    constexpr std::int64_t kStart = 44100;
    constexpr std::int64_t kEnd = 44100 * 5 / 2;
    const auto passage = static_cast<std::size_t>(kEnd - kStart) * 2;
    ASSERT_EQ(out.size(), 3 * passage);
    for (std::size_t pass = 0; pass < 3; ++pass) {
        for (std::size_t k = 0; k < passage; ++k) {
            const auto frame = static_cast<std::int64_t>(k / 2);
            const int ch = static_cast<int>(k % 2);
            // The first kSeamFadeFrames frames of the second and third passes are compared with
            // loopSeamSample, within one 16-bit step. Every other sample must equal the source at
            // the same offset exactly.
            if (pass > 0 && frame < audio::LoopSource::kSeamFadeFrames)
                ASSERT_NEAR(out[pass * passage + k],
                            loopSeamSample(source, kStart, kEnd, frame, ch), 1.0 / 32768)
                    << "pass " << pass << " sample " << k;
            else
                ASSERT_EQ(out[pass * passage + k], source[kStart * 2 + k])
                    << "pass " << pass << " sample " << k;
        }
    }

    // Stretched, with either stretcher, each pass lasts as long as once through, and the seams
    // neither click nor shift the tone.
    for (const char* engine : {"standard", "finer"}) {
        // SCOPED_TRACE labels every failure below with the engine that was in use.
        SCOPED_TRACE(engine);
        ASSERT_EQ(runRender({QString::fromStdString(input), "-o", at("slow.wav"), "--from", "0:01",
                             "--to", "2.5", "--repeat", "3", "--tempo", "-30", "--float",
                             "--engine", engine}),
                  0);
        ASSERT_EQ(runRender({QString::fromStdString(input), "-o", at("once.wav"), "--from", "0:01",
                             "--to", "2.5", "--tempo", "-30", "--float", "--engine", engine}),
                  0);
        const std::vector<float> slow = decode((m_folder / "slow.wav").string());
        const std::vector<float> once = decode((m_folder / "once.wav").string());
        // Three stretched passes must come within 128 samples, 64 stereo frames, of three times
        // one stretched pass.
        EXPECT_NEAR(static_cast<double>(slow.size()), 3.0 * static_cast<double>(once.size()),
                    2.0 * 64);
        const auto left = channel(slow, 0);
        // Roughness is measured from sample 4096 to 4096 before the end, so the ends of the output
        // are left out.
        EXPECT_LT(roughness(slice(left, 4096, left.size() - 8192), 440.0), 1.6);
        // The Finer stretcher works on mid and side, which leak at about -45 dB.
        const double leak = std::string(engine) == "finer" ? 0.02 : 1e-5;
        for (std::size_t i = 0; i < slow.size(); i += 2)
            ASSERT_NEAR(slow[i], -slow[i + 1], leak) << "channels stay opposite, frame " << i / 2;
    }
}

// One thread against three: the three-part output must match the one-part output's length within
// 0.1%.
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
    // Roughness skips the first second and the last second. The pitch, 440·2^(2/12) ≈ 493.9 Hz, is
    // then checked in one second centred on each third of the output.
    EXPECT_LT(roughness(slice(left, 44100, left.size() - 2 * 44100), hz), 1.5);
    // Around each join (a third and two thirds in) the tone is as before.
    for (double at : {1.0 / 3.0, 2.0 / 3.0}) {
        // For a 30 s tone at 0.7 speed, the left channel is about 1890000 samples, so the first
        // join is near sample 630000.
        const auto middle = static_cast<std::size_t>(at * static_cast<double>(left.size()));
        EXPECT_NEAR(peakFrequencyNear(slice(left, middle - 22050, 44100), hz), hz, hz * 0.002)
            << at;
    }
    // Opposite channels within 1e-5 across the whole output show that no part shifted one channel
    // against the other.
    for (std::size_t i = 0; i < three.size(); i += 2)
        ASSERT_NEAR(three[i], -three[i + 1], 1e-5) << "channels stay opposite, frame " << i / 2;
}

TEST_F(RenderTool, PartsOfAFileWhoseHeaderMisstatesItsLengthStillJoin) {
    // A VBR MP3 without a table of contents that starts with a second of silence: its length is
    // estimated from the first frames' low bit rate, several times too long.
    const std::string input = (m_folder / "misstated.mp3").string();
    std::string made;
    // ffmpeg joins one second of silence with 29 s of noise and encodes it as VBR MP3 at quality
    // 0. -write_xing 0 leaves out the header that would carry the frame count.
    ASSERT_TRUE(runProgram("ffmpeg",
                           {"-nostdin",
                            "-v",
                            "error",
                            "-f",
                            "lavfi",
                            "-i",
                            "anullsrc=r=44100:cl=stereo:d=1",
                            "-f",
                            "lavfi",
                            "-i",
                            "anoisesrc=d=29:r=44100:a=0.3:seed=1",
                            "-filter_complex",
                            "[1]aformat=channel_layouts=stereo[n];[0][n]concat=n=2:v=0:a=1",
                            "-c:a",
                            "libmp3lame",
                            "-q:a",
                            "0",
                            "-write_xing",
                            "0",
                            input},
                           &made))
        << made;
    // The decoder is closed at the end of this block, before the render reads the same file.
    std::int64_t exact = 0;
    {
        std::string error;
        auto decoder = audio::Decoder::open(input, &error);
        ASSERT_TRUE(decoder) << error;
        const std::int64_t estimate = decoder->lengthFrames();
        exact = decoder->waitForExactLength();
        // The estimate must exceed the exact length by half, or the test would not exercise a
        // misstated length.
        ASSERT_GT(estimate, exact * 3 / 2) << "the fixture must misstate its length";
    }

    std::string output;
    ASSERT_EQ(runRender({QString::fromStdString(input), "-o", at("out.wav"), "--tempo", "-30",
                         "--threads", "2"},
                        &output),
              0)
        << output;
    // Two parts at tempo -30 are measured against the exact length divided by 0.7, not against the
    // estimate.
    const double frames = static_cast<double>(decode((m_folder / "out.wav").string()).size() / 2);
    EXPECT_NEAR(frames, static_cast<double>(exact) / 0.7, static_cast<double>(exact) / 0.7 * 0.005);
}

// With no tempo change the output keeps the input's length, and the second second of each channel
// is compared with the input's left channel.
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
    // The left side is at a quarter: +10 dB plus 20·log10(0.25) ≈ -12.04 dB, about -2.04 dB in
    // all. The right is at a half: 10 - 6.02, about +3.98 dB. Both are within 0.5 dB.
    EXPECT_NEAR(20.0 * std::log10(left / in), 10.0 + 20.0 * std::log10(0.25), 0.5);
    EXPECT_NEAR(20.0 * std::log10(right / in), 10.0 + 20.0 * std::log10(0.5), 0.5);
}

// Bad options exit with code 2. Every other failure exits with code 1, prints "brivano-render: "
// and a reason, and leaves no new file.
TEST_F(RenderTool, FailuresExitWithAReasonAndLeaveNoFile) {
    const std::string input = tone(1.0, 440.0);
    const std::string junk = (m_folder / "junk.mp3").string();
    std::ofstream(junk) << "not audio at all";
    // 4,044 bytes stating a sample rate of 1 Hz: once minutes of resampling and gigabytes.
    const std::string oneHertz = (m_folder / "one-hertz.wav").string();
    ASSERT_TRUE(brivano::test::writeHandMadeWav(oneHertz, {1, 1, 4000, 0}));
    fs::create_directories(m_folder / "locked");
    fs::permissions(m_folder / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    // When the folder is still writable after its write permission is removed, as for root, the
    // two unwritable-folder cases are left out.
    const bool canLock = ::access((m_folder / "locked").c_str(), W_OK) != 0; // not as root
    // Inputs that exist but are no files to read: a folder, and a pipe that nobody writes to
    // (opened for reading the usual way, it would wait for a writer forever).
    fs::create_directories(m_folder / "dir.wav");
    // mkfifo makes a named pipe that the test never writes to.
    ASSERT_EQ(::mkfifo((m_folder / "fifo.wav").c_str(), 0644), 0) << std::strerror(errno);

    // Bytes in a second of 16-bit stereo output: the file size limits below count in these.
    constexpr std::uint64_t kSecond = 44100 * 2 * 2;
    // fileSizeLimit and olderOutput default to 0 and false, so short initialisers leave the size
    // unlimited and no older file.
    struct Case {
        const char* name;
        QStringList args;
        int exitCode;
        const char* reason;
        // The largest file the program may write, as when the file system fills up (0: any).
        std::uint64_t fileSizeLimit = 0;
        // An older file already at the output's name, which a failed render must leave as it was.
        bool olderOutput = false;
    };
    const QString in = QString::fromStdString(input);
    std::vector<Case> cases = {
        {"missing input", {at("missing.wav"), "-o", at("a.wav")}, 1, "cannot read"},
        {"undecodable input",
         {QString::fromStdString(junk), "-o", at("b.wav")},
         1,
         "not an audio file",
         0,
         true},
        {"input at a sample rate of 1 Hz",
         {QString::fromStdString(oneHertz), "-o", at("k.wav")},
         1,
         "not an audio file"},
        {"output folder missing", {in, "-o", at("no/such/c.wav")}, 1, "cannot write"},
        {"bad option", {in, "-o", at("d.wav"), "--tempo", "99"}, 2, "--tempo"},
        {"passage past the end", {in, "-o", at("e.wav"), "--to", "5"}, 1, "past the end"},
        {"input is a folder", {at("dir.wav"), "-o", at("g.wav")}, 1, "is a folder"},
        {"input is a pipe", {at("fifo.wav"), "-o", at("h.wav")}, 1, "not a regular file"},
        // The second is made once into a temporary file, which fits, and copied four times
        // into the output, which is cut off in its third copy.
        {"file system full in the middle of the output",
         {in, "-o", at("i.wav"), "--repeat", "4"},
         1,
         "File too large",
         kSecond * 5 / 2,
         true},
        // A stretch goes to a temporary file before the output is written: that file is cut
        // off half-way.
        {"file system full in the middle of the stretch",
         {in, "-o", at("j.wav"), "--tempo", "-30"},
         1,
         "File too large",
         kSecond / 2,
         true},
        // Encoded: the encoder's output is cut off part-way.
        {"file system full in the middle of a FLAC file",
         {in, "-o", at("k.flac"), "--repeat", "20"},
         1,
         "cannot write",
         kSecond,
         true},
        {"output folder missing for an MP3 file",
         {in, "-o", at("no/such/l.mp3")},
         1,
         "cannot write"},
        {"float for an encoded file", {in, "-o", at("m.opus"), "--float"}, 2, "WAV output only"},
    };
    // These cases are added only when the folder could really be locked.
    if (canLock) {
        cases.push_back({"unwritable folder", {in, "-o", at("locked/f.wav")}, 1, "cannot write"});
        cases.push_back(
            {"unwritable folder for Opus", {in, "-o", at("locked/n.opus")}, 1, "cannot write"});
    }

    // The length 23 is given so that the NUL byte and the two bytes after it stay in the string;
    // the comparison is binary.
    const std::string older = std::string("RIFF an older render\0\xff\x01", 23);
    std::vector<std::string> keep = {input,
                                     junk,
                                     oneHertz,
                                     (m_folder / "locked").string(),
                                     (m_folder / "dir.wav").string(),
                                     (m_folder / "fifo.wav").string()};
    for (const Case& c : cases) {
        // args[2] is the path after -o, so every case must list the input first and -o second.
        const std::string target = c.args[2].toStdString();
        if (c.olderOutput) {
            std::ofstream(target, std::ios::binary) << older;
            keep.push_back(target);
        }
        std::string output;
        // Each of these fails within moments; a run that goes on has hung.
        EXPECT_EQ(runRender(c.args, &output, {c.fileSizeLimit, 60'000}), c.exitCode) << c.name;
        EXPECT_NE(output.find("brivano-render: "), std::string::npos) << c.name << ": " << output;
        EXPECT_NE(output.find(c.reason), std::string::npos) << c.name << ": " << output;
        if (c.olderOutput) {
            std::ifstream file(target, std::ios::binary);
            const std::string now{std::istreambuf_iterator<char>(file), {}};
            EXPECT_EQ(now, older) << c.name;
        }
    }
    // Nothing beyond the fixtures and older outputs is left after all the cases. The locked folder
    // and the folder named dir.wav stay empty.
    EXPECT_TRUE(strayFiles(keep).empty());
    EXPECT_TRUE(fs::is_empty(m_folder / "locked"));
    EXPECT_TRUE(fs::is_empty(m_folder / "dir.wav"));
}

// Quoted for a POSIX shell.
QString shellQuoted(const QString& word) {
    QString quoted = word;
    quoted.replace(QStringLiteral("'"), QStringLiteral("'\\''"));
    return QStringLiteral("'") + quoted + QStringLiteral("'");
}

// The percentages of each "Rendering INPUT: NN%" that `text` shows, in order.
std::vector<int> progressShown(const std::string& text, const std::string& input) {
    std::vector<int> percents;
    const std::string lead = "Rendering " + input + ":";
    // The search restarts one past each match, so every occurrence of the lead is counted,
    // including ones that overlap.
    for (auto at = text.find(lead); at != std::string::npos; at = text.find(lead, at + 1)) {
        std::size_t digits = at + lead.size();
        while (digits < text.size() && text[digits] == ' ')
            ++digits;
        std::size_t end = digits;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
            ++end;
        // Spaces after the colon are skipped. The digits must be followed directly by '%';
        // anything else counts as -1.
        if (end > digits && end < text.size() && text[end] == '%')
            percents.push_back(std::stoi(text.substr(digits, end - digits)));
        else
            percents.push_back(-1); // the text without its figure
    }
    return percents;
}

// Piped output must show no progress and no '%' at all. On a terminal, the percentages must never
// fall, must start at 0 or more and must end at 100.
TEST_F(RenderTool, ShowsProgressOnATerminalOnly) {
    const std::string input = tone(3.0, 440.0);
    const QStringList args = {QString::fromStdString(input), "-o", at("out.wav"), "--tempo", "-30"};

    std::string piped;
    ASSERT_EQ(runRender(args, &piped), 0) << piped;
    EXPECT_TRUE(progressShown(piped, input).empty()) << piped;
    EXPECT_EQ(piped.find('%'), std::string::npos) << piped;

    // `script` runs the program with a terminal on its standard streams.
    const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
    if (script.isEmpty())
        GTEST_SKIP() << "no `script` command to give the program a terminal";
    QString command = shellQuoted(QStringLiteral(BRIVANO_RENDER_PATH));
    for (const QString& a : args)
        command += QLatin1Char(' ') + shellQuoted(a);
    const ProcessRun run =
        runProcess(script.toStdString(), {"-qec", command.toStdString(), "/dev/null"});
    const std::string& onTerminal = run.output;
    ASSERT_TRUE(run.exited) << onTerminal;
    ASSERT_EQ(run.exitCode, 0) << onTerminal;
    const std::vector<int> percents = progressShown(onTerminal, input);
    ASSERT_FALSE(percents.empty()) << onTerminal;
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << onTerminal;
    // With the list sorted, a first value of 0 or more rules out any -1, so every report carried a
    // figure.
    EXPECT_GE(percents.front(), 0) << onTerminal;
    EXPECT_EQ(percents.back(), 100) << onTerminal;
}

} // namespace
} // namespace brivano::test
