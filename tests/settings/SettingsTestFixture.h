#pragma once

// An engine over simulated screens and simulated display services (two
// displays with three sharp modes each), an update wrapper over a feed that
// is never fetched, and a login item in the test's private config folder.

#include "engine/WallpaperEngineFixture.h"

#include "platform/desktop/LoginItem.h"
#include "settings/SettingsHooks.h"
#include "support/SimulatedDisplayServices.h"
#include "ui/UpdaterController.h"
#include "ui/Updates.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>

namespace lunessa::testing {

inline DisplayMode sharpMode(qint32 id, int width, int height, double hz = 60.0)
{
    return DisplayMode{id, width, height, 2 * width, 2 * height, hz, true};
}

class SettingsFixture : public WallpaperEngineTest {
protected:
    std::shared_ptr<SimulatedDisplayServices> displayServices = std::make_shared<SimulatedDisplayServices>();
    QString autostartFolder;

    void SetUp() override
    {
        WallpaperEngineTest::SetUp();
        autostartFolder = dir.filePath(QStringLiteral("config/autostart"));
        setDisplays(2);
        auto earlier = adjustServices;
        adjustServices = [this, earlier](WallpaperManager::Services& s) {
            s.displayServices = displayServices;
            if (earlier)
                earlier(s);
        };
    }

    // `count` displays of 500 mm with the modes 1000, 1250 and 1600 points
    // wide (twice the pixels), each in its 1250-point mode: three proposals,
    // the middle one matching what is set.
    void setDisplays(int count)
    {
        QList<SimulatedDisplayServices::Display> list;
        for (int i = 0; i < count; ++i) {
            SimulatedDisplayServices::Display d;
            d.id = DisplayID(i + 1);
            d.identity = {16, quint32(100 + i), quint32(i + 1)};
            d.name = i == 0 ? QStringLiteral("Studio") : QStringLiteral("Side %1").arg(i);
            d.bounds = QRectF(1250 * i, 0, 1250, 625);
            d.physicalSizeMM = QSizeF(500, 250);
            d.modes = {sharpMode(100 * (i + 1) + 1, 1000, 500), sharpMode(100 * (i + 1) + 2, 1250, 625),
                       sharpMode(100 * (i + 1) + 3, 1600, 800)};
            d.currentMode = d.modes[1];
            list.append(d);
        }
        displayServices->setDisplays(list);
    }

    QString displayKey(int index) const { return QStringLiteral("16-%1-%2").arg(100 + index).arg(index + 1); }

    // The update wrapper over a feed on an unused host; started when asked
    // (then "Check Now" can start a check).
    std::unique_ptr<Updates> makeUpdates(bool started = false,
                                         const QUrl& feed = QUrl(QStringLiteral("https://updates.example.org/feed.json")))
    {
        auto updater = std::make_unique<Updater>(feed, QVersionNumber(1, 0), defaults, clock);
        return std::make_unique<Updates>(std::make_unique<UpdaterController>(std::move(updater), started));
    }

    std::shared_ptr<LoginItem> loginItem()
    {
        return std::make_shared<LoginItem>(QStringLiteral("lunessa"), QStringLiteral("/usr/bin/lunessa"),
                                           autostartFolder);
    }

    static void click(QAbstractButton* button)
    {
        ASSERT_TRUE(button);
        ASSERT_TRUE(button->isEnabled());
        button->click();
    }

    static QStringList texts(const QList<QLabel*>& labels)
    {
        QStringList result;
        for (const QLabel* label : labels)
            result.append(label->text());
        return result;
    }
};

} // namespace lunessa::testing
