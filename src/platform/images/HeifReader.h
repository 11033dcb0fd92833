#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <optional>

// Reading HEIC/HEIF image files through libheif, for the image helpers: Qt has
// no reader of its own for these files.
namespace lunessa::HeifReader {

// True when the file starts like a HEIF file that libheif can decode (HEIC,
// HEIF, and whatever else the linked decoders support). Reads 32 bytes.
bool isHeifFile(const QString& path);

// The primary image's width and height as it is shown (rotation and mirroring
// of the file applied), read from the file's boxes without decoding pixels.
std::optional<QSize> primaryImageSize(const QString& path);

// Decodes the primary image upright into 8-bit RGB (RGBA when the image has
// alpha). Images with more than maxPixels pixels are refused before any pixel
// is decoded. When scaledTo is valid the result is scaled to exactly that size.
// A null image on any failure.
QImage readPrimaryImage(const QString& path, std::int64_t maxPixels, QSize scaledTo = {});

} // namespace lunessa::HeifReader
