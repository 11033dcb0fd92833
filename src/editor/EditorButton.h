#pragma once

#include "ui/AppIcon.h"
#include "ui/Typography.h"

#include <QAbstractButton>
#include <QVariantAnimation>
#include <QColor>
#include <QMargins>
#include <optional>

class QPainter;

namespace lunessa {

class HoverReader;

// The small turning arc that shows work under way: a faint ring with a 100°
// arc at `angle` degrees, in `colour`, inside `rect`.
void paintBusyArc(QPainter& painter, const QRectF& rect, qreal angle, const QColor& colour);
// The arc's turn for `owner`: 0 to 360 degrees every 0.9 s, repainting the
// owner on every step; started and stopped by the owner.
QVariantAnimation* busyArcTurn(QWidget* owner);

// The four button looks of the editor screen. A look only decorates the
// button's label by state; the label (icon, text, font, padding) is the owner's.
enum class EditorButtonStyle {
    inspectorRow,     // clickable inspector rows: only dims while pressed
    hoverRow,         // the header's Gallery button
    headerSecondary,  // the header's Preview and Save
    hud,              // the zoom bar's buttons
};

// What a style draws in one state: the fill of the radius-7 shape behind the
// label (none: nothing), its 1-point border, the label tint (none: the label's
// own colours) and the opacity of the whole.
struct EditorButtonLook {
    std::optional<QColor> fill;
    std::optional<QColor> border;
    std::optional<QColor> tint;
    qreal opacity = 1;
    bool operator==(const EditorButtonLook&) const = default;
};

EditorButtonLook editorButtonLook(EditorButtonStyle style, bool isEnabled, bool isPressed, bool isHovered,
                                  bool isActive = false);

// A painted button in one of the editor's styles: an optional icon and an
// optional text side by side, in the given font and colours, with padding and
// a fixed height. The hover look follows HoverReader.
class EditorButton : public QAbstractButton {
    Q_OBJECT

public:
    struct Label {
        std::optional<AppIcon> icon;
        QSizeF iconSize{14, 14};
        QColor iconColour;
        QString text;
        QFont font;
        QColor textColour;
        qreal spacing = 4;
        int horizontalPadding = 0;
        int height = 26;
        std::optional<QSize> fixedSize; // e.g. the 30 x 30 zoom-bar buttons
    };

    EditorButton(EditorButtonStyle style, Label label, QWidget* parent = nullptr);

    bool isActive() const { return m_active; }
    void setActive(bool active);
    bool isHovered() const;
    EditorButtonLook currentLook() const;
    void setLabelText(const QString& text);
    // While busy, a turning arc stands in place of the icon and the button is
    // drawn undimmed even while disabled.
    bool isBusy() const { return m_busy; }
    void setBusy(bool busy);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    EditorButtonStyle m_style;
    Label m_label;
    bool m_active = false;
    bool m_busy = false;
    HoverReader* m_hover = nullptr;
    QVariantAnimation* m_spin = nullptr;
};

} // namespace lunessa
