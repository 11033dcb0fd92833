#pragma once

#include "platform/formats/ArchiveHeader.h"
#include "platform/formats/Lz4BlockStreamReader.h"

#include <QByteArray>
#include <QList>

#include <functional>
#include <optional>

class QIODevice;

namespace lunessa {

// Reads archive entries from an LZ4 block stream on `in`, one at a time.
// Headers are bounded by their 16-bit size; a blob is read into a buffer that
// grows as its bytes arrive, never allocated at its declared size up front, so
// a forged size costs no memory before the data is there. Format errors throw
// ArchiveFormatError.
class ArchiveReader {
public:
    explicit ArchiveReader(QIODevice* in);

    // The next entry's header, or nothing at the end of the archive. Blobs of
    // the previous entry that were not read are skipped.
    std::optional<ArchiveHeader> nextHeader();

    // The bytes of the blob of field `key` of the current entry; blobs before
    // it are skipped. Each blob can be read once, in header order; asking for
    // one that is not (or no longer) ahead is a programming error.
    QByteArray readBlob(QByteArrayView key);
    // The same blob handed to `sink` in pieces of at most 1 MiB, so that an
    // entry of any size passes through a fixed amount of memory. An exception
    // thrown by the sink ends the reading.
    void readBlobTo(QByteArrayView key, const std::function<void(QByteArrayView piece)>& sink);

private:
    struct PendingBlob {
        QByteArray key;
        quint64 size = 0;
    };

    void skipBlobsBefore(qsizetype index);

    Lz4BlockStreamReader m_stream;
    QList<PendingBlob> m_blobs;
    qsizetype m_nextBlob = 0;
};

} // namespace lunessa
