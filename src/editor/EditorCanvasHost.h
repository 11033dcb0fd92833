#pragma once

#include <QWidget>

namespace lunessa {

class EditorCanvasView;
class EditorModel;
class ZoomBar;

// The canvas column's content: the canvas 64 points in from every edge on the
// canvas background, with the zoom bar centred 20 points above the bottom.
class EditorCanvasHost : public QWidget {
    Q_OBJECT

public:
    static constexpr int kCanvasInset = 64;
    static constexpr int kZoomBarBottom = 20;

    explicit EditorCanvasHost(EditorModel& model, QWidget* parent = nullptr);

    EditorCanvasView* canvas() const { return m_canvas; }
    ZoomBar* zoomBar() const { return m_zoomBar; }

    // The open panel for image files; several only for a dynamic wallpaper.
    static void chooseImages(EditorModel& model, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    EditorModel& m_model;
    EditorCanvasView* m_canvas = nullptr;
    ZoomBar* m_zoomBar = nullptr;
    QWidget* m_zoomBarShadow = nullptr;
};

} // namespace lunessa
