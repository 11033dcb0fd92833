#pragma once

#include <QString>

#include <sys/stat.h>

class QFile;

namespace lunessa {

// Opening files from outside (documents, pictures, an earlier library): a
// path may name a FIFO, a device or a folder, and a plain open() of a FIFO
// waits for a writer for ever. These open without waiting (O_NONBLOCK) and
// then accept only a regular file, so anything else fails at once.
namespace RegularFile {

enum class Links { follow, refuse };

// A file descriptor open for reading (close-on-exec, blocking again), or -1
// with the reason in `error`. `info` receives the file's status.
int openDescriptor(const QString& path, struct stat& info, QString* error = nullptr, Links links = Links::follow);

// Whether `path` names a regular file, looked at without opening it (and,
// with Links::refuse, without following a symbolic link).
bool isRegular(const QString& path, Links links = Links::follow);

// Opens `file` for reading on a regular file at `path`; false with the reason
// in `error` for anything else. The QFile owns the descriptor afterwards.
bool open(QFile& file, const QString& path, QString* error = nullptr, Links links = Links::follow);

// Which side of a copy failed: reading the source, or creating and writing
// the target.
enum class CopySide { source, target };

// Copies the regular file at `source` to `target`, which must not exist yet;
// a partly written target is removed. False with the reason in `error` and
// the side that failed in `failed`.
bool copy(const QString& source, const QString& target, QString* error = nullptr, CopySide* failed = nullptr);

// Whether `name` is the name an atomic write (QSaveFile) to `fileName` gives
// its temporary file: `fileName`, a dot and six letters or digits. Such a
// file is left behind only when a write was interrupted before its rename.
bool isSaveFileTemporary(const QString& name, const QString& fileName);

} // namespace RegularFile

} // namespace lunessa
