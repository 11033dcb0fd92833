#pragma once

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <optional>

// Reading JPEG files reduced while they are decoded. libjpeg scales by n/8
// inside its inverse DCT, so a reduced decode never holds the full-size
// bitmap. Qt's reader offers the same scaling, but rescales its result once
// more to the size asked for unless n/8 of both sides is a whole number,
// holding two bitmaps at once; here the result keeps libjpeg's own size.
namespace lunessa::JpegReader {

// Decodes the file at the smallest n/8 (n = 1 ... 8) of its stored size whose
// width and height are at least minWidth and minHeight (the stored size when
// none is). The pixels are RGB32 as stored (EXIF orientation not applied),
// with the file's ICC colour space when it has one. Files whose decoded
// bitmap would hold more than maxPixels pixels are refused before decoding.
// A null image on any failure, with the English reason in error when given;
// CMYK files are refused too (reason "cmyk"), for the caller's fallback.
QImage readReduced(const QString& path, int minWidth, int minHeight, std::int64_t maxPixels,
                   QString* error = nullptr);

// Where a partial decode lies: the size of the whole decoded image and the
// rectangle of it the returned pixels hold.
struct Placement {
    QSize whole;
    QRect region;
    bool operator==(const Placement&) const = default;
};

// The same, decoding only `part` of the image (given as shares 0..1 of its
// width and height; a null rectangle is the whole image): the rows above it
// are skipped and those below never decoded, and the columns are narrowed to
// libjpeg's blocks around it, so memory follows the part. The limit applies
// to the part. `placement` tells where the pixels lie.
QImage readReduced(const QString& path, int minWidth, int minHeight, std::int64_t maxPixels, const QRectF& part,
                   Placement* placement, QString* error = nullptr);

// The stored size of a JPEG file (EXIF orientation not applied), read from
// its header alone; nothing when the file is no JPEG it can read.
std::optional<QSize> storedSize(const QString& path);

// The size readReduced() decodes a file of this stored size at for these
// least sizes: the smallest n/8 of it that covers them.
QSize reducedSize(QSize stored, QSize least);

} // namespace lunessa::JpegReader
