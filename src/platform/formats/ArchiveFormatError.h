#pragma once

#include <QString>

#include <stdexcept>

namespace lunessa {

// A failure of the archive byte streams: the LZ4 block stream ("pbz4") or the
// archive container ("AA01" headers) inside it. Thrown by the archive reader and
// writer; what() is an English description for the log.
class ArchiveFormatError : public std::runtime_error {
public:
    enum class Kind {
        truncated,    // the data ends inside a block, chunk, header or blob
        badMagic,     // the stream or an entry header does not start with its magic
        badHeader,    // an entry header is malformed (size, field data, subtype)
        badBlock,     // a compressed block or one of its chunks is malformed
        readFailed,   // the underlying file could not be read
        writeFailed,  // the underlying file could not be written
    };

    ArchiveFormatError(Kind kind, const QString& detail);

    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

} // namespace lunessa
