#pragma once

#include "platform/formats/ArchiveHeader.h"
#include "platform/formats/Lz4BlockStreamWriter.h"

class QIODevice;

namespace lunessa {

// Writes archive entries (a header, then the bytes of its blobs in the order
// of its blob fields) into an LZ4 block stream on `out`. Stream failures throw
// ArchiveFormatError; a header or blob written out of turn is a programming
// error (std::logic_error).
class ArchiveWriter {
public:
    explicit ArchiveWriter(QIODevice* out, qint64 blockSize = Lz4BlockStreamWriter::defaultBlockSize);

    void writeHeader(const ArchiveHeader& header);
    // Bytes of the current entry's blobs; may be called in pieces.
    void writeBlobData(QByteArrayView data);
    // Writes the last block. Every blob declared must be complete.
    void finish();

private:
    Lz4BlockStreamWriter m_stream;
    quint64 m_owed = 0;
};

} // namespace lunessa
