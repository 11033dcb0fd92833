#pragma once

// The engine fixture with two small displays (11 "Left" and 22 "Right", 64x48
// points each), an engine made on first use from services the test may still
// change, and image files to save or apply.

#include "EngineFixture.h"
#include "support/EventLoopWait.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace lunessa::testing {

inline QList<ScreenInfo> smallScreens()
{
    return {test::screenInfo(11, {0, 0, 64, 48}, QStringLiteral("Left")),
            test::screenInfo(22, {64, 0, 64, 48}, QStringLiteral("Right"))};
}

// Runs the event loop until the condition holds: a bounded real-time wait for
// work on the thread pool (nothing here waits for the clock).
inline bool spinUntil(const std::function<bool()>& condition, int timeoutMs = 20000)
{
    return test::processEventsUntil(condition, timeoutMs, 10);
}

inline QImage solidImage(QColor color, QSize size = {32, 24})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

class WallpaperEngineTest : public test::EngineFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        screens->setScreens(smallScreens());
    }

    // Applied to the services before the engine is made.
    std::function<void(WallpaperManager::Services&)> adjustServices;

    WallpaperManager& engine()
    {
        if (!m_engine) {
            WallpaperManager::Services s = services();
            if (adjustServices)
                adjustServices(s);
            m_engine = std::make_unique<WallpaperManager>(s, PresetStore(library()));
        }
        return *m_engine;
    }

    // Writes an image file outside the library and returns its path.
    QString sourceImage(const QString& name, QColor color, QSize size = {32, 24})
    {
        QDir().mkpath(dir.filePath(QStringLiteral("sources")));
        QString path = dir.filePath(QStringLiteral("sources/") + name);
        EXPECT_TRUE(solidImage(color, size).save(path));
        return path;
    }
    // Writes an image file straight into the library and returns its name.
    QString libraryImage(const QString& name, QColor color, QSize size = {32, 24})
    {
        QDir().mkpath(library());
        EXPECT_TRUE(solidImage(color, size).save(libraryFile(name)));
        return name;
    }

private:
    std::unique_ptr<WallpaperManager> m_engine;
};

} // namespace lunessa::testing
