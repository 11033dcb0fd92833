/*
 * Gives engine tests a WallpaperManager whose surroundings they control. A test prepares the
 * fixture's members, builds an engine from services() or makeEngine(), and then inspects the same
 * members, since each Services value shares them and does not copy them. A test may also swap
 * single services before it builds its engine. Engines built from one fixture therefore share
 * their settings, desktop and library folder.
 */
#pragma once

#include "engine/WallpaperManager.h"
#include "model/AppSettings.h"
#include "platform/desktop/RecordingDesktopPictureSetter.h"
#include "platform/screens/ScreenSource.h"
#include "platform/system/Clock.h"
#include "platform/system/UserDefaults.h"
#include "support/RecordingWorkspace.h"
#include "support/SimulatedScreenSource.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>
#include <ostream>

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in QString's own
// namespace, the global one.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace lunessa::test {

inline ScreenInfo screenInfo(quint32 id, QRectF frame, const QString& name, double scale = 1)
{
    ScreenInfo s;
    s.displayID = id;
    s.frame = frame;
    s.backingScaleFactor = scale;
    // Points times scale, rounded to whole pixels: 160 x 90 at scale 2 gives 320 x 180.
    s.pixelSize = (frame.size() * scale).toSize();
    s.localizedName = name;
    s.connectorName = QStringLiteral("OUT-%1").arg(id);
    return s;
}

// An engine over simulated screens, the recording desktop, in-memory settings
// and a manual clock, with its library in a temporary folder.
class EngineFixture : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::shared_ptr<SimulatedScreenSource> screens = std::make_shared<SimulatedScreenSource>();
    std::shared_ptr<RecordingDesktopPictureSetter> desktop = std::make_shared<RecordingDesktopPictureSetter>();
    std::shared_ptr<RecordingWorkspace> workspace = std::make_shared<RecordingWorkspace>();
    // Must stay above settings, whose initializer uses it; members are initialized in order of
    // declaration.
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    std::unique_ptr<AppSettings> settings = std::make_unique<AppSettings>(defaults);
    ManualClock clock;
    QList<SavedPreset> starterPresets;
    int starterCalls = 0;

    QString library() const { return QDir(dir.path()).filePath(QStringLiteral("Lunessa")); }
    QString libraryFile(const QString& name) const { return QDir(library()).filePath(name); }

    WallpaperManager::Services services()
    {
        WallpaperManager::Services s;
        s.screens = screens;
        s.desktop = desktop;
        s.workspace = workspace;
        // The clock and the settings go in as plain pointers, and the lambda below captures this,
        // so an engine must not outlive the fixture.
        s.clock = &clock;
        s.settings = settings.get();
        s.defaults = defaults;
        s.installStarterWallpapers = [this](const QString&, const QRectF&) {
            ++starterCalls;
            return starterPresets;
        };
        return s;
    }

    std::unique_ptr<WallpaperManager> makeEngine()
    {
        return std::make_unique<WallpaperManager>(services(), PresetStore(library()));
    }

    void twoScreens()
    {
        // Side by side these span 280 x 90 points, the default image size of storedPreset().
        screens->setScreens({screenInfo(1, {0, 0, 160, 90}, QStringLiteral("Left")),
                             screenInfo(2, {160, 0, 120, 90}, QStringLiteral("Right"))});
    }

    // Runs the start's removal of what interrupted work left to its end, as
    // the application does once its window shows.
    static bool removeLeftovers(WallpaperManager& engine)
    {
        // The spy must exist before the start, or a signal sent at once would be missed. wait()
        // sees only later signals, hence the isEmpty() test first; after 30 seconds without one
        // the result is false.
        QSignalSpy done(&engine, &WallpaperManager::leftoverRemovalFinished);
        engine.startLeftoverRemoval();
        return !done.isEmpty() || done.wait(30000);
    }

    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        // A failed ASSERT returns from this helper only; the calling test runs on, marked as
        // failed.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // A source image stored in the library, and a static preset that uses it.
    SavedPreset storedPreset(const QString& fileName, QSize size = {280, 90})
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QDir().mkpath(library());
        // EXPECT because ASSERT cannot be used in a function that returns a value. The format is
        // named, so the file name needs no .png ending.
        EXPECT_TRUE(image.save(libraryFile(fileName), "png"));
        SavedPreset p;
        p.id = QUuid::createUuid();
        p.name = fileName;
        p.imageFilename = fileName;
        p.scale = 1;
        p.previewScale = 1;
        return p;
    }
};

} // namespace lunessa::test
