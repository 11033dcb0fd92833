#pragma once

#include <QByteArray>
#include <QByteArrayView>

class QIODevice;

namespace lunessa {

// Writes the "pbz4" block stream: the magic, the block size as a 64-bit
// big-endian number, then one block per `blockSize` bytes of input (the last
// one may be shorter). Each block is a 64-bit big-endian raw size, a 64-bit
// big-endian payload size and the payload. A payload of the raw size is the raw
// bytes; any other payload is a chain of LZ4 chunks ("bv41" compressed, "bv4-"
// stored) ended by "bv4$". Chunks are compressed independently with the raw
// LZ4 block format; blocks that do not shrink to 15/16 are stored raw.
class Lz4BlockStreamWriter {
public:
    static constexpr qint64 defaultBlockSize = qint64(1024) * 1024;
    static constexpr qint64 maxBlockSize = qint64(128) * 1024 * 1024;
    static constexpr int chunkSize = 64 * 1024;

    // Writes the stream header at once. Throws ArchiveFormatError (writeFailed).
    explicit Lz4BlockStreamWriter(QIODevice* out, qint64 blockSize = defaultBlockSize);

    Lz4BlockStreamWriter(const Lz4BlockStreamWriter&) = delete;
    Lz4BlockStreamWriter& operator=(const Lz4BlockStreamWriter&) = delete;

    // Adds bytes to the stream; full blocks are written as they fill up.
    void write(QByteArrayView data);

    // Writes the last partial block. The stream has no end marker; nothing may
    // be written after this.
    void finish();

private:
    void writeBlock();
    void writeToDevice(const char* data, qint64 size);

    QIODevice* m_out;
    qint64 m_blockSize;
    QByteArray m_block;
    QByteArray m_frame;
    QByteArray m_scratch;
    bool m_finished = false;
};

} // namespace lunessa
