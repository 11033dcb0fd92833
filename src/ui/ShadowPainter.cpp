/*
 * Renders a shape's shadow into an image and keeps it in a cache for later paints. On a cache
 * miss, paint() fills the shape into an alpha mask, blurs the mask, and cuts a sheet of the shadow
 * colour with it. The blur works in device pixels, while placement stays in the painter's logical
 * coordinates. The offset matters only when the image is drawn, so shadows differing just in
 * offset share one entry.
 */
#include "ui/ShadowPainter.h"

#include <QCache>
#include <QPainter>
#include <QPaintDevice>

#include <algorithm>
#include <cmath>
#include <vector>

namespace lunessa::ShadowPainter {

namespace {

qreal sigmaFor(qreal radius)
{
    return radius / 2.0;
}

// Box widths of three passes approximating a Gaussian of sigma.
std::array<int, 3> boxesFor(qreal sigma)
{
    constexpr int n = 3;
    // The widths must be odd so that each box has a centre pixel. For sigma 4 the ideal is about
    // 8.06, which gives wl 7 and wu 9; mIdeal is 1.5 and rounds to 2, so the passes are 7, 7 and 9
    // wide.
    const double ideal = std::sqrt(12.0 * sigma * sigma / n + 1);
    int wl = int(std::floor(ideal));
    if (wl % 2 == 0)
        --wl;
    const int wu = wl + 2;
    const double mIdeal = (12.0 * sigma * sigma - n * wl * wl - 4.0 * n * wl - 3.0 * n) / (-4.0 * wl - 4);
    const int m = int(std::lround(mIdeal));
    std::array<int, 3> sizes{};
    for (int i = 0; i < n; ++i)
        sizes[i] = i < m ? wl : wu;
    return sizes;
}

// One box pass along a line of `count` samples spaced `stride` apart; pixels
// outside the image count as transparent.
void boxLine(uchar* data, int count, qsizetype stride, int r, std::vector<int>& tmp)
{
    if (r <= 0)
        return;
    // Sums are collected in tmp first, because the sliding window still has to subtract original
    // samples that an in-place write would have replaced.
    tmp.resize(count);
    const int width = 2 * r + 1;
    int sum = 0;
    for (int i = 0; i <= std::min(r, count - 1); ++i)
        sum += data[i * stride];
    for (int i = 0; i < count; ++i) {
        tmp[i] = sum;
        const int add = i + r + 1;
        const int drop = i - r;
        if (add < count)
            sum += data[add * stride];
        if (drop >= 0)
            sum -= data[drop * stride];
    }
    // Adding half the width rounds to nearest. With r = 1 the samples 0, 255, 0 each have the sum
    // 255 and become 85.
    for (int i = 0; i < count; ++i)
        data[i * stride] = uchar((tmp[i] + width / 2) / width);
}

struct Key {
    int w, h;
    qreal radius;
    QRgb colour;
    qreal dpr;
    quint64 shapeHash;
    bool operator==(const Key&) const = default;
};

size_t qHash(const Key& k, size_t seed = 0)
{
    return qHashMulti(seed, k.w, k.h, k.radius, k.colour, k.dpr, k.shapeHash);
}

quint64 hashPath(const QPainterPath& path)
{
    quint64 h = 1469598103934665603ull;
    for (int i = 0; i < path.elementCount(); ++i) {
        const auto e = path.elementAt(i);
        for (const double v : {e.x, e.y, double(e.type)}) {
            // Coordinates are hashed in steps of 1/64, so tiny floating-point differences after
            // the translation to the origin seldom change the key.
            h ^= quint64(std::llround(v * 64));
            h *= 1099511628211ull;
        }
    }
    return h;
}

QCache<Key, QImage>& cache()
{
    // The limit is a cost in bytes, 16 MiB, matching the width * height * 4 that paint() passes on
    // insertion.
    static QCache<Key, QImage> c(qsizetype(16) * 1024 * 1024);
    return c;
}

} // namespace

qreal extent(qreal radius, QPointF offset)
{
    // The larger offset component is added for all sides alike: radius 8 with offset (0, 4) gives
    // 12 + 1 + 4 = 17.
    return std::ceil(3 * sigmaFor(radius)) + 1 + std::max(std::abs(offset.x()), std::abs(offset.y()));
}

void blurAlpha(QImage& alpha8, qreal sigma)
{
    if (sigma <= 0 || alpha8.isNull())
        return;
    Q_ASSERT(alpha8.format() == QImage::Format_Alpha8);
    const auto boxes = boxesFor(sigma);
    std::vector<int> tmp;
    const int w = alpha8.width(), h = alpha8.height();
    for (const int box : boxes) {
        const int r = (box - 1) / 2;
        for (int y = 0; y < h; ++y)
            boxLine(alpha8.scanLine(y), w, 1, r, tmp);
        const int stride = int(alpha8.bytesPerLine());
        for (int x = 0; x < w; ++x)
            boxLine(alpha8.bits() + x, h, stride, r, tmp);
    }
}

void paint(QPainter& painter, const QPainterPath& shape, const QColor& colour, qreal radius, QPointF offset)
{
    if (colour.alpha() == 0 || shape.isEmpty())
        return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QRectF bounds = shape.boundingRect();
    const qreal margin = std::ceil(3 * sigmaFor(radius)) + 1;
    const QRectF area = bounds.adjusted(-margin, -margin, margin, margin);
    const int pw = int(std::ceil(area.width() * dpr));
    const int ph = int(std::ceil(area.height() * dpr));
    if (pw <= 0 || ph <= 0)
        return;

    // Moving the shape to the origin before hashing lets equal shapes at different positions reuse
    // one image.
    const Key key{pw, ph, radius, colour.rgba(), dpr, hashPath(shape.translated(-bounds.topLeft()))};
    QImage image;
    if (QImage* cached = cache().object(key)) {
        image = *cached;
    } else {
        QImage mask(pw, ph, QImage::Format_Alpha8);
        mask.fill(0);
        {
            QPainter mp(&mask);
            mp.setRenderHint(QPainter::Antialiasing);
            mp.scale(dpr, dpr);
            mp.translate(-area.topLeft());
            mp.fillPath(shape, Qt::black);
        }
        blurAlpha(mask, sigmaFor(radius) * dpr);
        auto* tinted = new QImage(pw, ph, QImage::Format_ARGB32_Premultiplied);
        tinted->fill(colour);
        {
            QPainter tp(tinted);
            // DestinationIn multiplies the colour by the mask's alpha, so a translucent colour
            // stays translucent in the shadow.
            tp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            tp.drawImage(0, 0, mask);
        }
        tinted->setDevicePixelRatio(dpr);
        // This copy must come before insert(), which takes ownership of tinted and deletes it at
        // once if its cost exceeds the whole cache.
        image = *tinted;
        cache().insert(key, tinted, qsizetype(pw) * ph * 4);
    }
    painter.drawImage(area.topLeft() + offset, image);
}

} // namespace lunessa::ShadowPainter
