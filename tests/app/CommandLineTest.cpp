// The command line and the program's diagnostics, parsed directly and through the program itself.
#include "app/CommandLine.h"
#include "app/Diagnostics.h"
#include "playlist/QtPrinters.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace brivano::app;

namespace {

// Relative paths resolve against the given directory and are normalised: "../c.m3u" from
// "/work/here" gives "/work/c.m3u". After "--", arguments such as "--verbose" and "-" are taken as
// paths. A URL is kept unchanged. "--version" after a path still gives ShowVersion and keeps the
// path. "--help" wins over a later unknown option, while an unknown option alone gives Fail.
TEST(CommandLine, OptionsAndPathsAreReadAndRelativePathsMadeAbsolute) {
    struct Case {
        QStringList arguments;
        CommandLine::Action action;
        bool verbose;
        QStringList paths;
    };
    const Case cases[] = {
        {{}, CommandLine::Action::Run, false, {}},
        {{"a.mp3", "/m/b.flac", "../c.m3u"},
         CommandLine::Action::Run,
         false,
         {"/work/here/a.mp3", "/m/b.flac", "/work/c.m3u"}},
        {{"--verbose", "x.mp3"}, CommandLine::Action::Run, true, {"/work/here/x.mp3"}},
        {{"--", "--verbose", "-"},
         CommandLine::Action::Run,
         false,
         {"/work/here/--verbose", "/work/here/-"}},
        {{"http://host/x.mp3"}, CommandLine::Action::Run, false, {"http://host/x.mp3"}},
        {{"a.mp3", "--version"}, CommandLine::Action::ShowVersion, false, {"/work/here/a.mp3"}},
        {{"--help", "--bogus"}, CommandLine::Action::ShowHelp, false, {}},
        {{"-h"}, CommandLine::Action::ShowHelp, false, {}},
        {{"--bogus"}, CommandLine::Action::Fail, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        // The working directory is passed in, so results don't depend on the test process's own.
        const CommandLine parsed = ParseCommandLine(c.arguments, "/work/here");
        EXPECT_EQ(parsed.action, c.action);
        EXPECT_EQ(parsed.verbose, c.verbose);
        EXPECT_EQ(parsed.paths, c.paths);
    }
    // The error text is checked apart from the table, which has no column for it.
    EXPECT_EQ(ParseCommandLine({"--bogus"}, "/").error, "unknown option --bogus (see --help)");
}

TEST(Diagnostics, EveryLineCarriesTheProgramsNameAndItsLevel) {
    EXPECT_EQ(FormatDiagnostic(QtWarningMsg, "x"), "brivano: warning: x");
    EXPECT_EQ(FormatDiagnostic(QtCriticalMsg, "x"), "brivano: error: x");
    // Info messages carry only the program name, with no level word.
    EXPECT_EQ(FormatDiagnostic(QtInfoMsg, "x"), "brivano: x");
}

struct ProgramRun {
    int exitCode;
    QString out;
    QString err;
};

// If the run exceeds 30 s, the expectation fails, but the exit code and output are still read and
// returned.
ProgramRun runProgram(const QStringList& arguments) {
    QProcess process;
    process.start(BRIVANO_BINARY, arguments);
    EXPECT_TRUE(process.waitForFinished(30000));
    return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

TEST(CommandLine, TheProgramAnswersVersionAndHelpWithoutADisplayAndRefusesUnknownOptions) {
    const ProgramRun version = runProgram({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "Brivano " BRIVANO_VERSION_TEXT "\n");
    EXPECT_EQ(version.err, "");

    const ProgramRun help = runProgram({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: brivano [OPTION]... [FILE]...\n"))
        << help.out.toStdString();
    EXPECT_TRUE(help.out.contains("--verbose"));

    const ProgramRun bogus = runProgram({"--bogus"});
    // Exit code 2 marks a refused option. The message reaches stderr alone, in the
    // FormatDiagnostic error form.
    EXPECT_EQ(bogus.exitCode, 2);
    EXPECT_EQ(bogus.out, "");
    EXPECT_EQ(bogus.err, "brivano: error: unknown option --bogus (see --help)\n");
}

} // namespace
