#include "platform/images/JpegReader.h"

#include "platform/images/LargeImage.h"
#include "platform/system/RegularFile.h"

#include <QColorSpace>
#include <QFile>

#include <csetjmp>
#include <cstdio>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <jpeglib.h>

namespace lunessa::JpegReader {

namespace {

// libjpeg reports fatal errors by calling error_exit, which must not return:
// it jumps back to the phase that made the call. Each phase function below
// holds no C++ object with a destructor, so the jump skips none.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void onError(j_common_ptr info)
{
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

void onMessage(j_common_ptr) {}

struct Decoder {
    jpeg_decompress_struct info;
    ErrorManager errors;
};

// The smallest n (1 ... 8) whose n/8 of the stored size covers the least size;
// libjpeg rounds each side of a scaled decode up.
int eighths(int width, int height, int minWidth, int minHeight)
{
    for (int n = 1; n < 8; ++n) {
        const auto side = [n](int full) { return (std::int64_t(full) * n + 7) / 8; };
        if (side(width) >= minWidth && side(height) >= minHeight)
            return n;
    }
    return 8;
}

// Reads the header, picks the scale and computes the output size.
bool readHeader(Decoder* d, const unsigned char* data, unsigned long size, int minWidth, int minHeight)
{
    if (setjmp(d->errors.jump))
        return false;
    jpeg_mem_src(&d->info, data, size);
    jpeg_save_markers(&d->info, JPEG_APP0 + 2, 0xFFFF); // ICC profile
    jpeg_read_header(&d->info, TRUE);
    d->info.scale_num = unsigned(eighths(int(d->info.image_width), int(d->info.image_height), minWidth, minHeight));
    d->info.scale_denom = 8;
    d->info.out_color_space = JCS_EXT_BGRX; // memory order of QImage::Format_RGB32 on little-endian
    jpeg_calc_output_dimensions(&d->info);
    return true;
}

bool readIcc(Decoder* d, JOCTET** icc, unsigned int* iccSize)
{
    if (setjmp(d->errors.jump))
        return false;
    return jpeg_read_icc_profile(&d->info, icc, iccSize);
}

// Starts the decode and narrows it to the columns [*x, *x + *width) of the
// output; libjpeg widens them to whole blocks and says where they lie.
bool startColumns(Decoder* d, JDIMENSION* x, JDIMENSION* width)
{
    if (setjmp(d->errors.jump))
        return false;
    jpeg_start_decompress(&d->info);
    if (*x > 0 || *width < d->info.output_width)
        jpeg_crop_scanline(&d->info, x, width);
    return true;
}

// Decodes the output rows [firstRow, endRow) into `bits`; the rows before are
// skipped without being drawn, the ones after are never decoded.
bool decodeRows(Decoder* d, unsigned char* bits, qsizetype bytesPerLine, int firstRow, int endRow)
{
    if (setjmp(d->errors.jump))
        return false;
    if (firstRow > 0 && int(jpeg_skip_scanlines(&d->info, JDIMENSION(firstRow))) != firstRow)
        return false;
    while (int(d->info.output_scanline) < endRow) {
        JSAMPROW row = bits + bytesPerLine * qsizetype(int(d->info.output_scanline) - firstRow);
        if (jpeg_read_scanlines(&d->info, &row, 1) != 1)
            return false;
    }
    if (int(d->info.output_scanline) < int(d->info.output_height))
        jpeg_abort_decompress(&d->info);
    else
        jpeg_finish_decompress(&d->info);
    return true;
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace

namespace {

bool readSizeHeader(Decoder* d, const unsigned char* data, unsigned long size)
{
    if (setjmp(d->errors.jump))
        return false;
    jpeg_mem_src(&d->info, data, size);
    return jpeg_read_header(&d->info, TRUE) == JPEG_HEADER_OK;
}

} // namespace

std::optional<QSize> storedSize(const QString& path)
{
    QFile file;
    if (!RegularFile::open(file, path) || file.size() <= 0)
        return std::nullopt;
    const qint64 size = file.size();
    const uchar* data = file.map(0, size);
    QByteArray fallback;
    if (!data) {
        fallback = file.readAll();
        data = reinterpret_cast<const uchar*>(fallback.constData());
    }
    Decoder d{};
    d.info.err = jpeg_std_error(&d.errors.base);
    d.errors.base.error_exit = onError;
    d.errors.base.output_message = onMessage;
    jpeg_create_decompress(&d.info);
    const bool read = readSizeHeader(&d, data, static_cast<unsigned long>(size));
    const QSize stored(int(d.info.image_width), int(d.info.image_height));
    jpeg_destroy_decompress(&d.info);
    if (!read || stored.isEmpty())
        return std::nullopt;
    return stored;
}

QSize reducedSize(QSize stored, QSize least)
{
    const int n = eighths(stored.width(), stored.height(), least.width(), least.height());
    return QSize(int((std::int64_t(stored.width()) * n + 7) / 8), int((std::int64_t(stored.height()) * n + 7) / 8));
}

QImage readReduced(const QString& path, int minWidth, int minHeight, std::int64_t maxPixels, QString* error)
{
    return readReduced(path, minWidth, minHeight, maxPixels, QRectF(), nullptr, error);
}

QImage readReduced(const QString& path, int minWidth, int minHeight, std::int64_t maxPixels, const QRectF& part,
                   Placement* placement, QString* error)
{
    QFile file;
    QString why;
    if (!RegularFile::open(file, path, &why)) {
        setError(error, why);
        return {};
    }
    // Mapped rather than read: the compressed file of a huge photograph is
    // itself tens of megabytes, and the pages are only needed once.
    const qint64 size = file.size();
    uchar* data = size > 0 ? file.map(0, size) : nullptr;
    QByteArray fallback;
    if (!data) {
        fallback = file.readAll();
        data = reinterpret_cast<uchar*>(fallback.data());
    }
    if (!data || size <= 0) {
        setError(error, QStringLiteral("empty file"));
        return {};
    }

    Decoder d{};
    d.info.err = jpeg_std_error(&d.errors.base);
    d.errors.base.error_exit = onError;
    d.errors.base.output_message = onMessage;
    jpeg_create_decompress(&d.info);
    struct Cleanup {
        Decoder* d;
        ~Cleanup() { jpeg_destroy_decompress(&d->info); }
    } cleanup{&d};

    if (!readHeader(&d, data, static_cast<unsigned long>(size), minWidth, minHeight)) {
        setError(error, QString::fromLocal8Bit(d.errors.message));
        return {};
    }
    if (d.info.jpeg_color_space == JCS_CMYK || d.info.jpeg_color_space == JCS_YCCK) {
        setError(error, QStringLiteral("cmyk"));
        return {};
    }
    const int gridWidth = int(d.info.output_width);
    const int gridHeight = int(d.info.output_height);
    if (gridWidth < 1 || gridHeight < 1) {
        setError(error, QStringLiteral("a %1 x %2 decode is beyond the size limit").arg(gridWidth).arg(gridHeight));
        return {};
    }
    // The part asked for, in output pixels, rounded outwards.
    QRect wanted(0, 0, gridWidth, gridHeight);
    const QRectF share = part.intersected(QRectF(0, 0, 1, 1));
    if (!part.isNull() && !share.isEmpty()) {
        const int left = std::clamp(int(std::floor(share.left() * gridWidth)), 0, gridWidth - 1);
        const int top = std::clamp(int(std::floor(share.top() * gridHeight)), 0, gridHeight - 1);
        const int right = std::clamp(int(std::ceil(share.right() * gridWidth)), left + 1, gridWidth);
        const int bottom = std::clamp(int(std::ceil(share.bottom() * gridHeight)), top + 1, gridHeight);
        wanted = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
    }
    JDIMENSION x = JDIMENSION(wanted.x());
    JDIMENSION columns = JDIMENSION(wanted.width());
    if (!startColumns(&d, &x, &columns)) {
        setError(error, QString::fromLocal8Bit(d.errors.message));
        return {};
    }
    const QRect region(int(x), wanted.y(), int(columns), wanted.height());
    if (region.width() < 1 || std::int64_t(region.width()) * region.height() > maxPixels) {
        setError(error, QStringLiteral("a %1 x %2 decode is beyond the size limit").arg(region.width()).arg(region.height()));
        return {};
    }
    QImage image = LargeImage::allocate(region.size(), QImage::Format_RGB32);
    if (image.isNull()) {
        setError(error, QStringLiteral("cannot allocate %1 x %2 pixels").arg(region.width()).arg(region.height()));
        return {};
    }
    JOCTET* icc = nullptr;
    unsigned int iccSize = 0;
    if (readIcc(&d, &icc, &iccSize) && icc) {
        const QColorSpace space =
            QColorSpace::fromIccProfile(QByteArray(reinterpret_cast<const char*>(icc), int(iccSize)));
        std::free(icc);
        if (space.isValid())
            image.setColorSpace(space);
    }
    if (!decodeRows(&d, image.bits(), image.bytesPerLine(), region.top(), region.bottom() + 1)) {
        setError(error, QString::fromLocal8Bit(d.errors.message));
        return {};
    }
    if (placement)
        *placement = {QSize(gridWidth, gridHeight), region};
    return image;
}

} // namespace lunessa::JpegReader
