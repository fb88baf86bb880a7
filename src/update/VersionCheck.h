// Turns the version text fetched from the update server into what the update dialog shows.
#pragma once

#include <QMetaType>
#include <QString>

namespace brivano::update {

struct VersionCheckResult {
    enum class Outcome {
        NoAnswer,       // nothing usable was fetched: the dialog shows no result
        NewerAvailable, // `text` goes into the info label and the download link is shown
        UpToDate,       // `text` goes into the info label
        NotAVersion,    // `text` is the message of an error box; the dialog stays open
    };

    Outcome outcome = Outcome::NoAnswer;
    QString serverText; // the fetched text exactly as received (line breaks and all)
    QString text;
};

// Compares the program's version with the fetched text. An empty fetch is no answer; the server's
// text is trimmed for the comparison only, and shown as received.
VersionCheckResult EvaluateVersionText(const QString& currentVersion, const QString& fetchedText);

} // namespace brivano::update

Q_DECLARE_METATYPE(brivano::update::VersionCheckResult)
