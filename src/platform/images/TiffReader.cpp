/*
 * Opens a TIFF with libtiff's messages silenced, accepts only layouts its pixel loop can step
 * through, and averages square blocks of pixels into an 8-bit RGBA image. Each scanline adds into
 * a single row of sums, which is divided, written out and zeroed when its block of rows is
 * complete. Rows are therefore read strictly from top to bottom, and a row that cannot be read
 * drops the whole result. A missing or invalid colour profile does not.
 */
#include "platform/images/TiffReader.h"

#include "platform/system/ReadProgress.h"

#include <QColorSpace>
#include <QFile>
#include <QFileInfo>

#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace lunessa::TiffReader {

namespace {

// Rows between two ticks of the read's progress.
constexpr std::uint32_t kRowsPerTick = 64;

struct Closer {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// The messages of a file we cannot read go nowhere: the caller falls back.
int quiet(TIFF*, void*, const char*, const char*, va_list)
{
    // A non-zero answer tells libtiff the message is dealt with; zero would pass it on to the
    // library-wide handlers as well.
    return 1;
}

std::unique_ptr<TIFF, Closer> open(const QString& path)
{
    // Only a regular file: a FIFO would block the reading thread for ever.
    if (!QFileInfo(path).isFile())
        return nullptr;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, quiet, nullptr);
    std::unique_ptr<TIFF, Closer> tiff(TIFFOpenExt(QFile::encodeName(path).constData(), "r", options));
    // The open file has its own copy of the handlers by now, so the options can go whether or not
    // it opened.
    TIFFOpenOptionsFree(options);
    return tiff;
}

} // namespace

QImage readReduced(const QString& path, QSize atLeast)
{
    const std::unique_ptr<TIFF, Closer> tiff = open(path);
    if (!tiff)
        return {};
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t bits = 0;
    std::uint16_t samples = 0;
    std::uint16_t photometric = 0;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t format = SAMPLEFORMAT_UINT;
    if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height)
        || !TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits)
        || !TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples)
        || !TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric))
        return {};
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLEFORMAT, &format);
    const bool rgb = photometric == PHOTOMETRIC_RGB && (samples == 3 || samples == 4);
    const bool grey = photometric == PHOTOMETRIC_MINISBLACK && (samples == 1 || samples == 2);
    // The loop below takes one byte per sample and all samples of a pixel side by side, and
    // libtiff cannot read a tiled file by scanlines.
    if (width == 0 || height == 0 || bits != 8 || planar != PLANARCONFIG_CONTIG || format != SAMPLEFORMAT_UINT
        || !(rgb || grey) || TIFFIsTiled(tiff.get()))
        return {};
    const bool alpha = samples == 2 || samples == 4;
    bool premultiplied = false;
    if (alpha) {
        std::uint16_t extraCount = 0;
        std::uint16_t* extra = nullptr;
        // Without this tag the last sample counts as straight alpha.
        if (TIFFGetField(tiff.get(), TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount > 0)
            premultiplied = extra[0] == EXTRASAMPLE_ASSOCALPHA;
    }

    // The smaller ratio wins, so neither side falls short: 6000 x 4000 for at least 1000 x 1000
    // gives min(6, 4) = 4 and a 1500 x 1000 picture. A side of zero or less in the request gives
    // 1, which keeps the stored size.
    const std::uint32_t factor = std::max<std::uint32_t>(
        1, std::min(atLeast.width() > 0 ? width / std::uint32_t(atLeast.width()) : 1,
                    atLeast.height() > 0 ? height / std::uint32_t(atLeast.height()) : 1));
    // Rounded up so that a partial block at the edge still gets a pixel: 10 columns by 4 make 3.
    const int outWidth = int((width + factor - 1) / factor);
    const int outHeight = int((height + factor - 1) / factor);
    QImage out(outWidth, outHeight,
               premultiplied ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGBA8888);
    const tmsize_t lineSize = TIFFScanlineSize(tiff.get());
    // The pixel loop reads width * samples bytes of each line, so a shorter buffer would be
    // overrun. A scanline size of 0, libtiff's sign of failure, ends here too.
    if (out.isNull() || lineSize < tmsize_t(width) * samples)
        return {};
    std::vector<std::uint8_t> line(static_cast<std::size_t>(lineSize));
    std::vector<std::uint32_t> sums(std::size_t(outWidth) * 4);
    std::uint32_t rowsInBlock = 0;
    for (std::uint32_t y = 0; y < height; ++y) {
        if (TIFFReadScanline(tiff.get(), line.data(), y, 0) < 0)
            return {};
        if (y % kRowsPerTick == 0)
            noteReadProgress();
        const std::uint8_t* p = line.data();
        for (std::uint32_t x = 0; x < width; ++x, p += samples) {
            std::uint32_t* sum = &sums[std::size_t(x / factor) * 4];
            if (rgb) {
                sum[0] += p[0];
                sum[1] += p[1];
                sum[2] += p[2];
            } else {
                sum[0] += p[0];
                sum[1] += p[0];
                sum[2] += p[0];
            }
            sum[3] += alpha ? p[samples - 1] : 255;
        }
        ++rowsInBlock;
        // The last block may be short: 10 rows by 4 are written out after rows 3, 7 and 9, the
        // last time with rowsInBlock at 2.
        if (rowsInBlock < factor && y + 1 < height)
            continue;
        std::uint8_t* row = out.scanLine(int(y / factor));
        for (int ox = 0; ox < outWidth; ++ox) {
            const std::uint32_t columns = std::min(factor, width - std::uint32_t(ox) * factor);
            const std::uint32_t count = columns * rowsInBlock;
            for (int c = 0; c < 4; ++c) {
                std::uint32_t& sum = sums[std::size_t(ox) * 4 + std::size_t(c)];
                // Adding half the count rounds to the nearest value: a sum of 10 over 4 pixels
                // gives 12 / 4 = 3.
                row[ox * 4 + c] = std::uint8_t((sum + count / 2) / count);
                sum = 0;
            }
        }
        rowsInBlock = 0;
    }

    std::uint32_t iccSize = 0;
    void* icc = nullptr;
    if (TIFFGetField(tiff.get(), TIFFTAG_ICCPROFILE, &iccSize, &icc) && icc && iccSize > 0) {
        const QColorSpace space = QColorSpace::fromIccProfile(QByteArray(static_cast<const char*>(icc), qsizetype(iccSize)));
        if (space.isValid())
            out.setColorSpace(space);
    }
    return out;
}

} // namespace lunessa::TiffReader
