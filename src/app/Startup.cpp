#include "app/Startup.h"

#include "app/AppTexts.h"
#include "app/Desktop.h"
#include "app/InstanceLock.h"

#include <QApplication>
#include <QStandardPaths>

namespace brivano::app {

StartupEnvironment StartupEnvironment::system() {
    StartupEnvironment environment;
    environment.lockFilePath = InstanceLock::defaultPath(QString::fromLatin1(kApplicationTitle));
    environment.documentsPath = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    environment.makeOutput = [] { return audio::makePortAudioOutput(); };
    environment.runEventLoop = [](TfrmMain&) { return QApplication::exec(); };
    return environment;
}

int RunBrivano(const StartupEnvironment& environment, Desktop& desktop) {
    // Taken before anything else: a refused copy touches no file of the running one.
    const InstanceLock lock(environment.lockFilePath);
    if (lock.state() == InstanceLock::State::HeldElsewhere) {
        desktop.showNotice(nullptr, QLatin1String(kApplicationTitle) +
                                        QLatin1String(" is already running!"));
        return 0;
    }

    audio::AudioEngine engine;
    TfrmMain window(environment.documentsPath, engine, environment.makeOutput, desktop);
    if (window.startupFailed())
        return 1;
    QObject::connect(&window, &TfrmMain::endRequested, qApp, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    window.show();
    return environment.runEventLoop(window);
    // The window goes first (saving the settings and releasing the engine), then the engine.
}

} // namespace brivano::app
