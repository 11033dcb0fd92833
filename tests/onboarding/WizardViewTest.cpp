/*
 * Walks through the two-step setup wizard with real widget events and checks where it leads.
 * Continue and Back switch the steps, and the second step offers a drop zone that takes files by
 * drop or through a chooser. Accepted images mark the wizard as completed, are left in the
 * navigation as pending and move the route to a new editor. The tests replace the chooser with a
 * function and the time with the fixture's clock, so no dialog opens and animations move only on
 * request.
 */
#include "OnboardingFixture.h"

#include "onboarding/DropZone.h"
#include "onboarding/MonitorPairIllustration.h"
#include "onboarding/WizardView.h"
#include "ui/CoolDarkPalette.h"

#include <QAbstractButton>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>

namespace lunessa::test {
namespace {

// Only builds a URL; nothing is created on disk, so the wizard has to judge these files by name.
QUrl file(const QString& name)
{
    return QUrl::fromLocalFile(QStringLiteral("/tmp/wizard/") + name);
}

class WizardViewTest : public OnboardingFixture {
protected:
    std::optional<QList<QUrl>> chosen;
    int panelRuns = 0;

    // Sets the route back to the wizard each time, so a test can build several views in turn. The
    // chooser reads chosen when it is called, not now, so a test may change it between clicks. The
    // view is shown because isVisible() is false for children of a hidden window.
    std::unique_ptr<WizardView> make(std::optional<int> displayCount = 2)
    {
        navigation.setRoute(AppRoute::wizard());
        WizardView::Options options;
        options.displayCount = displayCount;
        options.clock = &clock;
        options.chooseImages = [this](QWidget*) {
            ++panelRuns;
            return chosen;
        };
        auto view = std::make_unique<WizardView>(navigation, settings, options);
        view->resize(900, 600);
        view->show();
        return view;
    }

    // Drops the files on the drop zone as a drag from outside would.
    bool drop(WizardView& view, const QList<QUrl>& urls)
    {
        // Must outlive both events, which hold only a pointer to it.
        QMimeData data;
        data.setUrls(urls);
        DropZone* zone = view.dropZone();
        const QPointF at = QRectF(zone->rect()).center();
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(zone, &enter);
        // The zone lights up on entry even for files it will refuse; that decision comes with the
        // drop.
        EXPECT_TRUE(zone->isDropTargeted());
        QDropEvent dropEvent(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(zone, &dropEvent);
        EXPECT_FALSE(zone->isDropTargeted());
        return dropEvent.isAccepted();
    }
};

TEST_F(WizardViewTest, StepsForwardAndBack)
{
    auto view = make();
    EXPECT_EQ(view->step(), 1);
    EXPECT_TRUE(view->continueButton()->isVisible());
    EXPECT_FALSE(view->backButton()->isVisible());
    EXPECT_FALSE(view->dropZone()->isVisible());
    EXPECT_EQ(view->indicatorColour(1), CoolDarkPalette::accent);
    EXPECT_EQ(view->indicatorColour(2), CoolDarkPalette::border);
    EXPECT_EQ(view->displayCountLabel(), QStringLiteral("2 displays connected"));

    view->continueButton()->click();
    EXPECT_EQ(view->step(), 2);
    EXPECT_FALSE(view->continueButton()->isVisible());
    EXPECT_TRUE(view->backButton()->isVisible());
    EXPECT_TRUE(view->dropZone()->isVisible());
    EXPECT_EQ(view->indicatorColour(2), CoolDarkPalette::accent);

    view->backButton()->click();
    EXPECT_EQ(view->step(), 1);
    EXPECT_FALSE(settings.hasCompletedWizard());
    EXPECT_EQ(navigation.route(), AppRoute::wizard());
}

TEST_F(WizardViewTest, ReturnAndEnterPressContinueOnTheFirstStepOnly)
{
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto view = make();
        // Without this turn of the event loop the key could arrive before the focus is set.
        QCoreApplication::processEvents();  // the key view asks for the focus on the next turn
        QWidget* focused = view->focusWidget();
        QTest::keyClick(focused ? focused : view.get(), key);
        EXPECT_EQ(view->step(), 2) << key;
        // The second step has no Continue: Return there opens nothing and goes nowhere.
        QTest::keyClick(view->focusWidget() ? view->focusWidget() : view.get(), key);
        EXPECT_EQ(view->step(), 2) << key;
        EXPECT_EQ(panelRuns, 0);
        EXPECT_EQ(navigation.route(), AppRoute::wizard());
    }
}

TEST_F(WizardViewTest, DisplayCountIsTakenOnceAtCreation)
{
    EXPECT_EQ(make(0)->displayCountLabel(), QStringLiteral("No displays connected"));
    // Without a given count the view takes the number of screens Qt reports.
    auto view = make(std::nullopt);
    EXPECT_EQ(view->displayCount(), int(QGuiApplication::screens().size()));
    EXPECT_EQ(make(3)->displayCountLabel(), QStringLiteral("3 displays connected"));
}

TEST_F(WizardViewTest, DroppedImagesGoToANewEditor)
{
    struct Case {
        QList<QUrl> dropped;
        QList<QUrl> handed;
        WallpaperType type;
    };
    // Two images make a dynamic wallpaper, one a standard one. The text file is dropped from the
    // list, the order is kept, and the upper-case ending of b.PNG still counts as an image.
    const Case cases[] = {
        {{file("a.jpg"), file("notes.txt"), file("b.PNG")}, {file("a.jpg"), file("b.PNG")}, WallpaperType::dynamic},
        {{file("only.heic")}, {file("only.heic")}, WallpaperType::standard},
    };
    for (const Case& c : cases) {
        // The fixture is shared by both cases, so the flag left by the first would let the second
        // pass unearned.
        settings.setHasCompletedWizard(false);
        auto view = make();
        view->setStep(2);
        EXPECT_TRUE(drop(*view, c.dropped));
        EXPECT_TRUE(settings.hasCompletedWizard());
        EXPECT_EQ(navigation.route(), AppRoute::editorNew(c.type));
        EXPECT_EQ(navigation.pendingImageURLs(), c.handed);
        EXPECT_FALSE(navigation.showCreationModal());
    }
}

TEST_F(WizardViewTest, DropWithoutImagesIsRefused)
{
    auto view = make();
    view->setStep(2);
    // The web address ends in .png but is no local file, so it is refused along with the text file
    // and the name without an ending.
    EXPECT_FALSE(drop(*view, {file("notes.txt"), file("README"), QUrl(QStringLiteral("https://example.org/a.png"))}));
    EXPECT_FALSE(settings.hasCompletedWizard());
    EXPECT_EQ(navigation.route(), AppRoute::wizard());
    EXPECT_TRUE(navigation.pendingImageURLs().isEmpty());
    EXPECT_EQ(view->step(), 2);
}

TEST_F(WizardViewTest, PanelSelectionHandsOverAndCancelChangesNothing)
{
    auto view = make();
    view->setStep(2);

    chosen = std::nullopt; // cancelled
    view->dropZone()->click();
    chosen = QList<QUrl>{}; // confirmed with nothing
    view->dropZone()->click();
    // Both clicks did reach the chooser, so the unchanged state below comes from its answers.
    EXPECT_EQ(panelRuns, 2);
    EXPECT_FALSE(settings.hasCompletedWizard());
    EXPECT_EQ(navigation.route(), AppRoute::wizard());

    chosen = QList<QUrl>{file("1.png"), file("2.png"), file("3.png")};
    view->dropZone()->click();
    EXPECT_TRUE(settings.hasCompletedWizard());
    // Read from the shared defaults, which shows that the flag was stored and not just held in the
    // settings object.
    EXPECT_TRUE(defaults->boolean(QStringLiteral("hasCompletedWizard")));
    EXPECT_EQ(navigation.route(), AppRoute::editorNew(WallpaperType::dynamic));
    EXPECT_EQ(navigation.pendingImageURLs(), *chosen);
}

TEST_F(WizardViewTest, DropZoneLightsUpWhileTargeted)
{
    auto view = make();
    view->setStep(2);
    DropZone* zone = view->dropZone();
    zone->setDropTargeted(true);
    // The amount follows the clock, not the flag: it is still 0 right after the change and reaches
    // 1 after targetingMs.
    EXPECT_DOUBLE_EQ(zone->targetedAmount(), 0.0);
    advance(DropZone::targetingMs);
    EXPECT_DOUBLE_EQ(zone->targetedAmount(), 1.0);
    zone->setDropTargeted(false);
    advance(DropZone::targetingMs);
    EXPECT_DOUBLE_EQ(zone->targetedAmount(), 0.0);
}

TEST(MonitorPairIllustration, SpreadsOnePictureOverBothPanels)
{
    MonitorPairIllustration pair(QSizeF(80, 52), 3);
    // The spread includes the gap, 80 + 3 + 80 = 163, so the second panel starts at 83.
    EXPECT_EQ(pair.spread(), QSizeF(163, 52));
    EXPECT_EQ(pair.slice(0).frame, QRectF(0, 0, 80, 52));
    EXPECT_EQ(pair.slice(1).frame, QRectF(83, 0, 80, 52));
}

} // namespace
} // namespace lunessa::test
