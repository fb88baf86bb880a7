/*
 * Asks Qt's network-information backend for the system's reachability and folds its five levels
 * into three answers, loading a backend first when none is loaded yet.
 */
#include "update/ConnectionTest.h"

#include <QNetworkInformation>

namespace brivano::update {

Connectivity TestConnection() {
    // instance() stays null until a backend loads, so later calls reuse the one loaded here.
    if (!QNetworkInformation::instance()) {
        // The default backend differs per system; any backend that reports reachability will do.
        if (!QNetworkInformation::loadDefaultBackend())
            QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    }
    const QNetworkInformation* info = QNetworkInformation::instance();
    // No backend, or one that cannot report reachability, yields Unknown rather than Disconnected,
    // so the check is not stopped.
    if (!info || !info->supports(QNetworkInformation::Feature::Reachability))
        return Connectivity::Unknown;
    switch (info->reachability()) {
    case QNetworkInformation::Reachability::Disconnected:
        return Connectivity::Disconnected;
    case QNetworkInformation::Reachability::Unknown:
        return Connectivity::Unknown;
    case QNetworkInformation::Reachability::Local:
    // Local and Site mean some network but perhaps not the Internet; they count as Online and
    // leave the final answer to the fetch.
    case QNetworkInformation::Reachability::Site:
    case QNetworkInformation::Reachability::Online:
        break;
    }
    return Connectivity::Online;
}

} // namespace brivano::update
