#pragma once

#include <QString>
#include <QUuid>

#include <optional>

namespace lunessa {

// Strict UUID text: 8-4-4-4-12 hexadecimal digits, no braces, either case.
// Anything else (braces, missing dashes, surrounding spaces) is refused.
std::optional<QUuid> parseUuid(const QString& text);

// Upper-case 8-4-4-4-12 text without braces, the form written everywhere.
QString uuidString(const QUuid& id);

// A new random (version 4) UUID.
QUuid newUuid();

} // namespace lunessa
