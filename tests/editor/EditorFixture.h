#pragma once

#include "editor/EditorModel.h"
#include "engine/EngineFixture.h"
#include "model/AppNavigation.h"

#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace lunessa::test {

// An engine over two simulated 1920 x 1080 screens (a 3840 x 1080 canvas),
// a navigation object and a folder of the user's image files.
class EditorFixture : public EngineFixture {
protected:
    QTemporaryDir userDir;
    AppNavigation navigation;
    std::unique_ptr<WallpaperManager> engine;

    void SetUp() override
    {
        screens->setScreens({screenInfo(1, {0, 0, 1920, 1080}, QStringLiteral("Left")),
                             screenInfo(2, {1920, 0, 1920, 1080}, QStringLiteral("Right"))});
        engine = makeEngine();
        engine->refreshScreens();
    }

    std::unique_ptr<EditorModel> editor(std::optional<QUuid> presetId = std::nullopt,
                                        WallpaperType type = WallpaperType::standard)
    {
        return std::make_unique<EditorModel>(*engine, navigation, presetId, type, clock);
    }

    // A readable PNG in the user's folder.
    QUrl userImage(const QString& name, QSize size = {64, 36}, QColor colour = Qt::darkCyan)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = QDir(userDir.path()).filePath(name);
        EXPECT_TRUE(image.save(path, "png"));
        return QUrl::fromLocalFile(path);
    }

    // A PNG with a diagonal colour gradient, so placement shows in pictures.
    QUrl photo(const QString& name, QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, size.width(), size.height());
        gradient.setColorAt(0, QColor(250, 170, 90));
        gradient.setColorAt(0.5, QColor(200, 80, 140));
        gradient.setColorAt(1, QColor(40, 60, 160));
        painter.fillRect(image.rect(), gradient);
        painter.end();
        const QString path = QDir(userDir.path()).filePath(name);
        EXPECT_TRUE(image.save(path, "png"));
        return QUrl::fromLocalFile(path);
    }

    // A file with an image extension that holds no image.
    QUrl brokenImage(const QString& name)
    {
        const QString path = QDir(userDir.path()).filePath(name);
        writeFile(path, "not an image");
        return QUrl::fromLocalFile(path);
    }

    QList<QUrl> userImages(int count, const QString& stem = QStringLiteral("photo"))
    {
        QList<QUrl> urls;
        for (int i = 0; i < count; ++i)
            urls.append(userImage(QStringLiteral("%1-%2.png").arg(stem).arg(i)));
        return urls;
    }

    static TimeVariant variantAt(int hour, int minute = 0, const QString& file = {})
    {
        TimeVariant v;
        v.id = QUuid::createUuid();
        v.hour = hour;
        v.minute = minute;
        v.imageFilename = file;
        return v;
    }

    // A library image for a stored preset.
    void libraryImage(const QString& name, QSize size = {64, 36})
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkMagenta);
        QDir().mkpath(library());
        EXPECT_TRUE(image.save(libraryFile(name), "png"));
    }
};

} // namespace lunessa::test
