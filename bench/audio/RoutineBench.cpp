// The practice routine through the real sound path: a practice session plays a 2.000 s passage
// of the sweep (SinkRecording.h) with its routine, and what the null sink played is recorded from
// its monitor.
//
//   bench_live routine [PASSES]  pause 1.0 s and a count-in of 4 clicks at 120 bpm before each
//                                pass: the period between pass starts, the pause, the clicks'
//                                spacing and the last click's distance to the passage; then the
//                                speed trainer from -30 to 0 in steps of 10 every pass (with a
//                                1.0 s pause between passes): the length of each passage heard
//
// Where a passage is heard comes from the sweep: the source time heard, fitted with a line over
// the inner part of the passage, gives the output moments of its start and end frames, whatever
// the fades at its edges. A click's onset is its first loud frame (it starts at full level).
#include "LoopBench.h"
#include "SinkRecording.h"

#include "audio/AudioEngine.h"
#include "audio/MemoryDecoder.h"
#include "practice/PracticeSession.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace brivano::bench {

namespace {

using namespace brivano::audio;
using brivano::practice::PracticeSession;
using brivano::practice::RoutineSettings;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr double kStart = 1.0;
constexpr double kEnd = 3.0;
// Louder than this is sound: the sweep is at 0.4, the clicks start at 0.45 and 0.7.
constexpr float kLoud = 0.05f;
// A click's sound lasts about 5 ms; a passage lasts seconds.
constexpr double kLongestClick = 0.030;
constexpr double kShortestPassage = 0.5;

double seconds(std::size_t frame) {
    return static_cast<double>(frame) / kSampleRate;
}

// A stretch of sound in the recording, loud frames joined across quiet ones shorter than 5 ms
// (a sine's zero crossings): [from, to) in frames.
struct Run {
    std::size_t from;
    std::size_t to;
    float peak;
};

std::vector<Run> soundRuns(const std::vector<float>& left) {
    constexpr std::size_t kBridge = kSampleRate / 200;
    std::vector<Run> runs;
    for (std::size_t i = 0; i < left.size(); ++i) {
        const float v = std::fabs(left[i]);
        if (v <= kLoud)
            continue;
        if (!runs.empty() && i - runs.back().to < kBridge) {
            runs.back().to = i + 1;
            runs.back().peak = std::max(runs.back().peak, v);
        } else {
            runs.push_back({i, i + 1, v});
        }
    }
    return runs;
}

// The source time heard over a passage as a line: source = slope * at + offset.
struct Line {
    double slope = 0.0;
    double offset = 0.0;
    double at(double source) const { return (source - offset) / slope; }
};

Line fitLine(const std::vector<Heard>& heard, double from, double to) {
    double n = 0.0, sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    for (const Heard& h : heard) {
        if (h.at < from || h.at > to)
            continue;
        n += 1.0;
        sx += h.at;
        sy += h.source;
        sxx += h.at * h.at;
        sxy += h.at * h.source;
    }
    Line line;
    const double d = n * sxx - sx * sx;
    if (n < 10.0 || d == 0.0)
        return line;
    line.slope = (n * sxy - sx * sy) / d;
    line.offset = (sy - line.slope * sx) / n;
    return line;
}

struct Passage {
    Run run;
    double start = 0.0; // output seconds where the start frame is heard
    double end = 0.0;   // and the end frame
    double slope = 0.0; // source seconds per second heard
};

struct Click {
    double onset; // output seconds
    float peak;
};

// The clicks and the whole passages in a recording; sounds that are neither are counted.
struct Sounds {
    std::vector<Click> clicks;
    std::vector<Passage> passages;
    int others = 0;
};

Sounds findSounds(const std::vector<float>& left) {
    const std::vector<Heard> heard = heardTimes(left);
    Sounds found;
    for (const Run& r : soundRuns(left)) {
        const double length = seconds(r.to - r.from);
        if (length <= kLongestClick) {
            found.clicks.push_back({seconds(r.from), r.peak});
            continue;
        }
        // A passage cut off by the start or end of the recording is not whole.
        if (length < kShortestPassage || r.from == 0 || r.to + kSampleRate / 20 > left.size()) {
            ++found.others;
            continue;
        }
        const Line line = fitLine(heard, seconds(r.from) + 0.05, seconds(r.to) - 0.05);
        if (line.slope <= 0.0) {
            ++found.others;
            continue;
        }
        found.passages.push_back({r, line.at(kStart), line.at(kEnd), line.slope});
    }
    return found;
}

// The session on the engine's real output, driven as the window drives it: its position tick
// every 500 ms, its routine timer by itself.
class LiveSession {
public:
    LiveSession() {
        m_tick.setInterval(500);
        QObject::connect(&m_tick, &QTimer::timeout, &m_session, &PracticeSession::tick);
        QObject::connect(&m_session, &PracticeSession::tempoChanged,
                         [this](double percent) { m_tempos.push_back(percent); });
    }
    bool init() { return startPlayingAndRecording(m_engine, m_recorder); }

    // A fresh stream of the sweep, the passage between kStart and kEnd looped with `routine`,
    // playing. The recording from here on is what take() returns.
    void start(const RoutineSettings& routine) {
        m_session.stop();
        m_session.openStream(std::make_unique<MemoryDecoder>(sweep()));
        m_session.setPointers(std::llround(kStart * kSampleRate), std::llround(kEnd * kSampleRate));
        m_session.setPresetLoop(true);
        m_tempos.clear();
        m_session.setRoutine(routine);
        m_from = m_recorder.frames();
        m_late = m_engine.underrunCount();
        m_underflows = m_engine.deviceUnderrunCount();
        m_session.setRepeat(true); // starts playback
        m_session.tick();
        m_tick.start();
    }
    // Plays and records while `going` holds, for `bound` seconds at most.
    void playWhile(double bound, const std::function<bool()>& going) {
        const auto until = Clock::now() + std::chrono::milliseconds(std::llround(1000.0 * bound));
        while (Clock::now() < until && going()) {
            m_recorder.recordFor(10ms);
            QCoreApplication::processEvents();
        }
    }
    std::vector<float> take() {
        m_tick.stop();
        m_session.stop();
        return m_recorder.left(m_from);
    }
    unsigned long long late() const { return m_engine.underrunCount() - m_late; }
    unsigned long long underflows() const { return m_engine.deviceUnderrunCount() - m_underflows; }
    const std::vector<double>& temposSet() const { return m_tempos; }
    PracticeSession& session() { return m_session; }

private:
    AudioEngine m_engine;
    Recorder m_recorder;
    PracticeSession m_session{m_engine};
    QTimer m_tick;
    std::vector<double> m_tempos;
    std::size_t m_from = 0;
    std::uint64_t m_late = 0;
    std::uint64_t m_underflows = 0;
};

double worst(const std::vector<double>& values, double expected) {
    double w = 0.0;
    for (double v : values)
        w = std::max(w, std::fabs(v - expected));
    return w;
}

bool benchCountIn(LiveSession& live, int passCount) {
    constexpr int kClicks = 4;
    constexpr double kPause = 1.0;
    constexpr double kBeat = 0.5;
    constexpr double kPeriod = (kEnd - kStart) + kPause + kClicks * kBeat;
    RoutineSettings routine;
    routine.pauseSeconds = kPause;
    routine.countInClicks = kClicks;
    routine.countInBpm = 120;
    std::printf("count-in: a %.3f s passage, before each pass a pause of %.1f s and then %d clicks "
                "at 120 bpm (the pass that starts playback: the clicks only)\nexpected: pass "
                "starts %.3f s apart, the first click %.0f ms after the passage before ends, "
                "clicks %.0f ms apart, the last %.0f ms before the passage\n",
                kEnd - kStart, kPause, kClicks, kPeriod, 1000.0 * kPause, 1000.0 * kBeat,
                1000.0 * kBeat);
    live.start(routine);
    live.playWhile(kClicks * kBeat + (passCount - 1) * kPeriod + (kEnd - kStart) + 0.6,
                   [] { return true; });
    const Sounds sounds = findSounds(live.take());

    std::printf("%-5s %-11s %-10s %-8s %-26s %-22s %s\n", "pass", "period (s)", "pause (ms)",
                "clicks", "click spacing (ms)", "last click -> passage", "accent");
    std::vector<double> periods, pauses, spacings, leads;
    bool whole = true;
    double passageEnd = -1.0; // of the pass before
    for (std::size_t k = 0; k < sounds.passages.size(); ++k) {
        const Passage& p = sounds.passages[k];
        std::vector<Click> before;
        for (const Click& c : sounds.clicks) {
            if (c.onset > passageEnd && c.onset < p.start)
                before.push_back(c);
        }
        std::printf("%-5zu ", k + 1);
        if (k > 0) {
            periods.push_back(p.start - sounds.passages[k - 1].start);
            std::printf("%-11.4f ", periods.back());
        } else {
            std::printf("%-11s ", "-");
        }
        if (k > 0 && !before.empty()) {
            pauses.push_back(before.front().onset - passageEnd);
            std::printf("%-10.2f ", 1000.0 * pauses.back());
        } else {
            std::printf("%-10s ", "-");
        }
        std::printf("%-8zu ", before.size());
        std::string spacing;
        for (std::size_t c = 1; c < before.size(); ++c) {
            spacings.push_back(before[c].onset - before[c - 1].onset);
            char text[16];
            std::snprintf(text, sizeof text, "%7.2f", 1000.0 * spacings.back());
            spacing += text;
        }
        std::printf("%-26s ", spacing.c_str());
        if (!before.empty()) {
            leads.push_back(p.start - before.back().onset);
            // The sound's first loud frame, after the passage's short fade-in, for comparison.
            std::printf("%7.2f ms (sound %7.2f) ", 1000.0 * leads.back(),
                        1000.0 * (seconds(p.run.from) - before.back().onset));
        } else {
            std::printf("%-22s ", "-");
        }
        const bool accented =
            before.size() > 1 && std::all_of(before.begin() + 1, before.end(), [&](const Click& c) {
                return c.peak < before.front().peak;
            });
        std::printf("%s\n", accented ? "first" : "no");
        whole = whole && static_cast<int>(before.size()) == kClicks && accented;
        passageEnd = p.end;
    }
    if (sounds.passages.size() < 2) {
        std::printf("fewer than two whole passages in the recording\n");
        return false;
    }
    double mean = 0.0;
    for (double p : periods)
        mean += p / static_cast<double>(periods.size());
    std::printf("period: mean %.4f s, worst %.2f ms off over %zu; pause worst %.2f ms off; "
                "click spacing worst %.2f ms off over %zu; last click -> passage worst %.2f ms "
                "off over %zu; other sounds %d; late frames %llu, device underflows %llu\n",
                mean, 1000.0 * worst(periods, kPeriod), periods.size(),
                1000.0 * worst(pauses, kPause), 1000.0 * worst(spacings, kBeat), spacings.size(),
                1000.0 * worst(leads, kBeat), leads.size(), sounds.others, live.late(),
                live.underflows());
    return whole && sounds.others == 0 && worst(periods, kPeriod) < 0.002 &&
           worst(spacings, kBeat) < 0.002 && worst(leads, kBeat) < 0.002 && live.late() == 0;
}

bool benchTrainer(LiveSession& live) {
    const std::vector<double> tempos = {-30, -20, -10, 0};
    RoutineSettings routine;
    routine.pauseSeconds = 1.0;
    routine.trainerOn = true;
    routine.trainerStart = -30;
    routine.trainerTarget = 0;
    routine.trainerStep = 10;
    routine.cleanPassesPerStep = 1;
    routine.stopAtTarget = true; // so that playback ends after the pass at the target
    std::printf("\ntrainer: the same passage from -30 to 0 in steps of 10 after every pass, a "
                "pause of 1.0 s before each pass, stopping after the pass at the target\n");
    live.start(routine);
    PracticeSession& session = live.session();
    live.playWhile(20.0, [&] { return session.state() != PlaybackState::Stopped; });
    const bool stopped = session.state() == PlaybackState::Stopped;
    live.playWhile(0.3, [] { return true; }); // what is still on its way to the sink
    const Sounds sounds = findSounds(live.take());
    std::printf("tempos the session set:");
    for (double t : live.temposSet())
        std::printf(" %+.0f", t);
    std::printf("; %s\n", stopped ? "stopped by itself" : "still playing after 20 s");
    std::printf("%-5s %-7s %-14s %-15s %-15s %-12s %s\n", "pass", "tempo", "expected (s)",
                "length (sweep)", "length (sound)", "off (ms)", "speed heard");
    bool ok = stopped && sounds.passages.size() == tempos.size() && sounds.others == 0;
    for (std::size_t k = 0; k < sounds.passages.size(); ++k) {
        const Passage& p = sounds.passages[k];
        const double tempo = k < tempos.size() ? tempos[k] : tempos.back();
        const double expected = (kEnd - kStart) / (1.0 + tempo / 100.0);
        const double length = p.end - p.start;
        const double sound = seconds(p.run.to - p.run.from);
        std::printf("%-5zu %+-7.0f %-14.3f %-15.4f %-15.4f %+6.2f %+6.2f %+7.2f %%\n", k + 1, tempo,
                    expected, length, sound, 1000.0 * (length - expected),
                    1000.0 * (sound - expected), 100.0 * (p.slope - 1.0));
        ok = ok && std::fabs(length - expected) < 0.010 && std::fabs(sound - expected) < 0.010;
    }
    std::printf("whole passages %zu (expected %zu), other sounds %d; late frames %llu, device "
                "underflows %llu\n",
                sounds.passages.size(), tempos.size(), sounds.others, live.late(),
                live.underflows());
    return ok && live.late() == 0;
}

} // namespace

int benchRoutine(int passes) {
    // The session's timers need an event loop.
    int argc = 1;
    char name[] = "bench_live";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    LiveSession live;
    if (!live.init())
        return 1;
    const bool countIn = benchCountIn(live, passes);
    const bool trainer = benchTrainer(live);
    return countIn && trainer ? 0 : 2;
}

} // namespace brivano::bench
