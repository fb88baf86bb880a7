#include "app/AppTexts.h"
#include "app/QtDesktop.h"
#include "app/Startup.h"

#include <QApplication>

int main(int argc, char** argv) {
    // The program writes no diagnostics of its own and lets no library write any.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(brivano::app::kApplicationTitle));
    brivano::app::QtDesktop desktop;
    return brivano::app::RunBrivano(brivano::app::StartupEnvironment::system(), desktop);
}
