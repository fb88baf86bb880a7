// A stream whose source stops delivering while it plays (a file on a network share that no longer
// answers): the output runs dry, the stream reports itself stalled, and the transport keys and the
// position tick leave everything as it is until the sound comes back.
#include "app/Controls.h"
#include "app/CueSlider.h"
#include "app/LedDisplay.h"
#include "app/PlayerFixture.h"
#include "app/StatusBar.h"
#include "audio/MemoryDecoder.h"

#include <QPushButton>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace brivano::testing {
namespace {

using app::TfrmMain;
using audio::PlaybackState;

// Opened by the test; a decoder blocked on it waits until then.
class Gate {
public:
    void wait() {
        std::unique_lock lock(m_mutex);
        m_reached = true;
        m_opened.wait(lock, [this] { return m_open; });
    }
    // Whether a decoder has come to the gate.
    bool reached() {
        const std::lock_guard lock(m_mutex);
        return m_reached;
    }
    void open() {
        {
            const std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_opened.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
    bool m_reached = false;
};

// Delivers its first `untilFrame` frames, then blocks in read() until the gate opens.
class StallingDecoder : public audio::Decoder {
public:
    StallingDecoder(std::int64_t frames, std::int64_t untilFrame, std::shared_ptr<Gate> gate)
        : m_source(std::vector<float>(static_cast<std::size_t>(frames) * 2, 0.25f)),
          m_untilFrame(untilFrame), m_gate(std::move(gate)) {}

    std::int64_t lengthFrames() const override { return m_source.lengthFrames(); }
    bool seek(std::int64_t frame) override {
        m_next = frame;
        return m_source.seek(frame);
    }
    std::int64_t read(float* interleaved, std::int64_t frames) override {
        if (m_next >= m_untilFrame)
            m_gate->wait();
        else
            frames = std::min(frames, m_untilFrame - m_next);
        const std::int64_t got = m_source.read(interleaved, frames);
        m_next += got;
        return got;
    }

private:
    audio::MemoryDecoder m_source;
    std::int64_t m_untilFrame;
    std::shared_ptr<Gate> m_gate;
    std::int64_t m_next = 0;
};

// The null output, but taken for a device: the engine plays silence when the source is late
// instead of waiting for it.
class DeviceLikeOutput : public audio::NullOutput {
public:
    bool isRealTime() const override { return true; }
};

class StalledTransportTest : public PlayerFixture {
protected:
    StalledTransportTest() {
        m_makeOutput = [this] {
            auto output = std::make_unique<DeviceLikeOutput>();
            m_output = output.get();
            return output;
        };
    }
    ~StalledTransportTest() override {
        // The stream's worker may be blocked in the source: let it go before the stream is freed.
        m_gate->open();
    }

    // Advances the output in steps of 10 ms at about the pace of a device, until `done` holds;
    // at most 10 s of sound.
    template <typename Condition> bool playUntil(Condition done) {
        for (int step = 0; step < 1000; ++step) {
            if (done())
                return true;
            advance(0.01);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }
    bool playUntil(PlaybackState wanted) {
        return playUntil([&] { return state() == wanted; });
    }

    std::shared_ptr<Gate> m_gate = std::make_shared<Gate>();
};

TEST_F(StalledTransportTest, KeysAndThePositionTickLeaveAStalledStreamAlone) {
    TfrmMain& w = showPlayer();
    auto* const hspositionScratch = FindControl<app::CueSlider>(w, "hspositionScratch");
    auto* const ledPosition = FindControl<app::LedDisplay>(w, "ledPosition");
    auto* const sb = FindControl<app::StatusBar>(w, "sb");
    auto* const btnPlay = FindControl<QPushButton>(w, "btnPlay");
    // The window plays a 10-second tone, selected in the playlist; its source is then replaced by
    // one that delivers half a second and stops answering.
    w.LoadAudio(toneFile(test::AudioFormat::Wav, 10.0));
    selectPlaylistEntry();
    w.session().openStream(
        std::make_unique<StallingDecoder>(10 * audio::kSampleRate, audio::kSampleRate / 2, m_gate));
    ASSERT_NE(w.session().stream(), 0u);
    releaseKey(Qt::Key_Space);
    ASSERT_TRUE(playUntil(PlaybackState::Playing));
    // Once the source is stuck, what was made ahead runs out.
    ASSERT_TRUE(playUntil([&] { return m_gate->reached() && state() == PlaybackState::Stalled; }));

    tickPosition();
    const int cue = hspositionScratch->value();
    const double position = positionSeconds();
    const QString led = ledPosition->text();
    const QString panel = sb->panelText(app::kPanelTransport);
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Left, Qt::Key_Right}) {
        releaseKey(key);
        tickPosition();
        EXPECT_EQ(state(), PlaybackState::Stalled);
        EXPECT_EQ(hspositionScratch->value(), cue);
        EXPECT_EQ(positionSeconds(), position);
        EXPECT_EQ(ledPosition->text(), led);
        EXPECT_EQ(sb->panelText(app::kPanelTransport), panel);
        EXPECT_TRUE(btnPlay->isChecked());
        EXPECT_EQ(btnPlay->text(), " Stop");
    }

    // Once the source answers again the stream plays on from where it stopped.
    m_gate->open();
    ASSERT_TRUE(playUntil(PlaybackState::Playing));
    EXPECT_GE(positionSeconds(), position);
}

} // namespace
} // namespace brivano::testing
