// The program's own messages on standard error: "brivano: warning: ..." and the like. Warnings
// and errors always go out; the engine's choices (device, decoders) only with --verbose. Qt's
// own messages go the same way, so nothing is hidden.
#pragma once

#include <QLoggingCategory>
#include <QString>

namespace brivano::audio {
class AudioEngine;
}

namespace brivano::app {

Q_DECLARE_LOGGING_CATEGORY(lcBrivano)
Q_DECLARE_LOGGING_CATEGORY(lcEngine)

// The line written for one message, without its line end.
QString FormatDiagnostic(QtMsgType type, const QString& message);

// Any thread, before the first message. With `verbose` the engine's info messages are shown too.
void InstallDiagnostics(bool verbose);

// GUI thread. Sends the engine's choices and failures to lcEngine.
void ConnectEngineDiagnostics(audio::AudioEngine& engine);

} // namespace brivano::app
