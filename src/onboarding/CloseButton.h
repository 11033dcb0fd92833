#pragma once

#include <QAbstractButton>

namespace lunessa {

class HoverReader;

// The creation card's small square close button: an "xmark" on a translucent
// rounded square, brighter while the pointer is over it.
class CloseButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int side = 28;

    explicit CloseButton(QWidget* parent = nullptr);
    bool isHovered() const;
    QSize sizeHint() const override { return QSize(side, side); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    HoverReader* m_hover;
};

} // namespace lunessa
