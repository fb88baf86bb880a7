#include "app/Startup.h"

#include "app/AppTexts.h"
#include "app/CommandLine.h"
#include "app/Desktop.h"
#include "app/Diagnostics.h"
#include "app/IdlePolicy.h"
#include "app/InstanceChannel.h"
#include "app/InstanceLock.h"
#include "app/MprisService.h"
#include "app/PathOpener.h"
#include "app/PlaylistDrop.h"
#include "app/WindowPlayerControls.h"

#include <QApplication>
#include <QListView>
#include <QStandardPaths>

namespace brivano::app {

namespace {

// A running copy answers at once from its event loop; this only bounds a copy that is stuck (in a
// modal box it still answers, since the box runs the event loop).
constexpr int kHandoverTimeoutMs = 3000;

} // namespace

StartupEnvironment StartupEnvironment::system() {
    StartupEnvironment environment;
    environment.lockFilePath = InstanceLock::defaultPath(QString::fromLatin1(kApplicationTitle));
    environment.socketPath = InstanceSocketPath(QString::fromLatin1(kApplicationTitle));
    environment.documentsPath = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    environment.makeOutput = [] { return audio::makeSystemOutput(); };
    environment.runEventLoop = [](TfrmMain&) { return QApplication::exec(); };
    return environment;
}

int RunBrivano(const StartupEnvironment& environment, Desktop& desktop) {
    // Taken before anything else: a refused copy touches no file of the running one.
    const InstanceLock lock(environment.lockFilePath);
    if (lock.state() == InstanceLock::State::HeldElsewhere) {
        if (!environment.openPaths.isEmpty()) {
            if (SendPathsToRunningInstance(environment.socketPath, environment.openPaths,
                                           kHandoverTimeoutMs))
                return 0;
            qCWarning(lcBrivano) << "the running copy did not take the files";
        }
        desktop.showNotice(nullptr, QLatin1String(kApplicationTitle) +
                                        QLatin1String(" is already running!"));
        return 0;
    }

    // Holding the lock, this copy owns the socket: one left by a copy that died is replaced.
    InstanceServer server;
    if (QString error;
        !environment.socketPath.isEmpty() && !server.listen(environment.socketPath, &error))
        qCWarning(lcBrivano).noquote() << "files from further starts cannot be taken:" << error;

    audio::AudioEngine engine;
    ConnectEngineDiagnostics(engine);
    TfrmMain window(environment.documentsPath, engine, environment.makeOutput, desktop);
    if (window.startupFailed())
        return 1;
    auto* opener = new PathOpener(window);                              // owned by the window
    new PlaylistDrop(*window.lbPlayList, *opener);                      // owned by the list
    new IdlePolicy(window, engine);                                     // owned by the window
    auto* controls = new WindowPlayerControls(window, engine, *opener); // owned by the window
    MprisService mpris(*controls, ApplicationId());
    if (QString error; !mpris.registerOn(QDBusConnection::sessionBus(), &error))
        qCWarning(lcBrivano).noquote() << "media keys are not available:" << error;
    opener->open(environment.openPaths);
    QObject::connect(&server, &InstanceServer::pathsReceived, opener,
                     [&window, opener](const QStringList& paths) {
                         RaiseWindow(window);
                         opener->open(paths);
                     });
    QObject::connect(&window, &TfrmMain::endRequested, qApp, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    window.show();
    return environment.runEventLoop(window);
    // The window goes first (saving the settings and releasing the engine), then the engine.
}

} // namespace brivano::app
