/*
 * Exercises the toast overlay against a clock that the tests move by hand, so no test really
 * waits. Each test attaches an overlay to a hidden host widget, sets or clears its text and
 * advances the clock to see when the text goes. A new text starts a two-second wait, and the end
 * of that wait clears the message if the same text is shown then.
 */
#include "ui/ToastOverlay.h"
#include "ui/ToastView.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QWidget>

using namespace lunessa;
using namespace std::chrono_literals;

namespace {

class ToastOverlayTest : public testing::Test {
protected:
    // Members are destroyed in reverse order, so the clock outlives the host widget.
    ManualClock clock;
    QWidget host;
    ToastOverlay* overlay = nullptr;

    void attach(std::optional<QString> initial = std::nullopt)
    {
        host.resize(600, 400);
        overlay = toastOverlay(&host, 70, std::move(initial), clock);
    }
};

} // namespace

TEST_F(ToastOverlayTest, ClearsTwoSecondsAfterTheLatestText)
{
    attach();
    overlay->setMessage(QStringLiteral("A"));
    clock.advance(1000ms);
    overlay->setMessage(QStringLiteral("B"));
    clock.advance(1000ms); // A's wait ends and finds B
    EXPECT_EQ(overlay->message(), QStringLiteral("B"));
    clock.advance(999ms);
    EXPECT_EQ(overlay->message(), QStringLiteral("B"));
    clock.advance(1ms);
    EXPECT_EQ(overlay->message(), std::nullopt);
}

// The wait compares texts, not occasions: A set at 0 ms and again at 1000 ms goes at 2000 ms, one
// second after its second showing.
TEST_F(ToastOverlayTest, SameTextSetAgainAfterAClearIsClearedByTheFirstWait)
{
    attach();
    overlay->setMessage(QStringLiteral("A"));
    clock.advance(500ms);
    overlay->setMessage(std::nullopt);
    EXPECT_EQ(overlay->message(), std::nullopt); // nil removes at once
    clock.advance(500ms);
    overlay->setMessage(QStringLiteral("A"));
    clock.advance(1000ms); // two seconds after the first A
    EXPECT_EQ(overlay->message(), std::nullopt);
}

TEST_F(ToastOverlayTest, RepeatingTheShownTextIsNoChange)
{
    attach();
    QSignalSpy changes(overlay, &ToastOverlay::messageChanged);
    overlay->setMessage(QStringLiteral("Saved"));
    EXPECT_EQ(clock.sleeperCount(), 1);
    clock.advance(1500ms);
    overlay->setMessage(QStringLiteral("Saved"));
    // Still one sleeper: the repeat at 1500 ms neither adds a wait nor extends the first, which
    // ends at 2000 ms.
    EXPECT_EQ(clock.sleeperCount(), 1);
    EXPECT_EQ(changes.count(), 1);
    clock.advance(500ms);
    EXPECT_EQ(overlay->message(), std::nullopt);
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(ToastOverlayTest, ClearingStartsNoWait)
{
    attach();
    overlay->setMessage(QStringLiteral("A"));
    clock.advance(2000ms);
    EXPECT_EQ(clock.sleeperCount(), 0);
    overlay->setMessage(std::nullopt);
    EXPECT_EQ(clock.sleeperCount(), 0);
}

TEST_F(ToastOverlayTest, InitialMessageIsShownButNeverTimed)
{
    attach(QStringLiteral("Welcome back"));
    EXPECT_EQ(clock.sleeperCount(), 0);
    EXPECT_EQ(overlay->toastView()->message(), QStringLiteral("Welcome back"));
    // The host is never shown, so isVisible() would be false here whatever the overlay did.
    EXPECT_TRUE(overlay->toastView()->isVisibleTo(&host));
    clock.advance(10s);
    EXPECT_EQ(overlay->message(), QStringLiteral("Welcome back"));
}

TEST_F(ToastOverlayTest, CardSitsTopCentreAndKeepsItsTextWhileLeaving)
{
    attach(QStringLiteral("Exported 3 wallpapers."));
    const QRect card = overlay->toastView()->geometry();
    EXPECT_EQ(card.top(), 70);
    // Centring in whole pixels can be off by one when the widths differ in parity.
    EXPECT_NEAR(card.center().x(), host.rect().center().x(), 1);
    EXPECT_EQ(overlay->geometry(), host.rect());

    overlay->setMessage(std::nullopt);
    EXPECT_EQ(overlay->toastView()->message(), QStringLiteral("Exported 3 wallpapers."));
}

TEST_F(ToastOverlayTest, DestroyedOverlayIsLeftAloneByItsWait)
{
    attach();
    overlay->setMessage(QStringLiteral("A"));
    delete overlay;
    clock.advance(3s); // must not touch the destroyed overlay
    EXPECT_EQ(clock.sleeperCount(), 0);
}

TEST(ToastView, LongTextWrapsWithinTheGivenWidth)
{
    ToastView view(QStringLiteral("A rather long notice that cannot fit on one line of a narrow card at all"));
    // At 10000 pixels the text needs no wrapping, which gives the height of a single line to
    // compare with.
    const int oneLine = view.heightForWidth(10000);
    EXPECT_EQ(view.sizeHint().height(), oneLine);
    EXPECT_GT(view.heightForWidth(160), oneLine);
}
