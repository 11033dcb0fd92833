/*
 * Holds callers to the order header, blob bytes, next header, by counting in m_owed the bytes
 * still due. Only the total is tracked: with blobs of 10 and 20 bytes, one writeBlobData call of
 * 30 is accepted.
 */
#include "platform/formats/ArchiveWriter.h"

#include <stdexcept>

namespace lunessa {

ArchiveWriter::ArchiveWriter(QIODevice* out, qint64 blockSize)
    : m_stream(out, blockSize)
{
}

void ArchiveWriter::writeHeader(const ArchiveHeader& header)
{
    if (m_owed != 0)
        throw std::logic_error("ArchiveWriter: header written before the previous entry's blobs");
    const QByteArray bytes = header.encode();
    quint64 owed = 0;
    for (const ArchiveField& f : header.fields()) {
        if (f.kind() == ArchiveField::Kind::blob)
            owed += f.number;
    }
    m_stream.write(bytes);
    // Set only after the write returns, so a throw above leaves nothing owed.
    m_owed = owed;
}

void ArchiveWriter::writeBlobData(QByteArrayView data)
{
    if (quint64(data.size()) > m_owed)
        throw std::logic_error("ArchiveWriter: more blob bytes than the header declares");
    m_stream.write(data);
    m_owed -= quint64(data.size());
}

void ArchiveWriter::finish()
{
    if (m_owed != 0)
        throw std::logic_error("ArchiveWriter: archive finished inside a blob");
    m_stream.finish();
}

} // namespace lunessa
