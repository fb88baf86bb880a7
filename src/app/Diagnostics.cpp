/*
 * Sends Qt messages and the engine's diagnostics to standard error as "brivano: <level>: text"
 * lines. Engine info reaches the output only when the filter rule for verbose is set.
 */
#include "app/Diagnostics.h"

#include "audio/AudioEngine.h"

#include <cstdio>

namespace brivano::app {

// lcBrivano shows info and up by default; lcEngine shows only warnings and up, unless
// InstallDiagnostics(true) enables its info.
Q_LOGGING_CATEGORY(lcBrivano, "brivano", QtInfoMsg)
Q_LOGGING_CATEGORY(lcEngine, "brivano.engine", QtWarningMsg)

QString FormatDiagnostic(QtMsgType type, const QString& message) {
    // Debug and info lines get no level tag, only the "brivano: " prefix.
    const char* level = "";
    switch (type) {
    case QtDebugMsg:
    case QtInfoMsg:
        break;
    case QtWarningMsg:
        level = "warning: ";
        break;
    case QtCriticalMsg:
        level = "error: ";
        break;
    case QtFatalMsg:
        level = "fatal: ";
        break;
    }
    return QStringLiteral("brivano: ") + QLatin1String(level) + message;
}

void InstallDiagnostics(bool verbose) {
    if (verbose)
        QLoggingCategory::setFilterRules(QStringLiteral("brivano.engine.info=true"));
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        // Each message is written and flushed as one whole line, so lines stay in order.
        const QByteArray line = FormatDiagnostic(type, text).toLocal8Bit() + '\n';
        std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
        std::fflush(stderr);
    });
}

void ConnectEngineDiagnostics(audio::AudioEngine& engine) {
    // Only Warning goes out as a warning; every other engine level is logged as info, which is
    // hidden unless verbose.
    engine.setDiagnosticSink([](audio::DiagnosticLevel level, const std::string& text) {
        const QString message = QString::fromStdString(text);
        if (level == audio::DiagnosticLevel::Warning)
            qCWarning(lcEngine).noquote() << message;
        else
            qCInfo(lcEngine).noquote() << message;
    });
}

} // namespace brivano::app
