#pragma once

#include "model/DisplayInfo.h"

#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace lunessa {

// The layout of the connected displays drawn over the spread image: each
// panel's outline with a name tag, each bezel's frame, and everything outside
// the panels dimmed. It takes no pointer events, so drags reach the image.
class MonitorPreviewView : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal kClippedDimming = 0.62;

    explicit MonitorPreviewView(QWidget* parent = nullptr);

    // screens: frames pushed apart by the bezels; bounds: their union grown by
    // the bezels (global points, y up); previewScale: view points per global point.
    void setLayout(const QList<DisplayInfo>& screens, const QRectF& bounds, qreal previewScale);

    // A global rectangle (y up) in the preview's own space (y down).
    static QRectF mapRect(const QRectF& global, const QRectF& bounds, qreal scale);
    // The display's frame grown by its bezel, mapped.
    static QRectF outerBezelRect(const DisplayInfo& display, const QRectF& bounds, qreal scale);
    // What is dimmed: the canvas less every panel. Overlapping panels (mirrored
    // displays) are one hole, so a shown area is never dimmed as lost.
    static QPainterPath outsidePanelsPath(const QRectF& canvas, const QList<QRectF>& panels);

    // Draws the whole preview into a canvas of the given size.
    static void paintPreview(QPainter& painter, const QSizeF& canvas, const QList<DisplayInfo>& screens,
                             const QRectF& bounds, qreal scale, qreal dimming);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<DisplayInfo> m_screens;
    QRectF m_bounds;
    qreal m_scale = 1;
    qreal m_dimming = kClippedDimming;
};

} // namespace lunessa
