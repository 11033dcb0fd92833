#include "ArrangementRig.h"

#include "settings/ArrangementPatternView.h"
#include "ui/CoolDarkPalette.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>

namespace lunessa {
namespace {

using test::ArrangementRig;
using Screen = ArrangementTest::Screen;
namespace P = CoolDarkPalette;

const QPointF kNoPointer(-1e6, -1e6);

// The pattern of `screen` on the view's background, one pixel per point.
QImage render(const Screen& screen, const QList<Screen>& all, QPointF pointer = kNoPointer)
{
    QImage image(screen.frame.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(P::canvasBackground);
    QPainter painter(&image);
    ArrangementPatternView::drawPattern(painter, screen, screen.frame.size(), all, pointer);
    return image;
}

Screen screenAt(DisplayID id, QRectF frame, bool isMain = false)
{
    return Screen{id, QStringLiteral("Display %1").arg(id), frame, isMain};
}

QColor at(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

bool isBackground(const QImage& image, int x, int y)
{
    return at(image, x, y) == P::canvasBackground;
}

TEST(ArrangementPatternTest, GridLinesLieOnTheGlobalLattice)
{
    struct Case {
        double minX;
        int firstLine; // local x of the first vertical line
    };
    for (const Case& c : {Case{1440, 60}, Case{-1920, 20}, Case{0, 0}, Case{250, 50}}) {
        const Screen screen = screenAt(1, QRectF(c.minX, 0, 1000, 1000));
        const QImage image = render(screen, {screen});
        const int y = 50; // between horizontal lines
        EXPECT_FALSE(isBackground(image, c.firstLine, y)) << c.minX;
        EXPECT_FALSE(isBackground(image, c.firstLine + 100, y)) << c.minX;
        EXPECT_TRUE(isBackground(image, c.firstLine + 1, y)) << c.minX;
        if (c.firstLine > 0) {
            EXPECT_TRUE(isBackground(image, c.firstLine - 1, y)) << c.minX;
        }
    }

    // On the lattice: a line along the left and the bottom edge, none along
    // the right and the top edge.
    const Screen screen = screenAt(1, QRectF(-1000, -300, 1000, 700));
    const QImage image = render(screen, {screen});
    EXPECT_FALSE(isBackground(image, 0, 50));
    EXPECT_TRUE(isBackground(image, 999, 50));
    EXPECT_FALSE(isBackground(image, 50, 699));
    EXPECT_TRUE(isBackground(image, 50, 0));
    EXPECT_FALSE(isBackground(image, 50, 99)); // global y = 300
    EXPECT_TRUE(isBackground(image, 50, 100));
    // The grid is faint: white at 8 % over the background.
    EXPECT_LT(at(image, 0, 50).red(), 40);
}

TEST(ArrangementPatternTest, BarsMarkWhereNeighboursTouch)
{
    // Side by side, the right display 380 points higher: 700 points shared.
    const Screen left = screenAt(1, QRectF(0, 0, 1920, 1080), true);
    const Screen right = screenAt(2, QRectF(1920, 380, 1920, 1080));
    const QImage leftImage = render(left, {left, right});
    const QImage rightImage = render(right, {left, right});

    // Left display: its right edge, from its top (global 1080) down 700 points.
    EXPECT_EQ(at(leftImage, 1916, 10), P::success);
    EXPECT_EQ(at(leftImage, 1916, 690), P::success);
    EXPECT_EQ(at(leftImage, 1912, 350), P::success);
    EXPECT_NE(at(leftImage, 1911, 350), P::success);
    EXPECT_NE(at(leftImage, 1916, 710), P::success);
    // Right display: its left edge at the same global height (1080 down to 380).
    EXPECT_EQ(at(rightImage, 4, 390), P::success);
    EXPECT_EQ(at(rightImage, 4, 1070), P::success);
    EXPECT_NE(at(rightImage, 4, 370), P::success);
    EXPECT_NE(at(rightImage, 8, 700), P::success);

    // Touching above: a bar along the top edge over the shared stretch.
    const Screen above = screenAt(3, QRectF(-500, 1080, 1000, 800));
    const QImage topImage = render(left, {left, above});
    EXPECT_EQ(at(topImage, 250, 4), P::success);
    EXPECT_NE(at(topImage, 750, 4), P::success);
    EXPECT_NE(at(topImage, 250, 8), P::success);
}

TEST(ArrangementPatternTest, TouchingAllowsAOnePointGapButNeedsMoreThanOnePointInCommon)
{
    const Screen left = screenAt(1, QRectF(0, 0, 1920, 1080), true);
    struct Case {
        QRectF neighbour;
        bool bar;
    };
    const QList<Case> cases{
        {QRectF(1921, 0, 1000, 1080), true},   // 1-point gap
        {QRectF(1922, 0, 1000, 1080), false},  // 2-point gap
        {QRectF(1920, 1079, 1000, 500), false}, // 1 point in common
        {QRectF(1920, 1078, 1000, 500), true},  // 2 points in common
    };
    for (const Case& c : cases) {
        const Screen neighbour = screenAt(2, c.neighbour);
        const QImage image = render(left, {left, neighbour});
        EXPECT_EQ(at(image, 1916, 0) == P::success, c.bar) << c.neighbour.x() << "," << c.neighbour.y();
    }

    // Two neighbours along one edge: one bar each, the gap between them bare.
    const Screen upper = screenAt(2, QRectF(1920, 580, 1000, 500));
    const Screen lower = screenAt(3, QRectF(1920, 0, 1000, 480));
    const QImage image = render(left, {left, upper, lower});
    EXPECT_EQ(at(image, 1916, 250), P::success);
    EXPECT_EQ(at(image, 1916, 800), P::success);
    EXPECT_NE(at(image, 1916, 540), P::success);
}

TEST(ArrangementPatternTest, PointerLinesCrossEveryDisplayThatCoversThePointer)
{
    const Screen a = screenAt(1, QRectF(0, 0, 1920, 1080), true);
    const Screen b = screenAt(2, QRectF(1920, -360, 2560, 1440));
    const QList<Screen> all{a, b};
    const QPointF pointer(2500, 500); // on B

    const QImage onA = render(a, all, pointer);
    EXPECT_EQ(at(onA, 100, 580), P::cyan); // horizontal at global y 500
    EXPECT_EQ(at(onA, 1900, 579), P::cyan);
    EXPECT_TRUE(isBackground(onA, 150, 582));
    for (int x : {100, 1000, 1919})
        EXPECT_NE(at(onA, x, 300), P::cyan) << x; // no vertical line

    const QImage onB = render(b, all, pointer);
    EXPECT_EQ(at(onB, 10, 580), P::cyan);  // same global height as on A
    EXPECT_EQ(at(onB, 580, 10), P::cyan);  // vertical at global x 2500
    EXPECT_EQ(at(onB, 580, 1400), P::cyan);

    // The edges count: a pointer on the shared edge shows the vertical line on both.
    const QPointF onEdge(1920, 200);
    EXPECT_EQ(at(render(a, all, onEdge), 1919, 300), P::cyan);
    EXPECT_EQ(at(render(b, all, onEdge), 0, 300), P::cyan);
}

class ArrangementPatternViewTest : public ::testing::Test {
protected:
    ArrangementPatternViewTest() : test(rig.screens, rig.displays) { rig.attach(test); }
    ~ArrangementPatternViewTest() override
    {
        test.finish(false);
        ArrangementRig::settle();
    }

    QString statusOf(DisplayID id) const
    {
        const QList<QLabel*> labels = test.windows().value(id)->infoPanel()->findChildren<QLabel*>();
        return labels.size() > 1 ? labels[1]->text() : QString();
    }

    ArrangementRig rig;
    ArrangementTest test;
};

TEST_F(ArrangementPatternViewTest, TheSelectedDisplayIsFramedInAmber)
{
    rig.cursor = QPointF(2500, 500);
    test.start();
    ArrangementPatternView* b = test.windows().value(ArrangementRig::B);
    ArrangementPatternView* c = test.windows().value(ArrangementRig::C);
    ArrangementPatternView* a = test.windows().value(ArrangementRig::A);

    const QImage selected = b->grab().toImage();
    EXPECT_EQ(selected.size(), QSize(2560, 1440));
    EXPECT_EQ(selected.pixelColor(2, 700), P::warning);
    EXPECT_EQ(selected.pixelColor(1280, 1437), P::warning);
    EXPECT_NE(selected.pixelColor(8, 700), P::warning);
    EXPECT_NE(c->grab().toImage().pixelColor(2, 500), P::warning);

    EXPECT_EQ(statusOf(ArrangementRig::A), QStringLiteral("Main display"));
    EXPECT_EQ(statusOf(ArrangementRig::B), QStringLiteral("Selected"));
    EXPECT_EQ(statusOf(ArrangementRig::C), QStringLiteral("Click to select"));
    QLabel* status = b->infoPanel()->findChildren<QLabel*>()[1];
    EXPECT_EQ(status->palette().color(QPalette::WindowText), P::warning);

    // Tab moves the frame and the status with the selection.
    test.selectNextDisplay();
    EXPECT_EQ(statusOf(ArrangementRig::B), QStringLiteral("Click to select"));
    EXPECT_EQ(statusOf(ArrangementRig::C), QStringLiteral("Selected"));
    EXPECT_EQ(c->grab().toImage().pixelColor(2, 500), P::warning);
    EXPECT_NE(status->palette().color(QPalette::WindowText), P::warning);
    EXPECT_GE(status->width(), status->sizeHint().width()); // the longer text is not cut

    // The panel names its own display, 120 points below the top, centred.
    const QList<QLabel*> labels = a->infoPanel()->findChildren<QLabel*>();
    EXPECT_EQ(labels[0]->text(), QStringLiteral("Display 11"));
    EXPECT_EQ(labels[2]->text(), QStringLiteral("1920 × 1080 points"));
    const QRect panel = a->infoPanel()->geometry();
    EXPECT_EQ(panel.top(), 120);
    EXPECT_EQ(panel.width(), 560);
    EXPECT_EQ(panel.center().x(), 960 - 1);

    if (const QByteArray dir = qgetenv("LUNESSA_SCREENSHOT_DIR"); !dir.isEmpty()) {
        for (DisplayID id : {ArrangementRig::A, ArrangementRig::B, ArrangementRig::C})
            test.windows().value(id)->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(
                QStringLiteral("arrangement-%1.png").arg(id)));
    }
}

TEST_F(ArrangementPatternViewTest, AWindowWhoseDisplayHasGoneIsPlainBlack)
{
    test.start();
    ArrangementPatternView orphan(test, 4242);
    orphan.resize(400, 300);
    const QImage image = orphan.grab().toImage();
    EXPECT_EQ(image.pixelColor(200, 150), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(200, 200), QColor(Qt::black));
    EXPECT_TRUE(orphan.infoPanel()->isHidden());
}

TEST_F(ArrangementPatternViewTest, ThePanelFitsANarrowDisplay)
{
    rig.setDisplays({{ArrangementRig::A, {0, 0, 1920, 1080}}, {ArrangementRig::B, {1920, 0, 480, 800}}});
    test.start();
    const QRect panel = test.windows().value(ArrangementRig::B)->infoPanel()->geometry();
    EXPECT_EQ(panel.left(), 0);
    EXPECT_EQ(panel.width(), 480);
    EXPECT_GT(panel.height(), 200);
}

} // namespace
} // namespace lunessa
