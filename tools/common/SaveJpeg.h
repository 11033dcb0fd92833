#pragma once

// Shared by the artwork generators: writes a baseline, optimised JPEG and
// prints its path, or prints why it could not. Baseline rather than
// progressive: decoding at a reduced size (thumbnails, illustrations, smaller
// canvases) is several times faster, since a progressive file must gather
// every scan before its first row.

#include <QImage>
#include <QImageWriter>
#include <QString>

#include <cstdio>

inline bool saveJpeg(const QImage& image, const QString& path, int quality)
{
    QImageWriter writer(path, "jpeg");
    writer.setQuality(quality);
    writer.setOptimizedWrite(true);
    writer.setProgressiveScanWrite(false);
    if (!writer.write(image.convertToFormat(QImage::Format_RGB32))) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(writer.errorString()));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}
