/*
 * Drives the shared controls with synthetic events and checks the state, signals and pixels that
 * result. The hover tests send enter and leave events themselves and set the application state by
 * hand, so they do not wait for a real pointer. The focus test needs an active window, because a
 * widget gets keyboard focus only there, and it waits for the ring's animation before it reads
 * pixels.
 */
#include "ui/CoolDarkPalette.h"
#include "ui/CoolDarkTextField.h"
#include "ui/HoverReader.h"
#include "ui/SectionHeader.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace lunessa;

namespace {

void sendEnter(QWidget* w)
{
    // sendEvent delivers before it returns, so the event can live on the stack and the hover state
    // can be read straight afterwards.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(w, &enter);
}

void sendLeave(QWidget* w)
{
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w, &leave);
}

} // namespace

TEST(HoverReader, FlagNeedsPointerEnabledAndActiveApplication)
{
    QWidget control;
    control.resize(40, 20);
    control.show();
    HoverReader hover(&control);
    // Hover is reported only while the application is active, and the test process may not be, so
    // the state is set explicitly.
    hover.setApplicationState(Qt::ApplicationActive);
    QSignalSpy changes(&hover, &HoverReader::hoveredChanged);

    EXPECT_FALSE(hover.isHovered());
    sendEnter(&control);
    EXPECT_TRUE(hover.isHovered());

    // Disabling hides the look but remembers the pointer.
    control.setEnabled(false);
    EXPECT_FALSE(hover.isHovered());
    EXPECT_TRUE(hover.isPointerInside());
    control.setEnabled(true);
    // No second enter event was sent: the hover returns from the remembered pointer alone.
    EXPECT_TRUE(hover.isHovered());

    // So does deactivating the application.
    hover.setApplicationState(Qt::ApplicationInactive);
    EXPECT_FALSE(hover.isHovered());
    hover.setApplicationState(Qt::ApplicationActive);
    EXPECT_TRUE(hover.isHovered());

    sendLeave(&control);
    EXPECT_FALSE(hover.isHovered());
    // The six changes are on at enter, off and on around disabling, off and on around
    // deactivation, and off at leave. A signal sent without a change would raise the count.
    EXPECT_EQ(changes.count(), 6);
}

TEST(HoverReader, HidingForgetsThePointer)
{
    QWidget control;
    control.show();
    HoverReader hover(&control);
    hover.setApplicationState(Qt::ApplicationActive);
    sendEnter(&control);
    // Without a hover to lose, the checks after hiding would pass for no reason, so the test stops
    // here if there is none.
    ASSERT_TRUE(hover.isHovered());
    control.hide();
    control.show();
    // Showing the control again must not restore the hover, unlike enabling it again: hiding drops
    // the remembered pointer too.
    EXPECT_FALSE(hover.isHovered());
    EXPECT_FALSE(hover.isPointerInside());
}

// A panel opened from the control takes the pointer with it: when the panel
// closes, the control does not keep its hover look until the pointer returns.
TEST(HoverReader, AnotherWindowOfOursTakingOverForgetsThePointer)
{
    QWidget window;
    auto* control = new QWidget(&window);
    control->resize(40, 20);
    window.resize(100, 60);
    window.show();
    HoverReader hover(control);
    hover.setApplicationState(Qt::ApplicationActive);
    QApplication::setActiveWindow(&window);
    ASSERT_EQ(QApplication::activeWindow(), &window);
    sendEnter(control);
    ASSERT_TRUE(hover.isHovered());

    QWidget panel;
    panel.resize(80, 40);
    panel.show();
    QApplication::setActiveWindow(&panel);
    ASSERT_EQ(QApplication::activeWindow(), &panel);
    // The control was sent no leave event, so the pointer was forgotten because the panel took
    // over.
    EXPECT_FALSE(hover.isPointerInside());
    panel.close();
    QApplication::setActiveWindow(&window);
    ASSERT_EQ(QApplication::activeWindow(), &window);
    // Activating the window again is not enough. The hover comes back only with the new enter
    // event below.
    EXPECT_FALSE(hover.isHovered());
    sendEnter(control);
    EXPECT_TRUE(hover.isHovered());
}

TEST(CoolDarkTextField, AtLeast36HighAndFocusDrivesTheRing)
{
    QWidget host;
    auto* field = new CoolDarkTextField(QString(), &host);
    EXPECT_GE(field->sizeHint().height(), 36);
    // A layout may shrink the field to its minimum hint, so that hint must keep the height as
    // well.
    EXPECT_GE(field->minimumSizeHint().height(), 36);
    field->setGeometry(20, 20, 200, field->sizeHint().height());
    host.resize(240, 80);
    host.show();
    QApplication::setActiveWindow(&host);

    field->lineEdit()->setFocus();
    // The ring grows by animation, and qWaitFor runs the event loop meanwhile for up to a second.
    // The exact comparison requires the progress to end on 1.0.
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->focusProgress() == 1.0; }, 1000));
    EXPECT_TRUE(field->isFocused());

    // Focused: the outline is accent, and the ring reaches outside the field.
    const QImage image = host.grab().toImage();
    // Half-way down the left side the outline is straight, so the field's first column shows it
    // without the rounded corners. The column before it belongs to the host and can be coloured
    // only by the ring.
    const QColor edge = image.pixelColor(field->x(), field->y() + field->height() / 2);
    EXPECT_GT(edge.blue(), edge.red() + 40);
    const QColor outside = image.pixelColor(field->x() - 1, field->y() + field->height() / 2);
    EXPECT_GT(outside.blue(), outside.red());

    QSignalSpy focus(field, &CoolDarkTextField::focusedChanged);
    field->clearFocus();
    // The focus flag and its signal change at once, while the ring is still fading, so only the
    // pixel check has to wait.
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(focus.count(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->focusProgress() == 0.0; }, 1000));
    const QColor after = host.grab().toImage().pixelColor(field->x(), field->y() + field->height() / 2);
    EXPECT_LT(after.blue(), after.red() + 20);
}

TEST(CoolDarkTextField, TypedTextIsReported)
{
    CoolDarkTextField field(QStringLiteral("Name"));
    QSignalSpy changes(&field, &CoolDarkTextField::textChanged);
    QTest::keyClicks(field.lineEdit(), QStringLiteral("Dune"));
    EXPECT_EQ(field.text(), QStringLiteral("Dune"));
    // keyClicks types one letter at a time, so four letters give four reports.
    EXPECT_EQ(changes.count(), 4);
    EXPECT_EQ(field.placeholder(), QStringLiteral("Name"));
}

TEST(SectionHeader, UpperCaseWithTracking)
{
    SectionHeader header(QStringLiteral("schedule"));
    // The capitals are a property of the font; the text is passed in lower case.
    EXPECT_EQ(header.font().capitalization(), QFont::AllUppercase);
    // With absolute spacing 0.5 means half a pixel between letters. As a percentage it would
    // squeeze them together.
    EXPECT_EQ(header.font().letterSpacingType(), QFont::AbsoluteSpacing);
    EXPECT_DOUBLE_EQ(header.font().letterSpacing(), 0.5);
    EXPECT_EQ(header.font().pixelSize(), 11);
    EXPECT_EQ(header.palette().color(QPalette::WindowText), CoolDarkPalette::textTertiary);
}
