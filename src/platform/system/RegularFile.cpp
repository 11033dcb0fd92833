/*
 * Opens, checks and copies files while accepting regular ones only. openDescriptor() does the
 * careful part, open() hands its descriptor to a QFile, and copy() reads its source through
 * open(). Failures come back as a return value, with a reason in `error` when the caller passed
 * one.
 */
#include "platform/system/RegularFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace lunessa::RegularFile {

bool isSaveFileTemporary(const QString& name, const QString& fileName)
{
    constexpr qsizetype suffix = 6;
    // For "a.json" only names of 6 + 1 + 6 = 13 characters go on, such as "a.json.Ab12Cd"; this
    // also keeps the index at the dot in range.
    if (name.size() != fileName.size() + 1 + suffix || !name.startsWith(fileName)
        || name.at(fileName.size()) != QLatin1Char('.'))
        return false;
    for (qsizetype i = name.size() - suffix; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')))
            return false;
    }
    return true;
}

namespace {

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace

int openDescriptor(const QString& path, struct stat& info, QString* error, Links links)
{
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (links == Links::refuse)
        flags |= O_NOFOLLOW;
    int fd = -1;
    do {
        fd = ::open(QFile::encodeName(path).constData(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Saved at once, because building the message may change errno.
        const int code = errno;
        setError(error, links == Links::refuse && code == ELOOP ? QStringLiteral("it is a symbolic link")
                                                                 : QString::fromLocal8Bit(std::strerror(code)));
        return -1;
    }
    // Asks the open descriptor, not the path, so the type checked belongs to the very file that
    // will be read, even if the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0) {
        setError(error, QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        setError(error, S_ISDIR(info.st_mode) ? QStringLiteral("it is a folder") : QStringLiteral("it is not a regular file"));
        ::close(fd);
        return -1;
    }
    // Reads of a regular file never wait anyway; clear the flag so that no
    // reader sees EAGAIN.
    const int status = ::fcntl(fd, F_GETFL);
    if (status >= 0)
        ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    return fd;
}

bool isRegular(const QString& path, Links links)
{
    struct stat info {};
    const QByteArray native = QFile::encodeName(path);
    // lstat() reports a link itself, which is not a regular file, so a refused link yields false.
    const int status = links == Links::refuse ? ::lstat(native.constData(), &info) : ::stat(native.constData(), &info);
    return status == 0 && S_ISREG(info.st_mode);
}

bool open(QFile& file, const QString& path, QString* error, Links links)
{
    struct stat info {};
    const int fd = openDescriptor(path, info, error, links);
    if (fd < 0)
        return false;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        setError(error, file.errorString());
        return false;
    }
    return true;
}

bool copy(const QString& source, const QString& target, QString* error, CopySide* failed)
{
    const auto fail = [failed](CopySide side) {
        if (failed)
            *failed = side;
        return false;
    };
    QFile in;
    if (!open(in, source, error))
        return fail(CopySide::source);
    QFile out(target);
    // NewOnly makes an existing target fail here, before the clean-up below, so out.remove() only
    // ever deletes a file this call created. Unbuffered lets a write error show at the write that
    // caused it.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        setError(error, out.errorString());
        return fail(CopySide::target);
    }
    QByteArray piece;
    for (;;) {
        piece = in.read(qint64(1024) * 1024);
        // Empty at the end of the file and after a read error alike; the check after the loop
        // tells them apart.
        if (piece.isEmpty())
            break;
        if (out.write(piece) != piece.size())
            break;
    }
    const bool ok = in.error() == QFileDevice::NoError && in.atEnd() && out.error() == QFileDevice::NoError;
    if (!ok) {
        // A read error takes precedence; otherwise the target is reported as the side that failed.
        const bool reading = in.error() != QFileDevice::NoError;
        setError(error, reading ? in.errorString() : out.errorString());
        out.close();
        out.remove();
        return fail(reading ? CopySide::source : CopySide::target);
    }
    out.close();
    return true;
}

} // namespace lunessa::RegularFile
