// What the tests that play through the sound server share: whether a server answers, a null sink
// of the test's own (made this process's default sink, so that nothing else playing on the server
// mixes in) and a recording of that sink's monitor.
#pragma once

#include "audio/EngineTestSupport.h"

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <functional>
#include <vector>

namespace brivano::test {

// Empty when a sound server answers `pactl info`. Otherwise why not; under
// scripts/with-sound-server.sh (BRIVANO_REQUIRE_SOUND) the caller fails on it, else it skips.
QString soundServerMissing();
bool soundServerRequired();

class ServerSink {
public:
    // Loads a null sink named `name` plus this process's id and sets PULSE_SINK to it.
    explicit ServerSink(const QString& name);
    ~ServerSink();
    ServerSink(const ServerSink&) = delete;
    ServerSink& operator=(const ServerSink&) = delete;

    // Empty when the server refused the sink.
    const QString& name() const { return m_name; }

    // How much of each stream playing on the sink waits, as the server reports it at this moment:
    // in the stream's own buffer and in the sink's.
    struct Queued {
        double streamMs = 0.0;
        double sinkMs = 0.0;
    };
    std::vector<Queued> queued() const;

private:
    QString m_name;
    QString m_module;
};

// parec on `sink`'s monitor, interleaved stereo float at 44100 Hz.
class SinkRecording {
public:
    // False when parec does not start or records nothing within 5 s.
    bool start(const QString& sink);
    // Reads what has arrived until `done(recorded so far)` holds or `timeoutMs` passes.
    bool recordUntil(const std::function<bool(const Samples&)>& done, int timeoutMs);
    const Samples& samples() const { return m_samples; }
    ~SinkRecording();

private:
    void collect();

    QProcess m_process;
    QByteArray m_pending;
    Samples m_samples;
};

// Root mean square of the left channel over the last `seconds` of `recorded` (0 when shorter).
double tailLevel(const Samples& recorded, double seconds);

} // namespace brivano::test
