/*
 * Takes dropped URLs and hands them to a callback whose answer decides whether the drop is
 * accepted. The drag events feed setDropTargeted(), which starts a transition and a repaint timer;
 * paintEvent() reads the transition through targetedAmount() to colour the border. The timer stops
 * itself when the transition ends. Plain clicks are left to QAbstractButton.
 */
#include "onboarding/DropZone.h"

#include "platform/system/Clock.h"
#include "platform/system/Translations.h"
#include "ui/AppIcon.h"
#include "ui/ContinuousRoundedRect.h"
#include "ui/CoolDarkPalette.h"
#include "ui/Typography.h"

#include <QDragEnterEvent>
#include <QFontMetricsF>
#include <QMimeData>
#include <QPainter>

#include <cmath>

namespace lunessa {

namespace {

constexpr qreal radius = 12;
constexpr qreal zoneWidth = 300;

// Mixes each channel, alpha included, in a straight line; t should lie within 0 to 1. An alpha
// going from 0.2 to 1 is 0.4 at t = 0.25.
QColor blend(const QColor& a, const QColor& b, qreal t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

} // namespace

DropZone::DropZone(Clock& clock, std::function<bool(const QList<QUrl>&)> onDrop, QWidget* parent)
    : QAbstractButton(parent)
    , m_clock(clock)
    , m_onDrop(std::move(onDrop))
{
    setAcceptDrops(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(lunessa::tr("Drop images here"));
    m_frames.setInterval(16);
    connect(&m_frames, &QTimer::timeout, this, [this] {
        // The repaint is requested before the check, so the tick that finds the transition over
        // still draws its end value.
        update();
        if (!m_look.isRunning(m_clock.monotonicMs()))
            m_frames.stop();
    });
}

QSize DropZone::sizeHint() const
{
    const QFontMetricsF body(Typography::font(TextStyle::body));
    const QFontMetricsF callout(Typography::font(TextStyle::callout));
    // Margins of 28, the 48 tile and two gaps of 10 around the text lines. paintEvent() repeats
    // these sums without the margins, so change both together.
    const qreal h = 28 + 48 + 10 + body.height() + 10 + callout.height() + 28;
    return QSize(int(zoneWidth), int(std::ceil(h)));
}

void DropZone::setDropTargeted(bool targeted)
{
    // Repeated calls with the same state must not restart the transition.
    if (targeted == m_targeted)
        return;
    m_targeted = targeted;
    m_look.animate(targeted ? 1 : 0, m_clock.monotonicMs(), targetingMs, Motion::easeInOut());
    if (!m_frames.isActive())
        m_frames.start();
    update();
}

qreal DropZone::targetedAmount() const
{
    return m_look.value(m_clock.monotonicMs());
}

// Only drags carrying URLs are accepted; Qt sends no drop to a widget that refused the drag.
void DropZone::dragEnterEvent(QDragEnterEvent* event)
{
    if (!event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setDropTargeted(true);
}

void DropZone::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void DropZone::dragLeaveEvent(QDragLeaveEvent* event)
{
    QAbstractButton::dragLeaveEvent(event);
    setDropTargeted(false);
}

void DropZone::dropEvent(QDropEvent* event)
{
    // A drop is not followed by a leave event, so the highlight is ended here.
    setDropTargeted(false);
    // With no handler set, the drop counts as refused.
    const bool taken = m_onDrop && m_onDrop(event->mimeData()->urls());
    if (taken)
        event->acceptProposedAction();
    else
        event->ignore();
}

void DropZone::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const QPainterPath shape = continuousRoundedRect(r, radius);
    p.fillPath(shape, CoolDarkPalette::withOpacity(CoolDarkPalette::surface, 0.5));
    QPen dashed(blend(CoolDarkPalette::border, CoolDarkPalette::accent, targetedAmount()), 2);
    dashed.setDashPattern({4, 2}); // in pen widths: 8 on, 4 off
    p.setPen(dashed);
    p.setBrush(Qt::NoBrush);
    // The pen is 2 wide, so insetting by 1 keeps the stroke inside the widget, and the radius
    // shrinks by 1 to stay parallel to the fill's edge.
    p.drawPath(continuousRoundedRect(r.adjusted(1, 1, -1, -1), radius - 1));

    const QFontMetricsF body(Typography::font(TextStyle::body));
    const QFontMetricsF callout(Typography::font(TextStyle::callout));
    const qreal contentHeight = 48 + 10 + body.height() + 10 + callout.height();
    // Centres the content, which at the hinted height leaves about 28 above and below. From here y
    // moves down past each item and its gap.
    qreal y = (height() - contentHeight) / 2;
    const QRectF tile(r.center().x() - 24, y, 48, 48);
    p.fillPath(continuousRoundedRect(tile, 12), CoolDarkPalette::accent);
    boldIconImage(AppIcon::arrowDown)
        .paint(p, QRectF(tile.center() - QPointF(11, 11), QSizeF(22, 22)), CoolDarkPalette::textPrimary);
    y += 48 + 10;
    p.setFont(Typography::font(TextStyle::body));
    p.setPen(CoolDarkPalette::textSecondary);
    p.drawText(QRectF(0, y, width(), body.height()), Qt::AlignCenter, lunessa::tr("Drop images here"));
    y += body.height() + 10;
    p.setFont(Typography::font(TextStyle::callout));
    p.setPen(CoolDarkPalette::accent);
    p.drawText(QRectF(0, y, width(), callout.height()), Qt::AlignCenter, lunessa::tr("or browse files"));
}

} // namespace lunessa
