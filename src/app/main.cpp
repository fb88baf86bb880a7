/*
 * Program entry: the arguments are parsed first, and version, help and parse errors are answered
 * on the console and end the program there. Only a normal run installs diagnostics, creates the
 * QApplication, names the application, and hands the requested paths with the system's startup
 * environment to RunBrivano, whose result is the exit status.
 */
#include "app/AppTexts.h"
#include "app/CommandLine.h"
#include "app/Diagnostics.h"
#include "app/QtDesktop.h"
#include "app/Startup.h"

#include <QApplication>
#include <QDir>
#include <cstdio>

namespace {

QStringList Arguments(int argc, char** argv) {
    QStringList arguments;
    // Starts at 1 to skip the program name; each argument is decoded from the local 8-bit
    // encoding.
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

// Writes the bytes as they are, with no newline added; callers append one where needed.
void Print(std::FILE* to, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), to);
}

} // namespace

int main(int argc, char** argv) {
    using brivano::app::CommandLine;
    // Read before the application object, which needs a display: --version and --help do not.
    const CommandLine commandLine =
        brivano::app::ParseCommandLine(Arguments(argc, argv), QDir::currentPath());
    switch (commandLine.action) {
    case CommandLine::Action::ShowVersion:
        Print(stdout, brivano::app::VersionText());
        return 0;
    case CommandLine::Action::ShowHelp:
        Print(stdout, brivano::app::CommandLineHelp());
        return 0;
    case CommandLine::Action::Fail:
        Print(stderr, brivano::app::FormatDiagnostic(QtCriticalMsg, commandLine.error) + u'\n');
        // Status 2 for a command line that cannot be parsed, apart from the 0 of version and help.
        return 2;
    case CommandLine::Action::Run:
        break;
    }
    brivano::app::InstallDiagnostics(commandLine.verbose);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(brivano::app::kApplicationTitle));
    QApplication::setDesktopFileName(brivano::app::ApplicationId());
    brivano::app::QtDesktop desktop;
    brivano::app::StartupEnvironment environment = brivano::app::StartupEnvironment::system();
    environment.openPaths = commandLine.paths;
    return brivano::app::RunBrivano(environment, desktop);
}
