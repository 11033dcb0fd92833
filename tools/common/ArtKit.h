#pragma once

// Shared by the artwork generators: seeded randomness, the soft-blur and layer
// helpers, and the command line that draws each picture and saves it as JPEG.

#include "SaveJpeg.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QSize>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <random>

constexpr double kPi = 3.14159265358979323846;

class Random {
public:
    explicit Random(unsigned seed) : engine(seed) {}
    double uniform(double lo, double hi) { return lo + (hi - lo) * (double(engine()) / double(engine.max())); }
    bool chance(double p) { return uniform(0, 1) < p; }

private:
    std::mt19937 engine;
};

// A soft copy of the image: scaled down and up again with smoothing, twice.
inline QImage blurred(const QImage& image, int factor)
{
    const QSize small(std::max(1, image.width() / factor), std::max(1, image.height() / factor));
    QImage s = image.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    s = s.scaled(std::max(1, small.width() / 2), std::max(1, small.height() / 2), Qt::IgnoreAspectRatio,
                 Qt::SmoothTransformation);
    return s.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

inline QImage transparentLayer(QSize size)
{
    QImage layer(size, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    return layer;
}

struct Artwork {
    const char* name; // file name without ".jpg"
    std::function<QImage(QSize)> draw;
};

// The whole program: `<tool> OUTPUT_FOLDER [WIDTH HEIGHT]`. Draws every artwork
// at the given size (or defaultSize) and writes NAME.jpg into the folder.
// Returns 0 when all were written, 1 when one failed, 2 for bad arguments.
inline int runArtGenerator(int argc, char** argv, QSize defaultSize, int quality,
                           std::initializer_list<Artwork> artworks)
{
    QGuiApplication app(argc, argv);
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER [WIDTH HEIGHT]\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QSize size = argc == 4 ? QSize(std::atoi(argv[2]), std::atoi(argv[3])) : defaultSize;
    if (size.width() < 16 || size.height() < 16 || !QDir().mkpath(folder))
        return 2;

    bool ok = true;
    for (const Artwork& a : artworks)
        ok = saveJpeg(a.draw(size), QDir(folder).filePath(QString::fromLatin1(a.name) + QStringLiteral(".jpg")),
                      quality)
             && ok;
    return ok ? 0 : 1;
}
