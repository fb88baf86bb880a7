#include "common/AtomicFile.h"

#include <QSaveFile>

namespace brivano {

bool WriteFileAtomically(const QString& path, const QByteArray& data, QString* errorText) {
    QSaveFile file(path);
    // Without this a target that is a symbolic link would be replaced by a plain file.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (errorText)
            *errorText = file.errorString();
        return false;
    }
    // A short write (disk full, file-size limit) sets no error; writing the rest again makes the
    // system report why, so the user sees the real reason.
    qint64 written = 0;
    while (written < data.size()) {
        const qint64 n = file.write(data.constData() + written, data.size() - written);
        if (n <= 0) {
            if (errorText)
                *errorText = file.errorString();
            file.cancelWriting();
            return false;
        }
        written += n;
    }
    // Unbuffered, so every write above reached the system; this is a safety net, because commit()
    // does not report a failed flush of buffered data.
    if (!file.flush()) {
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
