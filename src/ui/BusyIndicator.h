#pragma once

#include <QColor>
#include <QWidget>

class QTimer;

namespace lunessa {

// A small indeterminate progress indicator: a ring of fading spokes that
// turns while the indicator is shown.
class BusyIndicator : public QWidget {
    Q_OBJECT

public:
    explicit BusyIndicator(QColor tint, int diameter = 16, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(m_diameter, m_diameter); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor m_tint;
    int m_diameter;
    int m_step = 0;
    QTimer* m_timer = nullptr;
};

} // namespace lunessa
