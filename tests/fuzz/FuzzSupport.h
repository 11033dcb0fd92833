#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace lunessa::fuzz {

// Once per process: a core application (plugins, translations), silent log
// output, and a private scratch folder.
void initialize();

// The scratch folder of this process (removed at exit).
QString scratch();

// Writes `bytes` to a file in the scratch folder and returns its path.
QString writeScratchFile(const QString& name, const QByteArray& bytes);

inline QByteArray bytesOf(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

} // namespace lunessa::fuzz
