/*
 * Turns the block stream into plain bytes, holding one decoded block at a time. Reads are served
 * from m_block, and when m_position reaches its end the next block header and payload are taken
 * from the device. At that point the device stands exactly at a block header, which is what lets a
 * skip jump over whole blocks. Running out of data at a block header is the normal end of the
 * stream; running out anywhere else is reported as truncated.
 */
#include "platform/formats/Lz4BlockStreamReader.h"

#include "platform/formats/ArchiveFormatError.h"

#include <QIODevice>
#include <QtEndian>

#include <lz4.h>

#include <algorithm>
#include <cstring>

namespace lunessa {

namespace {

using Kind = ArchiveFormatError::Kind;

// Payloads are read in pieces of this size, so a declared size never becomes
// an allocation before its bytes are there.
constexpr qint64 readPiece = qint64(1024) * 1024;
// The reach of an LZ4 match, and so the window kept across chunks.
constexpr qint64 windowSize = qint64(64) * 1024;
// One compressed LZ4 byte decodes to at most this many bytes.
constexpr quint64 maxExpansion = 255;

// Reads up to `size` bytes; fewer only at the end of the file.
qint64 readFully(QIODevice* in, char* dest, qint64 size)
{
    // A device may deliver less than was asked for, so the loop goes on until a read returns 0.
    // Callers detect truncation by comparing the returned count with the size they wanted.
    qint64 done = 0;
    while (done < size) {
        const qint64 got = in->read(dest + done, size - done);
        if (got < 0)
            throw ArchiveFormatError(Kind::readFailed, in->errorString());
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

quint32 u32LE(const char* at)
{
    return qFromLittleEndian<quint32>(at);
}

quint64 u64BE(const char* at)
{
    return qFromBigEndian<quint64>(at);
}

} // namespace

Lz4BlockStreamReader::Lz4BlockStreamReader(QIODevice* in)
    : m_in(in)
{
    char header[12];
    const qint64 got = readFully(m_in, header, sizeof header);
    // The magic is judged before the length, so a short file of another format reports badMagic,
    // while "pbz4" followed by two bytes reports truncated. Fewer than four bytes also count as
    // truncated.
    if (got >= 4 && std::memcmp(header, "pbz4", 4) != 0)
        throw ArchiveFormatError(Kind::badMagic, QStringLiteral("no LZ4 block stream"));
    if (got < qint64(sizeof header))
        throw ArchiveFormatError(Kind::truncated, QStringLiteral("stream header"));
    m_blockSize = u64BE(header + 4);
    // Later blocks are checked against m_blockSize, so this bound also keeps their sizes within
    // the range of the int and qint64 casts further down.
    if (m_blockSize == 0 || m_blockSize > maxBlockSize)
        throw ArchiveFormatError(Kind::badBlock, QStringLiteral("block size %1").arg(m_blockSize));
}

qint64 Lz4BlockStreamReader::read(char* dest, qint64 max)
{
    if (max <= 0)
        return 0;
    // One call never crosses a block boundary: with 10 bytes left in the block and a max of 100 it
    // returns 10, and the next call loads the following block.
    if (m_position == m_block.size() && !loadBlock())
        return 0;
    const qint64 n = std::min<qint64>(max, m_block.size() - m_position);
    std::memcpy(dest, m_block.constData() + m_position, size_t(n));
    m_position += n;
    return n;
}

void Lz4BlockStreamReader::readExactly(char* dest, qint64 size, const char* what)
{
    while (size > 0) {
        const qint64 got = read(dest, size);
        // Only positive sizes are requested here, so 0 can only mean that the stream has ended.
        if (got == 0)
            throw ArchiveFormatError(Kind::truncated, QString::fromLatin1(what));
        dest += got;
        size -= got;
    }
}

void Lz4BlockStreamReader::skipExactly(quint64 size, const char* what)
{
    while (size > 0) {
        if (m_position == m_block.size()) {
            m_block.resize(0);
            m_position = 0;
            quint64 rawSize = 0;
            quint64 payloadSize = 0;
            if (!nextBlockHeader(rawSize, payloadSize))
                throw ArchiveFormatError(Kind::truncated, QString::fromLatin1(what));
            // Every block decodes on its own, so one that lies wholly inside
            // the skipped bytes is passed over without being decoded: skipping
            // a picture costs a seek, not its decompression.
            if (rawSize <= size) {
                passPayload(payloadSize);
                size -= rawSize;
                continue;
            }
            // The block reaches beyond the skipped bytes, so its tail is still needed. Skipping
            // 2.5 MiB from a boundary between 1 MiB blocks passes over two blocks, decodes the
            // third and drops its first half.
            loadPayload(rawSize, payloadSize);
        }
        const quint64 n = std::min<quint64>(size, quint64(m_block.size() - m_position));
        m_position += qint64(n);
        size -= n;
    }
}

bool Lz4BlockStreamReader::atEnd()
{
    // If the current block is used up, this loads and decodes the next one, so it can throw the
    // same errors as read. The loaded block stays in place for the next read.
    return m_position == m_block.size() && !loadBlock();
}

bool Lz4BlockStreamReader::loadBlock()
{
    m_block.resize(0);
    m_position = 0;
    quint64 rawSize = 0;
    quint64 payloadSize = 0;
    if (!nextBlockHeader(rawSize, payloadSize))
        return false;
    loadPayload(rawSize, payloadSize);
    return true;
}

bool Lz4BlockStreamReader::nextBlockHeader(quint64& rawSize, quint64& payloadSize)
{
    // Once the end has been seen, the device is not asked again.
    if (m_ended)
        return false;
    char header[16];
    const qint64 got = readFully(m_in, header, sizeof header);
    if (got == 0) {
        m_ended = true;
        return false;
    }
    if (got < qint64(sizeof header))
        throw ArchiveFormatError(Kind::truncated, QStringLiteral("block header"));
    rawSize = u64BE(header);
    payloadSize = u64BE(header + 8);
    // A block of zero bytes has to be refused: read would return 0 for it, which callers take as
    // the end of the stream.
    if (rawSize == 0 || rawSize > m_blockSize)
        throw ArchiveFormatError(Kind::badBlock, QStringLiteral("block of %1 bytes in a stream of %2-byte blocks")
                                                     .arg(rawSize)
                                                     .arg(m_blockSize));
    // A compressed payload is always shorter than its block; anything longer
    // would have been stored raw.
    if (payloadSize == 0 || payloadSize > rawSize)
        throw ArchiveFormatError(Kind::badBlock, QStringLiteral("payload of %1 bytes for a %2-byte block")
                                                     .arg(payloadSize)
                                                     .arg(rawSize));
    return true;
}

void Lz4BlockStreamReader::loadPayload(quint64 rawSize, quint64 payloadSize)
{
    readPayload(payloadSize);
    // Equal sizes mark a stored block. Swapping hands the bytes over without a copy, and the old
    // block buffer becomes the payload buffer that readPayload empties before use.
    if (payloadSize == rawSize)
        std::swap(m_block, m_payload);
    else
        decodeFrame(rawSize);
}

void Lz4BlockStreamReader::passPayload(quint64 size)
{
    if (!m_in->isSequential()) {
        const qint64 at = m_in->pos();
        // The remaining length is checked first because a file can be seeked past its end. The
        // next header read would then find nothing and a cut-off payload would pass for a normal
        // end. The clamp to 0 keeps a negative remainder from becoming a huge unsigned number.
        if (size > quint64(std::max<qint64>(0, m_in->size() - at)))
            throw ArchiveFormatError(Kind::truncated, QStringLiteral("block payload"));
        if (!m_in->seek(at + qint64(size)))
            throw ArchiveFormatError(Kind::readFailed, m_in->errorString());
        return;
    }
    char piece[64 * 1024];
    while (size > 0) {
        const qint64 step = qint64(std::min<quint64>(sizeof piece, size));
        if (readFully(m_in, piece, step) < step)
            throw ArchiveFormatError(Kind::truncated, QStringLiteral("block payload"));
        size -= quint64(step);
    }
}

void Lz4BlockStreamReader::readPayload(quint64 size)
{
    m_payload.resize(0);
    while (quint64(m_payload.size()) < size) {
        const qint64 have = m_payload.size();
        const qint64 step = std::min<qint64>(readPiece, qint64(size) - have);
        // The buffer grows by at most one piece before that piece is read: a 2.5 MiB payload is
        // sized to 1, 2 and then 2.5 MiB, and a file that ends early stops the growth.
        m_payload.resize(have + step);
        if (readFully(m_in, m_payload.data() + have, step) < step)
            throw ArchiveFormatError(Kind::truncated, QStringLiteral("block payload"));
    }
}

void Lz4BlockStreamReader::decodeFrame(quint64 rawSize)
{
    // Two invariants keep the unsigned subtractions below from wrapping: `at` never exceeds
    // `size`, and produced() never exceeds rawSize. Each chunk is therefore checked against both
    // the remaining room and the remaining input before either one advances.
    const char* const data = m_payload.constData();
    const quint64 size = quint64(m_payload.size());
    quint64 at = 0;
    m_block.resize(0);
    auto produced = [this] { return quint64(m_block.size()); };

    for (;;) {
        if (size - at < 4)
            throw ArchiveFormatError(Kind::badBlock, QStringLiteral("chunk chain without end"));
        const char* magic = data + at;
        if (std::memcmp(magic, "bv4$", 4) == 0) {
            at += 4;
            break;
        }
        if (std::memcmp(magic, "bv4-", 4) == 0) {
            if (size - at < 8)
                throw ArchiveFormatError(Kind::badBlock, QStringLiteral("chunk header runs past the block"));
            const quint64 n = u32LE(data + at + 4);
            at += 8;
            if (n > rawSize - produced())
                throw ArchiveFormatError(Kind::badBlock, QStringLiteral("chunk larger than the block"));
            if (n > size - at)
                throw ArchiveFormatError(Kind::badBlock, QStringLiteral("stored chunk runs past the block"));
            m_block.append(data + at, qsizetype(n));
            at += n;
            continue;
        }
        if (std::memcmp(magic, "bv41", 4) == 0) {
            if (size - at < 12)
                throw ArchiveFormatError(Kind::badBlock, QStringLiteral("chunk header runs past the block"));
            const quint64 n = u32LE(data + at + 4);
            const quint64 e = u32LE(data + at + 8);
            at += 12;
            if (n > rawSize - produced())
                throw ArchiveFormatError(Kind::badBlock, QStringLiteral("chunk larger than the block"));
            if (e > size - at)
                throw ArchiveFormatError(Kind::badBlock, QStringLiteral("compressed chunk runs past the block"));
            // With e = 100, n may be at most 25500; 25501 is refused before the block is enlarged.
            // Both values come from 32-bit fields but are held in 64 bits, so the product cannot
            // wrap.
            if (n == 0 || e == 0 || n > e * maxExpansion)
                throw ArchiveFormatError(Kind::badBlock, QStringLiteral("chunk of %1 bytes cannot decode to %2")
                                                             .arg(e)
                                                             .arg(n));
            // Matches may reach into the output of the earlier chunks of this
            // block, which lies right before the destination.
            const qint64 start = m_block.size();
            m_block.resize(start + qint64(n));
            const int dictSize = int(std::min<qint64>(start, windowSize));
            // Taken after the resize, which may move the buffer. With 100000 bytes already
            // decoded, the dictionary is the 65536 bytes just before dest; for the first chunk it
            // is empty.
            char* dest = m_block.data() + start;
            const int decoded = LZ4_decompress_safe_usingDict(data + at, dest, int(e), int(n), dest - dictSize,
                                                              dictSize);
            // A shorter result would leave bytes in the enlarged block that were never decoded.
            if (decoded < 0 || quint64(decoded) != n)
                throw ArchiveFormatError(Kind::badBlock, QStringLiteral("LZ4 chunk does not decode"));
            at += e;
            continue;
        }
        throw ArchiveFormatError(Kind::badBlock, QStringLiteral("unknown chunk type"));
    }
    if (at != size)
        throw ArchiveFormatError(Kind::badBlock, QStringLiteral("bytes after the end of the chunk chain"));
    // No chunk may exceed the remaining room, so a mismatch here means that the chain ended too
    // early.
    if (produced() != rawSize)
        throw ArchiveFormatError(Kind::badBlock,
                                 QStringLiteral("chunks hold %1 bytes, block %2").arg(produced()).arg(rawSize));
}

} // namespace lunessa
