#include "app/DataFolder.h"

#include "app/AppTexts.h"

#include <QDir>
#include <QFileInfo>

namespace brivano::app {

namespace {
bool ensureFolder(const QString& path) {
    if (QFileInfo(path).isDir())
        return true;
    return QDir().mkdir(path) && QFileInfo(path).isDir();
}
} // namespace

std::optional<QString> EnsureDataFolder(const QString& documentsBase) {
    QString base = documentsBase.isEmpty() ? QDir::homePath() : documentsBase;
    base = QDir::cleanPath(base);
    // Qt answers the root for a home it cannot tell; the program never spreads folders there.
    if (base.isEmpty() || QDir(base).isRoot())
        return std::nullopt;
    // A fresh account may have no documents folder yet although the desktop names one.
    if (!QFileInfo(base).isDir() && !QDir().mkpath(base))
        return std::nullopt;
    const QString maker = base + QLatin1Char('/') + QLatin1String(kMakerFolder);
    const QString product = maker + QLatin1Char('/') + QLatin1String(kProductFolder);
    if (!ensureFolder(maker) || !ensureFolder(product))
        return std::nullopt;
    return product + QLatin1Char('/');
}

} // namespace brivano::app
