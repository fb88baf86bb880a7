#include "app/AppTexts.h"
#include "app/QtDesktop.h"
#include "app/Startup.h"

#include <QApplication>
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv) {
    // The program writes no diagnostics of its own and lets no library write any: Qt's messages
    // are dropped, and what the sound libraries print while they probe the devices goes nowhere.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    if (const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC); null >= 0) {
        ::dup2(null, STDERR_FILENO);
        ::close(null);
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(brivano::app::kApplicationTitle));
    brivano::app::QtDesktop desktop;
    return brivano::app::RunBrivano(brivano::app::StartupEnvironment::system(), desktop);
}
