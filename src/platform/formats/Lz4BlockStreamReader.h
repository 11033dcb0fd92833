#pragma once

#include <QByteArray>

class QIODevice;

namespace lunessa {

// Reads the "pbz4" block stream that Lz4BlockStreamWriter writes, and any
// other stream of that layout: stored blocks, "bv41" chunks whose matches reach
// back into the chunks before them in the same block, "bv4-" chunks of any
// length up to the block.
//
// Every size from the stream is checked before anything is allocated for it,
// and nothing is allocated for a declared size ahead of the data: payloads are
// read in pieces as they arrive, and a chunk may only declare as many decoded
// bytes as its compressed bytes can produce. Errors throw ArchiveFormatError.
class Lz4BlockStreamReader {
public:
    // Larger block sizes are refused as corrupt. A whole block is held while
    // it is read, so this bounds the memory of a reader whatever the archive
    // declares; 16 MiB is four times the archive tool's default and sixteen
    // times our own.
    static constexpr quint64 maxBlockSize = quint64(16) * 1024 * 1024;

    // Reads and checks the stream header.
    explicit Lz4BlockStreamReader(QIODevice* in);

    Lz4BlockStreamReader(const Lz4BlockStreamReader&) = delete;
    Lz4BlockStreamReader& operator=(const Lz4BlockStreamReader&) = delete;

    quint64 blockSize() const { return m_blockSize; }

    // Copies up to `max` decoded bytes to `dest` and returns how many. Returns 0
    // only at the end of the stream, which lies exactly after the last block.
    qint64 read(char* dest, qint64 max);

    // Reads exactly `size` bytes, or throws `truncated` naming `what` when the
    // stream ends first.
    void readExactly(char* dest, qint64 size, const char* what);

    // Reads and drops `size` bytes, or throws `truncated` naming `what`. Blocks
    // that lie wholly inside them are passed over undecoded (and unchecked).
    void skipExactly(quint64 size, const char* what);

    // Whether the stream is at its end (reads the next block header to find out).
    bool atEnd();

private:
    bool loadBlock();
    // The next block's decoded and payload sizes, checked; false at the end.
    bool nextBlockHeader(quint64& rawSize, quint64& payloadSize);
    void loadPayload(quint64 rawSize, quint64 payloadSize);
    // Moves past a payload without reading it where the device can seek.
    void passPayload(quint64 size);
    void readPayload(quint64 size);
    void decodeFrame(quint64 rawSize);

    QIODevice* m_in;
    quint64 m_blockSize = 0;
    QByteArray m_payload;
    QByteArray m_block;
    qint64 m_position = 0;
    bool m_ended = false;
};

} // namespace lunessa
