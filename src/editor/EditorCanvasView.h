#pragma once

#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QUrl>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

class QPainter;

namespace lunessa {

class CoolDarkButton;
class EditorModel;
class MonitorPreviewView;

// The editor's preview canvas: the display layout scaled to fit, the selected
// image placed on it at its offset and scale, the displays drawn over it, a
// drag that moves the image (snapping to the centre and the canvas edges),
// and a drop target for image files. Without an image it shows a prompt to
// drop or browse. It reports its preview scale to the model.
class EditorCanvasView : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal kSnapDistance = 10;
    static constexpr qreal kDragThreshold = 10;
    static constexpr qreal kCornerRadius = 6;

    explicit EditorCanvasView(EditorModel& model, QWidget* parent = nullptr);

    // 0.85 x the smaller of available / previewBounds per axis (each bound at least 1).
    static qreal fittedPreviewScale(QSizeF available, const QRectF& previewBounds);
    // Where the spread canvas's centre lies from the preview rectangle's centre (view points, y down).
    static QPointF canvasCentreOffset(const QRectF& previewBounds, const QRectF& totalCanvas, qreal scale);
    // One axis of a drag: o snapped to 0, then d/2, then -d/2 within kSnapDistance (strictly).
    static qreal snapAxis(qreal proposed, qreal overhang);

    qreal previewScale() const { return m_scale; }
    // Where the selected image is drawn (view points); empty without an image.
    QRectF imageRect() const;
    bool isDragging() const { return m_isDragging; }
    bool isDropTargeted() const { return m_isDropTargeted; }

Q_SIGNALS:
    void browseRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void relayout();
    void setDropTargeted(bool targeted);

    EditorModel& m_model;
    MonitorPreviewView* m_monitors = nullptr;
    QWidget* m_empty = nullptr;
    CoolDarkButton* m_browse = nullptr;
    qreal m_scale = 1;
    QRectF m_previewRect;
    bool m_pressOnImage = false;
    QPointF m_pressPoint;
    QSizeF m_dragStartOffset;
    bool m_isDragging = false;
    bool m_isDropTargeted = false;
    // The placement as drawn: the model's, or on its way there while animating.
    struct Placement {
        qreal scale = 1;
        QSizeF offset;
    };
    Placement drawnPlacement() const;
    std::optional<Placement> m_animateFrom; // requested, starts with the next change
    Placement m_from;
    int m_animatedIndex = -1;
    QVariantAnimation* m_placementAnimation = nullptr;
    QVariantAnimation* m_dropRingAnimation = nullptr;
    qreal m_dropRingOpacity = 0;
    // Draws the selected picture at target, of which `visible` is in view.
    void drawPicture(QPainter& p, const QRectF& target, const QRectF& visible);
    // The picture is scaled whole up to this many times the view's pixels.
    static constexpr qint64 kWholeScaleViews = 4;
    qint64 m_cachedKey = 0;
    // The part of the picture m_cached holds; null: the whole picture.
    QRect m_cachedPart;
    QPixmap m_cached;
    // Keeps a scaled picture (or part of one, `part` not null) for the paints to come.
    void keepScaled(qint64 key, QRect part, const QImage& scaled);
    // A picture not drawn before, being scaled on a reader thread: which one, at what size.
    struct Scaling {
        qint64 key = 0;
        QSize size;
        bool operator==(const Scaling&) const = default;
    };
    std::optional<Scaling> m_scaling;
    void startScaling(const QImage& image, QSize pixelSize);
};

} // namespace lunessa
