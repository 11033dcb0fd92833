#pragma once

#include "engine/RenderSpec.h"
#include "platform/images/PngWriter.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>

// Drawing one display's part of a wallpaper, and encoding it. Free of shared
// state: every function may run on any thread at the same time.
namespace lunessa {

// Where the source image lands in the slice: a rectangle in the slice's pixels
// with the origin at the slice's LOWER-left corner and y up. Every slice
// computes it from the same canvas, offset and scales and subtracts only its
// own display's position, so the slices of one apply join up exactly.
QRectF sliceDrawRect(QSize sourcePixels, const RenderSpec& spec);

// The slice bitmap (RGB32, no alpha): black where the image does not reach,
// the image resampled into the draw rectangle (bilinear when enlarging, an
// area-wide tent filter when reducing), mirrored about the rectangle's centre
// line when flipped. Every slice pixel is sampled at its own position on the
// canvas, so neighbouring slices continue each other exactly; only the slice's
// own pixels are computed, whatever the size of the source. A source decoded
// reduced is placed by spec.sourcePixelSize (the full size it stands for) and
// sampled from the pixels it has; one decoded in part is sampled from the
// region it holds (spec.sourceRegion of spec.sourceWholeSize). Throws WallpaperError
// (contextCreationFailed for a slice under one pixel or a bitmap that cannot
// be allocated, renderingFailed).
QImage renderSlice(const QImage& source, const RenderSpec& spec);

// The part of a source image of `sourcePixels` (the full size it stands for)
// that these slices sample, with the reach of the filter around it, in the
// source's pixels; an empty rectangle when no slice shows any of it. A source
// decoded only over this part (spec.sourceRegion) renders the same slices.
QRectF sampledSourceRect(QSize sourcePixels, const QList<RenderSpec>& specs);

// In-memory PNG of the bitmap. Throws WallpaperError::pngEncodingFailed.
QByteArray pngData(const QImage& image);

// Writes the bitmap as the PNG file at `path` through a temporary file,
// the encoder's pieces straight to the file (the bitmap is let go before). The bands' output buffers come
// from `buffers` when given (the pictures of one apply share them). Throws
// WallpaperError::pngEncodingFailed; the write error otherwise, none on success.
std::optional<QString> writePngFile(QImage image, const QString& path,
                                    const std::shared_ptr<PngWriter::Buffers>& buffers = {});

} // namespace lunessa
