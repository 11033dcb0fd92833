#pragma once

// Shared by the artwork generators: writes an optimised JPEG and prints its
// path, or prints why it could not. Baseline JPEGs decode at a reduced size
// (thumbnails, smaller canvases) several times faster than progressive ones,
// which have to gather every scan first; progressive suits small pictures
// that show while they load.

#include <QImage>
#include <QImageWriter>
#include <QString>

#include <cstdio>

inline bool saveJpeg(const QImage& image, const QString& path, int quality, bool progressive)
{
    QImageWriter writer(path, "jpeg");
    writer.setQuality(quality);
    writer.setOptimizedWrite(true);
    writer.setProgressiveScanWrite(progressive);
    if (!writer.write(image.convertToFormat(QImage::Format_RGB32))) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(writer.errorString()));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}
