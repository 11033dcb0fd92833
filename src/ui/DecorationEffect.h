#pragma once

#include <QGraphicsEffect>
#include <QMarginsF>

#include <functional>

namespace lunessa {

// Lets a widget draw decorations that reach outside its own rectangle (drop
// shadows, an outline centred on the edge, a focus ring) without taking room
// in the layout: the widget keeps its exact size, and the decorations are
// painted around it by this effect, below and above the widget's own content.
// All painting happens in the widget's logical coordinates.
class DecorationEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    using Painter = std::function<void(QPainter& painter, const QRectF& widgetRect)>;

    explicit DecorationEffect(QObject* parent = nullptr);

    // How far the decorations may reach outside the widget.
    void setOutset(const QMarginsF& outset);
    QMarginsF outset() const { return m_outset; }

    // Painted before (below) and after (above) the widget's own content.
    void setBehind(Painter painter) { m_behind = std::move(painter); }
    void setAbove(Painter painter) { m_above = std::move(painter); }

    // Called at the start of every paint, before anything is drawn, so the
    // owner can bring its look (and the opacity) up to date.
    void setPrepare(std::function<void()> prepare) { m_prepare = std::move(prepare); }

    // Opacity of the whole: decorations and content together.
    void setOpacity(qreal opacity, bool repaint = true);
    qreal opacity() const { return m_opacity; }

    QRectF boundingRectFor(const QRectF& rect) const override;

    // Repaints the widget and the decorated area around it.
    void refresh();

protected:
    void draw(QPainter* painter) override;

private:
    QMarginsF m_outset;
    Painter m_behind;
    Painter m_above;
    std::function<void()> m_prepare;
    qreal m_opacity = 1.0;
};

} // namespace lunessa
