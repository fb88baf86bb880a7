// The program's start: the single-instance rule, the main window's life and the event loop, in a
// function that tests can run with their own folders, output and desktop.
#pragma once

#include "app/MainForm.h"

#include <QString>
#include <functional>

namespace brivano::app {

class Desktop;

struct StartupEnvironment {
    QString lockFilePath;  // the single-instance lock
    QString socketPath;    // where the running copy takes files from further starts
    QStringList openPaths; // from the command line, absolute: opened, or handed to the running copy
    QString documentsPath; // base of the data folder; empty = cannot be told
    OutputFactory makeOutput;
    // Runs while the window is shown and returns the exit code; the program runs the event loop.
    std::function<int(TfrmMain&)> runEventLoop;

    // The real machine: runtime folder lock, the user's documents folder, the default sound
    // device and QApplication::exec.
    static StartupEnvironment system();
};

// Returns the process exit code: 0 after a normal end, a refused second copy or files handed to
// the running copy, 1 after a fatal start-up failure.
int RunBrivano(const StartupEnvironment& environment, Desktop& desktop);

} // namespace brivano::app
