#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace lunessa {

class EditorButton;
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

    EditorButton* zoomInButton() const { return m_zoomIn; }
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

} // namespace lunessa
