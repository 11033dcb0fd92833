#pragma once

#include <QByteArray>
#include <QImage>

// A PNG encoder for large opaque pictures that uses every core: the rows are
// cut into bands, each band is filtered and deflated on its own thread, and the
// pieces are joined into one zlib stream (each band ends on a byte boundary
// with an empty stored block, the checksums are combined). The result is an
// ordinary 8-bit RGB PNG that any decoder reads; the pixels are exactly those
// of the image.
namespace lunessa::PngWriter {

// zlib level 1: four times faster than the default level on photographs, for
// files about a sixth larger.
inline constexpr int kDefaultLevel = 1;

// The PNG file of the image. Opaque formats are written as RGB; an image with
// an alpha channel goes through Qt's own writer (RGBA). The colour space is
// stored as an ICC profile and the resolution as pHYs, as Qt's writer does.
// bandThreads limits the threads of one call (0: the global thread pool
// decides). Returns an empty array when the image is null or cannot be encoded.
QByteArray encode(const QImage& source, int level = kDefaultLevel, int bandThreads = 0);

} // namespace lunessa::PngWriter
