#include "audio/SoundServerSupport.h"

#include <QDeadlineTimer>

#include <cmath>
#include <cstring>
#include <unistd.h>

namespace brivano::test {

namespace {

bool pactl(const QStringList& arguments, QString* output = nullptr) {
    QProcess p;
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
    const QString sink = QStringLiteral("%1_%2").arg(name).arg(::getpid());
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

bool SinkRecording::start(const QString& sink) {
    m_process.start(QStringLiteral("parec"),
                    {"--device=" + sink + ".monitor", "--format=float32le", "--rate=44100",
                     "--channels=2", "--raw", "--latency-msec=20"});
    if (!m_process.waitForStarted(5000))
        return false;
    // Recording runs once the first bytes arrive.
    return recordUntil([](const Samples& s) { return !s.empty(); }, 5000);
}

bool SinkRecording::recordUntil(const std::function<bool(const Samples&)>& done, int timeoutMs) {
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
    const std::size_t frames = static_cast<std::size_t>(seconds * audio::kSampleRate);
    if (recorded.size() / 2 < frames)
        return 0.0;
    double sum = 0.0;
    for (std::size_t i = recorded.size() / 2 - frames; i < recorded.size() / 2; ++i)
        sum += static_cast<double>(recorded[2 * i]) * recorded[2 * i];
    return std::sqrt(sum / static_cast<double>(frames));
}

} // namespace brivano::test
