/*
 * Paints a scaled-down plan of the connected displays over whatever lies beneath the widget.
 * setLayout stores the displays, their common bounds and the scale, and paintEvent hands them to
 * paintPreview. There mapRect turns each display's frame into a panel rectangle in widget
 * coordinates, the area outside the panels is dimmed, and then every display gets its bezel ring,
 * outline and name tag.
 */
#include "editor/MonitorPreviewView.h"

#include "ui/CoolDarkPalette.h"
#include "ui/Typography.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

namespace lunessa {

MonitorPreviewView::MonitorPreviewView(QWidget* parent)
    : QWidget(parent)
{
    // Mouse events pass through to what is below, and without a system background that stays
    // visible inside the panels.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void MonitorPreviewView::setLayout(const QList<DisplayInfo>& screens, const QRectF& bounds, qreal previewScale)
{
    m_screens = screens;
    m_bounds = bounds;
    m_scale = previewScale;
    update();
}

QRectF MonitorPreviewView::mapRect(const QRectF& global, const QRectF& bounds, qreal scale)
{
    // Global y grows upwards and widget y downwards, so the rectangle is flipped within the
    // bounds. With bounds of 2000 x 1000 at the origin and a scale of 0.1, a 1000 x 500 frame at
    // (0, 0) lands at y = (1000 - 0 - 500) x 0.1 = 50, in the lower half.
    return QRectF((global.left() - bounds.left()) * scale,
                  (bounds.height() - (global.top() - bounds.top()) - global.height()) * scale, global.width() * scale,
                  global.height() * scale);
}

QRectF MonitorPreviewView::outerBezelRect(const DisplayInfo& display, const QRectF& bounds, qreal scale)
{
    // The bezel is added in global units before scaling, so 20 at a scale of 0.1 becomes 2 in the
    // preview.
    const QRectF grown = display.frame.adjusted(-display.bezel.horizontal, -display.bezel.vertical,
                                                display.bezel.horizontal, display.bezel.vertical);
    return mapRect(grown, bounds, scale);
}

QPainterPath MonitorPreviewView::outsidePanelsPath(const QRectF& canvas, const QList<QRectF>& panels)
{
    QPainterPath outside;
    outside.addRect(canvas);
    QPainterPath holes;
    // With the winding rule, panels that overlap count as one hole; under the default odd-even
    // rule their shared part would be dimmed.
    holes.setFillRule(Qt::WindingFill);
    for (const QRectF& panel : panels)
        holes.addRect(panel);
    return panels.isEmpty() ? outside : outside.subtracted(holes.simplified());
}

void MonitorPreviewView::paintPreview(QPainter& p, const QSizeF& canvas, const QList<DisplayInfo>& screens,
                                      const QRectF& bounds, qreal scale, qreal dimming)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QList<QRectF> panels;
    // Keeps the order of screens, as the loop below pairs both lists by index.
    for (const DisplayInfo& d : screens)
        panels.append(mapRect(d.frame, bounds, scale));

    const QRectF whole(QPointF(0, 0), canvas);
    p.fillPath(outsidePanelsPath(whole, panels), CoolDarkPalette::withOpacity(CoolDarkPalette::black, dimming));

    // Both gradients span the whole preview, not each shape.
    QLinearGradient bezelFill(whole.topLeft(), whole.bottomLeft());
    bezelFill.setColorAt(0, CoolDarkPalette::panel);
    bezelFill.setColorAt(1, CoolDarkPalette::fieldBackground);
    QLinearGradient outline(whole.topLeft(), whole.bottomRight());
    outline.setColorAt(0, CoolDarkPalette::accentLight);
    outline.setColorAt(1, CoolDarkPalette::accent);

    const QFont nameFont = Typography::font(TextStyle::caption2, QFont::Medium);
    const QFontMetricsF metrics(nameFont);
    for (qsizetype i = 0; i < screens.size(); ++i) {
        const DisplayInfo& d = screens[i];
        const QRectF panel = panels[i];
        if (d.bezel.horizontal != 0 || d.bezel.vertical != 0) {
            const QRectF outer = outerBezelRect(d, bounds, scale);
            QPainterPath ring;
            // The area inside both rectangles counts as outside under this rule, so only the frame
            // between them is filled and the panel stays clear.
            ring.setFillRule(Qt::OddEvenFill);
            ring.addRect(outer);
            ring.addRect(panel);
            p.fillPath(ring, bezelFill);
            QPen pen(QBrush(outline), 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
            pen.setMiterLimit(10);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            // Inset by half the pen width, which keeps the stroke within the bezel's outer edge.
            p.drawRect(outer.adjusted(0.75, 0.75, -0.75, -0.75));
        }
        p.setPen(QPen(QBrush(outline), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(panel.adjusted(0.5, 0.5, -0.5, -0.5));

        // The name tag, 6 points in from the panel's bottom-left corner.
        const QString name = d.screen.localizedName;
        // Leaves 6 of margin and 7 of padding on each side: a panel 100 wide allows 74 of text,
        // and one under 26 allows none.
        const qreal maxText = std::max<qreal>(0, panel.width() - 12 - 14);
        const QString shown = metrics.elidedText(name, Qt::ElideRight, maxText);
        const QSizeF tag(metrics.horizontalAdvance(shown) + 14, metrics.height() + 6);
        const QRectF tagRect(panel.left() + 6, panel.bottom() - 6 - tag.height(), tag.width(), tag.height());
        p.save();
        // The tag is at least 14 wide whatever the panel's size, so on a tiny panel the clip stops
        // it from spilling over.
        p.setClipRect(panel);
        QPainterPath capsule;
        capsule.addRoundedRect(tagRect, tag.height() / 2, tag.height() / 2);
        p.fillPath(capsule, CoolDarkPalette::black60);
        p.setPen(QPen(CoolDarkPalette::white15, 1));
        QPainterPath inner;
        const QRectF innerRect = tagRect.adjusted(0.5, 0.5, -0.5, -0.5);
        inner.addRoundedRect(innerRect, innerRect.height() / 2, innerRect.height() / 2);
        p.drawPath(inner);
        p.setFont(nameFont);
        p.setPen(CoolDarkPalette::textPrimary);
        p.drawText(tagRect.adjusted(7, 0, -7, 0), Qt::AlignLeft | Qt::AlignVCenter, shown);
        p.restore();
    }
    p.restore();
}

void MonitorPreviewView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintPreview(p, size(), m_screens, m_bounds, m_scale, m_dimming);
}

} // namespace lunessa
