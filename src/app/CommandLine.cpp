/*
 * Parses the arguments in one pass. Option checks stop only at "--"; a plain path earlier does not
 * end them. --version, --help and an unknown option return at once and ignore the rest. Every
 * other argument becomes a path: addresses with a URL scheme stay as given, and everything else is
 * made absolute against the working folder and cleaned.
 */
#include "app/CommandLine.h"

#include "app/AppTexts.h"
#include "playlist/OpenRequest.h"

#include <QDir>

#ifndef BRIVANO_VERSION_TEXT
#error "BRIVANO_VERSION_TEXT must come from the build"
#endif

namespace brivano::app {

CommandLine ParseCommandLine(const QStringList& arguments, const QString& workingFolder) {
    CommandLine result;
    const QDir base(workingFolder);
    bool optionsEnded = false;
    for (const QString& argument : arguments) {
        // A lone "-" is too short to be an option, so it is taken as a file named "-" in the
        // working folder.
        if (!optionsEnded && argument.startsWith(u'-') && argument.size() > 1) {
            if (argument == QLatin1String("--")) {
                optionsEnded = true;
            } else if (argument == QLatin1String("--verbose")) {
                result.verbose = true;
            } else if (argument == QLatin1String("--version")) {
                result.action = CommandLine::Action::ShowVersion;
                return result;
            } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
                result.action = CommandLine::Action::ShowHelp;
                return result;
            } else {
                result.action = CommandLine::Action::Fail;
                result.error = QStringLiteral("unknown option %1 (see --help)").arg(argument);
                return result;
            }
            // "--" and "--verbose" fall through to the next argument; neither is added to the
            // paths.
            continue;
        }
        // Example: "../a.mp3" with the working folder "/srv/music/live" gives "/srv/music/a.mp3".
        result.paths.append(playlist::HasUrlScheme(argument)
                                ? argument
                                : QDir::cleanPath(base.absoluteFilePath(argument)));
    }
    return result;
}

QString CommandLineHelp() {
    return QStringLiteral(
        "Usage: brivano [OPTION]... [FILE]...\n"
        "A music-practice player: plays audio slower or faster without changing the pitch,\n"
        "shifts the pitch and loops a passage.\n"
        "\n"
        "FILE is an audio file (MP3, WAV, OGG, FLAC, AAC, MP4, M4A, WMA), a folder of them or a\n"
        "playlist (.m3u, .m3u8). Audio files go to the top of the current playlist and the first\n"
        "is loaded; a playlist is opened. When the player already runs, the files go to it.\n"
        "\n"
        "  --verbose   also tell the sound device and the decoder chosen for each file\n"
        "  --version   print the version and exit\n"
        "  -h, --help  print this help and exit\n"
        "\n"
        "Warnings and errors are written to standard error.\n");
}

QString ApplicationId() {
    // BRIVANO_APP_ID must be a string literal macro supplied by the build.
    return QStringLiteral(BRIVANO_APP_ID);
}

QString VersionText() {
    // The literals are joined at compile time, so BRIVANO_VERSION_TEXT must be a string literal.
    // The result is "Brivano <version>" followed by a line end.
    return QLatin1String(kApplicationTitle) + QStringLiteral(" " BRIVANO_VERSION_TEXT "\n");
}

} // namespace brivano::app
