#pragma once

#include "ui/IconImage.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>

#include <optional>

namespace lunessa {

class DecorationEffect;

// A plain-style button of the gallery drawn from a description: an optional
// filled and outlined rounded shape with an optional shadow, an optional
// icon and a text. Disabled buttons draw at a given opacity.
class PaintedButton : public QAbstractButton {
    Q_OBJECT

public:
    struct Look {
        std::optional<QColor> fill;
        std::optional<QColor> border;
        qreal cornerRadius = 6;
        std::optional<QColor> shadow;
        qreal shadowRadius = 0;
        qreal shadowY = 0;
        IconImage icon;
        QSizeF iconSize{12, 12};
        QColor iconTint;
        QFont font;
        QColor textColour;
        qreal horizontalPadding = 12;
        std::optional<int> height;     // fixed height; else text + vertical padding
        qreal verticalPadding = 0;
        qreal spacing = 6;
        bool leading = false;          // content at the leading edge, filling the width
        qreal disabledOpacity = 0.45;
    };

    PaintedButton(const QString& text, Look look, QWidget* parent = nullptr);

    const Look& look() const { return m_look; }
    qreal shownOpacity() const { return isEnabled() ? 1.0 : m_look.disabledOpacity; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    Look m_look;
    DecorationEffect* m_effect = nullptr;
};

} // namespace lunessa
