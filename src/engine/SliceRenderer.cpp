#include "engine/SliceRenderer.h"

#include "engine/WallpaperError.h"
#include "model/AtomicFileWrite.h"
#include "platform/compositors/CompositorOutputs.h"
#include "platform/images/LargeImage.h"
#include "platform/images/PngWriter.h"
#include "platform/system/WorkerRun.h"


#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>
#include <vector>

namespace lunessa {

QSize RenderSpec::slicePixelSize() const
{
    if (!screenPixelSize.isEmpty())
        return screenPixelSize;
    // The screen list's own rule, so a slice has exactly its screen's pixels.
    return QSize(pixelsForPoints(screenFrame.width(), deviceScale), pixelsForPoints(screenFrame.height(), deviceScale));
}

QRectF sliceDrawRect(QSize sourcePixels, const RenderSpec& spec)
{
    const double s = spec.deviceScale;
    const double k = spec.imageScale;
    const double p = spec.previewScale;
    const double drawnWidth = sourcePixels.width() * k * s;
    const double drawnHeight = sourcePixels.height() * k * s;
    // Centred on the canvas, moved by the offset (preview units -> canvas
    // points -> pixels; y of the offset points down), then by the display's
    // place on the canvas.
    const double bx = (std::abs(spec.totalCanvas.width()) * s - drawnWidth) * 0.5;
    const double by = (std::abs(spec.totalCanvas.height()) * s - drawnHeight) * 0.5;
    const double x = bx + (spec.offset.width() / p) * s - (spec.screenFrame.x() - spec.totalCanvas.x()) * s;
    const double y = by - (spec.offset.height() / p) * s - (spec.screenFrame.y() - spec.totalCanvas.y()) * s;
    return QRectF(x, y, drawnWidth, drawnHeight);
}

namespace {

// The source pixels (index, weight) that make one output pixel along one axis.
// Output pixel o covers [o, o + 1); its centre maps into the source through the
// draw rectangle. Upscaling samples bilinearly; downscaling widens the tent
// filter to the pixel's whole footprint, so detail averages instead of aliasing.
// Pixels whose centre lies outside the rectangle get no taps (background).
struct AxisFilter {
    std::vector<int> begin;   // per output pixel: first tap, or -1 outside the image
    std::vector<int> count;
    std::vector<int> index;
    std::vector<float> weight;
    int first = 0;            // the output pixels inside the image: [first, last)
    int last = 0;
};

AxisFilter axisFilter(int outputSize, double rectStart, double rectLength, int sourceSize, bool mirrored)
{
    AxisFilter filter;
    filter.begin.assign(outputSize, -1);
    filter.count.assign(outputSize, 0);
    filter.first = outputSize;
    if (sourceSize < 1 || !(rectLength > 0))
        return filter;
    const double perSource = rectLength / sourceSize; // output pixels per source pixel
    const double shrink = std::min(1.0, perSource);
    // In source pixels; a footprint wider than the whole image averages all of it.
    const double radius = std::min(1.0 / shrink, sourceSize + 2.0);
    for (int o = 0; o < outputSize; ++o) {
        const double centre = o + 0.5;
        if (centre < rectStart || centre >= rectStart + rectLength)
            continue;
        double u = (centre - rectStart) / perSource;
        u = std::clamp(u, 0.0, double(sourceSize));
        if (mirrored)
            u = sourceSize - u;
        const int j0 = int(std::floor(u - radius - 0.5));
        const int j1 = int(std::ceil(u + radius - 0.5));
        const int at = int(filter.index.size());
        double sum = 0;
        for (int j = j0; j <= j1; ++j) {
            const double w = 1.0 - std::abs(j + 0.5 - u) * shrink;
            if (w <= 0)
                continue;
            filter.index.push_back(std::clamp(j, 0, sourceSize - 1));
            filter.weight.push_back(float(w));
            sum += w;
        }
        const int n = int(filter.index.size()) - at;
        if (n == 0 || sum <= 0) {
            // The centre sits exactly between taps of zero weight: take the nearest pixel.
            filter.index.push_back(std::clamp(int(std::floor(u)), 0, sourceSize - 1));
            filter.weight.push_back(1.0f);
        } else {
            for (int k = at; k < at + n; ++k)
                filter.weight[k] = float(filter.weight[k] / sum);
        }
        filter.begin[o] = at;
        filter.count[o] = int(filter.index.size()) - at;
        filter.first = std::min(filter.first, o);
        filter.last = o + 1;
    }
    if (filter.first > filter.last)
        filter.first = filter.last;
    return filter;
}

inline int toByte(float v)
{
    // Below zero the truncation is clamped to 0 anyway. NOLINTNEXTLINE(bugprone-incorrect-roundings)
    return std::clamp(int(v + 0.5f), 0, 255);
}

// Draws the source into the slice through the two axis filters: each needed
// source row is filtered horizontally once (only the slice's columns), then
// the rows are combined vertically. Work and memory are bounded by the slice.
void resampleRows(uchar* sliceBits, qsizetype sliceBytesPerLine, const QImage& source, const AxisFilter& xs,
                  const AxisFilter& ys, int firstRow, int endRow)
{
    const int columns = xs.last - xs.first;
    if (columns <= 0 || endRow <= firstRow)
        return;
    // Horizontally filtered source rows still needed, by source row.
    std::vector<std::vector<float>> cache(source.height());
    int lowestCached = 0;
    const auto filteredRow = [&](int row) -> const std::vector<float>& {
        std::vector<float>& out = cache[row];
        if (!out.empty())
            return out;
        out.assign(std::size_t(columns) * 3, 0.0f);
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(row));
        for (int c = 0; c < columns; ++c) {
            const int o = xs.first + c;
            float r = 0, g = 0, b = 0;
            const int at = xs.begin[o];
            for (int k = at; k < at + xs.count[o]; ++k) {
                const QRgb p = in[xs.index[k]];
                const float w = xs.weight[k];
                r += w * qRed(p);
                g += w * qGreen(p);
                b += w * qBlue(p);
            }
            out[std::size_t(c) * 3] = r;
            out[std::size_t(c) * 3 + 1] = g;
            out[std::size_t(c) * 3 + 2] = b;
        }
        return out;
    };
    std::vector<float> accumulator(std::size_t(columns) * 3);
    for (int y = firstRow; y < endRow; ++y) {
        const int at = ys.begin[y];
        if (at < 0)
            continue;
        // Rows below every tap of this output row are not needed again (taps only move down).
        int lowest = source.height();
        for (int k = at; k < at + ys.count[y]; ++k)
            lowest = std::min(lowest, ys.index[k]);
        for (; lowestCached < lowest; ++lowestCached)
            std::vector<float>().swap(cache[lowestCached]);

        std::fill(accumulator.begin(), accumulator.end(), 0.0f);
        for (int k = at; k < at + ys.count[y]; ++k) {
            const std::vector<float>& row = filteredRow(ys.index[k]);
            const float w = ys.weight[k];
            for (std::size_t i = 0; i < accumulator.size(); ++i)
                accumulator[i] += w * row[i];
        }
        auto* line = reinterpret_cast<QRgb*>(sliceBits + qsizetype(y) * sliceBytesPerLine);
        for (int c = 0; c < columns; ++c) {
            if (xs.begin[xs.first + c] < 0)
                continue;
            line[xs.first + c] = qRgb(toByte(accumulator[std::size_t(c) * 3]), toByte(accumulator[std::size_t(c) * 3 + 1]),
                                      toByte(accumulator[std::size_t(c) * 3 + 2]));
        }
    }
}

// Draws the source into the slice, in bands of rows side by side on the
// thread pool for large slices. Each band filters the source rows it needs
// itself, so every pixel gets exactly the arithmetic of a single pass.
void resampleInto(QImage& slice, const QImage& source, const AxisFilter& xs, const AxisFilter& ys)
{
    const int rows = ys.last - ys.first;
    if (rows <= 0 || xs.last <= xs.first)
        return;
    // About half a million output pixels per band at least.
    const int byWork = int(std::max<qint64>(1, qint64(rows) * (xs.last - xs.first) / (qint64(1) << 19)));
    const int bandCount = std::clamp(std::min(workerPool()->maxThreadCount() * 2, byWork), 1, rows);
    // The rows are written through one pointer taken here: scanLine() from
    // several threads at once would race on the image's detach bookkeeping.
    uchar* const bits = slice.bits();
    const qsizetype bytesPerLine = slice.bytesPerLine();
    if (bandCount == 1) {
        resampleRows(bits, bytesPerLine, source, xs, ys, ys.first, ys.last);
        return;
    }
    std::vector<std::pair<int, int>> bands;
    bands.reserve(bandCount);
    for (int b = 0; b < bandCount; ++b)
        bands.emplace_back(ys.first + int(qint64(rows) * b / bandCount), ys.first + int(qint64(rows) * (b + 1) / bandCount));
    mapOnWorkers(bands, [&](const std::pair<int, int>& band) {
        resampleRows(bits, bytesPerLine, source, xs, ys, band.first, band.second);
    });
}

} // namespace

QImage renderSlice(const QImage& source, const RenderSpec& spec)
{
    const QSize size = spec.slicePixelSize();
    if (size.width() < 1 || size.height() < 1)
        throw WallpaperError(WallpaperError::Case::contextCreationFailed);
    QImage slice = LargeImage::allocate(size, QImage::Format_RGB32);
    if (slice.isNull())
        throw WallpaperError(WallpaperError::Case::contextCreationFailed);
    // QImage memory starts undefined; uncovered parts must be black.
    slice.fill(Qt::black);
    const QColorSpace target = spec.colorSpace.isValid() ? spec.colorSpace : QColorSpace(QColorSpace::SRgb);
    slice.setColorSpace(source.colorSpace().isValid() ? source.colorSpace() : QColorSpace(QColorSpace::SRgb));

    const QSize placed = spec.sourcePixelSize.isEmpty() ? source.size() : spec.sourcePixelSize;
    const QRectF up = sliceDrawRect(placed, spec);
    if (!std::isfinite(up.x()) || !std::isfinite(up.y()) || !std::isfinite(up.width()) || !std::isfinite(up.height()))
        throw WallpaperError(WallpaperError::Case::renderingFailed);
    // The draw rectangle has y up from the slice's bottom edge; QImage rows run down.
    const double top = size.height() - (up.y() + up.height());

    if (!source.isNull() && up.width() > 0 && up.height() > 0) {
        // Premultiplied pixels composite over black by simply dropping alpha.
        const QImage pixels = source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32_Premultiplied
            ? source
            : source.convertToFormat(source.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                              : QImage::Format_RGB32);
        if (pixels.isNull())
            throw WallpaperError(WallpaperError::Case::renderingFailed);
        // A source holding only part of its image covers that part of the
        // draw rectangle (mirrored with it when flipped).
        double left = up.x(), width = up.width(), rowTop = top, height = up.height();
        if (!spec.sourceRegion.isEmpty() && !spec.sourceWholeSize.isEmpty()) {
            const QRect& r = spec.sourceRegion;
            const double w = spec.sourceWholeSize.width(), h = spec.sourceWholeSize.height();
            const double from = spec.isFlipped ? (w - r.x() - r.width()) / w : r.x() / w;
            left = up.x() + from * up.width();
            width = up.width() * r.width() / w;
            rowTop = top + up.height() * r.y() / h;
            height = up.height() * r.height() / h;
        }
        const AxisFilter xs = axisFilter(size.width(), left, width, pixels.width(), spec.isFlipped);
        const AxisFilter ys = axisFilter(size.height(), rowTop, height, pixels.height(), false);
        resampleInto(slice, pixels, xs, ys);
    }
    if (slice.colorSpace() != target)
        slice.convertToColorSpace(target);
    if (slice.isNull())
        throw WallpaperError(WallpaperError::Case::renderingFailed);
    return slice;
}

QRectF sampledSourceRect(QSize sourcePixels, const QList<RenderSpec>& specs)
{
    if (sourcePixels.isEmpty())
        return {};
    const double fullWidth = sourcePixels.width(), fullHeight = sourcePixels.height();
    QRectF sampled;
    for (const RenderSpec& spec : specs) {
        const QSize size = spec.slicePixelSize();
        const QRectF up = sliceDrawRect(sourcePixels, spec);
        if (size.isEmpty() || !(up.width() > 0) || !(up.height() > 0) || !std::isfinite(up.x()) || !std::isfinite(up.y()))
            continue;
        // The slice's pixels in the image's pixels (rows counted down from
        // the image's top, columns mirrored when flipped).
        const double perX = fullWidth / up.width(), perY = fullHeight / up.height();
        double x0 = (0 - up.x()) * perX, x1 = (size.width() - up.x()) * perX;
        if (spec.isFlipped)
            std::tie(x0, x1) = std::pair(fullWidth - x1, fullWidth - x0);
        const double top = size.height() - (up.y() + up.height());
        const double y0 = (0 - top) * perY, y1 = (size.height() - top) * perY;
        // The filter reaches one output pixel's footprint (at least one
        // source pixel, of a source that may be decoded at 1/8 of this size)
        // around each sample: twice that, and more, for the rounding of a
        // reduced decode.
        const double reachX = 2 * std::max(8.0, perX) + 2, reachY = 2 * std::max(8.0, perY) + 2;
        const QRectF part = QRectF(QPointF(x0 - reachX, y0 - reachY), QPointF(x1 + reachX, y1 + reachY))
                                .intersected(QRectF(0, 0, fullWidth, fullHeight));
        if (!part.isEmpty())
            sampled = sampled.isEmpty() ? part : sampled.united(part);
    }
    return sampled;
}

QByteArray pngData(const QImage& image)
{
    if (image.isNull())
        throw WallpaperError(WallpaperError::Case::pngEncodingFailed);
    // zlib level 1 in bands on every core: four times faster than the default
    // level on photographs, for files about a sixth larger.
    QByteArray bytes = PngWriter::encode(image, PngWriter::kDefaultLevel);
    if (bytes.isEmpty())
        throw WallpaperError(WallpaperError::Case::pngEncodingFailed);
    return bytes;
}

std::optional<QString> writePngFile(QImage image, const QString& path,
                                    const std::shared_ptr<PngWriter::Buffers>& buffers)
{
    if (image.isNull())
        throw WallpaperError(WallpaperError::Case::pngEncodingFailed);
    const PngWriter::Encoded png = PngWriter::encodePieces(image, PngWriter::kDefaultLevel, 0, buffers);
    image = QImage();  // the caller's copy, if any, is all that is left while the file is written
    if (png.isNull())
        throw WallpaperError(WallpaperError::Case::pngEncodingFailed);
    return writeFileAtomically(path, [&png](QIODevice& device) { return png.writeTo(device); });
}

} // namespace lunessa
