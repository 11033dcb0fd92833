// What each desktop backend is handed of static, time-based and light/dark
// renders, and the switching of those pictures on the engine's clock and by
// the desktop's colour scheme.

#include "WallpaperEngineFixture.h"

#include "engine/DesktopPictureRecord.h"
#include "engine/DynamicRendering.h"
#include "engine/PictureSwitcher.h"
#include "platform/desktop/ColorSchemeWatch.h"
#include "platform/desktop/DesktopPictureWatch.h"
#include "platform/desktop/GnomeDesktopPictureSetter.h"
#include "platform/desktop/KdeDesktopPictureSetter.h"
#include "platform/desktop/SwayDesktopPictureSetter.h"
#include "platform/desktop/XfceDesktopPictureSetter.h"
#include "platform/formats/Uuid.h"
#include "platform/system/WorkerPool.h"
#include "displays/LogCapture.h"
#include "support/PrivateSessionBus.h"
#include "support/ScopedEnvironment.h"

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gmock/gmock.h>

#include <atomic>
#include <future>
#include <mutex>

#include <sys/stat.h>

using namespace lunessa;
using namespace lunessa::testing;

namespace {

QDateTime localTime(int day, int hour, int minute = 0, int second = 0)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute, second), Qt::LocalTime);
}

TimeVariant variantAt(const QString& file, int hour)
{
    TimeVariant v;
    v.id = newUuid();
    v.imageFilename = file;
    v.hour = hour;
    v.scale = 4;  // a 32x24 image covers the 128x48 canvas
    return v;
}

class PictureSwitching : public WallpaperEngineTest {
protected:
    SavedPreset staticPreset()
    {
        SavedPreset p;
        p.id = newUuid();
        p.imageFilename = libraryImage(QStringLiteral("still.png"), Qt::gray);
        p.scale = 4;
        return p;
    }
    // 06:00, 12:00 and 18:00 pictures (indices 0, 1, 2 in time order).
    SavedPreset timeBasedPreset()
    {
        SavedPreset p;
        p.id = newUuid();
        p.isDynamic = true;
        p.timeVariants = {variantAt(libraryImage(QStringLiteral("noon.png"), Qt::blue), 12),
                          variantAt(libraryImage(QStringLiteral("evening.png"), Qt::red), 18),
                          variantAt(libraryImage(QStringLiteral("morning.png"), Qt::green), 6)};
        p.imageFilename = p.timeVariants[2].imageFilename;
        return p;
    }
    SavedPreset lightDarkPreset()
    {
        SavedPreset p;
        p.id = newUuid();
        p.isDynamic = true;
        p.isAppearanceBased = true;
        p.timeVariants = {variantAt(libraryImage(QStringLiteral("night.png"), Qt::black), 0),
                          variantAt(libraryImage(QStringLiteral("day.png"), Qt::yellow), 12)};
        return p;
    }
    bool apply(const SavedPreset& preset)
    {
        QList<SavedPreset> all = engine().presets();
        all.append(preset);
        engine().setPresets(all);
        engine().writePresets();
        return QCoro::waitFor(engine().applyPreset(preset));
    }
    // The services of a later run of Lunessa on this library, with its own desktop.
    WallpaperManager::Services restartServices(std::shared_ptr<RecordingDesktopPictureSetter> later)
    {
        WallpaperManager::Services s = services();
        s.desktop = std::move(later);
        return s;
    }
    // The picture file names each display was handed in the latest call.
    QHash<quint32, QString> current() const
    {
        QHash<quint32, QString> out;
        const QHash<quint32, DesktopPictureRequest> pictures = desktop->currentPictures();
        for (auto it = pictures.cbegin(); it != pictures.cend(); ++it)
            out.insert(it.key(), QFileInfo(it->file).fileName());
        return out;
    }
};

bool allEndWith(const QHash<quint32, QString>& files, const QString& suffix)
{
    return !files.isEmpty() && std::all_of(files.cbegin(), files.cend(), [&](const QString& f) { return f.endsWith(suffix); });
}

QStringList filesUnder(const QString& folder)
{
    QStringList out;
    for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        out << it.next();
    out.sort();
    return out;
}

std::string shown(const QHash<quint32, QString>& files)
{
    QStringList out;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        out << QStringLiteral("%1: %2").arg(it.key()).arg(it.value());
    return out.join(", ").toStdString();
}

// The picture names a command-line backend put on its command lines or script.
QStringList handedFiles(const QList<RecordingCommandRunner::Command>& commands, const QString& script)
{
    static const QRegularExpression path(QStringLiteral("(/[^'\"\\s]+\\.(png|heic|xml))"));
    QStringList out;
    QString text = script;
    for (const auto& c : commands)
        text += c.arguments.join(QLatin1Char(' ')) + QLatin1Char('\n');
    for (auto it = path.globalMatch(QUrl::fromPercentEncoding(text.toUtf8())); it.hasNext();)
        out.append(QFileInfo(it.next().captured(1)).fileName());
    return out;
}

} // namespace

namespace {

// The XDG desktop portal's Settings interface with one colour-scheme value.
class FakePortalSettings : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    uint scheme = 0;
    bool silent = false;

    void change(uint value)
    {
        scheme = value;
        Q_EMIT SettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                              QDBusVariant(scheme));
    }

Q_SIGNALS:
    // moc writes the definition, with parameter names of its own.
    // NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
    void SettingChanged(const QString& ns, const QString& key, const QDBusVariant& value);

public Q_SLOTS:
    // As the portal does: the value inside one more variant. A silent portal
    // never answers.
    QDBusVariant Read(const QString& ns, const QString& key, const QDBusMessage& message)
    {
        if (silent) {
            message.setDelayedReply(true);
            return {};
        }
        if (ns != "org.freedesktop.appearance" || key != "color-scheme")
            return QDBusVariant(QVariant::fromValue(QDBusVariant(QStringLiteral("?"))));
        return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme)));
    }

    // Serves this object as the desktop portal on a private session bus.
    bool publish(lunessa::test::PrivateSessionBus& bus)
    {
        QDBusConnection service = bus.connect("fake-portal");
        return service.registerObject("/org/freedesktop/portal/desktop", this,
                                      QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)
            && service.registerService("org.freedesktop.portal.Desktop");
    }
};

} // namespace

TEST_F(PictureSwitching, EachBackendIsHandedOnlyPicturesItCanShow)
{
    // At 13:00 the 12:00 picture (index 1) is due; the scheme is light.
    struct Case {
        QString backend;
        QString staticKind, timeBasedKind, lightDarkKind;  // patterns of the names handed over
    };
    const QList<Case> cases = {
        {"xfce", "^lunessa_wall_.*\\.png$", "^\\d+_\\d+\\.1\\.png$", "^\\d+_\\d+\\.light\\.png$"},
        {"sway", "^lunessa_wall_.*\\.png$", "^\\d+_\\d+\\.1\\.png$", "^\\d+_\\d+\\.light\\.png$"},
        {"kde", "^lunessa_wall_.*\\.png$", "^\\d+_\\d+\\.1\\.png$", "^\\d+_\\d+\\.light\\.png$"},
        // GNOME composes: a spanned picture, a timed background, a light and a dark picture.
        {"gnome", "^lunessa_span_\\d+\\.png$", "^lunessa_span_\\d+\\.xml$", "^lunessa_span_\\d+(_dark)?\\.png$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.backend.toStdString());
        auto runner = std::make_shared<RecordingCommandRunner>();
        QString script;
        std::shared_ptr<DesktopPictureSetter> setter;
        if (c.backend == "xfce")
            setter = std::make_shared<XfceDesktopPictureSetter>(runner, [] {
                return std::optional<QStringList>(QStringList{"OUT-11", "OUT-22"});  // the fixture's displays
            });
        else if (c.backend == "sway")
            setter = std::make_shared<SwayDesktopPictureSetter>(runner);
        else if (c.backend == "kde")
            setter = std::make_shared<KdeDesktopPictureSetter>([&](const QString& s) {
                script += s;
                return KdeDesktopPictureSetter::ScriptReply{QStringLiteral("lunessa-set 0\nlunessa-set 1\n"), {}};
            });
        else
            setter = std::make_shared<GnomeDesktopPictureSetter>(GnomeDesktopPictureSetter::gnomeSchema(), runner,
                                                                 dir.filePath("composed-" + c.backend));
        WallpaperManager::Services s = services();
        s.desktop = setter;
        WallpaperManager engine(s, PresetStore(library()));
        clock.setNow(localTime(10, 13));
        if (c.backend == "sway") {
            // sway sets pictures only on the outputs it lists.
            QJsonArray outputs;
            for (const QString name : {"OUT-11", "OUT-22"})  // the fixture's displays
                outputs.append(QJsonObject{{"name", name}, {"active", true}, {"scale", 1.0},
                                           {"rect", QJsonObject{{"x", 0}, {"y", 0}, {"width", 8}, {"height", 8}}},
                                           {"current_mode", QJsonObject{{"width", 8}, {"height", 8}, {"refresh", 60000}}},
                                           {"modes", QJsonArray()}});
            runner->answer("swaymsg", {"-t", "get_outputs"}, RecordingCommandRunner::ok(QJsonDocument(outputs).toJson()));
        }

        const QList<std::pair<SavedPreset, QString>> presets = {
            {staticPreset(), c.staticKind}, {timeBasedPreset(), c.timeBasedKind}, {lightDarkPreset(), c.lightDarkKind}};
        for (const auto& [preset, kind] : presets) {
            runner->commands.clear();
            script.clear();
            engine.setPresets({preset});
            EXPECT_TRUE(QCoro::waitFor(engine.applyPreset(preset)));
            EXPECT_EQ(engine.lastError(), std::nullopt);
            const QStringList handed = handedFiles(runner->commands, script);
            EXPECT_FALSE(handed.isEmpty());
            for (const QString& name : handed)
                EXPECT_TRUE(QRegularExpression(kind).match(name).hasMatch()) << name.toStdString() << " for " << kind.toStdString();
        }
    }
}

TEST_F(PictureSwitching, TimeBasedPicturesFollowTheClockAcrossBoundariesDaysJumpsAndResume)
{
    clock.setNow(localTime(10, 10));
    const SavedPreset preset = timeBasedPreset();
    ASSERT_TRUE(apply(preset));
    // Beside each HEIC file a picture per image; the desktop gets the one due now.
    const QStringList files = QDir(QDir(library()).filePath("dynamic/" + uuidString(preset.id))).entryList(QDir::Files);
    EXPECT_EQ(files.size(), 8) << files.join(' ').toStdString();
    EXPECT_TRUE(allEndWith(current(), ".0.png")) << shown(current());
    ASSERT_TRUE(engine().pictureSwitcher().isFollowing());
    EXPECT_TRUE(desktop->calls.back()[0].schedule.isEmpty());  // this desktop cannot follow one

    struct Step {
        const char* what;
        std::function<void()> move;
        const char* picture;  // suffix every display shows afterwards
        int newCalls;
    };
    const QList<Step> steps = {
        {"just before noon", [&] { clock.advance(std::chrono::minutes(119)); }, ".0.png", 0},
        {"across noon", [&] { clock.advance(std::chrono::minutes(2)); }, ".1.png", 1},
        {"across 18:00 and midnight", [&] { clock.advance(std::chrono::hours(12)); }, ".2.png", 1},
        {"the next morning", [&] { clock.advance(std::chrono::hours(6)); }, ".0.png", 1},
        {"clock set back to yesterday night", [&] { clock.setNow(localTime(10, 22)); }, ".2.png", 1},
        {"resume from suspend at noon", [&] { clock.setNow(localTime(11, 12, 30)); }, ".1.png", 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const qsizetype before = desktop->callCount();
        step.move();
        // The desktop is called on a worker: wait for the calls due, or a moment when none is.
        spinUntil([&] {
            return step.newCalls > 0 && desktop->callCount() - before >= step.newCalls
                   && allEndWith(current(), step.picture);
        }, step.newCalls > 0 ? 20000 : 300);
        const QList<QList<DesktopPictureRequest>> calls = desktop->recordedCalls();
        EXPECT_EQ(calls.size() - before, step.newCalls);
        EXPECT_TRUE(allEndWith(current(), step.picture)) << shown(current());
        EXPECT_EQ(calls.back().size(), 2);  // both displays in one call
    }

    // A static apply ends the switching.
    ASSERT_TRUE(apply(staticPreset()));
    EXPECT_FALSE(engine().pictureSwitcher().isFollowing());
    const qsizetype before = desktop->calls.size();
    clock.advance(std::chrono::hours(24));
    EXPECT_EQ(desktop->calls.size(), before);
}

TEST_F(PictureSwitching, ASwitchStillAtTheDesktopWhenAnApplyStartsNeverReplacesTheAppliedPictures)
{
    clock.setNow(localTime(10, 11, 59));
    ASSERT_TRUE(apply(timeBasedPreset()));
    ASSERT_TRUE(engine().pictureSwitcher().isFollowing());

    // The noon switch reaches the desktop and is held there.
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    desktop->beforeEachCall = [&] {
        if (held.exchange(true))
            return;
        while (!release.load())
            QThread::msleep(5);
    };
    clock.advance(std::chrono::minutes(2));
    spinUntil([&] { return held.load(); }, 20000);
    ASSERT_TRUE(held.load());

    // A static apply starts meanwhile; the switch then completes first.
    const SavedPreset still = staticPreset();
    QList<SavedPreset> all = engine().presets();
    all.append(still);
    engine().setPresets(all);
    engine().writePresets();
    QCoro::Task<bool> applying = engine().applyPreset(still);
    QTimer::singleShot(200, [&] { release = true; });
    EXPECT_TRUE(QCoro::waitFor(std::move(applying)));
    desktop->beforeEachCall = nullptr;

    spinUntil([] { return false; }, 300);  // a late switch would land now
    EXPECT_FALSE(engine().pictureSwitcher().isFollowing());
    for (const DesktopPictureRequest& r : std::as_const(desktop->current))
        EXPECT_FALSE(r.file.contains(QStringLiteral("/dynamic/"))) << r.file.toStdString();
}

TEST_F(PictureSwitching, ADesktopThatFollowsTheScheduleGetsItOnceAndIsLeftAlone)
{
    desktop->switchesSchedule = true;
    clock.setNow(localTime(10, 19));
    ASSERT_TRUE(apply(timeBasedPreset()));
    const DesktopPictureRequest& request = desktop->calls.back()[0];
    EXPECT_TRUE(request.file.endsWith(".2.png"));
    ASSERT_EQ(request.schedule.size(), 3);
    EXPECT_DOUBLE_EQ(request.schedule[1].dayFraction, 0.5);
    EXPECT_TRUE(request.schedule[1].file.endsWith(".1.png"));
    EXPECT_FALSE(engine().pictureSwitcher().isFollowing());
    clock.advance(std::chrono::hours(24));
    EXPECT_EQ(desktop->calls.size(), 1);
}

// A later run of Lunessa starts where the desktop shows what the last run set
// (the record): a display is set at start only where the picture now due
// differs from it.
TEST_F(PictureSwitching, AStartSetsThePictureDueWhereItDiffersFromTheOneLastSet)
{
    clock.setNow(localTime(10, 10));
    const SavedPreset preset = timeBasedPreset();
    ASSERT_TRUE(apply(preset));
    engine().setActivePreset(preset.id);
    engine().pictureSwitcher().stop();  // that run ends
    const QString folder = QDir(library()).filePath("dynamic/" + uuidString(preset.id));
    const QStringList files = QDir(folder).entryList(QDir::Files);

    // In the evening, the 18:00 picture is due: set once, without rendering.
    clock.setNow(localTime(10, 20));
    auto later = std::make_shared<RecordingDesktopPictureSetter>();
    {
        WallpaperManager restarted(restartServices(later), PresetStore(library()));
        restarted.startPictureSwitching();
        ASSERT_TRUE(spinUntil([&] { return later->callCount() == 1; }));
        EXPECT_FALSE(spinUntil([&] { return later->callCount() > 1; }, 300));
        EXPECT_TRUE(later->current.value(11).file.endsWith(".2.png"));
        EXPECT_TRUE(later->current.value(22).file.endsWith(".2.png"));
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), files);
        // The schedule goes on from there (waited for until the run took it in).
        QSignalSpy switched(&restarted.pictureSwitcher(), &PictureSwitcher::switched);
        clock.advance(std::chrono::hours(11));
        ASSERT_TRUE(spinUntil([&] { return switched.count() == 1; }));
        EXPECT_EQ(later->callCount(), 2);
        EXPECT_TRUE(later->current.value(11).file.endsWith(".0.png"));
    }

    // The next morning the record holds the picture due: no call.
    clock.setNow(localTime(11, 7));
    auto again = std::make_shared<RecordingDesktopPictureSetter>();
    {
        WallpaperManager restarted(restartServices(again), PresetStore(library()));
        restarted.startPictureSwitching();
        ASSERT_TRUE(restarted.pictureSwitcher().isFollowing());
        EXPECT_FALSE(spinUntil([&] { return again->callCount() > 0; }, 300));
    }

    // A recorded picture whose file is gone says nothing of what shows, and
    // one of a display that is gone is left alone.
    QHash<quint32, RecordedPicture> record = DesktopPictureRecord::read(*defaults);
    ASSERT_EQ(record.size(), 2);
    record[22].file = QDir(folder).filePath("22_1.0.png");
    record.insert(33, {QDir(folder).filePath(files.first()), {}});
    DesktopPictureRecord::write(*defaults, record);
    auto third = std::make_shared<RecordingDesktopPictureSetter>();
    WallpaperManager restarted(restartServices(third), PresetStore(library()));
    restarted.startPictureSwitching();
    ASSERT_TRUE(spinUntil([&] { return third->callCount() == 1; }));
    EXPECT_FALSE(spinUntil([&] { return third->callCount() > 1; }, 300));
    ASSERT_EQ(third->calls[0].size(), 1);
    EXPECT_EQ(third->calls[0][0].screen.displayID, 22u);
    EXPECT_TRUE(third->calls[0][0].file.endsWith(".0.png"));
}

// A light/dark wallpaper at start: the picture of the desktop's colour scheme,
// once it is known, and never the light one first on a dark desktop. A scheme
// that does not answer within two seconds counts as light.
TEST_F(PictureSwitching, AtStartALightDarkWallpaperGetsThePictureOfTheSchemeOnceItIsKnown)
{
    const SavedPreset preset = lightDarkPreset();
    ASSERT_TRUE(apply(preset));  // no colour scheme: light
    engine().setActivePreset(preset.id);
    ASSERT_TRUE(allEndWith(current(), ".light.png")) << shown(current());

    lunessa::test::PrivateSessionBus bus;
    QString why;
    ASSERT_TRUE(bus.start(&why)) << why.toStdString();
    FakePortalSettings portal;
    ASSERT_TRUE(portal.publish(bus));
    struct Case {
        const char* what;
        uint scheme;          // the portal's value; 9: it does not answer
        const char* expected; // the one picture set, or none
    };
    const QList<Case> cases = {
        {"a light desktop shows the picture last set", 2, nullptr},
        {"a dark desktop gets the dark picture", 1, ".dark.png"},
        {"the dark picture last set stays", 1, nullptr},
        {"no answer two seconds after the watch started: light", 9, ".light.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        portal.scheme = c.scheme;
        auto watch = std::make_shared<ColorSchemeWatch>(ColorSchemeWatch::StartLater{},
                                                        [&] { return bus.connect("later"); }, QString());
        auto later = std::make_shared<RecordingDesktopPictureSetter>();
        WallpaperManager::Services s = restartServices(later);
        s.colorScheme = watch;
        WallpaperManager restarted(s, PresetStore(library()));
        restarted.startPictureSwitching();
        ASSERT_TRUE(restarted.pictureSwitcher().isFollowing());
        portal.silent = c.scheme == 9;
        // The wait counts from the watch's start, however late that comes.
        clock.advance(std::chrono::seconds(5));
        EXPECT_FALSE(spinUntil([&] { return later->callCount() > 0; }, 200)) << "nothing before the scheme is known";
        restarted.startColorSchemeWatch();
        if (c.scheme == 9) {
            clock.advance(std::chrono::milliseconds(1999));
            EXPECT_FALSE(spinUntil([&] { return later->callCount() > 0; }, 200));
            EXPECT_FALSE(watch->isKnown());
            clock.advance(std::chrono::milliseconds(1));
        } else {
            ASSERT_TRUE(spinUntil([&] { return watch->isKnown(); }));
        }
        if (c.expected) {
            ASSERT_TRUE(spinUntil([&] { return later->callCount() == 1; }));
            EXPECT_TRUE(later->current.value(11).file.endsWith(QLatin1String(c.expected)));
            EXPECT_TRUE(later->current.value(22).file.endsWith(QLatin1String(c.expected)));
        }
        EXPECT_FALSE(spinUntil([&] { return later->callCount() > (c.expected ? 1 : 0); }, 300));
    }
}

// sway and a plain X server forget their pictures when the session ends: a
// start in a new session sets every display once, also where the record holds
// the picture due; in the same session nothing is set.
TEST_F(PictureSwitching, ANewSessionOfADesktopThatForgetsItsPicturesGetsThemAllOnce)
{
    desktop->session = QStringLiteral("first");
    clock.setNow(localTime(10, 10));
    const SavedPreset still = staticPreset();
    ASSERT_TRUE(apply(still));
    const QHash<quint32, QString> stillFiles = current();
    const SavedPreset timed = timeBasedPreset();
    struct Case {
        const char* what;
        const char* session;
        std::function<void()> before;
        int calls;
        const char* suffix;  // of every display's picture afterwards
    };
    const QList<Case> cases = {
        {"static, same session", "first", [] {}, 0, nullptr},
        {"static, new session", "second", [] {}, 1, ".png"},
        {"static, that session again", "second", [] {}, 0, nullptr},
        {"time-based, new session, the record holds the picture due", "third",
         [&] {
             ASSERT_TRUE(apply(timed));
             engine().setActivePreset(timed.id);
         },
         1, ".0.png"},
        {"time-based, that session again", "third", [] {}, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        auto later = std::make_shared<RecordingDesktopPictureSetter>();
        later->session = QString::fromLatin1(c.session);
        WallpaperManager restarted(restartServices(later), PresetStore(library()));
        restarted.startPictureSwitching();
        if (c.calls > 0) {
            ASSERT_TRUE(spinUntil([&] { return later->callCount() == c.calls; }));
        }
        EXPECT_FALSE(spinUntil([&] { return later->callCount() > c.calls; }, 300));
        if (c.suffix) {
            ASSERT_EQ(later->current.size(), 2);
            for (const DesktopPictureRequest& r : std::as_const(later->current))
                EXPECT_TRUE(r.file.endsWith(QLatin1String(c.suffix))) << r.file.toStdString();
            if (!engine().activePresetId()) {
                EXPECT_EQ(QFileInfo(later->current.value(11).file).fileName(), stillFiles.value(11));
            }
        }
    }
}

namespace {

// A desktop that reads each picture it is handed, as the plain X11 one does.
// A file outside the library stands for one on a hung network mount: its
// read does not end until the test lets it go.
class HangingReadDesktop : public RecordingDesktopPictureSetter {
public:
    explicit HangingReadDesktop(const QString& library)
        : m_library(QDir::cleanPath(library) + QLatin1Char('/'))
    {
    }
    ~HangingReadDesktop() override { letGo(); }
    HangingReadDesktop(const HangingReadDesktop&) = delete;
    HangingReadDesktop& operator=(const HangingReadDesktop&) = delete;

    // How many reads of a file outside the library began.
    int readsOutside() const { return m_outside.load(); }
    void letGo()
    {
        std::call_once(m_once, [this] { m_release.set_value(); });
    }

protected:
    QList<DesktopPictureOutcome> applyPictures(const QList<DesktopPictureRequest>& requests) override
    {
        for (const DesktopPictureRequest& r : requests) {
            if (!QDir::cleanPath(r.file).startsWith(m_library)) {
                ++m_outside;
                m_released.wait();
            }
        }
        return RecordingDesktopPictureSetter::applyPictures(requests);
    }

private:
    QString m_library;
    std::atomic<int> m_outside{0};
    std::promise<void> m_release;
    std::shared_future<void> m_released = m_release.get_future().share();
    std::once_flag m_once;
};

} // namespace

// The record comes from the settings file, which anyone may edit. A start in
// a new session and a desktop that dropped its pictures set again only what
// the engine rendered into its own folders, as regular files: anything else
// is neither handed to the desktop nor opened, so no read that cannot end
// holds the desktop calls (an apply) or the workers (a quit).
TEST_F(PictureSwitching, ARecordedPathLunessaDidNotRenderIsIgnoredAndHoldsNothing)
{
    desktop->session = QStringLiteral("first");
    clock.setNow(localTime(10, 10));
    const SavedPreset still = staticPreset();
    ASSERT_TRUE(apply(still));
    const QString renders = QFileInfo(DesktopPictureRecord::read(*defaults).value(11).file).path();
    ASSERT_TRUE(renders.endsWith(QLatin1String("/wallpapers")));
    const QString outside = dir.filePath(QStringLiteral("elsewhere/secret.png"));
    QDir().mkpath(QFileInfo(outside).path());
    ASSERT_TRUE(solidImage(Qt::magenta).save(outside));
    // Named as renders are: an apply's pruning may remove them, so they are made anew for each case.
    const QString fifo = QDir(renders).filePath(QStringLiteral("lunessa_wall_11_1.png"));
    const QString deviceLink = QDir(renders).filePath(QStringLiteral("lunessa_wall_11_2.png"));
    // A render folder (named for a preset, so no clean-up takes it) that leads outside the library.
    const QString linkedFolder = libraryFile(QStringLiteral("dynamic/") + uuidString(still.id));
    QDir().mkpath(QFileInfo(linkedFolder).path());
    ASSERT_TRUE(QFile::link(QFileInfo(outside).path(), linkedFolder));

    const QList<std::pair<const char*, QString>> cases = {
        {"a FIFO in the render folder", fifo},
        {"a link to a device in the render folder", deviceLink},
        {"a device", QStringLiteral("/dev/zero")},
        {"a picture outside the render folders", outside},
        {"a path that climbs out of the render folder", renders + QStringLiteral("/../../elsewhere/secret.png")},
        {"a picture in a render folder that is a link out of the library",
         QDir(linkedFolder).filePath(QStringLiteral("secret.png"))},
    };
    for (const auto& [what, hostile] : cases) {
        SCOPED_TRACE(what);
        QFile::remove(fifo);
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QFile::remove(deviceLink);
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), deviceLink));
        // Display 22 keeps the picture last rendered for it.
        QHash<quint32, RecordedPicture> record = DesktopPictureRecord::read(*defaults);
        for (RecordedPicture& picture : record)
            picture.session = QStringLiteral("first");
        record[11].file = hostile;
        DesktopPictureRecord::write(*defaults, record);

        auto resets = std::make_shared<DesktopPictureWatch>();
        auto later = std::make_shared<HangingReadDesktop>(library());
        later->session = QStringLiteral("second");  // a new session: every display is set again
        WallpaperManager::Services s = restartServices(later);
        s.pictureResets = resets;
        WallpaperManager restarted(s, PresetStore(library()));
        test::LogCapture log("wallpaper");
        restarted.startDisplayWatch();
        restarted.startPictureSwitching();
        EXPECT_TRUE(spinUntil([&] { return later->callCount() == 1; }, 3000));
        QSignalSpy restored(&restarted, &WallpaperManager::desktopPicturesRestored);
        Q_EMIT resets->picturesDropped();
        EXPECT_TRUE(spinUntil([&] { return restored.count() == 1; }, 3000));

        // An apply reaches the desktop, and the workers come to rest as a quit needs them to.
        QCoro::Task<bool> applying = restarted.applyPreset(still);
        EXPECT_TRUE(spinUntil([&] { return !restarted.isApplying(); }, 3000));
        EXPECT_TRUE(stopWorkers(std::chrono::seconds(2)));

        EXPECT_EQ(later->readsOutside(), 0);
        for (const QList<DesktopPictureRequest>& call : later->recordedCalls()) {
            for (const DesktopPictureRequest& r : call)
                EXPECT_NE(r.file, hostile);
        }
        // Not even tried: no refusal of it is logged either.
        for (const QString& line : log.messages())
            EXPECT_FALSE(line.contains(hostile)) << line.toStdString();
        later->letGo();
        EXPECT_TRUE(QCoro::waitFor(std::move(applying)));
        EXPECT_TRUE(stopWorkers(std::chrono::seconds(20)));
    }
}

// A library folder reached through a link (a home folder on another disk)
// is the library all the same: a new session gets its recorded pictures.
TEST_F(PictureSwitching, ARecordInALibraryReachedThroughALinkIsSetAgain)
{
    const QString real = dir.filePath(QStringLiteral("other-disk/Lunessa"));
    QDir().mkpath(real);
    ASSERT_TRUE(QFile::link(real, library()));
    desktop->session = QStringLiteral("first");
    const SavedPreset still = staticPreset();
    ASSERT_TRUE(apply(still));
    const QString recorded = DesktopPictureRecord::read(*defaults).value(11).file;
    ASSERT_TRUE(recorded.startsWith(library() + QLatin1Char('/'))) << recorded.toStdString();

    auto later = std::make_shared<RecordingDesktopPictureSetter>();
    later->session = QStringLiteral("second");
    WallpaperManager restarted(restartServices(later), PresetStore(library()));
    restarted.startPictureSwitching();
    ASSERT_TRUE(spinUntil([&] { return later->callCount() == 1; }));
    EXPECT_EQ(later->current.value(11).file, recorded);
}

// An apply the desktop refuses on every display leaves every display showing
// the pictures of before: their switching goes on.
TEST_F(PictureSwitching, AnApplyTheDesktopRefusesLeavesTheSwitchingOfWhatStillShows)
{
    clock.setNow(localTime(10, 10));
    ASSERT_TRUE(apply(timeBasedPreset()));
    ASSERT_TRUE(engine().pictureSwitcher().isFollowing());
    const QHash<quint32, QString> before = current();
    const QString firstFolder = QFileInfo(desktop->current.value(11).file).path();

    desktop->refuse(11, "refused");
    desktop->refuse(22, "refused");
    EXPECT_FALSE(apply(timeBasedPreset()));
    EXPECT_TRUE(engine().pictureSwitcher().isFollowing());
    EXPECT_EQ(current(), before);
    desktop->refuse(11, {});
    desktop->refuse(22, {});

    // Noon: the pictures on screen go on to their next one.
    const qsizetype calls = desktop->calls.size();
    clock.advance(std::chrono::hours(2) + std::chrono::minutes(1));
    ASSERT_TRUE(spinUntil([&] { return desktop->callCount() > calls && allEndWith(current(), ".1.png"); }));
    for (const DesktopPictureRequest& r : std::as_const(desktop->current))
        EXPECT_EQ(QFileInfo(r.file).path(), firstFolder);
}

// With "switch with displays" off a display that comes back is given the
// picture now due, not left with the one it showed when it went.
TEST_F(PictureSwitching, ADisplayThatComesBackGetsThePictureNowDue)
{
    clock.setNow(localTime(10, 11, 59));
    ASSERT_TRUE(apply(timeBasedPreset()));
    engine().startDisplayWatch();
    screens->setScreens({smallScreens()[0]});  // the right display goes
    clock.advance(std::chrono::minutes(2));     // noon passes while it is away
    // A call is listed after its pictures are in place, so wait on the list, not on the pictures.
    const auto lastCallSets = [&](quint32 displayID, const char* suffix) {
        const QList<QList<DesktopPictureRequest>> calls = desktop->recordedCalls();
        if (calls.isEmpty())
            return false;
        for (const DesktopPictureRequest& request : calls.back())
            if (request.screen.displayID == displayID && request.file.endsWith(QLatin1String(suffix)))
                return true;
        return false;
    };
    ASSERT_TRUE(spinUntil([&] { return lastCallSets(11, ".1.png"); }));
    EXPECT_TRUE(desktop->current.value(22).file.endsWith(".0.png"));

    const qsizetype calls = desktop->calls.size();
    screens->setScreens(smallScreens());  // and comes back before the next boundary
    ASSERT_TRUE(spinUntil([&] { return desktop->callCount() > calls; }));
    EXPECT_TRUE(desktop->current.value(22).file.endsWith(".1.png"));
    EXPECT_EQ(desktop->calls.size(), calls + 1);
    ASSERT_EQ(desktop->calls.back().size(), 1);
    EXPECT_EQ(desktop->calls.back()[0].screen.displayID, 22u);
}

// sway drops the pictures it was given when its configuration is reloaded:
// each display gets the picture it showed again, without rendering.
TEST_F(PictureSwitching, PicturesTheDesktopDroppedAreSetAgainWithoutRendering)
{
    auto resets = std::make_shared<DesktopPictureWatch>();
    adjustServices = [&](WallpaperManager::Services& s) { s.pictureResets = resets; };
    clock.setNow(localTime(10, 13));
    engine().startDisplayWatch();

    for (const SavedPreset& preset : {staticPreset(), timeBasedPreset()}) {
        SCOPED_TRACE(preset.isDynamic ? "time-based" : "static");
        ASSERT_TRUE(apply(preset));
        const QHash<quint32, QString> shownBefore = current();
        const QStringList rendered = filesUnder(library());
        const qsizetype calls = desktop->calls.size();
        desktop->current.clear();  // what sway's reload does
        QSignalSpy restored(&engine(), &WallpaperManager::desktopPicturesRestored);
        Q_EMIT resets->picturesDropped();
        ASSERT_TRUE(spinUntil([&] { return restored.count() == 1; }));
        EXPECT_EQ(desktop->calls.size(), calls + 1);
        EXPECT_EQ(current(), shownBefore);
        EXPECT_EQ(filesUnder(library()), rendered);
    }

    // A later run in the same session sets nothing at its start, and still
    // puts back what the desktop drops.
    ASSERT_TRUE(apply(staticPreset()));
    const QHash<quint32, QString> still = current();
    auto laterResets = std::make_shared<DesktopPictureWatch>();
    auto later = std::make_shared<RecordingDesktopPictureSetter>();
    WallpaperManager::Services s = restartServices(later);
    s.pictureResets = laterResets;
    WallpaperManager restarted(s, PresetStore(library()));
    restarted.startDisplayWatch();
    restarted.startPictureSwitching();
    EXPECT_FALSE(spinUntil([&] { return later->callCount() > 0; }, 300));
    QSignalSpy restored(&restarted, &WallpaperManager::desktopPicturesRestored);
    Q_EMIT laterResets->picturesDropped();
    ASSERT_TRUE(spinUntil([&] { return restored.count() == 1; }));
    ASSERT_EQ(later->callCount(), 1);
    for (auto it = still.cbegin(); it != still.cend(); ++it)
        EXPECT_EQ(QFileInfo(later->current.value(it.key()).file).fileName(), it.value());
}

// A deleted preset's renders are gone: its pictures are no longer switched.
TEST_F(PictureSwitching, DeletingTheFollowedPresetEndsItsSwitching)
{
    clock.setNow(localTime(10, 10));
    const SavedPreset preset = timeBasedPreset();
    ASSERT_TRUE(apply(preset));
    engine().setActivePreset(preset.id);
    ASSERT_TRUE(engine().pictureSwitcher().isFollowing());
    ASSERT_TRUE(engine().deletePreset(preset));
    EXPECT_FALSE(engine().pictureSwitcher().isFollowing());
    const qsizetype calls = desktop->callCount();
    clock.advance(std::chrono::hours(3));
    EXPECT_FALSE(spinUntil([&] { return desktop->callCount() > calls; }, 300));
}

TEST(DynamicRenderFiles, PicturesGoWithTheirHeicFile)
{
    QStringList names;
    for (int i = 1; i <= 18; ++i) {
        const QString stem = QStringLiteral("11_17000000000%1").arg(i, 2, 10, QLatin1Char('0'));
        names << stem + ".heic" << stem + ".light.png" << stem + ".dark.png" << stem + ".0.png" << stem + ".12.png";
    }
    names << "22_1700000000000.light.png" << "22_1700000000000.3.png";  // no HEIC file of their own
    // The engine keeps the HEIC name (time-based) or the light picture (light/dark).
    for (const QString& kept : {QStringLiteral("11_1700000000018.heic"), QStringLiteral("11_1700000000018.light.png")}) {
        SCOPED_TRACE(kept.toStdString());
        const QHash<quint32, QString> keeping{{11, kept}};
        // Display 11 keeps its 16 newest; the oldest two renders go with their pictures.
        // Pictures without a HEIC file are swept once every display got its picture.
        QStringList expected;
        for (const char* stem : {"11_1700000000001", "11_1700000000002"}) {
            const QString s = QString::fromLatin1(stem);
            expected << s + ".heic" << s + ".light.png" << s + ".dark.png" << s + ".0.png" << s + ".12.png";
        }
        expected << "22_1700000000000.light.png" << "22_1700000000000.3.png";
        EXPECT_THAT(staleDynamicRenderFiles(names, {11}, keeping, true), ::testing::UnorderedElementsAreArray(expected));
        const QStringList partial = staleDynamicRenderFiles(names, {11, 22}, keeping, false);
        EXPECT_FALSE(partial.contains("22_1700000000000.3.png"));
        EXPECT_FALSE(partial.contains("11_1700000000018.0.png"));
    }
}

// The record comes from the settings file, which anyone may have edited:
// what is not a display ID with a picture file is left out.
TEST(DesktopPictureRecord, ReadsBackWhatItWroteAndLeavesOutWhatItCannotRead)
{
    auto defaults = UserDefaults::inMemory();
    const QHash<quint32, RecordedPicture> written = {{11, {"/a/11.png", "session"}}, {4294967295u, {"/a/max.png", {}}}};
    DesktopPictureRecord::write(*defaults, written);
    EXPECT_EQ(DesktopPictureRecord::read(*defaults), written);

    using D = DefaultsValue::Dictionary;
    defaults->set(QLatin1String(DesktopPictureRecord::key),
                  D{{"11", D{{"file", "/a/11.png"}, {"session", 7}}},  // a session of another type: none
                    {"0", D{{"file", "/a/0.png"}}},
                    {"4294967296", D{{"file", "/a/big.png"}}},
                    {"abc", D{{"file", "/a/abc.png"}}},
                    {"22", D{{"file", 22}}},
                    {"33", D{{"file", ""}}},
                    {"44", "/a/44.png"}});
    EXPECT_EQ(DesktopPictureRecord::read(*defaults), (QHash<quint32, RecordedPicture>{{11, {"/a/11.png", {}}}}));
    defaults->set(QLatin1String(DesktopPictureRecord::key), DefaultsValue(true));
    EXPECT_TRUE(DesktopPictureRecord::read(*defaults).isEmpty());
}

TEST(PictureSwitcherSchedule, PictureAndNextChangeByLocalTimeOfDay)
{
    const QList<TimedPicture> schedule = {{0.25, "m"}, {0.5, "n"}, {0.5, "n2"}, {0.75, "e"}};
    struct Case {
        QDateTime now;
        QString picture;
        QDateTime next;
    };
    const QList<Case> cases = {
        {localTime(10, 0, 30), "e", localTime(10, 6)},   // before the first entry: yesterday's last
        {localTime(10, 6), "m", localTime(10, 12)},
        {localTime(10, 12), "n2", localTime(10, 18)},    // of equal times the later one
        {localTime(10, 23, 59, 59), "e", localTime(11, 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now.toString().toStdString());
        EXPECT_EQ(PictureSwitcher::pictureAt(schedule, c.now), c.picture);
        EXPECT_EQ(PictureSwitcher::nextChange(schedule, c.now), c.next);
    }
    EXPECT_FALSE(PictureSwitcher::nextChange({{0.3, "only"}}, localTime(10, 12)).isValid());
}

// ---- Light/dark and the desktop's colour scheme ----


TEST_F(PictureSwitching, LightDarkFollowsThePortalsColourScheme)
{
    lunessa::test::PrivateSessionBus bus;
    QString why;
    ASSERT_TRUE(bus.start(&why)) << why.toStdString();
    FakePortalSettings portal;
    portal.scheme = 1;  // prefer dark
    ASSERT_TRUE(portal.publish(bus));

    auto watch = std::make_shared<ColorSchemeWatch>(bus.connect("client"), QString());
    bool ready = false;
    QObject::connect(watch.get(), &ColorSchemeWatch::ready, [&] { ready = true; });
    ASSERT_TRUE(spinUntil([&] { return ready; }));
    EXPECT_EQ(watch->source(), ColorSchemeWatch::Source::Portal);
    EXPECT_TRUE(watch->prefersDark());

    adjustServices = [&](WallpaperManager::Services& s) { s.colorScheme = watch; };
    ASSERT_TRUE(apply(lightDarkPreset()));
    // This desktop has no light/dark pair: it is handed the dark picture alone.
    EXPECT_TRUE(allEndWith(current(), ".dark.png")) << shown(current());
    EXPECT_TRUE(desktop->calls.back()[0].darkFile.isEmpty());

    portal.change(2);  // prefer light
    ASSERT_TRUE(spinUntil([&] { return !watch->prefersDark(); })) << "the portal's change did not reach the watch";
    // The desktop is called on a worker: wait for the call and what it set.
    ASSERT_TRUE(spinUntil([&] { return desktop->callCount() == 2 && allEndWith(current(), ".light.png"); }));
    EXPECT_TRUE(allEndWith(current(), ".light.png")) << shown(current());
    portal.change(0);  // no preference: light, nothing to switch
    portal.change(1);
    ASSERT_TRUE(spinUntil([&] { return desktop->callCount() == 3 && allEndWith(current(), ".dark.png"); }));
    EXPECT_TRUE(allEndWith(current(), ".dark.png")) << shown(current());

    // A desktop with its own light/dark pair gets both and is not switched.
    desktop->switchesAppearance = true;
    ASSERT_TRUE(apply(lightDarkPreset()));
    EXPECT_TRUE(desktop->calls.back()[0].file.endsWith(".light.png"));
    EXPECT_TRUE(desktop->calls.back()[0].darkFile.endsWith(".dark.png"));
    const qsizetype calls = desktop->calls.size();
    portal.change(2);
    spinUntil([&] { return !watch->prefersDark(); });
    EXPECT_EQ(desktop->calls.size(), calls);
}

// The application's watch asks nothing of the bus until it is started (once
// its window is on screen), then answers as any other.
TEST(ColorSchemeWatch, AWatchStartedLaterLooksNothingUpBeforeItsStart)
{
    lunessa::test::PrivateSessionBus bus;
    QString why;
    ASSERT_TRUE(bus.start(&why)) << why.toStdString();
    FakePortalSettings portal;
    portal.scheme = 1;  // prefer dark
    ASSERT_TRUE(portal.publish(bus));

    int connections = 0;
    ColorSchemeWatch watch(
        ColorSchemeWatch::StartLater{},
        [&] {
            ++connections;
            return bus.connect("later");
        },
        QString());
    bool ready = false;
    QObject::connect(&watch, &ColorSchemeWatch::ready, [&] { ready = true; });
    EXPECT_FALSE(spinUntil([&] { return ready; }, 200));
    EXPECT_EQ(connections, 0);
    EXPECT_EQ(watch.source(), ColorSchemeWatch::Source::None);
    EXPECT_FALSE(watch.prefersDark());

    watch.start();
    ASSERT_TRUE(spinUntil([&] { return ready; }));
    EXPECT_EQ(watch.source(), ColorSchemeWatch::Source::Portal);
    EXPECT_TRUE(watch.prefersDark());
    watch.start();
    EXPECT_EQ(connections, 1);
    portal.change(2);  // prefer light
    EXPECT_TRUE(spinUntil([&] { return !watch.prefersDark(); }));
}

TEST(ColorSchemeWatch, WithoutAPortalTheSchemeIsLightAndGnomesKeyIsRead)
{
    lunessa::test::PrivateSessionBus bus;
    QString why;
    ASSERT_TRUE(bus.start(&why)) << why.toStdString();
    ColorSchemeWatch watch(bus.connect("lonely"), QString());
    bool ready = false;
    QObject::connect(&watch, &ColorSchemeWatch::ready, [&] { ready = true; });
    ASSERT_TRUE(spinUntil([&] { return ready; }));
    EXPECT_EQ(watch.source(), ColorSchemeWatch::Source::None);
    EXPECT_FALSE(watch.prefersDark());

    // GNOME's key as `gsettings get` and `gsettings monitor` print it.
    EXPECT_EQ(ColorSchemeWatch::gnomeKeyPrefersDark("'prefer-dark'\n"), true);
    EXPECT_EQ(ColorSchemeWatch::gnomeKeyPrefersDark("color-scheme: 'prefer-light'"), false);
    EXPECT_EQ(ColorSchemeWatch::gnomeKeyPrefersDark("'default'"), false);
    EXPECT_EQ(ColorSchemeWatch::gnomeKeyPrefersDark("No such schema"), std::nullopt);
}

// With no session bus announced gsettings would launch one of its own (and
// leave it running): the watch asks nothing and the scheme stays light.
TEST(ColorSchemeWatch, WithoutAnAnnouncedBusNothingIsRunAndTheSchemeIsLight)
{
    QTemporaryDir dir;
    const QString marker = dir.filePath("ran");
    const QString fake = dir.filePath("gsettings");
    QFile script(fake);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\necho \"$*\" >>'%1'\necho \"'prefer-dark'\"\n").arg(marker).toUtf8());
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    lunessa::test::ScopedEnvironment environment;
    environment.unset("DBUS_SESSION_BUS_ADDRESS");
    environment.set("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));  // no bus socket there
    ColorSchemeWatch watch(QDBusConnection(QString()), fake);
    spinUntil([&] { return QFile::exists(marker); }, 1000);  // a fallback would have run by now
    const bool ready = watch.isKnown();
    const bool dark = watch.prefersDark();

    EXPECT_TRUE(ready);
    EXPECT_FALSE(dark);
    EXPECT_FALSE(QFile::exists(marker)) << "gsettings was run";
}

#include "PictureSwitchingTest.moc"
