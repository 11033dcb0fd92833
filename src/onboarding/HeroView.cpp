/*
 * Draws the three monitors with their glow, credits and clock caption, and decides when and how
 * much to repaint. A timer tick builds a signature of the visible state, compares it with the one
 * stored by the last paint and requests a full or partial update. Painting reads the time once for
 * both loops, then draws the cached background, the monitors from cached pictures, and the text
 * band. The scene weights tie it together: they set the glow, the opacity of each scene and its
 * text, and whether the timer must run. The text pass also records the link rectangles that the
 * mouse handlers test.
 */
#include "onboarding/HeroView.h"

#include "model/ClockTimeText.h"
#include "onboarding/HeroPhotos.h"
#include "platform/system/Clock.h"
#include "platform/system/Translations.h"
#include "ui/ContinuousRoundedRect.h"
#include "ui/CoolDarkPalette.h"
#include "ui/ShadowPainter.h"
#include "ui/Typography.h"

#include <QDesktopServices>
#include <QFontMetricsF>
#include <QLocale>
#include <QMouseEvent>
#include <QPaintDevice>
#include <QPaintEvent>
#include <QPainter>
#include <QTransform>
#include <QRadialGradient>
#include <QScreen>

#include <cmath>

namespace lunessa {

namespace {

constexpr qreal monitorSpacing = 6;
constexpr qreal monitorRadius = 6;

// The enum value is used directly as an index into m_scenes, so it has to stay within that array's
// three entries.
std::size_t slot(WallpaperType type)
{
    return std::size_t(type);
}

QColor glowColour(WallpaperType type)
{
    switch (type) {
    case WallpaperType::standard:
        return CoolDarkPalette::textTertiary;
    case WallpaperType::appearance:
        return CoolDarkPalette::accentLight;
    case WallpaperType::dynamic:
        return CoolDarkPalette::warning;
    }
    return CoolDarkPalette::textTertiary;
}

} // namespace

// Everything scales with the height alone. A view of 900 x 290 gives h = 200, side monitors of
// 262.4 x 164, a main one of 320 x 200 and a spread 856.8 wide. That is wider than the 820
// available, so centring puts the row's left edge at 21.6, outside the 40 px margin. The 0.09 h
// offset centres the side monitors vertically.
HeroView::Geometry HeroView::geometry(QSizeF viewSize)
{
    const QRectF area(40, 40, viewSize.width() - 80, viewSize.height() - 90);
    const qreal h = std::max<qreal>(0, area.height());
    const qreal sideW = 1.6 * 0.82 * h;
    const qreal sideH = 0.82 * h;
    Geometry g;
    g.spread = QSizeF(2 * sideW + 1.6 * h + 2 * monitorSpacing, h);
    g.frames[0] = QRectF(0, 0.09 * h, sideW, sideH);
    g.frames[1] = QRectF(g.frames[0].right() + monitorSpacing, 0, 1.6 * h, h);
    g.frames[2] = QRectF(g.frames[1].right() + monitorSpacing, 0.09 * h, sideW, sideH);
    g.rowOrigin = QPointF(area.x() + (area.width() - g.spread.width()) / 2, area.y());
    return g;
}

HeroView::HeroView(WallpaperType selectedType, bool reduceMotion, Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_type(selectedType)
    , m_reduceMotion(reduceMotion)
    , m_clock(clock)
{
    m_scenes[slot(selectedType)].jump(1);
    // Gives Static, which never advances the held time while it is selected, a real time to start
    // from.
    m_heldTime = referenceSeconds(m_clock.now());
    m_frames.setInterval(frameIntervalMs);
    // The timer's state is checked again after each tick, which is how it stops once a cross-fade
    // to Static has ended.
    connect(&m_frames, &QTimer::timeout, this, [this] {
        repaintChanges();
        updateTimer();
    });
    // Without tracking, move events arrive only while a button is held, and the cursor could not
    // change over a link.
    setMouseTracking(true);
    // Not marked opaque although it fills itself: it is drawn through the
    // card's graphics effect, and an opaque child's area is left out of the
    // repaints of the effect's widget, so until the illustration repainted on
    // its own (never, with reduced motion) the window kept whatever was there
    // before the card.
}

qint64 HeroView::nowMs() const
{
    return m_clock.monotonicMs();
}

void HeroView::setSelectedType(WallpaperType type)
{
    if (type == m_type)
        return;
    // This has to come before m_type changes, because isTimelineRunning() reads it. Both branches
    // end up holding the present moment: a scene fading out towards Static then stays on the frame
    // it had reached instead of running on.
    if (!isTimelineRunning())
        m_heldTime = referenceSeconds(m_clock.now());
    else
        m_heldTime = currentClock().day;
    m_type = type;
    // Every scene gets a new target, so a change made in the middle of a fade leaves no third
    // scene partly visible at the end.
    for (WallpaperType t : allWallpaperTypes)
        m_scenes[slot(t)].animate(t == type ? 1 : 0, nowMs(), crossFadeMs, Motion::easeInOut());
    // Called after the animations are set, since a fade to Static needs the timer although the
    // timeline itself no longer runs.
    updateTimer();
    update();
}

void HeroView::setMonitorScale(qreal scale)
{
    if (scale == m_monitorScale)
        return;
    m_monitorScale = scale;
    update();
}

void HeroView::setTopCornerRadius(qreal radius)
{
    if (radius == m_topCornerRadius)
        return;
    m_topCornerRadius = radius;
    // The cache test in paintEvent() does not compare the radius, so the image is dropped here to
    // force a new one.
    m_background = QImage();
    update();
}

bool HeroView::isTimelineRunning() const
{
    return m_type != WallpaperType::standard && !m_reduceMotion;
}

HeroClock HeroView::currentClock() const
{
    if (m_reduceMotion)
        return {0, HeroDayPhoto::midday()};
    // Each call while the timeline runs moves the held time on, even though the method is const;
    // once the timeline pauses, the last value stays.
    if (isTimelineRunning())
        m_heldTime = referenceSeconds(m_clock.now());
    return {m_heldTime, m_heldTime};
}

qreal HeroView::sceneOpacity(WallpaperType type) const
{
    return m_scenes[slot(type)].value(nowMs());
}

QString HeroView::clockCaption() const
{
    return formatClockTime(heroHour(currentClock().day), 0, QLocale());
}

QList<int> HeroView::frameSignature() const
{
    // Everything a frame shows that moves, in steps of one 8-bit level; the
    // loops of a scene that does not show are left out.
    const auto level = [](double v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    const HeroClock clock = currentClock();
    QList<int> values;
    // The scene weights must come first, one for each type: repaintChanges() compares just these
    // leading entries to tell whether the glow changed.
    for (WallpaperType t : allWallpaperTypes)
        values.append(level(sceneOpacity(t)));
    if (sceneOpacity(WallpaperType::appearance) > 0) {
        values.append(level(appearanceBlend(clock.themed)));
        for (HeroPhoto photo : allHeroPhotos)
            values.append(level(appearanceCreditOpacity(photo, clock.themed)));
    }
    if (sceneOpacity(WallpaperType::dynamic) > 0) {
        const QList<HeroDayPhoto>& photos = HeroDayPhoto::all();
        for (int i = 0; i < photos.size(); ++i)
            values.append(level(dynamicPhotoOpacity(i, clock.day)));
        const DayBlend blend = dynamicBlend(clock.day);
        // The hour is listed separately because the caption can change while no photo is fading.
        values << blend.current << blend.next << level(blend.fraction) << heroHour(clock.day);
    }
    return values;
}

// The stored signature is left alone here and replaced only by paintEvent(), so a change stays
// pending until a paint has really happened.
void HeroView::repaintChanges()
{
    const QList<int> now = frameSignature();
    if (now == m_paintedSignature)
        return;
    // The glow behind the monitors follows only the scenes' weights; when
    // they hold, only the monitors and the text band below them change.
    const int scenes = int(allWallpaperTypes.size());
    // The size test comes first and keeps the comparison within both lists. Before the first paint
    // the stored list is empty, which leads to a full update.
    const bool scenesHold = m_paintedSignature.size() == now.size()
        && std::equal(now.begin(), now.begin() + scenes, m_paintedSignature.begin());
    if (!scenesHold) {
        update();
        return;
    }
    const Geometry geo = geometry(size());
    QRectF monitors(geo.rowOrigin, geo.spread);
    const QPointF viewCentre(width() / 2.0, height() / 2.0);
    // The same scaling about the view's centre as in paintEvent(); if the two differed, the
    // updated area would miss part of the monitors.
    monitors = QRectF(viewCentre + (monitors.topLeft() - viewCentre) * m_monitorScale,
                      viewCentre + (monitors.bottomRight() - viewCentre) * m_monitorScale);
    // Shadows reach 60 px below and 40 px around a monitor.
    update(monitors.adjusted(-44, -44, 44, 64).toAlignedRect());
    // This band must match the one tested at the end of paintEvent(), or text changes would be
    // requested but not drawn.
    update(QRect(0, height() - 40, width(), 40));
}

void HeroView::updateTimer()
{
    bool moving = isTimelineRunning();
    for (const Transition& t : m_scenes)
        moving = moving || t.isRunning(nowMs());
    if (moving && isVisible()) {
        // Never faster than the display shows frames.
        const qreal hz = screen() ? screen()->refreshRate() : 0;
        // At 60 Hz a display frame takes 17 ms when rounded up, so 33 ms stands; at 25 Hz it takes
        // 40 ms and the timer slows to that. An unknown or zero rate falls back to 33 ms.
        const int interval = hz > 0 ? std::max(frameIntervalMs, int(std::ceil(1000.0 / hz))) : frameIntervalMs;
        // Setting the interval of a running timer restarts its countdown, so it is done only for a
        // new value.
        if (m_frames.interval() != interval)
            m_frames.setInterval(interval);
        if (!m_frames.isActive())
            m_frames.start();
    } else {
        m_frames.stop();
    }
}

void HeroView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateTimer();
}

void HeroView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Later calls to updateTimer() keep it stopped while the view is hidden; showEvent() brings it
    // back if something still moves.
    m_frames.stop();
}

void HeroView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const HeroClock clock = currentClock();
    // Recorded even for a partial paint, so the next tick measures its changes against this frame.
    m_paintedSignature = frameSignature();

    // The background with its glow: each type's colour weighted by how much
    // of its scene shows. Drawn again only when the weights change.
    qreal r = 0, g = 0, b = 0, total = 0;
    for (WallpaperType t : allWallpaperTypes) {
        const qreal w = sceneOpacity(t);
        const QColor c = glowColour(t);
        r += c.redF() * w;
        g += c.greenF() * w;
        b += c.blueF() * w;
        total += w;
    }
    // Dividing by the total keeps the colour a true average: weights of 0.5 and 0.5 give the
    // midpoint of two colours. With no scene showing, the colour stays invalid and no glow is
    // drawn.
    const QColor glow = total > 0 ? QColor::fromRgbF(r / total, g / total, b / total) : QColor();
    const qreal dpr = devicePixelRatioF();
    if (m_background.isNull() || m_background.size() != size() * dpr || m_backgroundGlow != glow
        || m_background.devicePixelRatio() != dpr) {
        m_backgroundGlow = glow;
        // The image holds device pixels: a 600 x 300 view at a ratio of 2 needs 1200 x 600. The
        // ratio set on it lets the drawing below use view coordinates.
        m_background = QImage(size() * dpr, QImage::Format_ARGB32_Premultiplied);
        m_background.setDevicePixelRatio(dpr);
        m_background.fill(Qt::transparent);
        QPainter p(&m_background);
        p.setRenderHint(QPainter::Antialiasing);
        // Its top corners are rounded when the view sits in a card.
        QPainterPath area;
        area.addRect(QRectF(rect()));
        // The rounded shape is made two radii taller than the view, which pushes its lower corners
        // out of sight; the intersection then leaves the bottom edge square.
        if (m_topCornerRadius > 0)
            area = continuousRoundedRect(QRectF(rect()).adjusted(0, 0, 0, 2 * m_topCornerRadius), m_topCornerRadius)
                       .intersected(area);
        p.fillPath(area, CoolDarkPalette::canvasBackground);
        if (glow.isValid()) {
            QRadialGradient gradient(QPointF(width() / 2.0, height()), 280);
            QColor inner = glow, outer = glow;
            inner.setAlphaF(0.28);
            outer.setAlphaF(0);
            gradient.setColorAt(0, inner);
            gradient.setColorAt(1, outer);
            p.fillPath(area, gradient);
        }
    }
    painter.drawImage(QPointF(), m_background);

    // The monitors, scaled about the centre of the whole view.
    const Geometry geo = geometry(size());
    painter.save();
    const QPointF viewCentre(width() / 2.0, height() / 2.0);
    painter.translate(viewCentre);
    painter.scale(m_monitorScale, m_monitorScale);
    painter.translate(-viewCentre);
    const QTransform toView = painter.transform();
    // At rest the monitors sit on whole device pixels, so their pictures are
    // copied rather than resampled.
    const bool aligned = toView.type() <= QTransform::TxTranslate;
    for (std::size_t i = 0; i < geo.frames.size(); ++i) {
        // A repaint of the caption band alone leaves the monitors as they are.
        QRectF placed = geo.frames[i].translated(geo.rowOrigin);
        // At a ratio of 1.5, x = 21.6 is device pixel 32.4, which rounds to 32 and goes back to
        // about 21.33.
        if (aligned)
            placed.moveTopLeft(QPointF(std::round(placed.x() * dpr) / dpr, std::round(placed.y() * dpr) / dpr));
        if (!event->region().intersects(toView.mapRect(placed.adjusted(-44, -44, 44, 64)).toAlignedRect()))
            continue;
        // The slice uses the frame before snapping, so rounding the position changes neither the
        // part of the picture shown nor the key of the cached look.
        const PanelSlice slice{geo.spread, geo.frames[i]};
        paintMonitor(painter, int(i), placed, slice, clock);
    }
    painter.restore();

    // The text band; a frame of the monitors alone leaves it (and the links
    // recorded with it) as it is.
    if (event->region().intersects(QRect(0, height() - 40, width(), 40))) {
        // Cleared only when the credits are drawn again; otherwise a repaint of the monitors alone
        // would leave visible links that no longer react.
        m_links.clear();
        paintCredits(painter, clock);
        paintCaption(painter, clock);
    }
}

HeroView::MonitorLook& HeroView::monitorLook(int index, const QRectF& frame, const PanelSlice& slice, qreal dpr)
{
    MonitorLook& look = m_looks[std::size_t(index)];
    if (look.slice == slice && look.size == frame.size() && look.dpr == dpr)
        return look;
    // A new slice, size or pixel ratio discards the cached photos along with the mask and rim,
    // since they were all cut for the old pixels.
    look = MonitorLook{};
    look.slice = slice;
    look.size = frame.size();
    look.dpr = dpr;
    // Rounding up keeps a fractional last row or column, and the minimum of 1 avoids a null image
    // when the view is too low to leave the monitors any height.
    const QSize pixels(std::max(1, int(std::ceil(frame.width() * dpr))), std::max(1, int(std::ceil(frame.height() * dpr))));
    const QRectF local(QPointF(), frame.size());
    // The rounded shape as coverage, to cut the content with.
    look.mask = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    look.mask.setDevicePixelRatio(dpr);
    look.mask.fill(Qt::transparent);
    {
        QPainter p(&look.mask);
        p.setRenderHint(QPainter::Antialiasing);
        // Only the alpha of this fill matters, as the mask is applied with DestinationIn.
        p.fillPath(continuousRoundedRect(local, monitorRadius), Qt::black);
    }
    // The two rim lines.
    look.rim = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    look.rim.setDevicePixelRatio(dpr);
    look.rim.fill(Qt::transparent);
    {
        QPainter p(&look.rim);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(CoolDarkPalette::white15, 1));
        // An inset of half a pixel puts the 1 px line fully inside the edge; the second line lies
        // directly within it, with its radius reduced by 1 to match.
        p.drawPath(continuousRoundedRect(local.adjusted(0.5, 0.5, -0.5, -0.5), monitorRadius));
        p.setPen(QPen(CoolDarkPalette::white6, 1));
        p.drawPath(continuousRoundedRect(local.adjusted(1.5, 1.5, -1.5, -1.5), monitorRadius - 1));
    }
    return look;
}

QImage HeroView::monitorPhoto(MonitorLook& look, ImageResource resource)
{
    const auto found = look.photos.constFind(int(resource));
    if (found != look.photos.constEnd())
        return *found;
    // The monitor's part of the spread picture, drawn once at its pixels.
    QImage photo(look.mask.size(), QImage::Format_ARGB32_Premultiplied);
    photo.setDevicePixelRatio(look.dpr);
    photo.fill(Qt::transparent);
    {
        QPainter p(&photo);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        paintSpreadPhoto(p, QPointF(), look.slice, resource);
    }
    // Kept under the picture's enum value, so later frames only blend ready-made images. Returning
    // a QImage by value shares its pixels and does not copy them.
    look.photos.insert(int(resource), photo);
    return photo;
}

void HeroView::paintMonitor(QPainter& painter, int index, const QRectF& frame, const PanelSlice& slice,
                            const HeroClock& clock)
{
    const QPainterPath shape = continuousRoundedRect(frame, monitorRadius);
    ShadowPainter::paint(painter, shape, CoolDarkPalette::black60, 40, QPointF(0, 20));

    // The content is composed in its own image from the monitor's cached
    // pictures and cut to the rounded shape with an antialiased mask (a clip
    // path would leave jagged corners).
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    MonitorLook& look = monitorLook(index, frame, slice, dpr);
    QImage content(look.mask.size(), QImage::Format_ARGB32_Premultiplied);
    content.setDevicePixelRatio(dpr);
    // An opaque base, so that scenes which are partly transparent during a cross-fade do not let
    // the shadow or glow through the monitor.
    content.fill(CoolDarkPalette::fieldBackground);
    {
        QPainter p(&content);
        paintScenes(p, look, clock);
        // Multiplies what has been drawn by the mask's alpha, so it must follow the scenes; the
        // rim is drawn later and is not cut.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(QPointF(), look.mask);
    }
    painter.drawImage(frame.topLeft(), content);
    painter.drawImage(frame.topLeft(), look.rim);
}

void HeroView::paintScenes(QPainter& painter, MonitorLook& look, const HeroClock& clock)
{
    const qreal still = sceneOpacity(WallpaperType::standard);
    const qreal themed = sceneOpacity(WallpaperType::appearance);
    const qreal day = sceneOpacity(WallpaperType::dynamic);
    const auto draw = [&](QPainter& p, ImageResource resource, qreal opacity) {
        if (opacity <= 0)
            return;
        p.setOpacity(opacity);
        p.drawImage(QPointF(), monitorPhoto(look, resource));
        p.setOpacity(1);
    };
    // A scene of several pictures is one layer: its pictures are composed
    // first, then faded as a whole (directly, when it shows fully).
    const auto scene = [&](qreal opacity, const auto& paintLayer) {
        if (opacity <= 0)
            return;
        if (opacity >= 1) {
            paintLayer(painter);
            return;
        }
        // Fading the pictures one by one would let the day picture shine through a night picture
        // that should cover it completely.
        QImage layer(look.mask.size(), QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(look.dpr);
        layer.fill(Qt::transparent);
        {
            QPainter p(&layer);
            paintLayer(p);
        }
        painter.setOpacity(opacity);
        painter.drawImage(QPointF(), layer);
        painter.setOpacity(1);
    };
    draw(painter, ImageResource::heroBeach, still);
    scene(themed, [&](QPainter& p) {
        draw(p, resource(HeroPhoto::day), 1);
        draw(p, resource(HeroPhoto::night), appearanceBlend(clock.themed));
    });
    scene(day, [&](QPainter& p) {
        // The list order is the stacking order that dynamicPhotoOpacity() assumes: the lower photo
        // of a fading pair is opaque and the upper one carries the fade.
        const QList<HeroDayPhoto>& photos = HeroDayPhoto::all();
        for (int i = 0; i < photos.size(); ++i)
            draw(p, photos[i].resource, dynamicPhotoOpacity(i, clock.day));
    });
}

// Returns the full width of the line even if nothing is drawn. At zero opacity it leaves before
// any link is recorded, whatever recordLinks says.
qreal HeroView::paintCredit(QPainter& painter, const QPointF& baselineCentre, qreal opacity, bool recordLinks,
                            const PhotoCreditInfo& credit)
{
    // "Drawn by <author> for <service>", both names as underlined links.
    const QFont plain = Typography::font(TextStyle::caption);
    QFont link = plain;
    link.setUnderline(true);
    const QString prefix = lunessa::tr("Drawn by ");
    const QString middle = lunessa::tr(" for ");
    const QString service = photoServiceName();
    const QFontMetricsF pm(plain), lm(link);
    // Each piece is measured with the font it is drawn in, so the pieces laid out from the left
    // end exactly fill the centred line.
    const qreal total = pm.horizontalAdvance(prefix) + lm.horizontalAdvance(credit.author) + pm.horizontalAdvance(middle)
        + lm.horizontalAdvance(service);
    if (opacity <= 0)
        return total;
    qreal x = baselineCentre.x() - total / 2;
    const qreal y = baselineCentre.y();
    painter.save();
    painter.setOpacity(opacity);
    painter.setPen(CoolDarkPalette::textSecondary);
    const auto run = [&](const QString& text, bool isLink, const QUrl& url) {
        const QFontMetricsF m(isLink ? lm : pm);
        painter.setFont(isLink ? link : plain);
        painter.drawText(QPointF(x, y), text);
        // Text is placed by its baseline, so the clickable rectangle starts one ascent above it
        // and spans the font's height.
        if (isLink && recordLinks)
            m_links.append({QRectF(x, y - m.ascent(), m.horizontalAdvance(text), m.height()), url});
        x += m.horizontalAdvance(text);
    };
    run(prefix, false, {});
    run(credit.author, true, credit.profile);
    run(middle, false, {});
    run(service, true, credit.page);
    painter.restore();
    return total;
}

void HeroView::paintCredits(QPainter& painter, const HeroClock& clock)
{
    // Leaves 12 px between the lowest part of the letters and the view's bottom edge.
    const QPointF baseline(width() / 2.0, height() - 12 - QFontMetricsF(Typography::font(TextStyle::caption)).descent());
    const qreal still = sceneOpacity(WallpaperType::standard);
    const qreal themed = sceneOpacity(WallpaperType::appearance);
    const qreal day = sceneOpacity(WallpaperType::dynamic);
    // Only the credit of the selected type takes clicks.
    paintCredit(painter, baseline, still, m_type == WallpaperType::standard, credit(HeroPhoto::day));
    for (HeroPhoto photo : allHeroPhotos) {
        const qreal o = appearanceCreditOpacity(photo, clock.themed);
        // At most one of the two credits has o above 0 at a time, so their links, centred on the
        // same spot, do not compete for a click.
        paintCredit(painter, baseline, themed * o, m_type == WallpaperType::appearance && o > 0, credit(photo));
    }
    const DayBlend blend = dynamicBlend(clock.day);
    const QList<HeroDayPhoto>& photos = HeroDayPhoto::all();
    for (int i = 0; i < photos.size(); ++i) {
        // Uses the plain fade weight and not dynamicPhotoOpacity(), which reports 1 for the lower
        // photo of a pair throughout the fade.
        const double w = i == blend.current ? 1 - blend.fraction : (i == blend.next ? blend.fraction : 0);
        // A fraction of 0.25 shows the current credit at 0.5 and the next at 0; at 0.5 both are
        // gone, and then the next one appears.
        const double o = std::clamp((w - 0.5) * 2, 0.0, 1.0);
        paintCredit(painter, baseline, day * o, m_type == WallpaperType::dynamic && o > 0, photos[i].credit);
    }
}

void HeroView::paintCaption(QPainter& painter, const HeroClock& clock)
{
    const qreal opacity = sceneOpacity(WallpaperType::dynamic);
    if (opacity <= 0)
        return;
    QFont label = Typography::font(TextStyle::caption2, QFont::Medium);
    label.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    const QFont time = Typography::font(TextStyle::subheadline, QFont::Medium);
    const QString text = formatClockTime(heroHour(clock.day), 0, QLocale());
    const QFontMetricsF lm(label), tm(time);
    // Taking the larger descent gives the label and the time one common baseline with neither font
    // reaching into the 12 px margin.
    const qreal baseline = height() - 12 - std::max(lm.descent(), tm.descent());
    painter.save();
    painter.setOpacity(opacity);
    painter.setPen(CoolDarkPalette::textTertiary);
    painter.setFont(label);
    const QString word = lunessa::tr("Time");
    painter.drawText(QPointF(20, baseline), word);
    const qreal x = 20 + lm.horizontalAdvance(word) + 5;
    painter.setFont(time);
    const qreal w = Typography::monospacedDigitsWidth(time, text);
    Typography::drawMonospacedDigits(painter, QRectF(x, baseline - tm.ascent(), w, tm.ascent() + tm.descent()), text,
                                     Qt::AlignLeft);
    painter.restore();
}

// Tests the rectangles from the last painted text band and opens the link on the press itself.
// Presses elsewhere go to QWidget, which ignores them so that the parent can handle them.
void HeroView::mousePressEvent(QMouseEvent* event)
{
    for (const LinkArea& link : std::as_const(m_links)) {
        if (link.rect.contains(event->position())) {
            QDesktopServices::openUrl(link.url);
            event->accept();
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

void HeroView::mouseMoveEvent(QMouseEvent* event)
{
    bool overLink = false;
    for (const LinkArea& link : std::as_const(m_links))
        overLink = overLink || link.rect.contains(event->position());
    // The cursor is worked out again on each move, and unsetting it returns to the one inherited
    // from the parent.
    if (overLink)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

} // namespace lunessa
