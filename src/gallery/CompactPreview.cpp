#include "gallery/CompactPreview.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace lunessa {

namespace {

// Near the eye's limit at a card's size, with full colour resolution: thin
// bright lines of colour (line art, stars) keep their colour, which halved
// colour planes would smear.
constexpr int kJpegQuality = 92;

std::atomic<quint64> nextSerial{1};

bool isOpaque(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return true;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(line[x]) != 255)
                return false;
    }
    return true;
}

// libjpeg reports fatal errors through error_exit, which must not return.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void jumpOut(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

// JPEG of an opaque picture without halving its colour planes; empty on failure.
QByteArray encodeJpeg(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct info {};
    JpegErrors errors {};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jumpOut;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return {};
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(rgb.width());
    info.image_height = JDIMENSION(rgb.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, kJpegQuality, TRUE);
    for (int c = 0; c < info.num_components; ++c)
        info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    info.optimize_coding = TRUE;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        auto* row = const_cast<JSAMPROW>(rgb.constScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray data(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return data;
}

} // namespace

CompactPreview CompactPreview::pack(const QImage& image)
{
    CompactPreview preview;
    if (image.isNull())
        return preview;
    if (isOpaque(image)) {
        preview.m_data = encodeJpeg(image);
    } else {
        QBuffer buffer(&preview.m_data);
        buffer.open(QIODevice::WriteOnly);
        if (!QImageWriter(&buffer, "png").write(image))
            preview.m_data.clear();
    }
    if (preview.m_data.isEmpty())
        return preview;
    preview.m_data.squeeze();
    preview.m_pixelSize = image.size();
    preview.m_serial = nextSerial.fetch_add(1, std::memory_order_relaxed);
    return preview;
}

QImage CompactPreview::toImage() const
{
    if (isNull())
        return {};
    QBuffer buffer;
    buffer.setData(m_data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    return reader.read();
}

QPixmap CompactPreview::toPixmap(qreal devicePixelRatio) const
{
    QPixmap pixmap = QPixmap::fromImage(toImage());
    if (!pixmap.isNull())
        pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

} // namespace lunessa
