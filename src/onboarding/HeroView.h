#pragma once

#include "model/WallpaperType.h"
#include "onboarding/HeroClock.h"
#include "onboarding/HeroPhotos.h"
#include "onboarding/PanelSlice.h"
#include "onboarding/Transition.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <array>

namespace lunessa {

class Clock;

// The creation modal's illustration: three drawn monitors (a large one between
// two smaller ones) across which one picture is spread, a coloured glow from
// the bottom and a credit line; for Light & Dark a day picture that gives way
// to a night one on a 7-second loop, for Dynamic four pictures of the day on a
// 12-second loop with a clock caption. A change of type cross-fades over 0.4 s.
//
// Frames come at most 30 times a second (never faster than the display's
// refresh) and only while something moves (not for Static, not with reduced
// motion, not while hidden); a frame that would look like the last one is not
// painted, and one whose scenes keep their weights repaints only the monitors
// and the text below them. All time is read
// from the clock, so a ManualClock drives it in tests.
class HeroView : public QWidget {
    Q_OBJECT
public:
    static constexpr int frameIntervalMs = 33;
    static constexpr int crossFadeMs = 400;

    // The row of monitors for a view size: the spread, the three frames in it
    // (left, main, right) and where the row's top-left lies in the view.
    struct Geometry {
        QSizeF spread;
        std::array<QRectF, 3> frames;
        QPointF rowOrigin;
    };
    static Geometry geometry(QSizeF viewSize);

    HeroView(WallpaperType selectedType, bool reduceMotion, Clock& clock, QWidget* parent = nullptr);

    WallpaperType selectedType() const { return m_type; }
    // Cross-fades to the type's scene.
    void setSelectedType(WallpaperType type);
    qreal monitorScale() const { return m_monitorScale; }
    void setMonitorScale(qreal scale);
    // Rounds the view's top corners (it sits at the top of a rounded card);
    // what lies outside them is left to the widgets below.
    void setTopCornerRadius(qreal radius);
    bool reduceMotion() const { return m_reduceMotion; }

    // The clock of the frame drawn now: (0, midday) with reduced motion, else
    // the absolute time for both loops (held while the timeline is paused).
    HeroClock currentClock() const;
    bool isTimelineRunning() const;
    // How much of each type's scene shows now (0..1), in declaration order.
    qreal sceneOpacity(WallpaperType type) const;
    // The clock caption's text ("12:00" style) for the current frame.
    QString clockCaption() const;
    // The credit links drawn in the last frame with their rectangles (only
    // those of visible credits take clicks).
    struct LinkArea {
        QRectF rect;
        QUrl url;
    };
    QList<LinkArea> linkAreas() const { return m_links; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void updateTimer();
    // What the current frame shows, as numbers; a tick repaints only when it
    // differs from the painted frame's, and only the parts that changed.
    QList<int> frameSignature() const;
    void repaintChanges();
    // What a monitor's frames share, made once for its size: the rounded
    // mask, the rim, and each picture cut to the monitor at its pixels.
    struct MonitorLook {
        PanelSlice slice;
        QSizeF size;
        qreal dpr = 0;
        QImage mask;
        QImage rim;
        QHash<int, QImage> photos; // by ImageResource
    };
    MonitorLook& monitorLook(int index, const QRectF& frame, const PanelSlice& slice, qreal dpr);
    QImage monitorPhoto(MonitorLook& look, ImageResource resource);
    void paintMonitor(QPainter& painter, int index, const QRectF& frame, const PanelSlice& slice,
                      const HeroClock& clock);
    void paintScenes(QPainter& painter, MonitorLook& look, const HeroClock& clock);
    void paintCredits(QPainter& painter, const HeroClock& clock);
    void paintCaption(QPainter& painter, const HeroClock& clock);
    qreal paintCredit(QPainter& painter, const QPointF& baselineCentre, qreal opacity, bool recordLinks,
                      const PhotoCreditInfo& credit);
    qint64 nowMs() const;

    WallpaperType m_type;
    bool m_reduceMotion;
    Clock& m_clock;
    qreal m_monitorScale = 1.0;
    qreal m_topCornerRadius = 0;
    QImage m_background; // the background with the glow of m_backgroundGlow
    QColor m_backgroundGlow;
    std::array<Transition, 3> m_scenes; // by WallpaperType's declaration order
    mutable double m_heldTime = 0;
    QTimer m_frames;
    QList<LinkArea> m_links;
    QList<int> m_paintedSignature;
    std::array<MonitorLook, 3> m_looks; // left, main, right
};

} // namespace lunessa
