#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class QIODevice;

namespace lunessa {

// Writes bytes to path through a temporary file that replaces the target only
// once everything is on disk. None on success, otherwise the reason.
std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& bytes);
// The same, the contents written by `write` (false: it failed).
std::optional<QString> writeFileAtomically(const QString& path, const std::function<bool(QIODevice&)>& write);

} // namespace lunessa
