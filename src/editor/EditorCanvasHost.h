#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace lunessa {

class EditorButton;
class EditorCanvasView;
class EditorModel;

// The floating bar under the canvas: zoom out, the zoom percentage, zoom in,
// fit to canvas and mirror, all on the selected image.
class ZoomBar : public QWidget {
    Q_OBJECT

public:
    static constexpr double kStep = 0.1;
    static constexpr double kMinimumScale = 0.1;
    static constexpr double kMaximumScale = 3.0;

    explicit ZoomBar(EditorModel& model, QWidget* parent = nullptr);

    // "100%": the scale x 100, rounded half away from zero.
    static QString percentText(double scale);
    // One zoom step, kept within 0.1 ... 3.0 (lower bound first).
    static double steppedScale(double scale, double step);

    EditorButton* zoomOutButton() const { return m_zoomOut; }
    EditorButton* zoomInButton() const { return m_zoomIn; }
    EditorButton* fitButton() const { return m_fit; }
    EditorButton* flipButton() const { return m_flip; }
    QString shownPercent() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    EditorModel& m_model;
    EditorButton* m_zoomOut = nullptr;
    EditorButton* m_zoomIn = nullptr;
    EditorButton* m_fit = nullptr;
    EditorButton* m_flip = nullptr;
    QLabel* m_percent = nullptr;
};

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
