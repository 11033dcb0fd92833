/*
 * Turns SVG resources into tinted images. render() draws the artwork and recolours it, pixmap()
 * caches the result by name, pixel size and colour, and paint() picks the pixel size from the
 * painter's device. icon() wraps an IconImage in a QIconEngine, so a QIcon draws through the same
 * code. Renderers and pixmaps live in function statics shared by all IconImage objects.
 */
#include "ui/IconImage.h"

#include <QCache>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPaintDevice>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <memory>

// Stands outside the namespace because Q_INIT_RESOURCE must be used at global scope.
static void initIconResources()
{
    // The resources live in a static library; make sure they are registered.
    Q_INIT_RESOURCE(icons);
}

namespace lunessa {

namespace {

// Loads each path once and keeps the renderer, even an invalid one, for later calls. The returned
// pointer belongs to the map; callers must not delete it.
QSvgRenderer* rendererFor(const QString& path)
{
    static bool initialized = (initIconResources(), true);
    Q_UNUSED(initialized);
    static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    auto it = renderers.find(path);
    if (it == renderers.end())
        it = renderers.insert(path, std::make_shared<QSvgRenderer>(path));
    return it.value().get();
}

class TintedIconEngine final : public QIconEngine {
public:
    TintedIconEngine(IconImage image, QColor tint)
        : m_image(std::move(image))
        , m_tint(tint)
    {
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        QColor tint = m_tint;
        // Disabled icons keep their colour at half the alpha: 0.8 becomes 0.4.
        if (mode == QIcon::Disabled)
            tint.setAlphaF(tint.alphaF() * 0.5f);
        m_image.paint(*painter, rect, tint);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pm(size);
        // A new QPixmap has undefined content, so it is cleared before the icon is blended in.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(), size), mode, state);
        return pm;
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        QPixmap pm = m_image.pixmap(QSizeF(size), m_tint, scale);
        if (mode == QIcon::Disabled) {
            QColor half = m_tint;
            half.setAlphaF(half.alphaF() * 0.5f);
            pm = m_image.pixmap(QSizeF(size), half, scale);
        }
        Q_UNUSED(state);
        return pm;
    }
    QIconEngine* clone() const override { return new TintedIconEngine(m_image, m_tint); }
    QString key() const override { return QStringLiteral("lunessa-tinted-svg"); }

private:
    IconImage m_image;
    QColor m_tint;
};

} // namespace

IconImage::IconImage(QString resourceName)
    : m_name(std::move(resourceName))
{
}

QString IconImage::resourcePath() const
{
    return QStringLiteral(":/icons/%1.svg").arg(m_name);
}

bool IconImage::isValid() const
{
    return !m_name.isEmpty() && rendererFor(resourcePath())->isValid();
}

QImage IconImage::render(QSize pixelSize, const QColor& tint) const
{
    QImage image(pixelSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (pixelSize.isEmpty())
        return image;
    QSvgRenderer* renderer = rendererFor(resourcePath());
    if (!renderer->isValid())
        return image;
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    renderer->render(&p, QRectF(QPointF(0, 0), QSizeF(pixelSize)));
    // SourceIn keeps the alpha already drawn and replaces the colour, so the SVG's own colours do
    // not matter; a tint with alpha 0.5 halves the coverage.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), tint);
    return image;
}

QPixmap IconImage::pixmap(QSizeF logicalSize, const QColor& tint, qreal devicePixelRatio) const
{
    // A logical 20 x 20 at a ratio of 1.5 gives 30 x 30 pixels.
    const QSize pixels(int(std::lround(logicalSize.width() * devicePixelRatio)),
                       int(std::lround(logicalSize.height() * devicePixelRatio)));
    const QString key = QStringLiteral("%1|%2x%3|%4").arg(m_name).arg(pixels.width()).arg(pixels.height()).arg(tint.rgba(), 8, 16);
    static QCache<QString, QPixmap> cache(256);
    if (const QPixmap* hit = cache.object(key)) {
        // The key leaves out the ratio: size 30 at ratio 1 and size 20 at 1.5 share one entry, so
        // the ratio is set on the copy.
        QPixmap copy = *hit;
        copy.setDevicePixelRatio(devicePixelRatio);
        return copy;
    }
    QPixmap pm = QPixmap::fromImage(render(pixels, tint));
    pm.setDevicePixelRatio(devicePixelRatio);
    cache.insert(key, new QPixmap(pm));
    return pm;
}

void IconImage::paint(QPainter& painter, const QRectF& rect, const QColor& tint) const
{
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    painter.drawPixmap(rect, pixmap(rect.size(), tint, dpr), QRectF());
}

QIcon IconImage::icon(const QColor& tint) const
{
    return QIcon(new TintedIconEngine(*this, tint));
}

} // namespace lunessa
