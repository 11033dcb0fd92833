/*
 * Reads an archive from front to back: nextHeader() gives an entry's header, after which its blobs
 * can be read, whole or in pieces, until nextHeader() is called again. The list of the entry's
 * blobs and the index of the next unread one follow the stream's position. There is no way back: a
 * blob once read or passed over cannot be asked for again, so blobs have to be read in header
 * order.
 */
#include "platform/formats/ArchiveReader.h"

#include "platform/formats/ArchiveFormatError.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace lunessa {

namespace {

using Kind = ArchiveFormatError::Kind;

constexpr qint64 readPiece = qint64(1024) * 1024;

} // namespace

ArchiveReader::ArchiveReader(QIODevice* in)
    : m_stream(in)
{
}

std::optional<ArchiveHeader> ArchiveReader::nextHeader()
{
    skipBlobsBefore(m_blobs.size());
    m_blobs.clear();
    m_nextBlob = 0;
    // The end is accepted only here, between entries, once the blobs left over from the last entry
    // are skipped.
    if (m_stream.atEnd())
        return std::nullopt;

    char prefix[ArchiveHeader::prefixSize];
    m_stream.readExactly(prefix, sizeof prefix, "entry header");
    if (std::memcmp(prefix, "AA01", 4) != 0 && std::memcmp(prefix, "YAA1", 4) != 0)
        throw ArchiveFormatError(Kind::badMagic, QStringLiteral("entry header without magic"));
    const qsizetype size = qFromLittleEndian<quint16>(prefix + 4);
    // The size counts the prefix, so 6 means no fields; less would make the length below negative.
    if (size < ArchiveHeader::prefixSize)
        throw ArchiveFormatError(Kind::badHeader, QStringLiteral("header size %1").arg(size));
    QByteArray fields(size - ArchiveHeader::prefixSize, Qt::Uninitialized);
    m_stream.readExactly(fields.data(), fields.size(), "entry header");
    ArchiveHeader header = ArchiveHeader::decodeFields(fields);
    for (const ArchiveField& f : header.fields()) {
        if (f.kind() == ArchiveField::Kind::blob)
            m_blobs.append({f.key, f.number});
    }
    return header;
}

QByteArray ArchiveReader::readBlob(QByteArrayView key)
{
    qsizetype index = m_nextBlob;
    while (index < m_blobs.size() && m_blobs[index].key != key)
        ++index;
    // The search comes before any skipping, so a wrong key leaves the position as it was. Where
    // keys repeat, the next one ahead is taken.
    if (index == m_blobs.size())
        throw std::logic_error("ArchiveReader: no such blob ahead in this entry");
    skipBlobsBefore(index);
    const quint64 size = m_blobs[index].size;
    m_nextBlob = index + 1;

    QByteArray bytes;
    // The buffer grows as data arrives, so a huge size in the header does not by itself claim that
    // much memory. A blob of 2.5 MiB is read as 1, 1 and 0.5 MiB.
    while (quint64(bytes.size()) < size) {
        const qint64 have = bytes.size();
        const qint64 step = qint64(std::min<quint64>(readPiece, size - quint64(have)));
        bytes.resize(have + step);
        m_stream.readExactly(bytes.data() + have, step, "blob");
    }
    return bytes;
}

void ArchiveReader::readBlobTo(QByteArrayView key, const std::function<void(QByteArrayView piece)>& sink)
{
    qsizetype index = m_nextBlob;
    while (index < m_blobs.size() && m_blobs[index].key != key)
        ++index;
    if (index == m_blobs.size())
        throw std::logic_error("ArchiveReader: no such blob ahead in this entry");
    skipBlobsBefore(index);
    quint64 left = m_blobs[index].size;
    m_nextBlob = index + 1;
    QByteArray piece(qsizetype(std::min<quint64>(readPiece, left)), Qt::Uninitialized);
    while (left > 0) {
        const qint64 step = qint64(std::min<quint64>(readPiece, left));
        m_stream.readExactly(piece.data(), step, "blob");
        left -= quint64(step);
        // The view points into a buffer that the next piece overwrites, so a sink that keeps the
        // data has to copy it. An empty blob gives no call.
        sink(QByteArrayView(piece.constData(), step));
    }
}

void ArchiveReader::skipBlobsBefore(qsizetype index)
{
    while (m_nextBlob < index) {
        m_stream.skipExactly(m_blobs[m_nextBlob].size, "blob");
        ++m_nextBlob;
    }
}

} // namespace lunessa
