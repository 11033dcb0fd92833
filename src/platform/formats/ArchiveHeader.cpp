/*
 * Turns archive entry headers into bytes and back, by way of a list of fields that keeps its
 * order. The add methods choose a subtype letter for each value and append a field; encode()
 * writes the prefix and the fields; decodeFields() walks the bytes after the prefix and rebuilds
 * the list. Both directions take the width of fixed-size values from one table, so they agree on
 * where the next field begins. Malformed data raises ArchiveFormatError, a key of the wrong length
 * in an add call std::invalid_argument.
 */
#include "platform/formats/ArchiveHeader.h"

#include "platform/formats/ArchiveFormatError.h"

#include <QtEndian>

#include <stdexcept>

namespace lunessa {

namespace {

using Kind = ArchiveFormatError::Kind;

// The byte width of the value of a fixed-size subtype, or -1 for the
// variable-length string and unknown subtypes.
int valueWidth(char subtype)
{
    // For 'A', 'B' and 'C' this is the width of the size stored in the header, not of the blob
    // itself.
    switch (subtype) {
    case '*': return 0;
    case '1': return 1;
    case '2': return 2;
    case '4': return 4;
    case '8': return 8;
    case 'A': return 2;
    case 'B': return 4;
    case 'C': return 8;
    case 'F': return 4;
    case 'G': return 20;
    case 'H': return 32;
    case 'I': return 48;
    case 'J': return 64;
    case 'S': return 8;
    case 'T': return 12;
    default: return -1;
    }
}

quint64 readLE(const char* at, int width)
{
    quint64 value = 0;
    // Starts at the highest byte: 34 12 gives 0x12, then 0x1234. The quint8 cast keeps bytes from
    // 0x80 up from being sign-extended over the rest.
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | quint8(at[i]);
    return value;
}

void appendLE(QByteArray& out, quint64 value, int width)
{
    for (int i = 0; i < width; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

void checkKey(QByteArrayView key)
{
    if (key.size() != 3)
        throw std::invalid_argument("archive field keys have three bytes");
}

} // namespace

ArchiveField::Kind ArchiveField::kind() const
{
    switch (subtype) {
    case '*': return Kind::flag;
    case '1':
    case '2':
    case '4':
    case '8': return Kind::unsignedInteger;
    case 'P': return Kind::string;
    case 'A':
    case 'B':
    case 'C': return Kind::blob;
    // Also takes in unknown letters; decodeFields() refuses those before it asks for the kind.
    default: return Kind::opaque;
    }
}

void ArchiveHeader::addFlag(QByteArrayView key)
{
    checkKey(key);
    m_fields.append({key.toByteArray(), '*', 0, {}});
}

void ArchiveHeader::addUnsignedInteger(QByteArrayView key, quint64 value)
{
    checkKey(key);
    // 255 gives '1', 256 gives '2' and 65536 gives '4'.
    const char subtype = value <= 0xFF ? '1' : value <= 0xFFFF ? '2' : value <= 0xFFFFFFFFu ? '4' : '8';
    m_fields.append({key.toByteArray(), subtype, value, {}});
}

void ArchiveHeader::addString(QByteArrayView key, QByteArrayView text)
{
    checkKey(key);
    // The number repeats the length, as decodeFields() sets it too, so that an added field
    // compares equal to the same field decoded.
    m_fields.append({key.toByteArray(), 'P', quint64(text.size()), text.toByteArray()});
}

void ArchiveHeader::addBlob(QByteArrayView key, quint64 size)
{
    checkKey(key);
    const char subtype = size <= 0xFFFF ? 'A' : size <= 0xFFFFFFFFu ? 'B' : 'C';
    m_fields.append({key.toByteArray(), subtype, size, {}});
}

const ArchiveField* ArchiveHeader::field(QByteArrayView key) const
{
    for (const ArchiveField& f : m_fields) {
        if (f.key == key)
            return &f;
    }
    return nullptr;
}

QByteArray ArchiveHeader::encode() const
{
    // The two zero bytes hold the place of the size, which is known only after the last field.
    QByteArray out("AA01\0\0", prefixSize);
    for (const ArchiveField& f : m_fields) {
        out.append(f.key);
        out.append(f.subtype);
        if (f.subtype == 'P') {
            // 65535 is the most the two-byte length can hold. A text of 65530 bytes passes here
            // but fails the check below, as 6 + 6 + 65530 is 65542.
            if (f.bytes.size() > maxSize)
                throw ArchiveFormatError(Kind::badHeader, QStringLiteral("string field too long"));
            appendLE(out, quint64(f.bytes.size()), 2);
            out.append(f.bytes);
        } else if (f.kind() == ArchiveField::Kind::opaque) {
            // Padded or cut to the exact width, since the value carries no length and decoding
            // steps over it by its subtype alone.
            out.append(f.bytes.leftJustified(valueWidth(f.subtype), '\0', true));
        } else {
            appendLE(out, f.number, valueWidth(f.subtype));
        }
        if (out.size() > maxSize)
            throw ArchiveFormatError(Kind::badHeader, QStringLiteral("header larger than 65535 bytes"));
    }
    qToLittleEndian(quint16(out.size()), out.data() + 4);
    return out;
}

ArchiveHeader ArchiveHeader::decodeFields(QByteArrayView bytes)
{
    ArchiveHeader header;
    const char* const data = bytes.data();
    const qsizetype size = bytes.size();
    qsizetype at = 0;
    while (at < size) {
        if (size - at < 4)
            throw ArchiveFormatError(Kind::badHeader, QStringLiteral("field key runs past the header"));
        ArchiveField f;
        f.key = QByteArray(data + at, 3);
        f.subtype = data[at + 3];
        at += 4;
        if (f.subtype == 'P') {
            if (size - at < 2)
                throw ArchiveFormatError(Kind::badHeader, QStringLiteral("string length runs past the header"));
            // For "PAT", 'P', 02 00, "ab" the position goes from 0 to 4, 6 and 8. The length is
            // compared with the bytes left before anything is copied.
            const qsizetype length = qsizetype(readLE(data + at, 2));
            at += 2;
            if (length > size - at)
                throw ArchiveFormatError(Kind::badHeader, QStringLiteral("string runs past the header"));
            f.number = quint64(length);
            f.bytes = QByteArray(data + at, length);
            at += length;
        } else {
            const int width = valueWidth(f.subtype);
            // Has to come before the width is used: -1 would pass the range check that follows.
            if (width < 0)
                throw ArchiveFormatError(Kind::badHeader,
                                         QStringLiteral("unknown field subtype 0x%1").arg(quint8(f.subtype), 2, 16));
            if (width > size - at)
                throw ArchiveFormatError(Kind::badHeader, QStringLiteral("field value runs past the header"));
            if (f.kind() == ArchiveField::Kind::opaque)
                f.bytes = QByteArray(data + at, width);
            else
                f.number = readLE(data + at, width);
            at += width;
        }
        header.m_fields.append(std::move(f));
    }
    return header;
}

} // namespace lunessa
