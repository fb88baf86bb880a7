#include "common/AtomicFile.h"

#include <QSaveFile>

namespace brivano {

bool WriteFileAtomically(const QString& path, const QByteArray& data, QString* errorText) {
    QSaveFile file(path);
    // Without this a target that is a symbolic link would be replaced by a plain file.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        if (errorText)
            *errorText = file.errorString();
        return false;
    }
    if (file.write(data) != data.size()) {
        if (errorText)
            *errorText = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (errorText)
            *errorText = file.errorString();
        return false;
    }
    return true;
}

} // namespace brivano
