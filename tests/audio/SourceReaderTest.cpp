// Going back a little in the source is served from memory, and exactly.
#include "audio/SourceReader.h"
#include "audio/MemoryDecoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace brivano::audio {
namespace {

// Frame i holds (i, -i); counts the seeks that reach the file.
class CountingDecoder : public MemoryDecoder {
public:
    // Only seek is wrapped, so each seek the reader passes to the decoder adds one to seeks.
    explicit CountingDecoder(std::int64_t frames) : MemoryDecoder(make(frames)) {}
    bool seek(std::int64_t frame) override {
        ++seeks;
        return MemoryDecoder::seek(frame);
    }
    int seeks = 0;

private:
    static std::vector<float> make(std::int64_t frames) {
        // Interleaved stereo: frame i sits at indices 2i and 2i + 1, e.g. frame 3 is (3, -3).
        std::vector<float> s(static_cast<std::size_t>(frames) * 2);
        for (std::int64_t i = 0; i < frames; ++i) {
            s[static_cast<std::size_t>(2 * i)] = static_cast<float>(i);
            s[static_cast<std::size_t>(2 * i + 1)] = static_cast<float>(-i);
        }
        return s;
    }
};

// Reads `frames` and checks that they are the source's frames from `from` on.
void expectFrames(SourceReader& reader, std::int64_t from, std::int64_t frames, const char* what) {
    std::vector<float> buffer(static_cast<std::size_t>(frames) * 2);
    // Both channels are checked, so a frame taken from the wrong offset fails. position must end
    // just past the last frame read.
    ASSERT_EQ(reader.read(buffer.data(), frames), frames) << what;
    for (std::int64_t i = 0; i < frames; ++i) {
        ASSERT_EQ(buffer[static_cast<std::size_t>(2 * i)], static_cast<float>(from + i))
            << what << " frame " << i;
        ASSERT_EQ(buffer[static_cast<std::size_t>(2 * i + 1)], static_cast<float>(-(from + i)))
            << what;
    }
    EXPECT_EQ(reader.position(), from + frames) << what;
}

TEST(SourceReader, GoingBackWithinTheRememberedFramesNeedsNoSeek) {
    CountingDecoder decoder(100000);
    SourceReader reader(decoder, 1000);
    expectFrames(reader, 0, 2500, "first read");

    struct Case {
        std::int64_t to;
        std::int64_t read;
        bool seeks;
        const char* what;
    };
    // Remembered: frames 1500..2500 after the first read.
    const Case cases[] = {
        {2000, 300, false, "back 500, within memory"},
        {1500, 1500, false, "back to the oldest remembered frame, reading on into the file"},
        {2800, 100, false, "back to the end of what was read"},
        {1000, 200, true, "further back than remembered"},
        {50000, 10, true, "forward"},
    };
    // The cases run in order on one reader, so each starts where the last one stopped. After the
    // second case the reader stands at 3000, which makes 2800 a step back of 200.
    for (const Case& c : cases) {
        // Seeks are counted before and after each case, so only that case's seeks count.
        const int before = decoder.seeks;
        ASSERT_TRUE(reader.seek(c.to)) << c.what;
        expectFrames(reader, c.to, c.read, c.what);
        EXPECT_EQ(decoder.seeks > before, c.seeks) << c.what;
    }
}

TEST(SourceReader, ReadsStopAtTheEndOfTheSource) {
    CountingDecoder decoder(1000);
    SourceReader reader(decoder, 256);
    std::vector<float> buffer(4000);
    // Asking for 2000 of 1000 frames gives the 1000 there are; a read at the end then gives 0.
    EXPECT_EQ(reader.read(buffer.data(), 2000), 1000);
    EXPECT_EQ(reader.read(buffer.data(), 10), 0);
    // After a seek back to 900, only the remaining 100 frames come, starting with frame 900.
    ASSERT_TRUE(reader.seek(900));
    EXPECT_EQ(reader.read(buffer.data(), 2000), 100);
    EXPECT_EQ(buffer[0], 900.0f);
}

} // namespace
} // namespace brivano::audio
