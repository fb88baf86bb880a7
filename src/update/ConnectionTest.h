// Whether the computer is connected to the Internet, as far as the system can tell.
#pragma once

namespace brivano::update {

enum class Connectivity {
    Online,       // the system reports a connection (to the Internet or at least a network)
    Disconnected, // the system definitely reports no connection
    Unknown,      // no backend can tell: go on and let the fetch decide
};

// Loads the system's default network-information backend on first use (needs a
// QCoreApplication). Only Disconnected should stop the update check.
Connectivity TestConnection();

} // namespace brivano::update
