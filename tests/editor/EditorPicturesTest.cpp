// What the editor holds of its pictures, and that what it saves and applies
// is read from their files as the user saw them.

#include "EditorFixture.h"
#include "editor/EditorCanvasView.h"
#include "platform/system/WorkerPool.h"
#include "support/GeneratedJpeg.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QThreadPool>
#include <QTest>

#include <functional>
#include <map>

using namespace lunessa;
using namespace lunessa::test;

namespace {

class EditorPicturesTest : public EditorFixture {
protected:
    QUrl jpeg(const QString& name, QSize size)
    {
        const QString path = QDir(userDir.path()).filePath(name);
        EXPECT_TRUE(writeGeneratedJpeg(path, size));
        return QUrl::fromLocalFile(path);
    }

    static int longest(QSize size) { return std::max(size.width(), size.height()); }

    // The pictures the render folders hold, decoded, by file name; the
    // folders are emptied, so the next apply starts from nothing.
    std::map<QString, QImage> takeRenders()
    {
        std::map<QString, QImage> renders;
        for (const QString& folder : {QStringLiteral("wallpapers"), QStringLiteral("dynamic")}) {
            QDirIterator it(QDir(library()).filePath(folder), {QStringLiteral("*.png")}, QDir::Files,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                renders[QFileInfo(path).fileName()] = QImage(path).convertToFormat(QImage::Format_ARGB32);
                QFile::remove(path);
            }
        }
        return renders;
    }
};

} // namespace

TEST_F(EditorPicturesTest, AnOpenedWallpaperHoldsPreviewsNotItsFullPictures)
{
    // A JPEG read reduced, a PNG read whole and cut down, and one smaller
    // than a preview, kept as it is.
    const QList<std::pair<QUrl, QSize>> files = {
        {jpeg(QStringLiteral("wide.jpg"), {4000, 2400}), {4000, 2400}},
        {photo(QStringLiteral("tall.png"), {1000, 2000}), {1000, 2000}},
        {photo(QStringLiteral("small.png"), {600, 400}), {600, 400}},
    };
    auto added = editor(std::nullopt, WallpaperType::dynamic);
    QList<QUrl> urls;
    for (const auto& file : files)
        urls.append(file.first);
    QCoro::waitFor(added->addImages(urls, true));
    ASSERT_TRUE(QCoro::waitFor(added->save()));
    auto opened = editor(added->savedPresetId(), WallpaperType::dynamic);
    QCoro::waitFor(opened->onAppearLoad());

    for (const EditorModel* m : {added.get(), opened.get()}) {
        ASSERT_EQ(m->pictures().size(), files.size());
        for (qsizetype i = 0; i < files.size(); ++i) {
            const EditorModel::Picture& picture = m->pictures()[i];
            const QSize full = files[i].second;
            EXPECT_EQ(picture.pixelSize, full) << i;
            EXPECT_EQ(longest(picture.preview.size()), std::min(longest(full), EditorModel::kPreviewSide)) << i;
            EXPECT_NEAR(double(picture.preview.width()) / picture.preview.height(), double(full.width()) / full.height(),
                        0.01)
                << i;
            // The rows' thumbnail covers their 112 x 72 crop, and no more.
            const QSize thumb = picture.thumbnail.size();
            EXPECT_TRUE((thumb.width() == 112 && thumb.height() >= 72) || (thumb.height() == 72 && thumb.width() >= 112))
                << i;
        }
    }

    // Drawn larger than its preview, the selected picture is read with more
    // detail, up to the larger bound and never past the file; drawn small
    // again, or another picture selected, that read is let go.
    EditorModel& m = *opened;
    struct Case {
        int index;
        int drawnAt;
        int expectedSide;  // of what the canvas draws
    };
    const QList<Case> cases = {
        {0, 1800, 2048}, {0, 2000, 2048}, {0, 9000, EditorModel::kDetailSide}, {0, 900, EditorModel::kPreviewSide},
        {1, 2900, 2000}, {2, 5000, 600},
    };
    for (const Case& c : cases) {
        m.setSelectedVariantIndex(c.index);
        m.showSelectedAt(c.drawnAt);
        EXPECT_TRUE(QTest::qWaitFor([&] { return longest(m.drawnImage(c.index).size()) == c.expectedSide; }, 10000));
        EXPECT_EQ(longest(m.drawnImage(c.index).size()), c.expectedSide) << c.index << " at " << c.drawnAt;
    }
    m.setSelectedVariantIndex(0);
    EXPECT_EQ(m.drawnImage(1).cacheKey(), m.pictures()[1].preview.cacheKey());
}

// An opaque picture's preview is held at three bytes a pixel; the canvas
// shows it as it shows the same pixels held at four: scaled by averaging,
// not through a painter's interpolation.
TEST_F(EditorPicturesTest, TheCanvasShowsAThreeBytePreviewAsItsFourBytePixels)
{
    // No larger than a preview, so that what the editor holds is the file's
    // pixels; of the display's shape, so that it fills its preview. One
    // display: no seam is drawn over the picture.
    screens->setScreens({screenInfo(1, {0, 0, 1920, 540}, QStringLiteral("Only"))});
    engine->refreshScreens();
    QImage pixels(1280, 360, QImage::Format_RGB32);
    quint32 noise = 12345;
    for (int y = 0; y < pixels.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(pixels.scanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            noise = noise * 1103515245U + 12345U;
            line[x] = qRgb((x * 255) / pixels.width(), (y * 255) / pixels.height(), int(noise >> 24));
        }
    }
    const QString path = QDir(userDir.path()).filePath(QStringLiteral("opaque.png"));
    ASSERT_TRUE(pixels.save(path));
    auto m = editor(std::nullopt, WallpaperType::standard);
    QCoro::waitFor(m->addImages({QUrl::fromLocalFile(path)}, true));
    ASSERT_EQ(m->pictures().size(), 1);
    ASSERT_EQ(m->pictures()[0].preview.format(), QImage::Format_RGB888);

    EditorCanvasView canvas(*m);
    canvas.resize(900, 560);
    // A new picture's scale is made on a reader thread; its preview stands in until then.
    canvas.grab();
    ASSERT_TRUE(readerPool()->waitForDone(30000));
    QCoreApplication::processEvents();
    const QImage shot = canvas.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRectF target = canvas.imageRect();
    QImage expected(shot.size(), QImage::Format_RGB32);
    expected.fill(Qt::black);
    {
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QPixmap scaled = QPixmap::fromImage(
            pixels.scaled(target.size().toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        painter.drawPixmap(target, scaled, QRectF(QPointF(0, 0), QSizeF(scaled.size())));
    }
    // Inside the picture, clear of the preview's rounded corners and of what
    // is drawn over its foot.
    const QRect inside = target.toAlignedRect().adjusted(24, 24, -24, -64).intersected(shot.rect());
    ASSERT_GT(inside.width() * inside.height(), 100 * 20);
    int differing = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            differing += shot.pixel(x, y) != expected.pixel(x, y) ? 1 : 0;
    }
    EXPECT_EQ(differing, 0) << "of " << inside.width() * inside.height() << " pixels";
}

// A picture the canvas has not drawn before is scaled on a reader thread: the
// paint that asks for it draws its preview meanwhile and does not wait; a
// scale of a picture no longer shown is not kept, and a canvas closed
// meanwhile drops its scale.
TEST_F(EditorPicturesTest, ANewPictureIsScaledOffTheGuiThread)
{
    screens->setScreens({screenInfo(1, {0, 0, 1920, 540}, QStringLiteral("Only"))});
    engine->refreshScreens();
    QList<QUrl> urls;
    for (const auto& [name, colour] : {std::pair{"red.png", Qt::red}, std::pair{"blue.png", Qt::blue}}) {
        QImage solid(1280, 360, QImage::Format_RGB32);
        solid.fill(colour);
        const QString path = QDir(userDir.path()).filePath(QString::fromLatin1(name));
        ASSERT_TRUE(solid.save(path));
        urls.append(QUrl::fromLocalFile(path));
    }
    auto m = editor(std::nullopt, WallpaperType::appearance);
    QCoro::waitFor(m->addImages(urls, true));
    ASSERT_EQ(m->pictures().size(), 2);
    m->setSelectedVariantIndex(0);
    const auto centre = [](EditorCanvasView& canvas) {
        const QImage shot = canvas.grab().toImage();
        return shot.pixelColor(canvas.imageRect().center().toPoint());
    };

    {
        WorkerLatch latch("canvas-scale");
        EditorCanvasView canvas(*m);
        canvas.resize(900, 560);
        EXPECT_EQ(centre(canvas), QColor(Qt::red)) << "the preview stands in while the scale is held";
        ASSERT_TRUE(latch.waitUntilReached(1, 5000));
        m->setSelectedVariantIndex(1);
        EXPECT_EQ(centre(canvas), QColor(Qt::blue));
        ASSERT_TRUE(latch.waitUntilReached(2, 5000));
        latch.release();
        ASSERT_TRUE(readerPool()->waitForDone(30000));
        QCoreApplication::processEvents();
        EXPECT_EQ(centre(canvas), QColor(Qt::blue));
        ASSERT_TRUE(readerPool()->waitForDone(30000));
        EXPECT_EQ(latch.reached(), 2) << "the picture shown was scaled again";
    }
    {
        WorkerLatch latch("canvas-scale");
        auto canvas = std::make_unique<EditorCanvasView>(*m);
        canvas->resize(900, 560);
        canvas->grab();
        ASSERT_TRUE(latch.waitUntilReached(1, 5000));
        canvas.reset();
        latch.release();
        ASSERT_TRUE(readerPool()->waitForDone(30000));
        QCoreApplication::processEvents();
    }
}

// With no display to lay the canvas out on, the picture lies nowhere in view:
// a paint neither scales it to its size there (millions of pixels a side)
// nor reads it larger from its file.
TEST_F(EditorPicturesTest, ACanvasWithoutDisplaysScalesAndReadsNothing)
{
    auto m = editor(std::nullopt, WallpaperType::standard);
    QCoro::waitFor(m->addImages({jpeg(QStringLiteral("wide.jpg"), {4000, 2400})}, true));
    ASSERT_EQ(m->pictures().size(), 1);
    screens->setScreens({});
    engine->refreshScreens();
    EditorCanvasView canvas(*m);
    canvas.resize(800, 500);
    canvas.grab();
    ASSERT_TRUE(readerPool()->waitForDone(30000));
    QCoreApplication::processEvents();
    EXPECT_EQ(m->drawnImage(0).cacheKey(), m->pictures()[0].preview.cacheKey());
}

TEST_F(EditorPicturesTest, PreviewAndSaveAndApplyRenderWhatTheWholePicturesRender)
{
    // The reference: the engine's pipelines given the pictures decoded whole,
    // as the editor handed them over when it held them.
    // Small displays keep the encoders quick; the pictures are larger than a preview.
    screens->setScreens({screenInfo(1, {0, 0, 480, 270}, QStringLiteral("Left")),
                         screenInfo(2, {480, 0, 480, 270}, QStringLiteral("Right"))});
    engine->refreshScreens();
    struct Case {
        WallpaperType type;
        int pictures;
    };
    for (const Case c : {Case{WallpaperType::standard, 1}, Case{WallpaperType::appearance, 2},
                         Case{WallpaperType::dynamic, 3}}) {
        SCOPED_TRACE(int(c.type));
        auto m = editor(std::nullopt, c.type);
        QList<QUrl> urls;
        for (int i = 0; i < c.pictures; ++i)
            urls.append(jpeg(QStringLiteral("r%1-%2.jpg").arg(int(c.type)).arg(i), QSize(1800 + 40 * i, 1100 - 30 * i)));
        QCoro::waitFor(m->addImages(urls, true));
        m->setCurrentPreviewScale(0.5);
        for (int i = 0; i < c.pictures; ++i) {
            m->setSelectedVariantIndex(i);
            m->setSelectedScale(1.7 + 0.1 * i);
            m->setSelectedOffset(QSizeF(5 * i - 9, 4 - 3 * i));
            m->setSelectedIsFlipped(i == 1);
        }
        takeRenders();
        ASSERT_TRUE(QCoro::waitFor(m->applyFromEditor(QUuid::createUuid())));
        const std::map<QString, QImage> preview = takeRenders();

        QList<QImage> whole;
        for (const QUrl& url : urls)
            whole.append(loadImage(url.toLocalFile()));
        const QList<TimeVariant> variants = m->variants();
        SavedPreset transient;
        transient.id = QUuid::createUuid();
        transient.isDynamic = true;
        transient.timeVariants = variants;
        transient.rotationMinutes = m->rotationMinutes();
        switch (c.type) {
        case WallpaperType::standard:
            QCoro::waitFor(engine->applyStatic(whole[0], variants[0].isFlipped, variants[0].offsetX,
                                               variants[0].offsetY, variants[0].scale, 0.5));
            break;
        case WallpaperType::appearance:
            transient.isAppearanceBased = true;
            QCoro::waitFor(engine->applyAppearance(transient, whole[0], whole[1], variants[0], variants[1]));
            break;
        case WallpaperType::dynamic:
            QCoro::waitFor(engine->applyDynamic(transient, whole, 0.5));
            break;
        }
        ASSERT_FALSE(engine->lastError());
        const std::map<QString, QImage> reference = takeRenders();
        ASSERT_FALSE(reference.empty());
        ASSERT_EQ(preview.size(), reference.size());
        for (auto p = preview.begin(), r = reference.begin(); r != reference.end(); ++p, ++r)
            EXPECT_TRUE(p->second == r->second) << r->first.toStdString();

        // Save & Apply: the library copies hold the user's bytes, and the
        // apply renders the same pictures from them.
        QCoro::waitFor(m->finishSave(true));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m->isApplying(); }, 60000));
        ASSERT_FALSE(engine->lastError());
        for (int i = 0; i < c.pictures; ++i) {
            QFile user(urls[i].toLocalFile()), copy(m->originalUrls()[i].toLocalFile());
            ASSERT_TRUE(user.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly));
            EXPECT_NE(user.fileName(), copy.fileName());
            EXPECT_EQ(user.readAll(), copy.readAll()) << i;
        }
        const std::map<QString, QImage> saved = takeRenders();
        ASSERT_EQ(saved.size(), reference.size());
        for (auto s = saved.begin(), r = reference.begin(); r != reference.end(); ++s, ++r)
            EXPECT_TRUE(s->second == r->second) << r->first.toStdString();
    }
}

TEST_F(EditorPicturesTest, AFileChangedAfterItWasAddedIsNeitherSavedNorApplied)
{
    // Rewritten, or replaced by another file: what the user saw is no longer
    // there to be read. (A file that is gone fails as any unreadable one.)
    const QList<std::function<void(const QString&)>> changes = {
        [](const QString& path) { QImage(40, 30, QImage::Format_RGB32).save(path, "png"); },
        [this](const QString& path) {
            const QString other = QDir(userDir.path()).filePath(QStringLiteral("other.png"));
            QFile::copy(path, other);
            QFile::remove(path);
            QFile::rename(other, path);
        },
    };
    for (qsizetype k = 0; k < changes.size(); ++k) {
        SCOPED_TRACE(k);
        auto m = editor(std::nullopt, WallpaperType::dynamic);
        const QList<QUrl> urls = {photo(QStringLiteral("kept-%1.png").arg(k), {320, 200}),
                                  photo(QStringLiteral("changed-%1.png").arg(k), {320, 200})};
        QCoro::waitFor(m->addImages(urls, true));
        changes[k](urls[1].toLocalFile());
        desktop->calls.clear();

        EXPECT_FALSE(QCoro::waitFor(m->applyFromEditor()));
        EXPECT_TRUE(desktop->calls.isEmpty());
        EXPECT_EQ(m->toastMessage(),
                  QStringLiteral("“changed-%1.png” changed on disk after it was added. Remove it and add it again "
                                 "to use it as it is now.")
                      .arg(k));
        EXPECT_FALSE(QCoro::waitFor(m->save()));
        EXPECT_TRUE(engine->presets().isEmpty());
        ASSERT_TRUE(m->saveFailure());
        EXPECT_TRUE(m->saveFailure()->startsWith(QStringLiteral("“Untitled” wasn't saved. “changed-%1.png” changed")
                                                     .arg(k)));

        // Taken out and added again as it is now, it is saved.
        m->removeVariant(1);
        QCoro::waitFor(m->addImages({urls[1]}, true));
        EXPECT_EQ(m->pictures().size(), 2);
        EXPECT_TRUE(QCoro::waitFor(m->save()));
        EXPECT_EQ(engine->presets().size(), 1);
        engine->deletePreset(engine->presets().first());
    }
}
