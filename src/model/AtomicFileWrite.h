#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace lunessa {

// Writes bytes to path through a temporary file that replaces the target only
// once everything is on disk. None on success, otherwise the reason.
std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& bytes);

} // namespace lunessa
