/*
 * Shows the selected image behind a scaled preview of the displays and lets the user drag it or
 * drop new files. relayout() turns the engine's bounds into m_scale and m_previewRect, on which
 * painting, hit testing and dragging all depend. Placement lives in the model; drawnPlacement()
 * blends towards it during an animation, and imageRect() turns the result into view coordinates.
 * drawPicture() paints from one cached scaled pixmap, which is filled either at once or by a
 * reader thread whose result comes back through m_scaling.
 */
#include "editor/EditorCanvasView.h"

#include "editor/EditorModel.h"
#include "editor/MonitorPreviewView.h"
#include "engine/WallpaperManager.h"
#include "model/ImageFiles.h"
#include "platform/system/Translations.h"
#include "platform/system/WorkerPool.h"
#include "platform/system/WorkerRun.h"
#include "ui/AppIcon.h"
#include "ui/ContinuousRoundedRect.h"
#include "ui/CoolDarkButton.h"
#include "ui/CoolDarkPalette.h"
#include "ui/Easing.h"
#include "ui/IconImage.h"
#include "ui/Typography.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFutureWatcher>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace lunessa {

namespace {

// A missing rectangle becomes an empty one, which the geometry below handles without a special
// case.
QRectF rectOr(const std::optional<QRectF>& r)
{
    return r.value_or(QRectF());
}

} // namespace

EditorCanvasView::EditorCanvasView(EditorModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setAcceptDrops(true);
    // Qt no longer clears the background for this widget, so paintEvent() has to fill all of it
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);

    m_monitors = new MonitorPreviewView(this);

    m_empty = new QWidget(this);
    auto* column = new QVBoxLayout(m_empty);
    column->setSpacing(12);
    column->setContentsMargins(0, 0, 0, 0);
    column->setAlignment(Qt::AlignCenter);
    auto* icon = new QLabel(m_empty);
    icon->setPixmap(iconImage(AppIcon::fileArrowDown)
                        .pixmap(QSizeF(32, 32), CoolDarkPalette::textTertiary, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    auto* prompt = new QLabel(lunessa::tr("Drop image here"), m_empty);
    prompt->setFont(Typography::font(TextStyle::callout));
    QPalette pal = prompt->palette();
    pal.setColor(QPalette::WindowText, CoolDarkPalette::textSecondary);
    prompt->setPalette(pal);
    prompt->setAlignment(Qt::AlignCenter);
    m_browse = new CoolDarkButton(lunessa::tr("Browse Files"), CoolDarkButtonStyle{true, false}, m_empty);
    m_browse->setAutoDefault(false);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addWidget(prompt, 0, Qt::AlignHCenter);
    column->addWidget(m_browse, 0, Qt::AlignHCenter);
    connect(m_browse, &QAbstractButton::clicked, this, &EditorCanvasView::browseRequested);

    WallpaperManager& engine = m_model.manager();
    for (auto signal : {&WallpaperManager::connectedScreensChanged, &WallpaperManager::previewBoundsChanged,
                        &WallpaperManager::totalCanvasChanged})
        connect(&engine, signal, this, &EditorCanvasView::relayout);
    m_dropRingAnimation = new QVariantAnimation(this);
    m_dropRingAnimation->setDuration(150);
    m_dropRingAnimation->setEasingCurve(Easing::easeInOut());
    connect(m_dropRingAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_dropRingOpacity = v.toReal();
        update();
    });
    m_placementAnimation = new QVariantAnimation(this);
    m_placementAnimation->setStartValue(0.0);
    m_placementAnimation->setEndValue(1.0);
    connect(m_placementAnimation, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // By now the animation no longer counts as running, so this paint replaces the stretched
    // picture with one scaled to the final size.
    connect(m_placementAnimation, &QVariantAnimation::finished, this, [this] { update(); });
    // First half of a handover: this keeps the placement drawn now, and the next `changed` signal
    // starts the animation from it. The request must come before the model takes its new values,
    // or start and target would be the same.
    connect(&m_model, &EditorModel::placementAnimationRequested, this,
            [this](int durationMs, const QEasingCurve& curve) {
                m_animateFrom = drawnPlacement();
                m_placementAnimation->stop();
                m_placementAnimation->setDuration(durationMs);
                m_placementAnimation->setEasingCurve(curve);
            });
    // A blend between two variants' placements would be meaningless, so a running animation and a
    // waiting start are both dropped.
    connect(&m_model, &EditorModel::selectedVariantIndexChanged, this, [this] {
        m_placementAnimation->stop();
        m_animateFrom.reset();
    });
    connect(&m_model, &EditorModel::detailChanged, this, qOverload<>(&QWidget::update));
    connect(&m_model, &EditorModel::changed, this, [this] {
        if (m_animateFrom) {
            m_from = *m_animateFrom;
            m_animateFrom.reset();
            // Remembered so that drawnPlacement() applies the blend to this variant only.
            m_animatedIndex = m_model.selectedVariantIndex();
            m_placementAnimation->start();
        }
        relayout();
        update();
    });
    relayout();
}

// The tighter axis decides, and 0.85 leaves a margin. A 1000 x 600 view of 3840 x 1080 bounds
// gives min(0.260, 0.556) * 0.85, about 0.221. Treating sizes below 1 as 1 avoids dividing by zero
// when there are no bounds.
qreal EditorCanvasView::fittedPreviewScale(QSizeF available, const QRectF& previewBounds)
{
    const qreal fx = available.width() / std::max<qreal>(previewBounds.width(), 1);
    const qreal fy = available.height() / std::max<qreal>(previewBounds.height(), 1);
    return std::min(fx, fy) * 0.85;
}

// A canvas centre 100 to the right of and 50 above the preview's centre gives (20, -10) at scale
// 0.2.
QPointF EditorCanvasView::canvasCentreOffset(const QRectF& previewBounds, const QRectF& totalCanvas, qreal scale)
{
    // Global space has y up; the view's y points down.
    return QPointF((totalCanvas.center().x() - previewBounds.center().x()) * scale,
                   (previewBounds.center().y() - totalCanvas.center().y()) * scale);
}

// `overhang` is the image's size minus the canvas's on this axis, negative for a smaller image.
// Offset 0 centres the image and plus or minus half the overhang lines up an edge: for 200 the
// stops are -100, 0 and 100. Each test works on the previous one's result, so with a small
// overhang an edge stop can replace the centre.
qreal EditorCanvasView::snapAxis(qreal proposed, qreal overhang)
{
    if (std::abs(proposed) < kSnapDistance)
        proposed = 0;
    if (std::abs(proposed - overhang / 2) < kSnapDistance)
        proposed = overhang / 2;
    if (std::abs(proposed + overhang / 2) < kSnapDistance)
        proposed = -overhang / 2;
    return proposed;
}

EditorCanvasView::Placement EditorCanvasView::drawnPlacement() const
{
    const Placement target{m_model.selectedScale(), m_model.selectedOffset()};
    if (m_placementAnimation->state() != QAbstractAnimation::Running
        || m_animatedIndex != m_model.selectedVariantIndex())
        return target;
    // The target is read from the model on every call, so the blend ends on whatever the model
    // holds then. From scale 1 to 2, t = 0.25 gives 1.25.
    const qreal t = m_placementAnimation->currentValue().toReal();
    return Placement{m_from.scale + (target.scale - m_from.scale) * t,
                     QSizeF(m_from.offset.width() + (target.offset.width() - m_from.offset.width()) * t,
                            m_from.offset.height() + (target.offset.height() - m_from.offset.height()) * t)};
}

QRectF EditorCanvasView::imageRect() const
{
    const std::optional<QImage> image = m_model.selectedImage();
    if (!image)
        return QRectF();
    const Placement placement = drawnPlacement();
    const QSizeF p(m_model.selectedPixelSize());
    const qreal k = m_scale * placement.scale;
    const QSizeF size(p.width() * k, p.height() * k);
    const QPointF d = canvasCentreOffset(rectOr(m_model.manager().previewBounds()),
                                         rectOr(m_model.manager().totalCanvas()), m_scale);
    const QSizeF offset = placement.offset;
    // The offset is already in view points, so it is added without m_scale; only the image's size
    // and the centre difference are scaled.
    const QPointF centre = m_previewRect.center() + d + QPointF(offset.width(), offset.height());
    return QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
}

void EditorCanvasView::relayout()
{
    const QRectF pb = rectOr(m_model.manager().previewBounds());
    // The scale has to come first: the preview rectangle, the monitors and the value reported to
    // the model all use it.
    m_scale = fittedPreviewScale(size(), pb);
    const QSizeF canvas(pb.width() * m_scale, pb.height() * m_scale);
    m_previewRect = QRectF(QPointF((width() - canvas.width()) / 2, (height() - canvas.height()) / 2), canvas);

    const bool hasImage = m_model.selectedImage().has_value();
    m_monitors->setVisible(hasImage);
    m_monitors->setGeometry(m_previewRect.toAlignedRect());
    m_monitors->setLayout(m_model.manager().connectedScreens(), pb, m_scale);
    m_empty->setVisible(!hasImage);
    m_empty->setGeometry(rect());

    // Reported one turn later, and only when it changed.
    const qreal scale = m_scale;
    // With `this` as context, the call is dropped if the view is destroyed first. The scale is
    // captured by value, so a later layout cannot alter what this call reports.
    QTimer::singleShot(0, this, [this, scale] {
        if (m_model.currentPreviewScale() != scale)
            m_model.setCurrentPreviewScale(scale);
    });
    update();
}

void EditorCanvasView::resizeEvent(QResizeEvent*)
{
    relayout();
}

void EditorCanvasView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.fillRect(rect(), CoolDarkPalette::canvasBackground);

    const QPainterPath clip = continuousRoundedRect(m_previewRect, kCornerRadius);
    if (m_model.selectedImage()) {
        p.save();
        p.setClipPath(clip);
        const QRectF target = imageRect();
        p.setOpacity(m_isDragging ? 0.7 : 1);
        if (m_model.selectedIsFlipped()) {
            // Mirrored about the image's own centre; the offset is not mirrored.
            p.translate(target.center());
            p.scale(-1, 1);
            p.translate(-target.center());
        }
        // Only what lies on the displays' preview is ever seen (mirrored with
        // the picture); with nothing of it there, nothing is scaled or read.
        const QRectF shown = m_model.selectedIsFlipped()
            ? QRectF(2 * target.center().x() - m_previewRect.right(), m_previewRect.top(), m_previewRect.width(),
                     m_previewRect.height())
            : m_previewRect;
        // `shown` is in the painter's mirrored coordinates: with the image centred at x = 300 and
        // a preview from 100 to 400, it runs from 200 to 500.
        const QRectF visible = target.intersected(shown);
        if (!visible.isEmpty())
            drawPicture(p, target, visible);
        p.restore();
    }
    // Drawn after restore(), so the ring is neither clipped, mirrored nor dimmed with the picture.
    if (m_dropRingOpacity > 0) {
        p.setPen(QPen(CoolDarkPalette::withOpacity(CoolDarkPalette::accent, m_dropRingOpacity), 2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(continuousRoundedRect(m_previewRect.adjusted(1, 1, -1, -1), kCornerRadius));
    }
}

namespace {

// An opaque preview is held at three bytes a pixel. Qt scales four-byte
// pixels by averaging, and shows them without converting them again; three
// are scaled through a painter, several times slower and a little
// differently. So the picture is widened first: drawn as it always was.
QImage smoothlyScaled(const QImage& image, QSize size)
{
    const QImage source = image.format() == QImage::Format_RGB888 ? image.convertToFormat(QImage::Format_RGB32) : image;
    return source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

// Takes one of two routes by the size of the scaled picture: whole and cached when it is moderate,
// otherwise just the visible part. `target` and `visible` are in the painter's current
// coordinates, mirrored if the picture is, and `visible` must lie inside `target`.
void EditorCanvasView::drawPicture(QPainter& p, const QRectF& target, const QRectF& visible)
{
    const qreal dpr = devicePixelRatioF();
    // Device pixels, for a sharp result: a 400 x 300 target at ratio 2 is scaled to 800 x 600.
    const QSize pixelSize = (target.size() * dpr).toSize();
    // Drawn larger than its preview, the picture is read again with more
    // detail; the preview stands in until that read is in.
    m_model.showSelectedAt(std::max(pixelSize.width(), pixelSize.height()));
    const QImage image = m_model.drawnImage(m_model.selectedVariantIndex());
    if (image.isNull() || pixelSize.isEmpty())
        return;
    const qint64 viewArea = qint64(width() * dpr) * qint64(height() * dpr);
    // Multiplied in 64 bits, as a deep zoom overflows int: 60000 x 60000 is already 3.6 billion.
    if (qint64(pixelSize.width()) * pixelSize.height() <= kWholeScaleViews * viewArea) {
        // The scaled picture is kept while only the offset changes (a drag);
        // while the placement animates, the last picture is stretched instead.
        const bool animating = m_placementAnimation->state() == QAbstractAnimation::Running
                               && m_cachedKey == image.cacheKey() && !m_cached.isNull() && m_cachedPart.isNull();
        // Only a new picture goes to the reader thread. The same picture at another size is scaled
        // at once further down, so it stays smooth while being resized.
        if (!animating && m_cachedKey != image.cacheKey()) {
            // A picture not drawn before (the first one an opened editor
            // shows, another one selected, a more detailed read) is scaled on
            // a reader thread: on an open it arrives with the editor's first
            // layout, and scaling it there too would hold the window. Its
            // preview stands in, unsmoothed, for the frame or two until then.
            startScaling(image, pixelSize);
            p.setRenderHint(QPainter::SmoothPixmapTransform, false);
            p.drawImage(target, image);
            return;
        }
        // Disowns a scale still running on the reader thread; its result no longer matches
        // m_scaling and is dropped on arrival.
        m_scaling.reset();
        if (!animating && (m_cached.size() != pixelSize || !m_cachedPart.isNull()))
            keepScaled(image.cacheKey(), QRect(), smoothlyScaled(image, pixelSize));
        p.drawPixmap(target, m_cached, QRectF(QPointF(0, 0), QSizeF(m_cached.size())));
        return;
    }
    m_scaling.reset();
    // Blown up far past the view (a deep zoom), only the part in view is
    // scaled: what a paint costs is bounded by what it shows.
    const qreal kx = image.width() / target.width();
    const qreal ky = image.height() / target.height();
    // The visible area in image pixels. With a 2000-wide image drawn 20000 wide, kx is 0.1, so a
    // view 800 wide starting 5000 in needs columns 500 to 579. Rounding goes outwards so no edge
    // is missed, and the intersection keeps it within the image.
    const QRect part = QRectF((visible.left() - target.left()) * kx, (visible.top() - target.top()) * ky,
                              visible.width() * kx, visible.height() * ky)
                           .toAlignedRect()
                           .intersected(image.rect());
    if (part.isEmpty())
        return;
    // Mapped back from the rounded part rather than taken from `visible`; otherwise the picture
    // would shift and stretch slightly as the rounding changes during a pan.
    const QRectF partTarget(target.left() + part.left() / kx, target.top() + part.top() / ky, part.width() / kx,
                            part.height() / ky);
    // At least one pixel each way, since a sliver could round to nothing.
    const QSize partPixels = (partTarget.size() * dpr).toSize().expandedTo(QSize(1, 1));
    if (m_cachedKey != image.cacheKey() || m_cachedPart != part || m_cached.size() != partPixels)
        keepScaled(image.cacheKey(), part, smoothlyScaled(image.copy(part), partPixels));
    p.drawPixmap(partTarget, m_cached, QRectF(QPointF(0, 0), QSizeF(m_cached.size())));
}

// Key, part and pixmap describe one cache entry and are replaced together. A null `part` means the
// whole picture, which the checks in drawPicture() rely on. It has to run on the GUI thread
// because it creates a QPixmap.
void EditorCanvasView::keepScaled(qint64 key, QRect part, const QImage& scaled)
{
    m_cachedKey = key;
    m_cachedPart = part;
    m_cached = QPixmap::fromImage(scaled);
    m_cached.setDevicePixelRatio(devicePixelRatioF());
}

void EditorCanvasView::startScaling(const QImage& image, QSize pixelSize)
{
    const Scaling wanted{image.cacheKey(), pixelSize};
    // Paints that come while this very scale is under way do not start a second one.
    if (m_scaling == wanted)
        return;
    m_scaling = wanted;
    // The watcher goes with the canvas; the scale itself runs to its end and
    // is dropped.
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, wanted] {
        watcher->deleteLater();
        // Kept only while it is still the picture and the size wanted: a
        // later paint asked for another, or drew this one itself.
        if (m_scaling != wanted)
            return;
        // Cleared before the repaint, which then finds the key in the cache and draws the smooth
        // picture.
        m_scaling.reset();
        keepScaled(wanted.key, QRect(), watcher->result());
        update();
    });
    // Set after the connection, so even a scale that finishes at once is reported. The lambda
    // holds its own QImage, which shares the pixels, and does not touch the view.
    watcher->setFuture(runOnReader([image, pixelSize] {
        workerCheckpoint("canvas-scale");
        return smoothlyScaled(image, pixelSize);
    }));
}

void EditorCanvasView::mousePressEvent(QMouseEvent* event)
{
    // Tests the rectangle drawn now, so a press during an animation is judged by what is on
    // screen.
    m_pressOnImage = event->button() == Qt::LeftButton && m_model.selectedImage()
                     && imageRect().contains(event->position());
    m_pressPoint = event->position();
    event->accept();
}

void EditorCanvasView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressOnImage)
        return;
    const QPointF translation = event->position() - m_pressPoint;
    if (!m_isDragging) {
        // Small movements stay a click; once past the threshold, the drag goes on even if the
        // pointer returns to its start.
        if (std::hypot(translation.x(), translation.y()) < kDragThreshold)
            return;
        m_dragStartOffset = m_model.selectedOffset();
        m_isDragging = true;
        // From here drawnPlacement() returns the model's values, so the image follows the pointer
        // and not the blend.
        m_placementAnimation->stop();
    }
    const std::optional<QImage> image = m_model.selectedImage();
    if (!image)
        return;
    const QSizeF pixels(m_model.selectedPixelSize());
    const QRectF tc = rectOr(m_model.manager().totalCanvas());
    const qreal k = m_model.selectedScale() * m_scale;
    // The overhang in view points: 4000 pixels at scale 0.5 and preview scale 0.2 are 400, a
    // canvas 1500 wide is 300, so dx is 100 and the edges snap at -50 and 50.
    const qreal dx = k * pixels.width() - tc.width() * m_scale;
    const qreal dy = k * pixels.height() - tc.height() * m_scale;
    // Computed from the offset at the start of the drag plus the whole movement, not from the last
    // snapped offset. Otherwise small steps would never pull the image away from a stop.
    const qreal x = snapAxis(m_dragStartOffset.width() + translation.x(), dx);
    const qreal y = snapAxis(m_dragStartOffset.height() + translation.y(), dy);
    m_model.setSelectedOffset(QSizeF(x, y));
    update();
}

void EditorCanvasView::mouseReleaseEvent(QMouseEvent*)
{
    if (m_isDragging) {
        m_isDragging = false;
        m_dragStartOffset = m_model.selectedOffset();
        update();
    }
    m_pressOnImage = false;
}

void EditorCanvasView::setDropTargeted(bool targeted)
{
    if (m_isDropTargeted == targeted)
        return;
    m_isDropTargeted = targeted;
    // The ring fades in and out (ease-in-out, 0.15 s).
    m_dropRingAnimation->stop();
    // Starts from the opacity shown now, so a reversal in mid-fade does not jump.
    m_dropRingAnimation->setStartValue(m_dropRingOpacity);
    m_dropRingAnimation->setEndValue(targeted ? 1.0 : 0.0);
    m_dropRingAnimation->start();
}

void EditorCanvasView::dragEnterEvent(QDragEnterEvent* event)
{
    // Any URLs are accepted at this point; dropEvent() picks out the image files. Without
    // acceptance here Qt would not deliver the drop.
    if (event->mimeData()->hasUrls()) {
        setDropTargeted(true);
        event->acceptProposedAction();
    }
}

void EditorCanvasView::dragLeaveEvent(QDragLeaveEvent*)
{
    setDropTargeted(false);
}

void EditorCanvasView::dropEvent(QDropEvent* event)
{
    // Qt sends no leave event after a drop, so the ring has to be faded out here, also when the
    // drop is refused.
    setDropTargeted(false);
    const QList<QUrl> images = imageFileURLs(event->mimeData()->urls());
    if (images.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    m_model.addImages(images, false);
}

} // namespace lunessa
