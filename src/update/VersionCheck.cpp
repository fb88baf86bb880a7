/*
 * Classifies a fetched version text against the program's version: empty text stays NoAnswer,
 * unparsable text becomes NotAVersion with the parser's message, and otherwise the result is
 * NewerAvailable or UpToDate.
 */
#include "update/VersionCheck.h"

#include "update/UpdateTexts.h"
#include "update/Version.h"

namespace brivano::update {

VersionCheckResult EvaluateVersionText(const QString& currentVersion, const QString& fetchedText) {
    VersionCheckResult result;
    result.serverText = fetchedText;
    if (fetchedText.isEmpty())
        return result;

    QString error;
    const auto current = Version::parse(currentVersion, &error);
    // The server text is parsed only when the program's own version parses, so `error` holds the
    // first failure's message.
    const auto offered = current ? Version::parse(fetchedText, &error) : std::nullopt;
    if (!current || !offered) {
        result.outcome = VersionCheckResult::Outcome::NotAVersion;
        result.text = error;
    } else if (*current < *offered) {
        result.outcome = VersionCheckResult::Outcome::NewerAvailable;
        // The shown version is the untrimmed fetched text.
        result.text = QString::fromLatin1(kTextNewVersionAvailable) + fetchedText;
    } else {
        result.outcome = VersionCheckResult::Outcome::UpToDate;
        result.text = QString::fromLatin1(kTextLatestVersion);
    }
    return result;
}

} // namespace brivano::update
