#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// Helpers for archive tests: hand-built stream pieces for malformed input, the
// independent Python archive tool, and a cap on address space that turns an
// allocation of a declared size into a failure.
namespace lunessa::test {

// Stream header: "pbz4" and the block size.
QByteArray pbz4Header(quint64 blockSize = quint64(1024) * 1024);
// Block header: raw size and payload size, both 64-bit big-endian.
QByteArray blockHeader(quint64 rawSize, quint64 payloadSize);
// A whole stream that holds `data` in stored (uncompressed) blocks.
QByteArray storedStream(const QByteArray& data, quint64 blockSize = quint64(1024) * 1024);
// Chunk headers of a compressed block payload.
QByteArray lz4ChunkHeader(quint32 decodedSize, quint32 encodedSize);   // "bv41"
QByteArray storedChunkHeader(quint32 size);                            // "bv4-"
// An entry header "AA01" + size + the given field bytes; `sizeOverride`
// replaces the computed size when not negative.
QByteArray entryHeader(const QByteArray& fieldBytes, int sizeOverride = -1);
// Field bytes for the usual three fields.
QByteArray pathField(const QByteArray& name);
QByteArray typeField(quint8 type = 'F');
QByteArray dataFieldC(quint64 size);  // 8-byte blob size
// One regular-file entry with its bytes (helpers above, smallest widths).
QByteArray fileEntry(const QByteArray& name, const QByteArray& data);

// Writes bytes to a file, replacing it. Returns false on failure.
bool writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

// Bytes that LZ4 compresses well / not at all (deterministic).
QByteArray compressibleBytes(qsizetype size, int seed = 1);
QByteArray randomBytes(qsizetype size, int seed = 1);

// Runs a Python script with /usr/bin/python3 (Debian's modules, python3-lz4).
struct ToolRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};
ToolRun runPython(const QString& script, const QStringList& arguments);

#ifdef LUNESSA_SOURCE_DIR
// The independent archive tool, tests/platform/tools/archive_tool.py.
inline ToolRun runArchiveTool(const QStringList& arguments)
{
    return runPython(QStringLiteral(LUNESSA_SOURCE_DIR "/tests/platform/tools/archive_tool.py"), arguments);
}
#endif

// Runs `body` with the process's address space capped at its current size
// plus `headroom` bytes, and restores the cap afterwards.
void withAddressSpaceCap(qint64 headroom, const std::function<void()>& body);

} // namespace lunessa::test
