// Where the program keeps its files: <documents>/KELDORA/Brivano/.
#pragma once

#include <QString>
#include <optional>

namespace brivano::app {

// Makes sure the data folder exists under `documentsBase` and returns its path with a trailing
// "/". An empty base (the documents folder cannot be told) means the home folder; a base that does
// not exist yet is made. Nothing when a folder cannot be made or the base would be the top of the
// file system.
std::optional<QString> EnsureDataFolder(const QString& documentsBase);

} // namespace brivano::app
