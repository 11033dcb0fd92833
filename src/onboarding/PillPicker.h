#pragma once

#include "model/WallpaperType.h"
#include "onboarding/Transition.h"

#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>

namespace lunessa {

class Clock;

// A segmented row of three pills, one per wallpaper type, in which an accent
// highlight slides to the pill that is clicked. Clicking the selected pill
// does nothing; clicking another selects it (0.32 s slide) and then reports
// (old, new) through onChange.
class PillPicker : public QWidget {
    Q_OBJECT
public:
    // The order of the pills on screen and of the arrow keys.
    static constexpr std::array<WallpaperType, 3> order{WallpaperType::dynamic, WallpaperType::appearance,
                                                        WallpaperType::standard};
    static constexpr int slideMs = 320;
    static QEasingCurve slideCurve();

    using ChangeHandler = std::function<void(WallpaperType from, WallpaperType to)>;

    PillPicker(WallpaperType selection, Clock& clock, ChangeHandler onChange, QWidget* parent = nullptr);

    WallpaperType selection() const { return m_selection; }
    // Sets the selection with the slide, without reporting it (the modal's
    // arrow keys change it this way and pulse on their own).
    void setSelection(WallpaperType type);
    // A click on the pill of this type.
    void select(WallpaperType type);

    // The pill of a type and the highlight as drawn now, in widget coordinates.
    QRectF pillRect(WallpaperType type) const;
    QRectF highlightRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void slideTo(WallpaperType type);
    qint64 nowMs() const;

    WallpaperType m_selection;
    Clock& m_clock;
    ChangeHandler m_onChange;
    // The highlight's left edge and width, in units of pills.
    Transition m_highlightLeft;
    QTimer m_frames;
    int m_pressed = -1;
};

} // namespace lunessa
