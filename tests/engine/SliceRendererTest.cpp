#include "engine/SliceRenderer.h"
#include "engine/WallpaperError.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include <cmath>
#include <limits>
#include <optional>

using namespace lunessa;

namespace {

// Left half red, right half blue; the top quarter of the left half green.
QImage quadrants(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, w / 2, h, Qt::red);
    p.fillRect(w / 2, 0, w - w / 2, h, Qt::blue);
    p.fillRect(0, 0, w / 2, h / 4, Qt::green);
    return image;
}

// Diagonal stripes: every pixel differs from its neighbours, so any shift or
// resampling difference between two renders shows.
QImage stripes(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = qRgb((x * 7 + y * 3) % 256, (x * 13) % 256, (y * 11 + x) % 256);
    }
    return image;
}

RenderSpec spec(QRectF frame, QRectF canvas, double scale, QSizeF offset = QSizeF(0, 0), double previewScale = 1,
                double deviceScale = 1)
{
    RenderSpec s;
    s.screenFrame = frame;
    s.totalCanvas = canvas;
    s.imageScale = scale;
    s.offset = offset;
    s.previewScale = previewScale;
    s.deviceScale = deviceScale;
    return s;
}

int maxChannelDifference(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

TEST(SliceRenderer, SlicePixelSizeTruncates)
{
    EXPECT_EQ(spec({0, 0, 1512, 982}, {}, 1, {}, 1, 2).slicePixelSize(), QSize(3024, 1964));
    EXPECT_EQ(spec({0, 0, 100.5, 50.9}, {}, 1).slicePixelSize(), QSize(100, 50));
    EXPECT_EQ(spec({0, 0, std::numeric_limits<double>::quiet_NaN(), 10}, {}, 1).slicePixelSize().width(), 0);
    EXPECT_EQ(spec({0, 0, 1e300, 10}, {}, 1).slicePixelSize().width(), 0);

    try {
        renderSlice(quadrants(8, 8), spec({0, 0, 0, 100}, {0, 0, 100, 100}, 1));
        FAIL();
    } catch (const WallpaperError& e) {
        EXPECT_EQ(e.which(), WallpaperError::Case::contextCreationFailed);
        EXPECT_STREQ(e.what(), "Failed to create rendering context");
    }
}

TEST(SliceRenderer, DrawRectanglesOfTheWorkedExample)
{
    const QRectF canvas(0, 0, 3360, 1080);
    const QSize source(4000, 2000);
    EXPECT_EQ(sliceDrawRect(source, spec({0, 0, 1440, 900}, canvas, 0.9, {40, 20}, 0.5, 2)),
              QRectF(-80, -800, 7200, 3600));
    EXPECT_EQ(sliceDrawRect(source, spec({1440, 0, 1920, 1080}, canvas, 0.9, {40, 20}, 0.5, 1)),
              QRectF(-1480, -400, 3600, 1800));
}

TEST(SliceRenderer, WorkedExampleScaledDownPlacesTheQuadrantsOnBothSlices)
{
    // The worked example at a tenth: A 144x90 points at 2x, B 192x108 at 1x.
    const QRectF canvas(0, 0, 336, 108);
    const QImage source = quadrants(400, 200);
    const QImage a = renderSlice(source, spec({0, 0, 144, 90}, canvas, 0.9, {4, 2}, 0.5, 2));
    const QImage b = renderSlice(source, spec({144, 0, 192, 108}, canvas, 0.9, {4, 2}, 0.5, 1));
    ASSERT_EQ(a.size(), QSize(288, 180));
    ASSERT_EQ(b.size(), QSize(192, 108));
    // The image spans canvas x -4...356 and y -40...140 (y up): its vertical
    // centre line is at canvas x 176, inside B at B-pixel 32.
    EXPECT_EQ(b.pixel(20, 60), QColor(Qt::red).rgb());
    EXPECT_EQ(b.pixel(45, 60), QColor(Qt::blue).rgb());
    EXPECT_EQ(a.pixel(100, 170), QColor(Qt::red).rgb());
    // The image's top quarter (green) begins at canvas y 95 (y up), i.e. B row 13.
    EXPECT_EQ(b.pixel(5, 5), QColor(Qt::green).rgb());
    EXPECT_EQ(b.pixel(5, 20), QColor(Qt::red).rgb());
}

TEST(SliceRenderer, SlicesJoinExactlyWithTheWholeCanvas)
{
    // Two displays side by side and one above; each slice must be exactly the
    // part of a render of the whole canvas that lies over its frame.
    const QRectF canvas(0, 0, 300, 160);
    const QList<QRectF> frames = {{0, 0, 130, 100}, {130, 0, 170, 100}, {40, 100, 200, 60}};
    const QImage source = stripes(911, 613);
    const QSizeF offset(13.37, -7.25);
    const QImage whole = renderSlice(source, spec(canvas, canvas, 0.371, offset, 0.8));
    for (const QRectF& frame : frames) {
        const QImage slice = renderSlice(source, spec(frame, canvas, 0.371, offset, 0.8));
        // The frame's top-left pixel in the whole render (rows run down from the top, y up on the canvas).
        const int left = int(frame.x() - canvas.x());
        const int top = int(canvas.height() - (frame.y() - canvas.y() + frame.height()));
        int worst = 0;
        for (int y = 0; y < slice.height(); ++y)
            for (int x = 0; x < slice.width(); ++x)
                worst = std::max(worst, maxChannelDifference(slice.pixel(x, y), whole.pixel(left + x, top + y)));
        EXPECT_LE(worst, 1) << "frame at " << frame.x() << "," << frame.y();
    }
}

TEST(SliceRenderer, AnUnplacedSourceOfTheCanvasSizeIsCutUnchanged)
{
    // A spec with no offset set: a source as large as the canvas is shown
    // pixel for pixel, each display its own part, with no black edge.
    QImage source(8, 4, QImage::Format_RGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            source.setPixel(x, y, qRgb(31 * x, 60 * y, (x * 7 + y * 13) % 256));
    for (int d = 0; d < 2; ++d) {
        RenderSpec s;
        s.screenFrame = QRectF(4 * d, 0, 4, 4);
        s.totalCanvas = QRectF(0, 0, 8, 4);
        const QImage slice = renderSlice(source, s);
        ASSERT_EQ(slice.size(), QSize(4, 4));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(slice.pixel(x, y), source.pixel(4 * d + x, y)) << "display " << d << " at " << x << "," << y;
    }
}

TEST(SliceRenderer, MarginsAreBlackOffsetsMoveRightAndDown)
{
    const QRectF canvas(0, 0, 100, 100);
    const QImage source = quadrants(40, 40);
    const QImage centred = renderSlice(source, spec(canvas, canvas, 1));
    EXPECT_EQ(centred.pixel(2, 2), QColor(Qt::black).rgb());
    EXPECT_EQ(centred.pixel(97, 97), QColor(Qt::black).rgb());
    EXPECT_EQ(centred.pixel(35, 60), QColor(Qt::red).rgb());

    // Offset (20, 20) preview units at preview scale 2 = 10 points right and down.
    const QImage moved = renderSlice(source, spec(canvas, canvas, 1, {20, 20}, 2));
    EXPECT_EQ(moved.pixel(32, 35), QColor(Qt::black).rgb());
    EXPECT_EQ(moved.pixel(45, 72), QColor(Qt::red).rgb());
    EXPECT_EQ(moved.pixel(45, 82), QColor(Qt::black).rgb());
    EXPECT_EQ(moved.pixel(45, 45), QColor(Qt::green).rgb());
}

TEST(SliceRenderer, FlippedImageKeepsItsRectangleMirrored)
{
    const QRectF canvas(0, 0, 100, 60);
    const QImage source = stripes(50, 30);
    const RenderSpec plain = spec({0, 0, 70, 60}, canvas, 1.3, {6, 0}, 1);
    RenderSpec flipped = plain;
    flipped.isFlipped = true;
    const QImage a = renderSlice(source, plain);
    const QImage b = renderSlice(source, flipped);
    // Whole-canvas renders mirror into each other exactly about the rectangle's centre line.
    const QRectF rect = sliceDrawRect(source.size(), plain);
    const double axis = rect.center().x(); // pixel x where the mirror line lies
    for (int y = 10; y < 50; y += 7) {
        for (int x = int(rect.left()) + 2; x < int(rect.right()) - 2 && x < 68; x += 3) {
            const int mx = int(std::lround(2 * axis - x - 1));
            if (mx < 0 || mx >= a.width())
                continue;
            EXPECT_LE(maxChannelDifference(b.pixel(x, y), a.pixel(mx, y)), 1) << x << "," << y;
        }
    }
    // Outside the rectangle both stay black.
    EXPECT_EQ(a.pixel(1, 1), b.pixel(1, 1));
}

TEST(SliceRenderer, PlacementsOutOfRangeAreRefusedOrStayBounded)
{
    const QRectF canvas(0, 0, 64, 48);
    const QImage source = stripes(300, 200);
    const auto caseOf = [&](const RenderSpec& s) {
        try {
            renderSlice(source, s);
            return std::optional<WallpaperError::Case>();
        } catch (const WallpaperError& e) {
            return std::optional<WallpaperError::Case>(e.which());
        }
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(caseOf(spec(canvas, canvas, 1, {3, 0}, 0)), WallpaperError::Case::renderingFailed);
    EXPECT_EQ(caseOf(spec(canvas, canvas, nan)), WallpaperError::Case::renderingFailed);
    EXPECT_EQ(caseOf(spec(canvas, canvas, 1, {nan, 0})), WallpaperError::Case::renderingFailed);
    // Absurdly small or large scales render (a dot, or one enlarged pixel) without runaway work.
    EXPECT_EQ(caseOf(spec(canvas, canvas, 1e-300)), std::nullopt);
    EXPECT_EQ(caseOf(spec(canvas, canvas, 1e-3)), std::nullopt);
    EXPECT_EQ(caseOf(spec(canvas, canvas, 1e300)), std::nullopt);
    EXPECT_EQ(caseOf(spec(canvas, canvas, -1)), std::nullopt); // nothing drawn
}

TEST(SliceRenderer, PngDataDecodesToTheSameBitmap)
{
    const QImage slice = renderSlice(stripes(64, 64), spec({0, 0, 64, 64}, {0, 0, 64, 64}, 1));
    const QByteArray png = pngData(slice);
    ASSERT_TRUE(png.startsWith("\x89PNG"));
    QImage decoded = QImage::fromData(png, "png").convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(decoded, slice.convertToFormat(QImage::Format_RGB32));
    EXPECT_THROW(pngData(QImage()), WallpaperError);
}

} // namespace
