#pragma once

// Writes large JPEG fixtures row by row through libjpeg, so a photograph of
// hundreds of megapixels is made without holding its bitmap. The content is a
// smooth landscape of colour (gentle gradients and waves a few hundred pixels
// long): it compresses to a few megabytes and survives reduction without
// aliasing, so reduced and full-resolution renders can be compared closely.

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QSize>
#include <QString>

#include <cmath>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace lunessa::test {

// The fixture's colour at (x, y) as 8-bit RGB.
inline void generatedPixel(int x, int y, QSize size, unsigned char* rgb)
{
    const double u = double(x) / size.width();
    const double v = double(y) / size.height();
    const double pi = 3.14159265358979;
    rgb[0] = static_cast<unsigned char>(std::lround(40 + 170 * u + 30 * std::sin(2 * pi * 5 * v)));
    rgb[1] = static_cast<unsigned char>(std::lround(60 + 120 * v + 40 * std::sin(2 * pi * 7 * u)));
    rgb[2] = static_cast<unsigned char>(std::lround(128 + 90 * std::sin(2 * pi * (3 * u + 2 * v))));
}

// False when the file cannot be written.
inline bool writeGeneratedJpeg(const QString& path, QSize size, int quality = 90)
{
    FILE* out = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!out)
        return false;
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = JDIMENSION(size.width());
    info.image_height = JDIMENSION(size.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    // The terms that depend on x only are worked out once (the blue wave is
    // split by sin(a + b) = sin a cos b + cos a sin b); each row adds its own.
    const double pi = 3.14159265358979;
    const int w = size.width();
    std::vector<double> redX(w), greenX(w), sinX(w), cosX(w);
    for (int x = 0; x < w; ++x) {
        const double u = double(x) / w;
        redX[x] = 40 + 170 * u;
        greenX[x] = 40 * std::sin(2 * pi * 7 * u);
        sinX[x] = std::sin(2 * pi * 3 * u);
        cosX[x] = std::cos(2 * pi * 3 * u);
    }
    std::vector<unsigned char> row(std::size_t(w) * 3);
    while (int(info.next_scanline) < size.height()) {
        const double v = double(info.next_scanline) / size.height();
        const double redY = 30 * std::sin(2 * pi * 5 * v);
        const double greenY = 60 + 120 * v;
        const double sinY = std::sin(2 * pi * 2 * v), cosY = std::cos(2 * pi * 2 * v);
        unsigned char* p = row.data();
        for (int x = 0; x < w; ++x, p += 3) {
            p[0] = static_cast<unsigned char>(std::lround(redX[x] + redY));
            p[1] = static_cast<unsigned char>(std::lround(greenY + greenX[x]));
            p[2] = static_cast<unsigned char>(std::lround(128 + 90 * (sinX[x] * cosY + cosX[x] * sinY)));
        }
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(out) == 0;
}

// A small baseline JPEG whose frame header declares `declared` (each side
// below 65536): readers that go by the header see an image of that size,
// though its data holds only 16 x 16 pixels. Empty when encoding fails.
inline QByteArray jpegDeclaringSize(QSize declared)
{
    QImage tiny(16, 16, QImage::Format_RGB32);
    tiny.fill(Qt::darkGray);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!tiny.save(&buffer, "jpeg"))
        return {};
    // SOF0: FF C0, length (2), precision (1), height (2), width (2).
    const qsizetype sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    if (sof < 0 || sof + 9 > jpeg.size())
        return {};
    jpeg[sof + 5] = char(declared.height() >> 8);
    jpeg[sof + 6] = char(declared.height() & 0xFF);
    jpeg[sof + 7] = char(declared.width() >> 8);
    jpeg[sof + 8] = char(declared.width() & 0xFF);
    return jpeg;
}

} // namespace lunessa::test
