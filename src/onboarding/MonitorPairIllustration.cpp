/*
 * Paints two monitors side by side, each showing its own part of one picture that runs behind both
 * and the gap between them. spread() gives the size of the whole pair, slice() places one monitor
 * in it, and paintEvent() centres the pair in the widget and draws each slice in turn. The same
 * slices go to paintSpreadPhoto(), so the picture lines up across the gap.
 */
#include "onboarding/MonitorPairIllustration.h"

#include "ui/ContinuousRoundedRect.h"
#include "ui/CoolDarkPalette.h"
#include "ui/ShadowPainter.h"

#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace lunessa {

namespace {
constexpr qreal radius = 6;
constexpr qreal shadowRadius = 10;
} // namespace

MonitorPairIllustration::MonitorPairIllustration(QSizeF panel, qreal gap, QWidget* parent)
    : QWidget(parent)
    , m_panel(panel)
    , m_gap(gap)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

PanelSlice MonitorPairIllustration::slice(int index) const
{
    // With 80x52 panels and a gap of 3 the spread is 163x52; slice 1 starts at x = 83 and ends at
    // 163, so the 3 units of picture behind the gap are skipped.
    return {spread(), QRectF(index * (m_panel.width() + m_gap), 0, m_panel.width(), m_panel.height())};
}

QSize MonitorPairIllustration::sizeHint() const
{
    // Room for the shadows below and beside the monitors.
    const qreal reach = ShadowPainter::extent(shadowRadius, QPointF(0, 4));
    return QSize(int(std::ceil(spread().width() + 2 * reach)), int(std::ceil(spread().height() + 2 * reach)));
}

void MonitorPairIllustration::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF origin((width() - spread().width()) / 2, (height() - spread().height()) / 2);
    const qreal dpr = devicePixelRatioF();
    for (int i = 0; i < 2; ++i) {
        const PanelSlice s = slice(i);
        const QRectF frame = s.frame.translated(origin);
        const QPainterPath shape = continuousRoundedRect(frame, radius);
        ShadowPainter::paint(p, shape, CoolDarkPalette::black60, shadowRadius, QPointF(0, 4));
        // The image is allocated in device pixels but painted in logical units once its ratio is
        // set; without that ratio it would be drawn too large on a scaled screen.
        QImage content((frame.size() * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        content.setDevicePixelRatio(dpr);
        content.fill(Qt::transparent);
        {
            QPainter c(&content);
            c.setRenderHint(QPainter::SmoothPixmapTransform);
            paintSpreadPhoto(c, QPointF(), s, ImageResource::heroBeach);
            c.setRenderHint(QPainter::Antialiasing);
            c.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            c.fillPath(continuousRoundedRect(QRectF(QPointF(), frame.size()), radius), Qt::black);
        }
        p.drawImage(frame.topLeft(), content);
        p.setPen(QPen(CoolDarkPalette::white15, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(continuousRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), radius));
    }
}

} // namespace lunessa
