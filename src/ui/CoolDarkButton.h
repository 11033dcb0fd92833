#pragma once

#include <QColor>
#include <QFont>
#include <QPushButton>

#include <optional>

namespace lunessa {

class DecorationEffect;

// The button look of the whole interface: a rounded filled button in three
// looks (secondary, primary, success) and two sizes.
struct CoolDarkButtonStyle {
    enum class Size { regular, compact };

    bool isPrimary = false;
    bool isSuccess = false; // wins over isPrimary
    Size size = Size::regular;

    bool operator==(const CoolDarkButtonStyle&) const = default;

    // Body (regular) or callout (compact), semibold.
    static QFont labelFont(Size size);

    static constexpr qreal cornerRadius = 7;
    static constexpr qreal shadowRadius = 8;
    static qreal horizontalPadding(Size size) { return size == Size::regular ? 16 : 12; }
    static qreal verticalPadding(Size size) { return size == Size::regular ? 10 : 7; }
    // Compact buttons are at least this high; regular ones have no minimum.
    static std::optional<qreal> minimumHeight(Size size)
    {
        return size == Size::compact ? std::optional<qreal>(30) : std::nullopt;
    }
};

// What a button of a style looks like in one state.
struct ButtonLook {
    QColor fill;
    std::optional<QColor> border;  // 1-point outline centred on the edge
    QColor label;
    std::optional<QColor> shadow;  // radius 8, no offset
    qreal opacity = 1.0;

    bool operator==(const ButtonLook&) const = default;
};

ButtonLook buttonLook(const CoolDarkButtonStyle& style, bool isEnabled, bool isPressed);

// A push button drawn in CoolDarkButtonStyle. The widget's rectangle is the
// filled shape; the outline and the shadow reach outside it without taking
// room in the layout. An icon, when set, is drawn before the text.
// Its graphics-effect slot holds the DecorationEffect that draws these looks.
class CoolDarkButton : public QPushButton {
    Q_OBJECT
public:
    explicit CoolDarkButton(QWidget* parent = nullptr);
    CoolDarkButton(const QString& text, CoolDarkButtonStyle style = {}, QWidget* parent = nullptr);

    ButtonLook currentLook() const { return buttonLook(m_style, isEnabled(), isDown()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void syncLook();

    CoolDarkButtonStyle m_style;
    DecorationEffect* m_decoration = nullptr;
    ButtonLook m_shownLook;
};

} // namespace lunessa
