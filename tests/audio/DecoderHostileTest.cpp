// Damaged and hostile files: open fails with a reason, or what can be decoded plays and ends;
// never a crash, a hang, or a look at any other file or address.
#include "audio/Decoder.h"
#include "audio/fixtures/Fixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cmath>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brivano::audio {
namespace {

using test::AudioFormat;

// Reads the whole file as raw bytes; a file that cannot be read yields an empty vector, which the
// size check in SetUp then rejects.
std::vector<char> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncates before writing, because every case reuses one damaged path; without it a shorter copy
// would keep the tail of an earlier, longer one.
void writeFile(const std::string& path, const std::vector<char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void writeText(const std::string& path, const std::string& text) {
    writeFile(path, std::vector<char>(text.begin(), text.end()));
}

// Whatever a damaged file decodes to must be finite, end, and agree with the reported length.
void expectPlaysWhatItCan(Decoder& decoder, std::int64_t intactFrames) {
    // Waits for the final length first, so the later comparison with lengthFrames() sees the
    // settled value rather than an estimate.
    const std::int64_t length = decoder.waitForExactLength();
    EXPECT_GE(length, 0);
    // Output is interleaved stereo, so two floats make one frame.
    const std::vector<float> all = test::readToEnd(decoder);
    const auto frames = static_cast<std::int64_t>(all.size() / 2);
    // Garbage may decode to extra frames, but only within a bound: for three intact seconds
    // (132300 frames) at most 264600.
    EXPECT_LE(frames, 2 * intactFrames);
    EXPECT_EQ(frames, decoder.lengthFrames());
    std::size_t notFinite = 0;
    for (const float sample : all)
        notFinite += std::isfinite(sample) ? 0 : 1;
    EXPECT_EQ(notFinite, 0u);
    // Seeking in what is left works as well.
    std::vector<float> buffer(1024 * 2);
    // Seeks to the middle and reads at most what remains. For 1001 frames: seek to 500, read at
    // most 501. For 0 frames both bounds are 0.
    EXPECT_TRUE(decoder.seek(frames / 2));
    EXPECT_LE(decoder.read(buffer.data(), 1024), std::max<std::int64_t>(frames - frames / 2, 0));
    EXPECT_TRUE(decoder.seek(0));
    // After seeking to the start, one read must fill a whole 1024-frame buffer when that many
    // frames exist; otherwise it must return every frame.
    EXPECT_EQ(decoder.read(buffer.data(), 1024), std::min<std::int64_t>(frames, 1024));
}

// Each format gets its own temporary folder holding an intact tone file, whose bytes are kept in
// memory. Each test writes damaged copies of those bytes next to it.
class DecoderDamagedTest : public ::testing::TestWithParam<AudioFormat> {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        test::ToneSpec spec;
        spec.format = GetParam();
        std::string error;
        m_intact = test::makeToneFile(folder(), "intact", spec, &error);
        ASSERT_FALSE(m_intact.empty()) << error;
        m_bytes = readFile(m_intact);
        // Over 1000 bytes, so a 1% cut and a flip every 97 bytes still leave real work to do: 1%
        // of 1000 is 10 bytes.
        ASSERT_GT(m_bytes.size(), 1000u);
    }
    std::string folder() const { return m_folder.path().toStdString(); }
    std::string damagedPath() const {
        // The damaged copy keeps the format's extension, so the decoder sees the same file name
        // suffix it would for a real file.
        return folder() + "/damaged" + test::extensionOf(GetParam());
    }

    QTemporaryDir m_folder;
    std::string m_intact;
    std::vector<char> m_bytes;
    // Three seconds at 44100 Hz; expectPlaysWhatItCan allows at most twice this.
    static constexpr std::int64_t kIntactFrames = 3 * 44100;
};

TEST_P(DecoderDamagedTest, TruncatedFilesPlayTheirBeginningOrFailWithAReason) {
    // Cut in the header, in the middle and just before the end.
    for (const double keep : {0.01, 0.4, 0.97}) {
        SCOPED_TRACE("keeping " + std::to_string(keep));
        // The cut point is a fraction of the intact size, rounded down: 0.4 of 50000 bytes keeps
        // 20000.
        const auto size = static_cast<std::size_t>(static_cast<double>(m_bytes.size()) * keep);
        writeFile(damagedPath(), std::vector<char>(m_bytes.begin(), m_bytes.begin() + size));
        std::string error;
        auto decoder = Decoder::open(damagedPath(), &error);
        // A refused file counts as a pass only if it says why; a file that opens must then behave.
        if (!decoder) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        expectPlaysWhatItCan(*decoder, kIntactFrames);
    }
}

TEST_P(DecoderDamagedTest, FlippedBytesPlayWhatDecodesOrFailWithAReason) {
    // Damage spread over the whole file, then damage only past the header.
    for (const std::size_t from : {std::size_t{0}, m_bytes.size() / 10}) {
        SCOPED_TRACE("flipping from byte " + std::to_string(from));
        std::vector<char> damaged = m_bytes;
        // Every 97th byte from `from` has all its bits inverted. Starting at a tenth of the file
        // leaves the first tenth, and so the header, intact.
        for (std::size_t i = from; i < damaged.size(); i += 97)
            damaged[i] = static_cast<char>(~damaged[i]);
        writeFile(damagedPath(), damaged);
        std::string error;
        auto decoder = Decoder::open(damagedPath(), &error);
        if (!decoder) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        expectPlaysWhatItCan(*decoder, kIntactFrames);
    }
}

// Gtest test names allow only letters, digits and underscores, so any '-' in a format name becomes
// '_'.
INSTANTIATE_TEST_SUITE_P(AllFormats, DecoderDamagedTest, ::testing::ValuesIn(test::allFormats()),
                         [](const auto& info) {
                             std::string name = test::formatName(info.param);
                             for (char& c : name) {
                                 if (c == '-')
                                     c = '_';
                             }
                             return name;
                         });

// Each file carries an audio extension and some carry a plausible first word ("RIFF"), so the
// decoder must judge by content, not by name.
TEST(DecoderNotAudioTest, FilesWithoutAudioFailWithAReason) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string base = folder.path().toStdString();
    struct Case {
        const char* name;
        std::string content;
    };
    const std::vector<Case> cases{
        {"empty.mp3", ""},
        {"text.mp3", std::string(4000, 'x') + "\nThis is a text file, not audio.\n"},
        {"text.wav", "RIFF but not really\n"},
        {"zeros.flac", std::string(100'000, '\0')},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const std::string path = base + "/" + testCase.name;
        writeText(path, testCase.content);
        std::string error;
        EXPECT_EQ(Decoder::open(path, &error), nullptr);
        EXPECT_FALSE(error.empty());
    }
    // A named pipe would block a reader until a writer comes.
    const std::string pipe = base + "/pipe.mp3";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::string error;
    // A decoder that opened the FIFO for reading would hang here, since no writer ever comes; the
    // test has no timeout to turn that into a failure.
    EXPECT_EQ(Decoder::open(pipe, &error), nullptr);
    EXPECT_FALSE(error.empty());
    error.clear();
    EXPECT_EQ(Decoder::open(base + "/missing.mp3", &error), nullptr);
    EXPECT_FALSE(error.empty());
    error.clear();
    // The temporary folder itself, a directory rather than a file.
    EXPECT_EQ(Decoder::open(base, &error), nullptr);
    EXPECT_FALSE(error.empty());
}

// A listening TCP socket on the loopback address: any connection attempt to it is queued, so
// afterwards poll() tells whether anything connected.
class WatchedPort {
public:
    // The address is zeroed, so the port is 0 and the kernel picks a free one, which getsockname
    // reads back. On any failure m_port stays 0, which the test rejects.
    WatchedPort() {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(m_fd, 8) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        m_port = ntohs(address.sin_port);
    }
    ~WatchedPort() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int port() const { return m_port; }
    // A zero timeout makes this a non-blocking check. POLLIN on a listening socket means a
    // connection is waiting in the backlog.
    bool touched() const {
        pollfd entry{m_fd, POLLIN, 0};
        return ::poll(&entry, 1, 0) > 0;
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

// Records every open or read of one file (inotify queues events as the calls happen).
class WatchedFile {
public:
    // Non-blocking, so touched() returns at once when no event is queued.
    explicit WatchedFile(const std::string& path) {
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0)
            m_watch = ::inotify_add_watch(m_fd, path.c_str(), IN_OPEN | IN_ACCESS);
    }
    ~WatchedFile() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool valid() const { return m_fd >= 0 && m_watch >= 0; }
    // Reading drains the queued events, so each call reports only opens or reads since the
    // previous call. With nothing queued, the non-blocking read returns -1 and this returns false.
    bool touched() const {
        alignas(inotify_event) char buffer[4096];
        return ::read(m_fd, buffer, sizeof buffer) > 0;
    }

private:
    int m_fd = -1;
    int m_watch = -1;
};

// Each text file names another local file and a watched loopback port in a playlist, concat or
// session format. The decoder must neither open them as audio nor touch what they name.
TEST(DecoderReferenceTest, PlaylistsAndReferencesInsideAFileOpenNothingElse) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string base = folder.path().toStdString();
    std::string error;
    const std::string other =
        test::makeToneFile(base, "other", test::ToneSpec{AudioFormat::Mp3}, &error);
    ASSERT_FALSE(other.empty()) << error;
    WatchedPort port;
    ASSERT_GT(port.port(), 0);
    const std::string address = "http://127.0.0.1:" + std::to_string(port.port());
    // The watch is added after the other file has been written, so creating it is not counted as a
    // touch.
    WatchedFile watched(other);
    ASSERT_TRUE(watched.valid());

    struct Case {
        const char* name;
        std::string content;
    };
    const std::vector<Case> cases{
        {"hls.m4a", "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n"
                    "#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:10.0,\n" +
                        address + "/segment0.ts\n#EXTINF:10.0,\n" + other +
                        "\n#EXTINF:10.0,\nfile://" + other + "\n#EXT-X-ENDLIST\n"},
        {"hls-master.mp3", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=128000\n" + address +
                               "/index.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=64000\n" + other + "\n"},
        {"concat.mp3",
         "ffconcat version 1.0\nfile '" + other + "'\nfile '" + address + "/a.mp3'\n"},
        {"playlist.wav", "#EXTM3U\n#EXTINF:3,Other\n" + other + "\n" + address + "/b.mp3\n"},
        {"session.ogg", "v=0\no=- 0 0 IN IP4 127.0.0.1\ns=stream\nc=IN IP4 127.0.0.1\nt=0 0\n"
                        "m=audio " +
                            std::to_string(port.port()) + " RTP/AVP 0\n"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const std::string path = base + "/" + testCase.name;
        writeText(path, testCase.content);
        error.clear();
        auto decoder = Decoder::open(path, &error);
        // If the decoder did open the file, it is driven to the end so that any lazy fetch has
        // happened before the watches are checked; the next check then fails anyway.
        if (decoder) {
            decoder->waitForExactLength();
            test::readToEnd(*decoder);
        } else {
            EXPECT_FALSE(error.empty());
        }
        EXPECT_EQ(decoder, nullptr) << "a playlist opened as audio";
        EXPECT_FALSE(watched.touched()) << "the decoder opened the file the playlist names";
        EXPECT_FALSE(port.touched()) << "the decoder connected to the address the playlist names";
    }
    // The watches work: opening the named file directly is seen.
    auto direct = Decoder::open(other, &error);
    ASSERT_TRUE(direct) << error;
    EXPECT_TRUE(watched.touched());
}

} // namespace
} // namespace brivano::audio
