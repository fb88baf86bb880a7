// The program's command line: brivano [--verbose] [FILE...], --version, --help. Read before the
// application object exists, so that --version and --help answer without a display.
#pragma once

#include <QString>
#include <QStringList>

namespace brivano::app {

struct CommandLine {
    enum class Action { Run, ShowVersion, ShowHelp, Fail };
    Action action = Action::Run;
    bool verbose = false;
    QStringList paths; // absolute, addresses as given; the running copy may get them
    QString error;     // for Fail: what was wrong, one line
};

// `arguments` without the program's name. Relative paths are taken against `workingFolder`.
CommandLine ParseCommandLine(const QStringList& arguments, const QString& workingFolder);

QString CommandLineHelp();
QString VersionText();
// The desktop entry's name without ".desktop" (also the icon's and the metainfo's).
QString ApplicationId();

} // namespace brivano::app
