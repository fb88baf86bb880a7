// Whole-file writes that a crash or a full disk can never leave half done: the data goes to a
// temporary file in the same folder, is flushed to disk and then replaces the target in one rename.
#pragma once

#include <QByteArray>
#include <QString>

namespace brivano {

// Returns true on success. On failure the target is untouched and errorText (if given) holds
// the system's message.
bool WriteFileAtomically(const QString& path, const QByteArray& data, QString* errorText = nullptr);

} // namespace brivano
