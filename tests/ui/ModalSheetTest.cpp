/*
 * Tests the sheets that cover their host widget and the menu that marks destructive items. Keys
 * and clicks are sent straight to a sheet or its buttons, and signal spies count the answers. The
 * blocking ask call is answered by a timer that is queued before it. The menu's colour is judged
 * by counting pixels in the rows of a grabbed image.
 */
#include "ui/ActionMenu.h"
#include "ui/ConfirmationSheet.h"
#include "ui/CoolDarkButton.h"
#include "ui/CoolDarkPalette.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace lunessa;

namespace {

// The sheets are drawn inside the host's window, over all of it, and follow
// its size; they are no separate (light, stock) window.
TEST(ModalSheet, CoversItsHostInsideTheWindow)
{
    QWidget host;
    host.resize(700, 500);
    host.show();
    ConfirmationSheet sheet({QStringLiteral("Delete 'A very long preset name that a small box would cut'?"),
                             QStringLiteral("This preset will be removed."), QStringLiteral("Delete")},
                            true, &host);
    sheet.show();
    EXPECT_FALSE(sheet.isWindow());
    EXPECT_EQ(sheet.geometry(), host.rect());
    host.resize(900, 640);
    // A visible widget handles its resize event inside resize(), so the sheet must already have
    // followed without a turn of the event loop.
    EXPECT_EQ(sheet.geometry(), host.rect());
    EXPECT_TRUE(sheet.rect().contains(sheet.card()->geometry()));
    // The whole title is shown, wrapped, never cut.
    auto* title = sheet.card()->findChild<QLabel*>();
    // findChild returns the first label it meets in the card, so this relies on the title being
    // that label.
    ASSERT_TRUE(title);
    EXPECT_TRUE(title->wordWrap());
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet.entranceProgress() == 1; }, 2000));
}

TEST(ConfirmationSheet, DestructiveActionIsNeverTheDefault)
{
    QWidget host;
    host.resize(700, 500);
    host.show();
    // The counts are for one key press; the test multiplies them by the number of widgets that
    // receive the key.
    struct Case {
        bool destructive;
        Qt::Key key;
        int confirmed, cancelled;
    };
    // Return and the keypad's Enter are different keys in Qt, so a destructive sheet must treat
    // both as a refusal.
    for (const Case c : {Case{true, Qt::Key_Return, 0, 1}, Case{true, Qt::Key_Enter, 0, 1},
                         Case{true, Qt::Key_Escape, 0, 1}, Case{false, Qt::Key_Return, 1, 0},
                         Case{false, Qt::Key_Escape, 0, 1}}) {
        ConfirmationSheet sheet({QStringLiteral("Remove?"), QString(), QStringLiteral("Remove")}, c.destructive,
                                &host);
        sheet.show();
        QSignalSpy confirmed(&sheet, &ConfirmationSheet::confirmed);
        QSignalSpy cancelled(&sheet, &ModalSheet::cancelled);
        // Wherever the keyboard is: on the sheet or on either button.
        for (QWidget* target : {static_cast<QWidget*>(&sheet), static_cast<QWidget*>(sheet.actionButton()),
                                static_cast<QWidget*>(sheet.cancelButton())})
            QTest::keyClick(target, c.key);
        // Three widgets each get the key once, so Return on a destructive sheet must give 0
        // confirmations and 3 cancellations. The sheet only reports an answer and stays in place,
        // which lets one sheet serve all three presses.
        EXPECT_EQ(confirmed.count(), 3 * c.confirmed) << c.destructive << " " << c.key;
        EXPECT_EQ(cancelled.count(), 3 * c.cancelled) << c.destructive << " " << c.key;
    }
}

TEST(ConfirmationSheet, ClicksAnswerAndTheBackdropCancels)
{
    QWidget host;
    host.resize(700, 500);
    host.show();
    ConfirmationSheet sheet({QStringLiteral("Remove?"), QString(), QStringLiteral("Remove")}, true, &host);
    sheet.show();
    QSignalSpy confirmed(&sheet, &ConfirmationSheet::confirmed);
    QSignalSpy cancelled(&sheet, &ModalSheet::cancelled);
    // Qt passes a mouse press that a widget ignores on to its parent, so a click on the card could
    // reach the sheet and cancel it. The card has to stop it.
    QTest::mouseClick(sheet.card(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(confirmed.count() + cancelled.count(), 0);
    // The point (3, 3) lies in the corner of the sheet, outside the card.
    QTest::mouseClick(&sheet, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(cancelled.count(), 1);
    QTest::mouseClick(sheet.actionButton(), Qt::LeftButton);
    EXPECT_EQ(confirmed.count(), 1);
    QTest::mouseClick(sheet.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(cancelled.count(), 2);
}

TEST(ConfirmationSheet, AskWaitsForTheAnswerAndRemovesTheSheet)
{
    QWidget host;
    host.resize(700, 500);
    host.show();
    const ConfirmationSheet::Texts texts{QStringLiteral("Remove this image?"), QString(), QStringLiteral("Remove")};
    for (const bool chooseAction : {true, false}) {
        // ask does not return before it has an answer, so the click must be queued first. The
        // timer fires once ask runs its event loop, when the sheet exists and is visible.
        QTimer::singleShot(0, &host, [&] {
            auto* sheet = host.findChild<ConfirmationSheet*>();
            ASSERT_TRUE(sheet);
            EXPECT_TRUE(sheet->isVisible());
            (chooseAction ? sheet->actionButton() : sheet->cancelButton())->click();
        });
        EXPECT_EQ(ConfirmationSheet::ask(texts, true, &host), chooseAction);
        // Objects passed to deleteLater wait for an event loop, and none runs here after ask
        // returns. Flushing the deletions by hand removes the old sheet, which the second round
        // might otherwise find and click.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(host.findChild<ConfirmationSheet*>(), nullptr);
    }
}

// How many pixels of a menu item's row are close to the danger colour.
int dangerPixels(QMenu& menu, QAction* action)
{
    const QImage image = menu.grab().toImage();
    const QRect row = menu.actionGeometry(action);
    int count = 0;
    // The bottom and right of a QRect are the last pixels inside it, hence the inclusive bounds.
    // An empty row gives a count of 0.
    for (int y = row.top(); y <= row.bottom(); ++y) {
        for (int x = row.left(); x <= row.right(); ++x) {
            // The row is in logical pixels and the image in device pixels: at a ratio of 2, x = 10
            // reads column 20. The result therefore counts logical pixels at any ratio.
            const QColor c = image.pixelColor(int(x * image.devicePixelRatio()), int(y * image.devicePixelRatio()));
            // Requiring low green and blue as well as high red keeps white or grey text out of the
            // count.
            count += c.red() > 180 && c.green() < 120 && c.blue() < 120;
        }
    }
    return count;
}

TEST(ActionMenu, DestructiveItemsAreDrawnInTheDangerColour)
{
    ActionMenu menu;
    QAction* rename = menu.addAction(QStringLiteral("Rename…"));
    QAction* remove = menu.addAction(QStringLiteral("Delete"));
    ActionMenu::markDestructive(remove);
    // popup returns while the menu is open, unlike exec, so the test can go on to inspect it.
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    EXPECT_EQ(dangerPixels(menu, rename), 0);
    // A minimum above 10 asks for real lettering, not a few stray edge pixels.
    EXPECT_GT(dangerPixels(menu, remove), 10);
    menu.hide();
}

} // namespace
