#include "model/AtomicFileWrite.h"

#include <QSaveFile>

namespace lunessa {

std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    return writeFileAtomically(path, [&bytes](QIODevice& device) {
        // A write may take only part (a full disk, a file size limit) and
        // report nothing; the next write of the rest reports why.
        qint64 at = 0;
        while (at < bytes.size()) {
            const qint64 n = device.write(bytes.constData() + at, bytes.size() - at);
            if (n <= 0)
                return false;
            at += n;
        }
        return true;
    });
}

std::optional<QString> writeFileAtomically(const QString& path, const std::function<bool(QIODevice&)>& write)
{
    // Unbuffered: Qt 6.4's commit() misses a write error of its final flush
    // and would put a truncated file in place.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && write(file) && file.commit())
        return std::nullopt;
    const QString reason = file.errorString();
    return reason.isEmpty() ? QStringLiteral("write failed") : reason;
}

} // namespace lunessa
