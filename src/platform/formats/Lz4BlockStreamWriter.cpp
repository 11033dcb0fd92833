/*
 * Gathers input in m_block until it holds a full block, then frames it as LZ4 chunks in m_frame
 * and writes either that frame or the raw bytes, whichever the size rule picks. The stream header
 * goes out on construction, and finish must be called to write a last partial block.
 */
#include "platform/formats/Lz4BlockStreamWriter.h"

#include "platform/formats/ArchiveFormatError.h"

#include <QIODevice>
#include <QtEndian>

#include <lz4.h>

#include <algorithm>
#include <stdexcept>

namespace lunessa {

namespace {

void appendU32LE(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void putU64BE(char* at, quint64 value)
{
    qToBigEndian(value, at);
}

} // namespace

Lz4BlockStreamWriter::Lz4BlockStreamWriter(QIODevice* out, qint64 blockSize)
    : m_out(out)
    , m_blockSize(blockSize)
{
    if (!out || blockSize < 1 || blockSize > maxBlockSize)
        throw std::invalid_argument("Lz4BlockStreamWriter: bad device or block size");
    char header[12] = {'p', 'b', 'z', '4'};
    putU64BE(header + 4, quint64(blockSize));
    writeToDevice(header, sizeof header);
    m_block.reserve(blockSize);
}

void Lz4BlockStreamWriter::write(QByteArrayView data)
{
    if (m_finished)
        throw std::logic_error("Lz4BlockStreamWriter: write after finish");
    while (!data.isEmpty()) {
        // Never zero, because a block is written as soon as it is full. With 1 MiB blocks, 2.5 MiB
        // of input writes two and leaves half a block waiting.
        const qint64 room = m_blockSize - m_block.size();
        const qint64 take = std::min<qint64>(room, data.size());
        m_block.append(data.first(take));
        data = data.sliced(take);
        if (m_block.size() == m_blockSize)
            writeBlock();
    }
}

void Lz4BlockStreamWriter::finish()
{
    if (m_finished)
        return;
    // An empty block is never written, so a stream without input is just its 12-byte header.
    if (!m_block.isEmpty())
        writeBlock();
    m_finished = true;
}

void Lz4BlockStreamWriter::writeBlock()
{
    const qint64 raw = m_block.size();
    m_frame.resize(0);
    for (qint64 at = 0; at < raw; at += chunkSize) {
        const int n = int(std::min<qint64>(chunkSize, raw - at));
        const char* src = m_block.constData() + at;
        m_scratch.resize(LZ4_compressBound(n));
        const int packed = LZ4_compress_default(src, m_scratch.data(), n, int(m_scratch.size()));
        // A chunk that does not shrink is stored, so one block can mix both kinds.
        if (packed > 0 && packed < n) {
            m_frame.append("bv41", 4);
            appendU32LE(m_frame, quint32(n));
            appendU32LE(m_frame, quint32(packed));
            m_frame.append(m_scratch.constData(), packed);
        } else {
            m_frame.append("bv4-", 4);
            appendU32LE(m_frame, quint32(n));
            m_frame.append(src, n);
        }
    }
    m_frame.append("bv4$", 4);

    // Keep the block compressed only when it saves at least a sixteenth; the
    // framed payload is then always shorter than the raw bytes, so a reader can
    // never mistake it for a stored block.
    const bool compressed = 16 * qint64(m_frame.size()) <= 15 * raw;
    // For 1600 raw bytes, a frame of 1500 is kept and one of 1501 is dropped for the raw block.
    const QByteArray& payload = compressed ? m_frame : m_block;

    char header[16];
    putU64BE(header, quint64(raw));
    putU64BE(header + 8, quint64(payload.size()));
    writeToDevice(header, sizeof header);
    writeToDevice(payload.constData(), payload.size());
    m_block.resize(0);
}

void Lz4BlockStreamWriter::writeToDevice(const char* data, qint64 size)
{
    while (size > 0) {
        const qint64 written = m_out->write(data, size);
        // A device may accept only part of the data; treating 0 as failure keeps the loop from
        // spinning.
        if (written <= 0)
            throw ArchiveFormatError(ArchiveFormatError::Kind::writeFailed, m_out->errorString());
        data += written;
        size -= written;
    }
}

} // namespace lunessa
