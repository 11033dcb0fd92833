#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace lunessa {

// One field of an archive entry header: a three-letter key and a subtype
// letter that gives the kind and width of the value.
struct ArchiveField {
    enum class Kind { flag, unsignedInteger, string, blob, opaque };

    QByteArray key;    // three bytes, e.g. "PAT"
    char subtype = 0;  // '*', '1' '2' '4' '8', 'P', 'A' 'B' 'C', or a hash/time letter
    quint64 number = 0;  // the integer, or the byte count of a blob
    QByteArray bytes;    // the text of a string field, the value of an opaque field

    Kind kind() const;
    bool operator==(const ArchiveField&) const = default;
};

// An archive entry header ("AA01", its 16-bit little-endian size, then the
// fields packed one after another). The blobs of the entry follow the header
// in the order of its blob fields.
class ArchiveHeader {
public:
    static constexpr qsizetype prefixSize = 6;
    static constexpr qsizetype maxSize = 0xFFFF;
    static constexpr quint64 regularFileType = 'F';

    void addFlag(QByteArrayView key);
    // Written with the smallest width that holds the value.
    void addUnsignedInteger(QByteArrayView key, quint64 value);
    void addString(QByteArrayView key, QByteArrayView text);
    // Written with the smallest width that holds the size.
    void addBlob(QByteArrayView key, quint64 size);

    // The first field of the key, or null.
    const ArchiveField* field(QByteArrayView key) const;
    const QList<ArchiveField>& fields() const { return m_fields; }

    // The whole header including its prefix. Throws ArchiveFormatError
    // (badHeader) when it would not fit the 16-bit size.
    QByteArray encode() const;

    // Decodes the fields that follow a header prefix (magic and size), that is
    // `headerSize - 6` bytes. Throws ArchiveFormatError (badHeader) for an
    // unknown subtype or a field that runs past the header.
    static ArchiveHeader decodeFields(QByteArrayView fieldBytes);

    bool operator==(const ArchiveHeader&) const = default;

private:
    QList<ArchiveField> m_fields;
};

} // namespace lunessa
