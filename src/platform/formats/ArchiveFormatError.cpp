/*
 * Builds the text of an archive error from a fixed phrase for its kind and an optional detail:
 * truncated with the detail "blob" reads "archive is truncated: blob", while an empty detail
 * leaves the phrase alone, without the colon.
 */
#include "platform/formats/ArchiveFormatError.h"

namespace lunessa {

namespace {

const char* kindText(ArchiveFormatError::Kind kind)
{
    switch (kind) {
    case ArchiveFormatError::Kind::truncated: return "archive is truncated";
    case ArchiveFormatError::Kind::badMagic: return "not an archive";
    case ArchiveFormatError::Kind::badHeader: return "malformed archive header";
    case ArchiveFormatError::Kind::badBlock: return "malformed compressed block";
    case ArchiveFormatError::Kind::readFailed: return "archive could not be read";
    case ArchiveFormatError::Kind::writeFailed: return "archive could not be written";
    }
    // Reached only for a value outside the enumerators.
    return "archive error";
}

} // namespace

ArchiveFormatError::ArchiveFormatError(Kind kind, const QString& detail)
    : std::runtime_error(detail.isEmpty() ? std::string(kindText(kind))
                                          : std::string(kindText(kind)) + ": " + detail.toStdString())
    , m_kind(kind)
{
}

} // namespace lunessa
