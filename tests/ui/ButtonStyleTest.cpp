/*
 * Checks the dark button at three levels: the look computed from its flags and state, the size
 * hints computed from font metrics, and the pixels of real buttons grabbed from a host widget. The
 * pixel test compares colours through channelDistance, which allows for rounding, and gets the
 * expected colour of translucent buttons from blend. The rounded rectangle is tested separately,
 * by asking which points its path contains.
 */
#include "ui/CoolDarkButton.h"
#include "ui/CoolDarkPalette.h"
#include "ui/ContinuousRoundedRect.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QWidget>

using namespace lunessa;
namespace P = CoolDarkPalette;

namespace {

using Size = CoolDarkButtonStyle::Size;

// Returns the largest difference among red, green and blue and ignores alpha: (10, 20, 30) against
// (12, 20, 25) gives 5. With the maximum, one wrong channel cannot be averaged away by two right
// ones.
int channelDistance(QColor a, QColor b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// Computes what painting at the given opacity leaves on an opaque background: a channel of 200
// over 100 at 0.8 gives 160 + 20 = 180. The painter may round differently, so callers compare the
// result with a small tolerance.
QColor blend(QColor over, QColor under, qreal alpha)
{
    auto mix = [&](int o, int u) { return int(std::lround(o * alpha + u * (1 - alpha))); };
    return QColor(mix(over.red(), under.red()), mix(over.green(), under.green()), mix(over.blue(), under.blue()));
}

} // namespace

TEST(ButtonLook, LooksForEveryFlagAndState)
{
    struct Case {
        bool primary, success, enabled, pressed;
        QColor fill;
        bool border;
        QColor label;
        bool shadow;
        qreal opacity;
    };
    // The nine rows are part of the sixteen combinations of the four flags, so a rule for another
    // combination needs a row of its own.
    const Case cases[] = {
        {false, false, true, false, P::surface, true, P::textSecondary, false, 1.0},
        {false, false, true, true, P::surface, true, P::textSecondary, false, 0.8},
        {false, false, false, false, P::surface, true, P::textSecondary, false, 0.5}, // keeps its border
        {true, false, true, false, P::accent, false, P::textPrimary, true, 1.0},
        {true, false, true, true, P::accent, false, P::textPrimary, true, 0.8},       // pressed keeps the shadow
        {true, false, false, true, P::accent, false, P::textPrimary, false, 0.5},     // disabled ignores pressed
        {false, true, true, false, P::success, false, P::textPrimary, true, 1.0},
        {true, true, true, false, P::success, false, P::textPrimary, true, 1.0},      // success wins
        {true, true, false, false, P::success, false, P::textPrimary, false, 0.5},
    };
    for (const Case& c : cases) {
        // Message writes a bool as a word, so a disabled, pressed primary row is traced as
        // truefalsefalsetrue, in the order of the struct's fields.
        SCOPED_TRACE(testing::Message() << c.primary << c.success << c.enabled << c.pressed);
        const ButtonLook look = buttonLook({c.primary, c.success, Size::regular}, c.enabled, c.pressed);
        EXPECT_EQ(look.fill, c.fill);
        EXPECT_EQ(look.border.has_value(), c.border);
        // A failed EXPECT does not end the test, so the optional is tested again before it is
        // dereferenced.
        if (look.border) {
            EXPECT_EQ(*look.border, P::border);
        }
        EXPECT_EQ(look.label, c.label);
        EXPECT_EQ(look.shadow.has_value(), c.shadow);
        if (look.shadow) {
            // The shadow is the fill colour at alpha 77, about 0.3 of full opacity, so it changes
            // with the fill when success replaces primary.
            EXPECT_EQ(*look.shadow, QColor(c.fill.red(), c.fill.green(), c.fill.blue(), 77));
        }
        EXPECT_DOUBLE_EQ(look.opacity, c.opacity);
    }
}

TEST(CoolDarkButton, RegularIsLabelPlusTwentyAndCompactAtLeastThirty)
{
    CoolDarkButton regular(QStringLiteral("Apply"), {true, false, Size::regular});
    const QFontMetricsF body(CoolDarkButtonStyle::labelFont(Size::regular));
    // Rounding up keeps a fractional font height from being cut: 15.7 + 20 gives 36.
    EXPECT_EQ(regular.sizeHint().height(), int(std::ceil(body.height() + 20)));
    EXPECT_EQ(regular.sizeHint().width(), int(std::ceil(body.horizontalAdvance(QStringLiteral("Apply")) + 32)));
    EXPECT_EQ(CoolDarkButtonStyle::labelFont(Size::regular).pixelSize(), 13);
    EXPECT_EQ(CoolDarkButtonStyle::labelFont(Size::compact).pixelSize(), 12);
    EXPECT_EQ(CoolDarkButtonStyle::labelFont(Size::compact).weight(), QFont::DemiBold);

    CoolDarkButton compact(QStringLiteral("x"), {false, false, Size::compact});
    EXPECT_EQ(compact.sizeHint().height(), 30);
    const QFontMetricsF callout(CoolDarkButtonStyle::labelFont(Size::compact));
    // Compact buttons add 24 pixels to the width of the label, against 32 for regular ones.
    EXPECT_EQ(compact.sizeHint().width(), int(std::ceil(callout.horizontalAdvance(QStringLiteral("x")) + 24)));
}

// Renders buttons on the darkest background and checks the fill, the outline
// that spills half a point outside, the shadow and the opacity states.
TEST(CoolDarkButton, RendersFillOutlineShadowAndOpacity)
{
    QWidget host;
    // A filled background of known colour is what the probes outside the buttons and the blended
    // colours are measured against.
    host.setAutoFillBackground(true);
    QPalette pal = host.palette();
    pal.setColor(QPalette::Window, P::fieldBackground);
    host.setPalette(pal);
    host.resize(400, 200);

    auto* primary = new CoolDarkButton(QStringLiteral("Go"), {true, false, Size::regular}, &host);
    primary->setGeometry(QRect(QPoint(40, 30), primary->sizeHint()));
    auto* secondary = new CoolDarkButton(QStringLiteral("Go"), {false, false, Size::regular}, &host);
    secondary->setGeometry(QRect(QPoint(200, 30), secondary->sizeHint()));
    auto* disabled = new CoolDarkButton(QStringLiteral("Go"), {true, false, Size::regular}, &host);
    disabled->setGeometry(QRect(QPoint(40, 120), disabled->sizeHint()));
    disabled->setEnabled(false);
    auto* pressed = new CoolDarkButton(QStringLiteral("Go"), {false, true, Size::regular}, &host);
    pressed->setGeometry(QRect(QPoint(200, 120), pressed->sizeHint()));
    pressed->setDown(true);

    // The grab renders the host and its children without showing a window.
    const QImage image = host.grab().toImage();
    // Coordinates are relative to the button, so a negative x reads the host's background to its
    // left. They index the image directly, which fits a device pixel ratio of 1.
    auto at = [&](QWidget* w, int x, int y) { return image.pixelColor(w->x() + x, w->y() + y); };
    const int midY = primary->height() / 2;

    // Fill, away from the label.
    EXPECT_LE(channelDistance(at(primary, 4, midY), P::accent), 1);
    // Four pixels in is past the outline and still within the side padding, so neither the outline
    // nor the label affects the colour.
    EXPECT_LE(channelDistance(at(secondary, 4, midY), P::surface), 1);
    // A disabled primary button is drawn at half opacity and has no shadow.
    EXPECT_LE(channelDistance(at(disabled, 4, midY), blend(P::accent, P::fieldBackground, 0.5)), 2);
    // A distance of 0 allows no tolerance, so even a faint shadow on the disabled button fails.
    EXPECT_LE(channelDistance(at(disabled, -4, midY), P::fieldBackground), 0);
    // A pressed success button keeps its colour at 0.8.
    EXPECT_LE(channelDistance(at(pressed, 4, midY), blend(P::success, P::fieldBackground, 0.8)), 3);

    // The primary shadow tints the background next to the button.
    const QColor nearShadow = at(primary, -3, midY);
    // The first check shows that there is a shadow, the next that it has the accent's blue tint
    // and is not a neutral grey.
    EXPECT_GT(channelDistance(nearShadow, P::fieldBackground), 3);
    EXPECT_GT(nearShadow.blue(), nearShadow.red());
    // Far away there is nothing.
    EXPECT_EQ(at(primary, -25, midY), P::fieldBackground);
    // The secondary outline: its outer half lies just outside the button.
    EXPECT_GT(channelDistance(at(secondary, -1, midY), P::fieldBackground), 3);
    // Only one column may be touched by the outline. An exact match in the second also shows that
    // a secondary button casts no shadow.
    EXPECT_EQ(at(secondary, -2, midY), P::fieldBackground);
    // Corners are rounded: the very corner pixel is background.
    EXPECT_LE(channelDistance(at(secondary, 0, 0), P::fieldBackground), 8);
}

TEST(ContinuousRoundedRect, StaysInsideItsRectangleAndFallsBackForSmallShapes)
{
    const QRectF rect(10, 20, 100, 40);
    const QPainterPath path = continuousRoundedRect(rect, 7);
    // The hundredth of a pixel of slack absorbs floating-point error in the bounds of the curves.
    EXPECT_TRUE(rect.adjusted(-0.01, -0.01, 0.01, 0.01).contains(path.boundingRect()));
    EXPECT_TRUE(path.contains(rect.center()));
    EXPECT_FALSE(path.contains(QPointF(10.5, 20.5)));
    // Straight edges start 1.53 radii from the corner.
    EXPECT_TRUE(path.contains(QPointF(10 + 7 * 1.53 + 0.5, 20.2)));
    // A capsule: radius half the height.
    const QPainterPath capsule = continuousRoundedRect(QRectF(0, 0, 60, 14), 7);
    // A corner of radius 7 would use 7 * 1.53 = 10.71 along each edge. Two of them fit the height
    // of 40 above, but need 21.42 where the capsule has only 14, so this shape takes the fallback.
    EXPECT_FALSE(capsule.contains(QPointF(0.5, 0.5)));
    EXPECT_TRUE(capsule.contains(QPointF(7, 7)));
}
