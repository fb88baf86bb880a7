// The routine around the loop's passes: the pause and the count-in come out of the engine at
// exact frames (the last click one beat before the passage), the passes limit stops playback at
// the end frame, and a tempo set during a gap is heard over the whole next pass.
#include "EngineTestSupport.h"

#include "audio/LoopSource.h"
#include "audio/PassGap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace brivano::test {
namespace {

using namespace brivano::audio;

constexpr float kLevel = 0.1f; // the source: a constant, so that passage frames are told at once
constexpr std::int64_t kStart = kSampleRate / 2;
constexpr std::int64_t kEnd = kSampleRate;
constexpr std::int64_t kPassage = kEnd - kStart;

Samples level(double seconds) {
    return Samples(static_cast<std::size_t>(std::llround(seconds * kSampleRate)) * 2, kLevel);
}

float at(const Samples& out, std::int64_t frame) {
    return out[static_cast<std::size_t>(frame) * 2];
}

// Checks a gap of `length` frames at `from`: silence but for a click at each onset (relative to
// `from`), the first louder than the rest, each starting at full level on its frame.
void expectGap(const Samples& out, std::int64_t from, std::int64_t length,
               const std::vector<std::int64_t>& onsets, const std::string& label) {
    std::int64_t next = 0; // the next onset expected
    for (std::int64_t f = 0; f < length; ++f) {
        const float v = at(out, from + f);
        ASSERT_EQ(v, out[static_cast<std::size_t>(from + f) * 2 + 1]) << label << ": frame " << f;
        const bool inClick = next > 0 && f < onsets[next - 1] + PassGap::kClickFrames;
        if (next < static_cast<std::int64_t>(onsets.size()) && f == onsets[next]) {
            ASSERT_GT(std::abs(v), next == 0 ? 0.6f : 0.4f) << label << ": click " << next;
            ASSERT_LT(std::abs(v), next == 0 ? 0.8f : 0.5f) << label << ": click " << next;
            ++next;
        } else if (!inClick) {
            ASSERT_EQ(v, 0.0f) << label << ": a sound in the gap at frame " << f;
        }
    }
    ASSERT_EQ(next, static_cast<std::int64_t>(onsets.size())) << label << ": clicks missing";
}

// Checks a passage of the constant source at `from`: full level but where it fades in from
// silence and out into it.
void expectPassage(const Samples& out, std::int64_t from, const std::string& label) {
    constexpr int kFade = LoopSource::kSeamFadeFrames;
    for (std::int64_t f = 0; f < kPassage; ++f) {
        const float v = at(out, from + f);
        if (f >= kFade && f < kPassage - kFade)
            ASSERT_EQ(v, kLevel) << label << ": frame " << f;
        else
            ASSERT_TRUE(v > 0.0f && v <= kLevel) << label << ": fade frame " << f << " is " << v;
    }
}

TEST(EngineRoutine, PausesAndClicksLieAtExactFramesBetweenAGivenNumberOfPasses) {
    constexpr std::int64_t kBeat = 4410;
    constexpr std::int64_t kPause = 11025;
    struct Case {
        const char* name;
        LoopRoutine routine;
    };
    const Case cases[] = {
        {"pause and count-in every pass", {kPause, 3, kBeat, true, 3}},
        {"count-in before the first pass only", {kPause, 3, kBeat, false, 3}},
        {"count-in without pause", {0, 2, kBeat, true, 2}},
        {"pause without count-in", {kPause, 0, 0, true, 2}},
    };
    for (const Case& c : cases) {
        const LoopRoutine& r = c.routine;
        EngineHarness h;
        const StreamHandle s = h.load(level(2.0));
        ASSERT_TRUE(h.engine.setLoopRegion(s, LoopRegion{kStart, kEnd, true, true}));
        ASSERT_TRUE(h.engine.setLoopRoutine(s, r));
        ASSERT_TRUE(h.engine.setPosition(s, kStart));
        ASSERT_TRUE(h.engine.play(s, false));
        const Samples out = h.pullToEnd(s, 1000);

        std::int64_t frame = 0;
        for (std::uint32_t pass = 1; pass <= r.passLimit; ++pass) {
            const std::string label = std::string(c.name) + ", pass " + std::to_string(pass);
            // Playback starts with the count-in alone; later passes have the pause first.
            const std::int64_t pause = pass == 1 ? 0 : r.pauseFrames;
            const bool countIn = pass == 1 || r.countInEveryPass;
            std::vector<std::int64_t> onsets;
            for (int k = 0; countIn && k < r.clicks; ++k)
                onsets.push_back(pause + k * r.clickIntervalFrames);
            const std::int64_t gap = pause + (countIn ? r.clicks * r.clickIntervalFrames : 0);
            if (!onsets.empty()) {
                EXPECT_EQ(gap - onsets.back(), r.clickIntervalFrames)
                    << label << ": the last click is one beat before the passage";
            }
            ASSERT_NO_FATAL_FAILURE(expectGap(out, frame, gap, onsets, label));
            frame += gap;
            ASSERT_NO_FATAL_FAILURE(expectPassage(out, frame, label));
            frame += kPassage;
        }
        EXPECT_EQ(static_cast<std::int64_t>(out.size() / 2), frame)
            << c.name << ": playback stops at the end frame of the last pass";
        EXPECT_EQ(h.engine.loopPassesHeard(s), r.passLimit) << c.name;
        EXPECT_EQ(h.engine.state(s), PlaybackState::Stopped) << c.name;
    }
}

// Lengths of the runs of sound between silences longer than `minSilence` frames.
std::vector<std::int64_t> soundRuns(const Samples& out, std::int64_t minSilence) {
    std::vector<std::int64_t> runs;
    std::int64_t runStart = -1;
    std::int64_t silent = 0;
    const auto frames = static_cast<std::int64_t>(out.size() / 2);
    for (std::int64_t f = 0; f < frames; ++f) {
        if (at(out, f) != 0.0f) {
            if (runStart < 0)
                runStart = f;
            silent = 0;
        } else if (runStart >= 0 && ++silent >= minSilence) {
            runs.push_back(f - silent + 1 - runStart);
            runStart = -1;
        }
    }
    if (runStart >= 0)
        runs.push_back(frames - silent - runStart);
    return runs;
}

TEST(EngineRoutine, ATempoSetDuringThePauseIsHeardOverTheWholeNextPass) {
    for (StretchEngine e : kStretchers) {
        EngineHarness h;
        const StreamHandle s = h.load(level(2.0));
        ASSERT_TRUE(useStretcher(h.engine, s, e));
        ASSERT_TRUE(h.engine.setLoopRegion(s, LoopRegion{kStart, kEnd, true, true}));
        ASSERT_TRUE(h.engine.setLoopRoutine(s, LoopRoutine{kSampleRate / 2, 0, 0, true, 3}));
        ASSERT_TRUE(h.engine.setPosition(s, kStart));
        ASSERT_TRUE(h.engine.play(s, false));
        Samples out;
        for (int guard = 0; h.engine.loopPassesHeard(s) == 0 && guard < 200; ++guard) {
            const Samples block = h.pull(512);
            out.insert(out.end(), block.begin(), block.end());
        }
        ASSERT_EQ(h.engine.loopPassesHeard(s), 1u);
        ASSERT_TRUE(h.engine.setTempo(s, -50.0f));
        const Samples rest = h.pullToEnd(s, 512);
        out.insert(out.end(), rest.begin(), rest.end());

        const std::vector<std::int64_t> runs = soundRuns(out, kSampleRate / 4);
        ASSERT_EQ(runs.size(), 3u) << stretcherName(e);
        EXPECT_EQ(runs[0], kPassage) << stretcherName(e);
        // Within 10 ms of twice the passage: no part of a pass at the old tempo.
        for (std::size_t k = 1; k < runs.size(); ++k)
            EXPECT_NEAR(static_cast<double>(runs[k]), 2.0 * kPassage, 441.0)
                << stretcherName(e) << ", pass " << k + 1;
    }
}

TEST(EngineRoutine, OutOfRangeRoutinesAreRefused) {
    EngineHarness h;
    const StreamHandle s = h.load(level(1.0));
    const LoopRoutine bad[] = {
        {-1, 0, 0, true, 0},
        {kMaxRoutinePauseFrames + 1, 0, 0, true, 0},
        {0, -1, kSampleRate, true, 0},
        {0, kMaxRoutineClicks + 1, kSampleRate, true, 0},
        {0, 2, PassGap::kClickFrames - 1, true, 0}, // clicks would overlap
    };
    for (const LoopRoutine& r : bad) {
        EXPECT_FALSE(h.engine.setLoopRoutine(s, r)) << r.pauseFrames << " " << r.clicks;
        EXPECT_EQ(h.engine.lastError(), ErrorCode::Parameter);
    }
    EXPECT_FALSE(h.engine.setLoopRoutine(0, LoopRoutine{}));
    EXPECT_TRUE(h.engine.setLoopRoutine(s, LoopRoutine{kSampleRate, 4, kSampleRate / 2, true, 5}));
}

} // namespace
} // namespace brivano::test
