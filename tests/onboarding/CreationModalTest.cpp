/*
 * Drives the creation modal through key presses, clicks and a test clock, and checks the
 * navigation state it leaves behind, its parts' agreement on the selected type, and its
 * animations. The modal tests build on one fixture: open() creates and shows the modal inside the
 * shared window, key() feeds its keyboard handler, and advance() moves animations on. Painting
 * needs the real event loop, so the tests that inspect pixels or count paint events alternate
 * advance() with QTest::qWait(). The keyboard handler is also tested alone, under a parent that
 * records what it lets through.
 */
#include "OnboardingFixture.h"

#include "onboarding/Caption.h"
#include "onboarding/CloseButton.h"
#include "onboarding/CreationModal.h"
#include "onboarding/Footer.h"
#include "onboarding/HeroView.h"
#include "onboarding/KeyboardHandler.h"
#include "onboarding/PillPicker.h"
#include "ui/CoolDarkPalette.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

namespace lunessa::test {
namespace {

class CreationModalTest : public OnboardingFixture {
protected:
    // The window is its Qt parent, but this pointer deletes it. As a member of the derived fixture
    // it is destroyed before the inherited members, and a widget deleted first removes itself from
    // its parent, so there is no double delete.
    std::unique_ptr<CreationModal> modal;

    void SetUp() override
    {
        OnboardingFixture::SetUp();
        // The flag starts out true so that a dismissal is visible as a change to false. The base
        // SetUp has to run first.
        navigation.setShowCreationModal(true);
    }

    // Calling this again replaces the modal, and references from the earlier call dangle from then
    // on. The new modal is constructed before the assignment deletes the old one, so both exist
    // for a moment.
    CreationModal& open(bool reduceMotion = false)
    {
        CreationModal::Options options;
        // Animations follow this clock, so progress depends on advance() and not on how fast the
        // machine is.
        options.clock = &clock;
        options.reduceMotion = reduceMotion;
        modal = std::make_unique<CreationModal>(navigation, *manager, options, &window);
        // Covers the whole window, which gives the tests a backdrop around the card to click on.
        modal->setGeometry(window.rect());
        window.show();
        modal->show();
        return *modal;
    }

    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The event goes straight to the handler, so these tests do not depend on keyboard focus.
        // KeyViewTakesTheFocus covers that separately.
        QTest::keyClick(modal->keyboardHandler(), Qt::Key(key), modifiers);
    }
};

TEST_F(CreationModalTest, EachShowingStartsWithDynamicAndAnimatesIn)
{
    CreationModal& m = open();
    EXPECT_EQ(m.selectedType(), WallpaperType::dynamic);
    EXPECT_EQ(m.pillPicker()->selection(), WallpaperType::dynamic);
    EXPECT_DOUBLE_EQ(m.monitorScale(), 1.0);
    EXPECT_DOUBLE_EQ(m.appearProgress(), 0.0);
    // The entrance is already past half after 170 ms and ends exactly at 1 by 340 ms.
    advance(170);
    EXPECT_GT(m.appearProgress(), 0.5);
    EXPECT_LT(m.appearProgress(), 1.0);
    advance(170);
    EXPECT_DOUBLE_EQ(m.appearProgress(), 1.0);
    EXPECT_EQ(m.card()->width(), CreationModal::cardWidth);
    EXPECT_EQ(m.hero()->height(), CreationModal::heroHeight);
}

TEST_F(CreationModalTest, ArrowKeysStepAndWrap)
{
    CreationModal& m = open();
    // The types form a ring: Right leads from dynamic to appearance to standard and back to
    // dynamic, and Left runs the other way. The last two presses go from appearance through
    // standard to dynamic.
    key(Qt::Key_Left);
    EXPECT_EQ(m.selectedType(), WallpaperType::standard);
    key(Qt::Key_Right);
    EXPECT_EQ(m.selectedType(), WallpaperType::dynamic);
    key(Qt::Key_Right);
    EXPECT_EQ(m.selectedType(), WallpaperType::appearance);
    EXPECT_EQ(m.pillPicker()->selection(), WallpaperType::appearance);
    EXPECT_EQ(m.caption()->text(), QStringLiteral("Light & Dark. One image for light mode, another for dark."));
    EXPECT_EQ(m.footer()->continueButton()->text(), QStringLiteral("Continue with Light & Dark"));
    EXPECT_EQ(m.hero()->selectedType(), WallpaperType::appearance);
    key(Qt::Key_Right);
    key(Qt::Key_Right, Qt::ShiftModifier); // modifiers are not looked at
    EXPECT_EQ(m.selectedType(), WallpaperType::dynamic);
}

TEST_F(CreationModalTest, ReturnAndEnterContinueWithoutImages)
{
    for (int k : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        // The previous pass closed the modal, changed the route and emptied the pending images, so
        // each pass sets them up anew. The old image and the gallery route make it visible that
        // continuing replaces both.
        navigation.setShowCreationModal(true);
        navigation.setPendingImageURLs({QUrl::fromLocalFile(QStringLiteral("/tmp/old.png"))});
        navigation.setRoute(AppRoute::gallery());
        CreationModal& m = open();
        key(Qt::Key_Left);
        key(k);
        EXPECT_FALSE(navigation.showCreationModal());
        EXPECT_EQ(navigation.route(), AppRoute::editorNew(WallpaperType::standard));
        EXPECT_TRUE(navigation.pendingImageURLs().isEmpty());
        Q_UNUSED(m);
    }
}

TEST_F(CreationModalTest, EveryDismissalOnlyClosesTheModal)
{
    const QList<QUrl> pending{QUrl::fromLocalFile(QStringLiteral("/tmp/a.png"))};
    // Each route works on the modal just opened; the Escape route reaches it through the fixture.
    // The point (5, 5) lies on the backdrop, outside the card.
    const std::function<void(CreationModal&)> routes[] = {
        [&](CreationModal&) { key(Qt::Key_Escape); },
        [&](CreationModal& m) { m.closeButton()->click(); },
        [&](CreationModal& m) { m.footer()->cancelButton()->click(); },
        [&](CreationModal& m) { QTest::mouseClick(&m, Qt::LeftButton, {}, QPoint(5, 5)); },
    };
    for (const auto& dismiss : routes) {
        navigation.setRoute(AppRoute::editor(QUuid::createUuid()));
        navigation.setPendingImageURLs(pending);
        navigation.setShowCreationModal(true);
        CreationModal& m = open();
        // The route holds a random id, so it is remembered here to prove that dismissing leaves it
        // as it was. The pending images must survive too, unlike on continue.
        const AppRoute route = navigation.route();
        dismiss(m);
        EXPECT_FALSE(navigation.showCreationModal());
        EXPECT_EQ(navigation.route(), route);
        EXPECT_EQ(navigation.pendingImageURLs(), pending);
    }
}

TEST_F(CreationModalTest, ClickOnTheCardDoesNotClose)
{
    CreationModal& m = open();
    const QPoint onCard = m.card()->geometry().topLeft() + QPoint(300, 300);
    // QTest delivers to the widget it is given without looking for a child at that point. The
    // first click therefore tests the modal's own check of the position, and the second the path a
    // real click takes, where an event the child ignores passes up to its parents.
    QTest::mouseClick(&m, Qt::LeftButton, {}, onCard);
    // The empty header area of the card: the click reaches the modal inside the card.
    QWidget* child = m.childAt(onCard);
    if (child)
        QTest::mouseClick(child, Qt::LeftButton, {}, child->mapFrom(&m, onCard));
    EXPECT_TRUE(navigation.showCreationModal());
}

TEST_F(CreationModalTest, ContinueWithNoDisplayStillOpensTheEditor)
{
    // Done before open(), so the modal is built with no displays. The manager has to be refreshed
    // after the list changes.
    screens->setScreens({});
    manager->refreshScreens();
    CreationModal& m = open();
    EXPECT_EQ(m.footer()->statusText(), QStringLiteral("No displays connected"));
    EXPECT_FALSE(m.footer()->dotGlows());
    EXPECT_EQ(m.footer()->dotColour(), CoolDarkPalette::textTertiary);
    m.footer()->continueButton()->click();
    EXPECT_EQ(navigation.route(), AppRoute::editorNew(WallpaperType::dynamic));
    EXPECT_TRUE(navigation.pendingImageURLs().isEmpty());
}

TEST_F(CreationModalTest, FooterFollowsTheConnectedDisplays)
{
    manager->refreshScreens();
    CreationModal& m = open();
    EXPECT_EQ(m.footer()->displayCount(), 2);
    EXPECT_TRUE(m.footer()->dotGlows());
    // The modal stays open throughout, so the footer has to react to each refresh and not just
    // read the count once at construction.
    screens->setScreens({screen(1, {0, 0, 1920, 1080})});
    manager->refreshScreens();
    EXPECT_EQ(m.footer()->displayCount(), 1);
    screens->setScreens({});
    manager->refreshScreens();
    EXPECT_EQ(m.footer()->displayCount(), 0);
    EXPECT_EQ(m.footer()->statusText(), QStringLiteral("No displays connected"));
}

TEST_F(CreationModalTest, RealTypeChangesPulseTheMonitors)
{
    CreationModal& m = open();
    key(Qt::Key_Right);
    // A pulse drops the scale at once, holds it for pulseDelayMs, then eases back to 1 over 260
    // ms. At exactly pulseDelayMs the scale has not moved yet, and 130 ms later it is on its way.
    EXPECT_DOUBLE_EQ(m.monitorScale(), CreationModal::pulseScale);
    EXPECT_DOUBLE_EQ(m.hero()->monitorScale(), CreationModal::pulseScale);
    advance(CreationModal::pulseDelayMs);
    EXPECT_DOUBLE_EQ(m.monitorScale(), CreationModal::pulseScale);
    advance(130);
    EXPECT_GT(m.monitorScale(), CreationModal::pulseScale);
    EXPECT_LT(m.monitorScale(), 1.0);
    advance(130);
    EXPECT_DOUBLE_EQ(m.monitorScale(), 1.0);

    // Lets the highlight finish its slide to the appearance pill. Otherwise the next slide would
    // not start from that pill's rectangle, as is checked further down.
    advance(PillPicker::slideMs);
    // A click on the pill that is already selected changes nothing.
    PillPicker* pills = m.pillPicker();
    const QPoint selected = pills->pillRect(WallpaperType::appearance).center().toPoint();
    QTest::mouseClick(pills, Qt::LeftButton, {}, selected);
    EXPECT_EQ(m.selectedType(), WallpaperType::appearance);
    EXPECT_DOUBLE_EQ(m.monitorScale(), 1.0);

    // A click on another pill selects it, slides the highlight and pulses.
    QTest::mouseClick(pills, Qt::LeftButton, {}, pills->pillRect(WallpaperType::standard).center().toPoint());
    EXPECT_EQ(m.selectedType(), WallpaperType::standard);
    EXPECT_EQ(m.caption()->text(), QStringLiteral("Static. One image, spread across every display."));
    EXPECT_DOUBLE_EQ(m.monitorScale(), CreationModal::pulseScale);
    // No time has passed since the click, so the highlight is still on the old pill although the
    // selection has already changed.
    EXPECT_EQ(pills->highlightRect(), pills->pillRect(WallpaperType::appearance));
    // The two halves must add up to the full slide, so slideMs needs to be even; an odd value
    // would leave the highlight 1 ms short of its end.
    advance(PillPicker::slideMs / 2);
    EXPECT_GT(pills->highlightRect().x(), pills->pillRect(WallpaperType::appearance).x());
    EXPECT_LT(pills->highlightRect().x(), pills->pillRect(WallpaperType::standard).x());
    advance(PillPicker::slideMs / 2);
    EXPECT_EQ(pills->highlightRect(), pills->pillRect(WallpaperType::standard));
}

TEST_F(CreationModalTest, ReducedMotionNeverScalesButStillAnimatesTheRest)
{
    CreationModal& m = open(true);
    // Two type changes, one by key and one by click, so both ways of selecting are shown not to
    // pulse. No time has passed yet, hence the entrance is still at 0.
    key(Qt::Key_Right);
    QTest::mouseClick(m.pillPicker(), Qt::LeftButton, {},
                      m.pillPicker()->pillRect(WallpaperType::standard).center().toPoint());
    EXPECT_DOUBLE_EQ(m.monitorScale(), 1.0);
    EXPECT_DOUBLE_EQ(m.appearProgress(), 0.0);
    advance(200);
    EXPECT_LT(m.hero()->sceneOpacity(WallpaperType::standard), 1.0); // the cross-fade still runs
    advance(200);
    EXPECT_DOUBLE_EQ(m.hero()->sceneOpacity(WallpaperType::standard), 1.0);
    EXPECT_DOUBLE_EQ(m.appearProgress(), 1.0);
}

TEST_F(CreationModalTest, WithReducedMotionTheIllustrationIsFullyDrawnOnceTheCardIsInPlace)
{
    // A bright screen behind the modal, so that any of it showing through the
    // illustration is seen.
    QWidget behind(&window);
    behind.setAutoFillBackground(true);
    QPalette red = behind.palette();
    red.setColor(QPalette::Window, Qt::red);
    behind.setPalette(red);
    behind.setGeometry(0, 0, 1000, 760);
    // Runs twice so that a modal opened after an earlier one was destroyed is checked as well.
    for (int opening = 1; opening <= 2; ++opening) {
        CreationModal& m = open(true);
        QTest::qWait(60); // painted while the card starts to appear
        // advance() changes the animation state and qWait() lets the resulting paint events run.
        // Both are needed to get frames from the middle of the entrance onto the window.
        advance(CreationModal::appearMs / 2);
        QTest::qWait(60);
        advance(CreationModal::appearMs);
        QTest::qWait(120); // the entrance's last frames reach the window
        ASSERT_DOUBLE_EQ(m.appearProgress(), 1.0);

        // What the window shows of the illustration (its background and a
        // monitor) is what the illustration draws there.
        const QImage shown = window.screen()->grabWindow(window.winId()).toImage();
        const QImage drawn = m.hero()->grab().toImage();
        for (const QPoint at : {QPoint(12, 12), QPoint(300, 8), QPoint(590, 120)}) {
            const QColor expected = drawn.pixelColor(at);
            const QColor actual = shown.pixelColor(m.hero()->mapTo(&window, at));
            // The three channel differences are added up, and a total of 6 allows for rounding: 2
            // + 2 + 2 passes, while 7 in red alone fails.
            EXPECT_LE(std::abs(actual.red() - expected.red()) + std::abs(actual.green() - expected.green())
                          + std::abs(actual.blue() - expected.blue()),
                      6)
                << "opening " << opening << " at " << at.x() << "," << at.y() << ": " << actual.name().toStdString()
                << " instead of " << expected.name().toStdString();
        }
        modal.reset();
    }
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // Returning false passes the event on, so the widget still paints normally while being
        // counted.
        return false;
    }
};

// Once the card is in place, the moving illustration repaints itself only:
// the rest of the card (its text, pills and buttons) is not drawn again for
// its frames.
TEST_F(CreationModalTest, TheIllustrationsFramesRepaintOnlyTheIllustration)
{
    CreationModal& m = open();
    QTest::qWait(30);
    advance(CreationModal::appearMs);
    QTest::qWait(120);
    ASSERT_DOUBLE_EQ(m.appearProgress(), 1.0);
    // With a graphics effect on the card, a repaint of one child would redraw the whole card
    // through the effect, so it has to be gone once the entrance is over.
    EXPECT_EQ(m.card()->graphicsEffect(), nullptr);
    // Installed after the entrance has settled; its own repaints of the footer and pills would
    // otherwise be counted.
    PaintCounter hero(m.hero()), footer(m.footer()), pills(m.pillPicker());
    // Three seconds of the day loop hold at least one cross-fade of its pictures.
    for (int step = 0; step < 30; ++step) {
        advance(100);
        QTest::qWait(40);
    }
    // Far below the 30 steps, because Qt may merge several updates into one paint event. It proves
    // that the illustration kept moving, without which the two zeros would mean little.
    EXPECT_GT(hero.paints, 5);
    EXPECT_EQ(footer.paints, 0);
    EXPECT_EQ(pills.paints, 0);
}

// Records the keys that travel past the key view.
class KeyRecorder : public QWidget {
public:
    QList<int> keys;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            keys.append(static_cast<QKeyEvent*>(event)->key());
            return true;
        }
        return QWidget::event(event);
    }
};

TEST(KeyboardHandler, HandledKeysEndHereOthersTravelOn)
{
    KeyRecorder parent;
    int left = 0, right = 0, confirm = 0, escape = 0;
    // The actions are given in the order left, right, confirm, escape. The parent owns the handler
    // and deletes it.
    auto* handler = new KeyboardHandler({[&] { ++left; }, [&] { ++right; }, [&] { ++confirm; }, [&] { ++escape; }},
                                        &parent);
    for (Qt::Key k : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_Up,
                      Qt::Key_Down, Qt::Key_Tab, Qt::Key_A})
        QTest::keyClick(handler, k);
    EXPECT_EQ(left, 1);
    EXPECT_EQ(right, 1);
    // Return and Enter share one action.
    EXPECT_EQ(confirm, 2);
    EXPECT_EQ(escape, 1);
    EXPECT_EQ(parent.keys, (QList<int>{Qt::Key_Up, Qt::Key_Down, Qt::Key_Tab, Qt::Key_A}));

    // Without actions the handled keys are swallowed all the same.
    handler->setActions({});
    for (Qt::Key k : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
        QTest::keyClick(handler, k);
    EXPECT_EQ(parent.keys.size(), 4);
}

TEST_F(CreationModalTest, KeyViewTakesTheFocus)
{
    CreationModal& m = open();
    window.activateWindow();
    // Focus arrives through the event loop after the window is activated, so the comparison is
    // retried until it holds or times out. The cast gives both sides the same type, which the
    // comparison needs.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(m.keyboardHandler()));
}

} // namespace
} // namespace lunessa::test
