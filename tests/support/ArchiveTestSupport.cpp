/*
 * Builds archive bytes piece by piece, runs Python scripts as child processes and limits address
 * space while a callback runs. The builders return byte arrays for callers to join: field bytes go
 * inside an entry header, and whole entries can become the data of a stream. Stream and block
 * headers are big-endian, chunk and entry headers little-endian. Sizes passed in are written
 * unchecked, so a header can disagree with what follows it.
 */
#include "support/ArchiveTestSupport.h"

#include <QFile>
#include <QList>
#include <QProcess>
#include <QRandomGenerator>
#include <QtEndian>

#include <sys/resource.h>

namespace lunessa::test {

namespace {

// Keeps only the low `width` bytes, lowest first: le(0x1234, 2) gives 34 12, and higher bits are
// dropped silently.
QByteArray le(quint64 value, int width)
{
    QByteArray out;
    for (int i = 0; i < width; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
    return out;
}

QByteArray be64(quint64 value)
{
    char bytes[8];
    qToBigEndian(value, bytes);
    return QByteArray(bytes, 8);
}

qint64 currentAddressSpace()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The value is in kB after padding: "VmSize:   1000 kB" gives 1024000 bytes.
        if (line.startsWith("VmSize:"))
            return line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

} // namespace

QByteArray pbz4Header(quint64 blockSize)
{
    return QByteArray("pbz4") + be64(blockSize);
}

QByteArray blockHeader(quint64 rawSize, quint64 payloadSize)
{
    return be64(rawSize) + be64(payloadSize);
}

QByteArray storedStream(const QByteArray& data, quint64 blockSize)
{
    QByteArray out = pbz4Header(blockSize);
    // `blockSize` must be above zero or the loop cannot advance. Ten bytes in blocks of 4 give
    // blocks of 4, 4 and 2; empty data gives the stream header alone.
    for (qsizetype at = 0; at < data.size(); at += qsizetype(blockSize)) {
        const QByteArray block = data.mid(at, qsizetype(blockSize));
        out += blockHeader(quint64(block.size()), quint64(block.size())) + block;
    }
    return out;
}

QByteArray lz4ChunkHeader(quint32 decodedSize, quint32 encodedSize)
{
    return QByteArray("bv41") + le(decodedSize, 4) + le(encodedSize, 4);
}

QByteArray storedChunkHeader(quint32 size)
{
    return QByteArray("bv4-") + le(size, 4);
}

QByteArray entryHeader(const QByteArray& fieldBytes, int sizeOverride)
{
    // The size counts the magic and itself (4 + 2 bytes) plus the fields, but not the file data
    // behind the header. Name "a" with three data bytes gives 6 + 7 + 5 + 6 = 24.
    const quint64 size = sizeOverride >= 0 ? quint64(sizeOverride) : quint64(6 + fieldBytes.size());
    return QByteArray("AA01") + le(size, 2) + fieldBytes;
}

QByteArray pathField(const QByteArray& name)
{
    return QByteArray("PATP") + le(quint64(name.size()), 2) + name;
}

QByteArray typeField(quint8 type)
{
    return QByteArray("TYP1") + char(type);
}

QByteArray dataFieldC(quint64 size)
{
    return QByteArray("DATC") + le(size, 8);
}

QByteArray fileEntry(const QByteArray& name, const QByteArray& data)
{
    const QByteArray dat = data.size() <= 0xFFFF ? QByteArray("DATA") + le(quint64(data.size()), 2)
                                                 : QByteArray("DATB") + le(quint64(data.size()), 4);
    return entryHeader(pathField(name) + typeField() + dat) + data;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray compressibleBytes(qsizetype size, int seed)
{
    QByteArray out(size, Qt::Uninitialized);
    // Each letter repeats three times, so the pattern recurs every 99 bytes; the first byte of
    // every 4096 is raised by one to break the repetition.
    for (qsizetype i = 0; i < size; ++i)
        out[i] = char("lunessa wallpaper spans displays "[(i / 3 + seed) % 33] + (i % 4096 == 0 ? 1 : 0));
    return out;
}

QByteArray randomBytes(qsizetype size, int seed)
{
    QRandomGenerator generator{quint32(seed)};
    // Rounds up to whole words, so 5 bytes draw 2 words and the surplus is cut off.
    QList<quint32> words((size + 3) / 4);
    generator.fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char*>(words.constData()), size);
}

ToolRun runPython(const QString& script, const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"), QStringList{script} + arguments);
    ToolRun run;
    // Also taken when Python cannot be started or crashes; exitCode then stays -1, which tells
    // this apart from a script's own failure status.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        run.err = "archive tool did not finish: " + process.errorString().toUtf8() + "\n" + process.readAllStandardError();
        return run;
    }
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

void withAddressSpaceCap(qint64 headroom, const std::function<void()>& body)
{
    rlimit saved{};
    getrlimit(RLIMIT_AS, &saved);
    const qint64 now = currentAddressSpace();
    bool capped = false;
    if (now > 0) {
        rlimit capped_limit = saved;
        // Only the soft limit moves: the hard limit must stay, since an unprivileged process could
        // not raise it again.
        capped_limit.rlim_cur = rlim_t(now + headroom);
        if (saved.rlim_max == RLIM_INFINITY || capped_limit.rlim_cur <= saved.rlim_max)
            capped = setrlimit(RLIMIT_AS, &capped_limit) == 0;
    }
    try {
        // Runs uncapped if the current size is unknown or the limit could not be set.
        body();
    } catch (...) {
        // An allocation failure may leave `body` as an exception, and the cap must not outlive it.
        if (capped)
            setrlimit(RLIMIT_AS, &saved);
        throw;
    }
    if (capped)
        setrlimit(RLIMIT_AS, &saved);
}

} // namespace lunessa::test
