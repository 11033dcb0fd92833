#pragma once

#include "onboarding/PanelSlice.h"

#include <QWidget>

namespace lunessa {

// Two small drawn monitors side by side showing the beach picture spread
// across both, as if seen through two windows.
class MonitorPairIllustration : public QWidget {
    Q_OBJECT
public:
    MonitorPairIllustration(QSizeF panel, qreal gap, QWidget* parent = nullptr);

    QSizeF spread() const { return {2 * m_panel.width() + m_gap, m_panel.height()}; }
    // The slice of monitor 0 or 1.
    PanelSlice slice(int index) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSizeF m_panel;
    qreal m_gap;
};

} // namespace lunessa
