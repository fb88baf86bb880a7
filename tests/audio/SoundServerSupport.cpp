/*
 * Drives the pactl and parec command-line tools so that audio tests can check whether a sound
 * server answers, get a null sink of their own and record what reaches it. ServerSink loads the
 * sink in its constructor and points PULSE_SINK at it. queued() parses pactl's listings for the
 * streams on that sink, and the destructor unloads the module again. SinkRecording turns parec's
 * raw float output into whole stereo frames, keeping the bytes of a partial frame until the rest
 * arrives; start comes before recordUntil. tailLevel measures the left channel at the end of a
 * recording.
 */
#include "audio/SoundServerSupport.h"

#include <QDeadlineTimer>

#include <cmath>
#include <cstring>
#include <unistd.h>

namespace brivano::test {

namespace {

// Counts as success only when pactl starts within 5 s, ends within 10 s and exits normally with
// code 0. Standard output is still handed back, trimmed, when it fails.
bool pactl(const QStringList& arguments, QString* output = nullptr) {
    QProcess p;
    // Its lists are read by their English labels.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The variable is set on a copy of the environment, so only the child sees it and this process
    // keeps its own locale.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    p.setProcessEnvironment(environment);
    p.start(QStringLiteral("pactl"), arguments);
    const bool ok = p.waitForStarted(5000) && p.waitForFinished(10000) &&
                    p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (output)
        *output = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    return ok;
}

} // namespace

QString soundServerMissing() {
    return pactl({QStringLiteral("info")}) ? QString()
                                           : QStringLiteral("no sound server answers `pactl info`");
}

bool soundServerRequired() {
    return qEnvironmentVariableIsSet("BRIVANO_REQUIRE_SOUND");
}

ServerSink::ServerSink(const QString& name) {
    // The process id keeps sinks of test runs side by side apart: name "play" in process 4242
    // gives "play_4242".
    const QString sink = QStringLiteral("%1_%2").arg(name).arg(::getpid());
    // load-module prints the new module's index into m_module, which the destructor unloads. On
    // refusal m_name stays empty, which name() then reports, and PULSE_SINK is not set.
    if (!pactl({"load-module", "module-null-sink", "sink_name=" + sink, "rate=44100", "channels=2"},
               &m_module))
        return;
    m_name = sink;
    qputenv("PULSE_SINK", m_name.toUtf8());
}

ServerSink::~ServerSink() {
    if (m_module.isEmpty())
        return;
    qunsetenv("PULSE_SINK");
    pactl({QStringLiteral("unload-module"), m_module});
}

std::vector<ServerSink::Queued> ServerSink::queued() const {
    QString sinks;
    QString inputs;
    // Without a sink of its own, or when either listing fails, no streams are reported.
    if (m_name.isEmpty() || !pactl({"list", "short", "sinks"}, &sinks) ||
        !pactl({"list", "sink-inputs"}, &inputs))
        return {};
    QString index;
    // Short sink lines are tab-separated, index first and name second. Sink-input blocks name
    // their sink by that index, so it is what their Sink: lines are compared with.
    for (const QString& line : sinks.split(u'\n')) {
        const QStringList fields = line.split(u'\t');
        if (fields.size() > 1 && fields[1] == m_name)
            index = fields[0];
    }
    // Each input's block names its sink before its latencies.
    const auto usecOf = [](const QString& line) {
        // Takes the first word after the first colon as microseconds and gives milliseconds:
        // "Buffer Latency: 23219 usec" gives 23.219.
        return line.section(u':', 1).trimmed().section(u' ', 0, 0).toDouble() / 1000.0;
    };
    std::vector<Queued> found;
    bool ours = false;
    for (const QString& raw : inputs.split(u'\n')) {
        const QString line = raw.trimmed();
        // A new sink-input block clears the flag, so latency lines count only after a Sink: line
        // that named this sink. Each buffer latency opens an entry, and a sink latency that
        // follows fills that entry's sinkMs.
        if (line.startsWith(QStringLiteral("Sink Input #")))
            ours = false;
        else if (line.startsWith(QStringLiteral("Sink: ")))
            ours = line.mid(6).trimmed() == index;
        else if (ours && line.startsWith(QStringLiteral("Buffer Latency:")))
            found.push_back({usecOf(line), 0.0});
        else if (ours && line.startsWith(QStringLiteral("Sink Latency:")) && !found.empty())
            found.back().sinkMs = usecOf(line);
    }
    return found;
}

bool SinkRecording::start(const QString& sink) {
    // The format requested gives 8-byte frames of two floats, which is the unit collect() cuts the
    // output into.
    m_process.start(QStringLiteral("parec"),
                    {"--device=" + sink + ".monitor", "--format=float32le", "--rate=44100",
                     "--channels=2", "--raw", "--latency-msec=20"});
    if (!m_process.waitForStarted(5000))
        return false;
    // Recording runs once the first bytes arrive.
    return recordUntil([](const Samples& s) { return !s.empty(); }, 5000);
}

bool SinkRecording::recordUntil(const std::function<bool(const Samples&)>& done, int timeoutMs) {
    // The deadline is set once, so timeoutMs bounds the whole loop. done sees what has already
    // arrived before any wait, and each wait lasts at most 20 ms.
    const QDeadlineTimer deadline(timeoutMs);
    collect();
    while (!done(m_samples)) {
        if (deadline.hasExpired())
            return false;
        m_process.waitForReadyRead(20);
        collect();
    }
    return true;
}

void SinkRecording::collect() {
    m_pending += m_process.readAllStandardOutput();
    // Only whole frames move on. With 20 bytes pending, 2 frames (4 floats) are copied and the
    // last 4 bytes wait for the next read.
    const qsizetype frames = m_pending.size() / 8;
    const std::size_t old = m_samples.size();
    m_samples.resize(old + static_cast<std::size_t>(frames) * 2);
    if (frames > 0)
        std::memcpy(m_samples.data() + old, m_pending.constData(),
                    static_cast<std::size_t>(frames) * 8);
    m_pending.remove(0, frames * 8);
}

SinkRecording::~SinkRecording() {
    m_process.terminate();
    m_process.waitForFinished(5000);
}

double tailLevel(const Samples& recorded, double seconds) {
    // seconds becomes a frame count at audio::kSampleRate; a recording with fewer frames gives 0.
    const std::size_t frames = static_cast<std::size_t>(seconds * audio::kSampleRate);
    if (recorded.size() / 2 < frames)
        return 0.0;
    double sum = 0.0;
    // Only even indices, the left channel, of the last frames frames are summed.
    for (std::size_t i = recorded.size() / 2 - frames; i < recorded.size() / 2; ++i)
        sum += static_cast<double>(recorded[2 * i]) * recorded[2 * i];
    return std::sqrt(sum / static_cast<double>(frames));
}

} // namespace brivano::test
