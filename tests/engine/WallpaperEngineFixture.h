#pragma once

// A wallpaper engine over simulated screens, a recording desktop, in-memory
// settings, a manual clock and a library in a temporary folder, with helpers
// that run its asynchronous operations to their end.

#include "engine/WallpaperManager.h"
#include "model/AppSettings.h"
#include "model/PresetStore.h"
#include "platform/Clock.h"
#include "platform/RecordingDesktopPictureSetter.h"
#include "platform/ScreenSource.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace lunessa::testing {

inline ScreenInfo testScreen(quint32 id, QRectF frame, QString name)
{
    ScreenInfo s;
    s.displayID = id;
    s.frame = frame;
    s.pixelSize = frame.size().toSize();
    s.localizedName = std::move(name);
    s.connectorName = QStringLiteral("DP-%1").arg(id);
    return s;
}

// Two small displays side by side.
inline QList<ScreenInfo> twoScreens()
{
    return {testScreen(11, {0, 0, 64, 48}, QStringLiteral("Left")),
            testScreen(22, {64, 0, 64, 48}, QStringLiteral("Right"))};
}

// Runs the event loop until the condition holds (a bounded real-time wait for
// work on the thread pool; nothing here waits for the clock).
inline bool spinUntil(const std::function<bool()>& condition, int timeoutMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

template <typename T>
QCoro::Task<void> storeResult(QCoro::Task<T> task, std::optional<T>* result, bool* done)
{
    T value = co_await std::move(task);
    *result = std::move(value);
    *done = true;
}

inline QCoro::Task<void> markDone(QCoro::Task<void> task, bool* done)
{
    co_await std::move(task);
    *done = true;
}

// Runs the task to its end, spinning the event loop, and returns its value.
template <typename T>
T await(QCoro::Task<T> task)
{
    std::optional<T> result;
    bool done = false;
    auto running = storeResult(std::move(task), &result, &done);
    EXPECT_TRUE(spinUntil([&] { return done; }));
    return result.value_or(T{});
}

inline void await(QCoro::Task<void> task)
{
    bool done = false;
    auto running = markDone(std::move(task), &done);
    EXPECT_TRUE(spinUntil([&] { return done; }));
}

inline QImage solidImage(QColor color, QSize size = {32, 24})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

class WallpaperEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        screens->setScreens(twoScreens());
        settings = std::make_unique<AppSettings>(defaults);
    }

    // The engine, made at the first call; tweak `services` before it.
    WallpaperManager& engine()
    {
        if (!m_engine) {
            services.screens = screens;
            services.desktop = desktop;
            services.clock = &clock;
            services.settings = settings.get();
            services.defaults = defaults;
            m_engine = std::make_unique<WallpaperManager>(services, PresetStore(library()));
        }
        return *m_engine;
    }

    QString library() const { return dir.filePath(QStringLiteral("library")); }
    QString libraryFile(const QString& name) const { return QDir(library()).filePath(name); }

    // Writes an image file outside the library and returns its path.
    QString sourceImage(const QString& name, QColor color, QSize size = {32, 24})
    {
        QDir().mkpath(dir.filePath(QStringLiteral("sources")));
        const QString path = dir.filePath(QStringLiteral("sources/") + name);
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

    QTemporaryDir dir;
    std::shared_ptr<SimulatedScreenSource> screens = std::make_shared<SimulatedScreenSource>();
    std::shared_ptr<RecordingDesktopPictureSetter> desktop = std::make_shared<RecordingDesktopPictureSetter>();
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    std::unique_ptr<AppSettings> settings;
    ManualClock clock;
    WallpaperManager::Services services;

private:
    std::unique_ptr<WallpaperManager> m_engine;
};

} // namespace lunessa::testing
