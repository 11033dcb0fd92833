#include "gallery/CompactPreview.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QSysInfo>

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

// Decodes our own JPEG straight into the pixel order of QImage::Format_RGB32
// (no format probing, no conversion afterwards): the cards in view decode
// their previews on the GUI thread as they come into view. A null image on
// failure.
QImage decodeJpeg(const QByteArray& data)
{
    jpeg_decompress_struct info {};
    JpegErrors errors {};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jumpOut;
    QImage image;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return {};
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.constData()), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&info, TRUE);
    // Little-endian 0xffRRGGBB, as the JPEG's three colour components.
    info.out_color_space = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRA : JCS_EXT_ARGB;
    jpeg_start_decompress(&info);
    image = QImage(int(info.output_width), int(info.output_height), QImage::Format_RGB32);
    if (image.isNull()) {
        jpeg_destroy_decompress(&info);
        return {};
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.scanLine(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return image;
}

bool isJpeg(const QByteArray& data)
{
    return data.size() > 2 && uchar(data[0]) == 0xff && uchar(data[1]) == 0xd8;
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
    if (isJpeg(m_data))
        return decodeJpeg(m_data);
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
