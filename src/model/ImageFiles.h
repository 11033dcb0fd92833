#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>

// Stateless helpers over image files and decoded images. Every function may run
// on any thread at the same time; the returned images are plain values.
//
// Files are read with QImageReader (orientation of the file applied) or, for
// HEIC/HEIF files, with libheif. Decoding is bounded: an image whose decoded
// bitmap would exceed kMaxImageBytes, or whose size its header does not give,
// is refused rather than allocated.
namespace lunessa {

// Largest decoded bitmap accepted, in bytes (32-bit pixels). 1 GiB holds a
// 16384 x 16384 image, far beyond a wallpaper spanning several 8K displays,
// while still refusing sizes that could only exhaust memory.
inline constexpr std::int64_t kMaxImageBytes = std::int64_t(1024) * 1024 * 1024;
inline constexpr std::int64_t kMaxImagePixels = kMaxImageBytes / 4;
// The bound as messages name it. It is a little above 268 million pixels:
// rounding down keeps every image a message allows within it.
inline constexpr std::int64_t kMaxImageMegapixels = kMaxImagePixels / 1'000'000;

// Whether the file's header declares an image beyond kMaxImagePixels: such a
// file is refused for its size, not because it cannot be read. Reads the
// header only.
bool exceedsPixelLimit(const QString& path);

// The user's sentence for an image refused for its size, naming the bound in
// megapixels. Every place that turns such an image away uses it.
QString tooLargeImageText();

// Decodes the image of a file, upright and in sRGB. For files with several
// images (multi-page TIFF, icons) the one with the largest pixel area is taken,
// the first of equal areas. A null image when the file cannot be read or is too
// large.
QImage loadImage(const QString& path);

// A file decoded for drawing onto a canvas: the pixels, possibly reduced, and
// the full-resolution size they stand for. Renderers place the image by
// fullSize and sample it from `image`, so a reduced decode lands exactly where
// the full one would.
struct CanvasImage {
    QImage image;     // upright, sRGB; null on failure
    QSize fullSize;   // the upright pixel size of the file's image
    QString error;    // English reason for the log when image is null
    bool tooLarge = false;  // null because the file's image is beyond kMaxImagePixels
    // When only part of the file was decoded: the size of the whole decode
    // (reduced or not) and where `image` lies in it. Empty: image is all of it.
    QSize wholeSize;
    QRect region;
    bool isReduced() const { return !image.isNull() && image.size() != fullSize; }
    bool isPartial() const { return !region.isEmpty(); }
};

// The part of an image of this full pixel size that a canvas shows (with the
// reach of the renderer's filter), in the image's pixels.
using VisiblePart = std::function<QRectF(QSize fullSize)>;

// Decodes the file once, at the smallest size that still gives every output
// pixel its full source detail: `outputPerSourcePixel` is the largest number
// of output pixels one source pixel covers on any display (the image scale
// times the largest device scale). JPEG files shown reduced are scaled by n/8
// in libjpeg's inverse DCT (the smallest n whose size covers the file's size
// times that factor), so the full bitmap never exists and the size limit
// applies to the reduced one. Every other file, and a JPEG that cannot be
// reduced (a factor of 7/8 or more), is loadImage(): the same pixels as
// before; their decoders offer no reduced decode. With `visible`, a JPEG
// stored upright is decoded only over the part the canvas shows (rows above
// it skipped, rows below never decoded), so memory follows the output.
CanvasImage loadImageForCanvas(const QString& path, double outputPerSourcePixel, const VisiblePart& visible = {});

// The pixel size of a decoded image; a null image has size 0 x 0.
QSizeF largestPixelSize(const QImage& image);

// Of a list of representation sizes: the one with the largest pixel area, the
// first among equal areas; none for an empty list.
std::optional<QSizeF> largestPixelSize(const QList<QSizeF>& representations);

// Width and height of the file's first image as it is shown (swapped for
// orientations that turn by a quarter), from the file's header only.
std::optional<QSizeF> orientedPixelSize(const QString& at);

// A preview of the file's first image, upright, with its longer side at most
// maxPixelSize; never larger than the image itself. Mirrored left to right when
// flipped is set (none when the mirroring fails). None on any failure.
std::optional<QImage> makeThumbnail(const QString& at, int maxPixelSize, bool flipped);

// The left-right mirror image in 8-bit RGBA, premultiplied, sRGB; none for a
// null image or when the bitmap cannot be made.
std::optional<QImage> mirroredImage(const QImage& image);

// The largest side to ask makeThumbnail for so that the preview covers
// targetSize. Results beyond the int range are clamped.
int thumbnailPixelSize(QSizeF imageSize, QSizeF targetSize);

// Keeps, in order (duplicates too), the local files whose extension names an
// image type.
QList<QUrl> imageFileURLs(const QList<QUrl>& urls);

} // namespace lunessa
