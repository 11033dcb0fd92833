#include "EngineFixture.h"
#include "support/GeneratedJpeg.h"

#include "engine/SliceRenderer.h"
#include "model/ImageFiles.h"

#include <QCoro/QCoroTask>

#include <cmath>

using namespace lunessa;
using namespace lunessa::test;

namespace {

// Two 1920 x 1080 displays side by side: a 3840 x 1080 canvas.
class HugeImageApply : public EngineFixture {
protected:
    std::unique_ptr<WallpaperManager> engine;

    void SetUp() override
    {
        screens->setScreens({screenInfo(1, {0, 0, 1920, 1080}, QStringLiteral("Left")),
                             screenInfo(2, {1920, 0, 1920, 1080}, QStringLiteral("Right"))});
        engine = makeEngine();
        engine->refreshScreens();
    }

    SavedPreset jpegPreset(const QString& name, QSize size, double scale, QSizeF offset = {})
    {
        QDir().mkpath(library());
        EXPECT_TRUE(writeGeneratedJpeg(libraryFile(name), size));
        SavedPreset p;
        p.id = QUuid::createUuid();
        p.name = name;
        p.imageFilename = name;
        p.scale = scale;
        p.previewScale = 1;
        p.offsetX = offset.width();
        p.offsetY = offset.height();
        return p;
    }

    // The slices the last apply handed to the desktop, by display ID.
    QHash<quint32, QImage> appliedSlices() const
    {
        QHash<quint32, QImage> slices;
        if (desktop->calls.isEmpty())
            return slices;
        for (const DesktopPictureRequest& r : desktop->calls.last())
            slices.insert(r.screen.displayID, QImage(r.file).convertToFormat(QImage::Format_RGB32));
        return slices;
    }

    // The specs of the slices of every display for this preset.
    QList<RenderSpec> sliceSpecs(const SavedPreset& p) const
    {
        QList<RenderSpec> specs;
        for (const DisplayInfo& info : engine->connectedScreens()) {
            RenderSpec spec;
            spec.screenFrame = info.frame;
            spec.totalCanvas = *engine->totalCanvas();
            spec.offset = QSizeF(p.offsetX, p.offsetY);
            spec.imageScale = p.scale;
            spec.previewScale = p.previewScale;
            spec.isFlipped = p.isFlipped;
            specs.append(spec);
        }
        return specs;
    }

    // What the slice of a display is when drawn from the image at full resolution.
    QImage referenceSlice(const QImage& full, const SavedPreset& p, quint32 displayID) const
    {
        const QList<DisplayInfo> connected = engine->connectedScreens();
        const QList<RenderSpec> specs = sliceSpecs(p);
        for (qsizetype i = 0; i < connected.size(); ++i) {
            if (connected[i].displayID == displayID)
                return renderSlice(full, specs[i]);
        }
        return {};
    }
};

struct Difference {
    int largest = 0;
    double mean = 0;
    double beyondOne = 0;  // share of channel values more than one level apart
};

Difference compare(const QImage& a, const QImage& b)
{
    Difference d;
    qint64 sum = 0, beyond = 0, count = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            for (int delta : {qRed(pa[x]) - qRed(pb[x]), qGreen(pa[x]) - qGreen(pb[x]), qBlue(pa[x]) - qBlue(pb[x])}) {
                delta = std::abs(delta);
                d.largest = std::max(d.largest, delta);
                sum += delta;
                beyond += delta > 1 ? 1 : 0;
                ++count;
            }
        }
    }
    d.mean = count ? double(sum) / count : 0;
    d.beyondOne = count ? double(beyond) / count : 0;
    return d;
}

} // namespace

// A photograph shown reduced is decoded reduced (libjpeg's n/8 scaling), and
// its slices match those drawn from the full-resolution decode within one level.
TEST_F(HugeImageApply, ReducedDecodeGivesTheSlicesOfTheFullResolution)
{
    const QSize size(6000, 4000);
    struct Case {
        double scale;
        QSizeF offset;
        QSize decoded;  // the n/8 size that covers scale x size
        bool flipped = false;
    };
    const Case cases[] = {
        {3840.0 / 6000, {0, 0}, {4500, 3000}},          // covers the canvas: 6/8, the rows shown only
        {3840.0 / 6000, {0, -300}, {4500, 3000}, true}, // the same moved up, mirrored
        {1.2, {500, 200}, {6000, 4000}, true},          // enlarged: not reduced, a corner shown only
        {0.3, {-120, 40}, {2250, 1500}},                // smaller than the canvas, moved: 3/8
        {0.11, {300, 0}, {750, 500}},                   // 1/8
    };
    const SavedPreset base = jpegPreset(QStringLiteral("photo.jpg"), size, 1);
    const QImage full = loadImage(libraryFile(base.imageFilename));
    ASSERT_EQ(full.size(), size);
    for (const Case& c : cases) {
        const CanvasImage reduced = loadImageForCanvas(libraryFile(base.imageFilename), c.scale);
        EXPECT_EQ(reduced.image.size(), c.decoded) << c.scale;
        EXPECT_EQ(reduced.fullSize, size);

        SavedPreset p = base;
        p.scale = c.scale;
        p.offsetX = c.offset.width();
        p.offsetY = c.offset.height();
        p.isFlipped = c.flipped;
        ASSERT_TRUE(QCoro::waitFor(engine->applyPreset(p))) << engine->lastError().value_or("").toStdString();
        const QHash<quint32, QImage> slices = appliedSlices();
        ASSERT_EQ(slices.size(), 2);
        for (auto it = slices.cbegin(); it != slices.cend(); ++it) {
            const QImage reference = referenceSlice(full, p, it.key());
            ASSERT_EQ(it.value().size(), reference.size());
            const Difference d = compare(it.value(), reference);
            EXPECT_LE(d.mean, 1.0) << "scale " << c.scale << " display " << it.key();
            EXPECT_LT(d.beyondOne, 0.01) << "scale " << c.scale << " display " << it.key();
            EXPECT_LE(d.largest, 4) << "scale " << c.scale << " display " << it.key();
        }
    }
}

// Of a photograph the displays show only in part, only that part is decoded
// (with the filter's reach around it), and its pixels are those of the whole
// decode at the same place.
TEST_F(HugeImageApply, OnlyThePartTheDisplaysShowIsDecoded)
{
    SavedPreset p = jpegPreset(QStringLiteral("tall.jpg"), {6000, 8000}, 0.64, {0, 200});
    const QString path = libraryFile(p.imageFilename);
    const QList<RenderSpec> specs = sliceSpecs(p);
    const CanvasImage whole = loadImageForCanvas(path, 0.64);
    const CanvasImage part =
        loadImageForCanvas(path, 0.64, [&specs](QSize full) { return sampledSourceRect(full, specs); });
    ASSERT_FALSE(whole.isPartial());
    ASSERT_TRUE(part.isPartial());
    EXPECT_EQ(part.wholeSize, whole.image.size());
    EXPECT_EQ(part.fullSize, whole.fullSize);
    EXPECT_EQ(part.image.size(), part.region.size());
    // The canvas is 1080 points high: of 8000 x 0.64 = 5120 drawn rows, about a fifth.
    EXPECT_LT(part.image.height(), whole.image.height() / 4);
    EXPECT_EQ(part.image.width(), whole.image.width());
    const Difference d = compare(part.image, whole.image.copy(part.region));
    EXPECT_LE(d.largest, 1);

    // A region outside the image decodes nothing less than the image itself.
    const CanvasImage none = loadImageForCanvas(path, 0.64, [](QSize) { return QRectF(); });
    EXPECT_FALSE(none.isPartial());
    EXPECT_EQ(none.image.size(), whole.image.size());
}

// Shown at full size or larger, the image is decoded as it is: the same pixels
// as before, so the slices stay exactly those of the full decode.
TEST_F(HugeImageApply, NoReductionWhenTheCanvasShowsEverySourcePixel)
{
    const SavedPreset p = jpegPreset(QStringLiteral("small.jpg"), {1600, 600}, 1.5);
    const CanvasImage decoded = loadImageForCanvas(libraryFile(p.imageFilename), 1.5);
    EXPECT_FALSE(decoded.isReduced());
    EXPECT_EQ(decoded.image, loadImage(libraryFile(p.imageFilename)));
    ASSERT_TRUE(QCoro::waitFor(engine->applyPreset(p)));
    const QImage full = loadImage(libraryFile(p.imageFilename));
    const QHash<quint32, QImage> slices = appliedSlices();
    for (auto it = slices.cbegin(); it != slices.cend(); ++it)
        EXPECT_EQ(it.value(), referenceSlice(full, p, it.key())) << it.key();
}

// 280 megapixels: beyond the decode limit at full size, well within it reduced.
TEST_F(HugeImageApply, APhotographBeyondTheDecodeLimitIsAppliedReduced)
{
    const QSize size(20000, 14000);
    const double scale = 3840.0 / size.width();
    const SavedPreset p = jpegPreset(QStringLiteral("huge.jpg"), size, scale);
    ASSERT_TRUE(QCoro::waitFor(engine->applyPreset(p))) << engine->lastError().value_or("").toStdString();
    EXPECT_FALSE(engine->lastError());
    // Each slice pixel shows the photograph at the place it covers.
    const QHash<quint32, QImage> slices = appliedSlices();
    ASSERT_EQ(slices.size(), 2);
    const double top = (size.height() * scale - 1080) / 2; // the image is centred vertically
    for (auto it = slices.cbegin(); it != slices.cend(); ++it) {
        const double left = it.key() == 1 ? 0 : 1920;
        for (const QPoint at : {QPoint(100, 100), QPoint(960, 540), QPoint(1800, 1000)}) {
            unsigned char rgb[3];
            generatedPixel(int((left + at.x() + 0.5) / scale), int((top + at.y() + 0.5) / scale), size, rgb);
            const QRgb got = it.value().pixel(at);
            EXPECT_NEAR(qRed(got), rgb[0], 3) << it.key() << " at " << at.x() << "," << at.y();
            EXPECT_NEAR(qGreen(got), rgb[1], 3) << it.key() << " at " << at.x() << "," << at.y();
            EXPECT_NEAR(qBlue(got), rgb[2], 3) << it.key() << " at " << at.x() << "," << at.y();
        }
    }
}

// The apply guard is taken before the decode: a second apply while the first
// one's image decodes is refused, and isApplying shows the work meanwhile.
TEST_F(HugeImageApply, ASecondApplyDuringTheDecodeIsRefused)
{
    const SavedPreset first = jpegPreset(QStringLiteral("first.jpg"), {6000, 4000}, 0.64);
    const SavedPreset second = jpegPreset(QStringLiteral("second.jpg"), {600, 400}, 6.4);
    QCoro::Task<bool> running = engine->applyPreset(first);
    EXPECT_TRUE(engine->isApplying());
    EXPECT_FALSE(QCoro::waitFor(engine->applyPreset(second)));
    EXPECT_TRUE(QCoro::waitFor(std::move(running)));
    EXPECT_FALSE(engine->isApplying());
    ASSERT_EQ(desktop->calls.size(), 1);
    EXPECT_TRUE(desktop->calls.first().first().file.contains(QStringLiteral("wallpapers")));
}
