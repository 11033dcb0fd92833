#pragma once

#include <QWidget>

class QVariantAnimation;

namespace lunessa {

// The shimmering placeholder of a preview still being read: a horizontal
// panel-surface-panel gradient whose highlight sweeps from left to right
// every 1.4 seconds while the block is shown. It fills the space it is given.
class SkeletonBlock : public QWidget {
    Q_OBJECT

public:
    explicit SkeletonBlock(QWidget* parent = nullptr);

    // Corner radius of the block's clip (a capsule when half the height).
    void setCornerRadius(qreal radius);
    // Position of the highlight in block widths: -1 at the start, 2 at the end.
    qreal phase() const { return m_phase; }

    // Paints a block of this phase into a rectangle (also used by cards).
    static void paintBlock(QPainter& painter, const QRectF& rect, qreal phase, qreal radius);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVariantAnimation* m_animation = nullptr;
    qreal m_phase = -1;
    qreal m_radius = 0;
};

} // namespace lunessa
