// Applies a time-based wallpaper through the real engine inside a running
// desktop session, reads every display back and moves the engine's clock
// across a schedule boundary. Run by scripts/desktop/check-*-wallpaper.sh as
// the session's user; prints one "PASS ..." or "FAIL ..." line per check and
// exits non-zero when any failed.
//
//   lunessa-wallpaper-check --library DIR [--grab "grim -o {output} {file}"] [--settle-ms N]
//   lunessa-wallpaper-check --library DIR --restart HH:MM --switches N [--reload] [--grab ...] [--settle-ms N]
//
// Without --grab the displays are read back from the X server; on KDE Plasma
// (--grab plasma) each desktop's picture is read back from plasmashell. On a
// desktop that switches the schedule itself (GNOME) the timed background it
// was given is read back and parsed instead.
//
// --restart is a later run of Lunessa on the same library and settings (a
// new process, as after quitting): its clock at HH:MM today, it starts as the
// application does, must set the pictures exactly N times (0: the desktop
// already shows what is due) and every display must show the picture due.
// --reload then reloads sway's configuration and reads the displays again.

#include "CheckReport.h"
#include "engine/PictureSwitcher.h"
#include "engine/WallpaperManager.h"
#include "model/PresetStore.h"
#include "platform/desktop/GnomeDesktopPictureSetter.h"
#include "platform/system/Clock.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QXmlStreamReader>

#include <QCoro/QCoroTask>

#include <cstdio>

using namespace lunessa;
using namespace lunessa::desktopcheck;

namespace {

// Three pictures of the canvas's size, each its own colour with a ramp from
// left to right, so every display's slice differs from the others'.
QImage schedulePicture(QSize size, int k)
{
    static const QColor colours[] = {QColor(220, 60, 40), QColor(40, 200, 80), QColor(50, 80, 230)};
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient ramp(0, 0, size.width(), 0);
    ramp.setColorAt(0, colours[k].darker(250));
    ramp.setColorAt(1, colours[k].lighter(130));
    painter.fillRect(image.rect(), ramp);
    return image;
}

QScreen* screenNamed(const QString& name)
{
    for (QScreen* s : QGuiApplication::screens()) {
        if (s->name() == name)
            return s;
    }
    return nullptr;
}

QImage grab(const DisplayInfo& display, const QString& grabCommand, const QString& scratch)
{
    if (grabCommand.isEmpty()) {
        QScreen* screen = screenNamed(display.screen.connectorName);
        return screen ? screen->grabWindow(0).toImage() : QImage();
    }
    const QString file = QDir(scratch).filePath(display.screen.connectorName + QStringLiteral(".png"));
    QFile::remove(file);
    QString command = grabCommand;
    command.replace(QStringLiteral("{output}"), display.screen.connectorName).replace(QStringLiteral("{file}"), file);
    QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), command});
    return QImage(file);
}

// KDE Plasma: the picture file each desktop is configured with, read from plasmashell.
QStringList plasmaPictures()
{
    const QString script = QStringLiteral(
        "var all = desktops(); for (var i = 0; i < all.length; ++i) { var d = all[i]; if (d.screen < 0) continue;"
        " d.currentConfigGroup = ['Wallpaper', 'org.kde.image', 'General']; print('picture ' + d.readConfig('Image') + '\\n'); }");
    QProcess call;
    call.start(QStringLiteral("dbus-send"), {QStringLiteral("--session"), QStringLiteral("--print-reply=literal"),
                                             QStringLiteral("--dest=org.kde.plasmashell"), QStringLiteral("/PlasmaShell"),
                                             QStringLiteral("org.kde.PlasmaShell.evaluateScript"),
                                             QStringLiteral("string:") + script});
    call.waitForFinished(20000);
    QStringList out;
    for (const QString& line : QString::fromUtf8(call.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1String("picture ")))
            out.append(QUrl(trimmed.mid(8)).toLocalFile());
    }
    return out;
}

// Every display shows its slice of the picture due at the engine's time.
void checkDisplays(WallpaperManager& engine, const QString& when, const QString& grabCommand, const QString& scratch,
                   const QHash<quint32, QString>& before)
{
    const QList<PictureSwitcher::DisplayPictures>& followed = engine.pictureSwitcher().displays();
    for (const DisplayInfo& display : engine.connectedScreens()) {
        const QString name = display.screen.connectorName;
        const auto found = std::find_if(followed.cbegin(), followed.cend(),
                                        [&](const auto& d) { return d.displayID == display.displayID; });
        if (found == followed.cend()) {
            report(false, QStringLiteral("%1 has no schedule to follow").arg(name));
            continue;
        }
        const QString expected = PictureSwitcher::pictureAt(found->schedule, engine.clock().now());
        if (grabCommand == QLatin1String("plasma")) {
            const QStringList configured = plasmaPictures();
            QStringList names;
            for (const QString& file : configured)
                names.append(QFileInfo(file).fileName());
            report(configured.contains(expected), QStringLiteral("plasmashell shows the %1 picture %2 on %3 (it shows %4)")
                                                      .arg(when, QFileInfo(expected).fileName(), name,
                                                           names.join(QLatin1Char(' '))));
            continue;
        }
        const QImage shown = grab(display, grabCommand, scratch);
        if (shown.isNull()) {
            report(false, QStringLiteral("%1 could not be read back").arg(name));
            continue;
        }
        const double diff = difference(shown, QImage(expected));
        QString detail = QStringLiteral("%1 (%2x%3) shows the slice of the %4 picture (mean difference %5)")
                             .arg(name)
                             .arg(shown.width())
                             .arg(shown.height())
                             .arg(when)
                             .arg(diff, 0, 'f', 1);
        bool ok = diff < 10;
        if (const QString previous = before.value(display.displayID); !previous.isEmpty()) {
            const double fromPrevious = difference(shown, QImage(previous));
            detail += QStringLiteral(", %1 from the earlier one").arg(fromPrevious, 0, 'f', 1);
            ok = ok && fromPrevious > 30;
        }
        report(ok, detail);
    }
}

// A later run of Lunessa: what it sets at its start, read back from the desktop.
int restartCheck(WallpaperManager& engine, ManualClock& clock, const QString& at, int expectedSwitches, bool reload,
                 const QString& grabCommand, const QString& scratch, int settleMs)
{
    int switches = 0;
    QObject::connect(&engine.pictureSwitcher(), &PictureSwitcher::switched, [&] { ++switches; });
    // As the application starts: the display watch, the switching, the colour scheme.
    engine.startDisplayWatch();
    engine.startPictureSwitching();
    engine.startColorSchemeWatch();
    settle(settleMs);
    report(engine.pictureSwitcher().isFollowing() && switches == expectedSwitches,
           QStringLiteral("Lunessa started again at %1 and set the pictures %2 time(s) (expected %3)")
               .arg(at)
               .arg(switches)
               .arg(expectedSwitches));
    // The picture due by its time of day (the pictures are written in time order).
    QString due = QStringLiteral("?");
    if (!engine.pictureSwitcher().displays().isEmpty()) {
        const QString file = PictureSwitcher::pictureAt(engine.pictureSwitcher().displays().first().schedule, clock.now());
        const QStringList times = {QStringLiteral("06:00"), QStringLiteral("12:00"), QStringLiteral("18:00")};
        const QString index = file.section(QLatin1Char('.'), -2, -2);
        due = times.value(index.toInt(), due);
    }
    const auto readBack = [&](const QString& when) { checkDisplays(engine, when, grabCommand, scratch, {}); };
    readBack(due);
    if (reload) {
        int restored = 0;
        QObject::connect(&engine, &WallpaperManager::desktopPicturesRestored, [&] { ++restored; });
        QProcess swaymsg;
        swaymsg.start(QStringLiteral("swaymsg"), {QStringLiteral("reload")});
        swaymsg.waitForFinished(10000);
        settle(settleMs);
        report(restored == 1, QStringLiteral("after `swaymsg reload` this run set the pictures again"));
        readBack(due + QStringLiteral(" (after the reload)"));
    }
    return failures == 0 ? 0 : 1;
}

QHash<quint32, QString> picturesNow(WallpaperManager& engine)
{
    QHash<quint32, QString> out;
    for (const auto& d : engine.pictureSwitcher().displays())
        out.insert(d.displayID, PictureSwitcher::pictureAt(d.schedule, engine.clock().now()));
    return out;
}

// GNOME: the picture keys name one slideshow whose slides exist and fill the day.
void checkTimedBackground(int expectedSlides)
{
    for (const QString& key : {QStringLiteral("picture-uri"), QStringLiteral("picture-uri-dark")}) {
        QProcess get;
        get.start(QStringLiteral("gsettings"), {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.background"), key});
        get.waitForFinished(10000);
        const std::optional<QString> uri =
            GnomeDesktopPictureSetter::parseGVariantString(QString::fromUtf8(get.readAllStandardOutput()));
        const QString path = uri ? QUrl(*uri).toLocalFile() : QString();
        report(path.endsWith(QStringLiteral(".xml")), QStringLiteral("%1 is the timed background %2").arg(key, path));
        if (!path.endsWith(QStringLiteral(".xml")))
            continue;
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        QXmlStreamReader xml(&file);
        double total = 0;
        int statics = 0, transitions = 0, missing = 0;
        bool hasStart = false;
        QString element;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                element = xml.name().toString();
                if (element == QLatin1String("starttime"))
                    hasStart = true;
                else if (element == QLatin1String("static"))
                    ++statics;
                else if (element == QLatin1String("transition"))
                    ++transitions;
            } else if (xml.isCharacters() && !xml.isWhitespace()) {
                if (element == QLatin1String("duration"))
                    total += xml.text().toDouble();
                else if ((element == QLatin1String("file") || element == QLatin1String("from") || element == QLatin1String("to"))
                         && !QFileInfo::exists(xml.text().toString()))
                    ++missing;
            }
        }
        report(!xml.hasError() && hasStart && statics == expectedSlides && transitions == expectedSlides && missing == 0
                   && std::abs(total - 86400) < 0.5,
               QStringLiteral("%1 parses: start time, %2 static and %3 transition slides, durations %4 s, %5 missing files%6")
                   .arg(key)
                   .arg(statics)
                   .arg(transitions)
                   .arg(total)
                   .arg(missing)
                   .arg(xml.hasError() ? QStringLiteral(", error ") + xml.errorString() : QString()));
    }
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption libraryOption(QStringLiteral("library"), QStringLiteral("Library folder."), QStringLiteral("dir"));
    const QCommandLineOption grabOption(QStringLiteral("grab"), QStringLiteral("Command that writes output {output} to {file}."),
                                        QStringLiteral("command"));
    const QCommandLineOption settleOption(QStringLiteral("settle-ms"), QStringLiteral("Wait after setting."),
                                          QStringLiteral("ms"), QStringLiteral("3000"));
    const QCommandLineOption restartOption(QStringLiteral("restart"), QStringLiteral("Start again at this time."),
                                           QStringLiteral("HH:MM"));
    const QCommandLineOption switchesOption(QStringLiteral("switches"), QStringLiteral("Settings expected at the restart."),
                                            QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption reloadOption(QStringLiteral("reload"), QStringLiteral("Reload sway after the restart."));
    parser.addOptions({libraryOption, grabOption, settleOption, restartOption, switchesOption, reloadOption});
    parser.process(app);
    const int settleMs = parser.value(settleOption).toInt();
    QTemporaryDir scratch;

    // The engine's clock starts at 10:00 today (the 06:00 picture is due), or
    // at the time of the restart.
    const QDate today = QDate::currentDate();
    const QString restartAt = parser.value(restartOption);
    const QTime start = restartAt.isEmpty() ? QTime(10, 0) : QTime::fromString(restartAt, QStringLiteral("HH:mm"));
    ManualClock clock(QDateTime(today, start, Qt::LocalTime));
    WallpaperManager::Services services = WallpaperManager::Services::platform();
    services.clock = &clock;
    services.findLegacyLibrary = {};
    services.installStarterWallpapers = {};
    const QString library = parser.value(libraryOption);
    QDir().mkpath(library);
    WallpaperManager engine(services, PresetStore(library));
    desktopName = services.desktop->backendName();
    report(engine.connectedScreens().size() >= 2,
           QStringLiteral("Lunessa sees %1 displays on the %2 platform")
               .arg(engine.connectedScreens().size())
               .arg(QGuiApplication::platformName()));
    if (!restartAt.isEmpty())
        return restartCheck(engine, clock, restartAt, parser.value(switchesOption).toInt(), parser.isSet(reloadOption),
                            parser.value(grabOption), scratch.path(), settleMs);

    const QRectF canvas = engine.totalCanvas().value_or(QRectF());
    const QSize size(int(canvas.width()), int(canvas.height()));
    QStringList images;
    for (int k = 0; k < 3; ++k) {
        const QString path = QDir(scratch.path()).filePath(QStringLiteral("picture%1.png").arg(k));
        schedulePicture(size, k).save(path);
        images.append(path);
    }
    const QUuid id = QCoro::waitFor(engine.saveDynamicPreset(QStringLiteral("Desktop check"), images, {6, 12, 18},
                                                             {0, 0, 0}, {QPointF(), QPointF(), QPointF()}, 1.0,
                                                             {1, 1, 1}, {false, false, false}, false, std::nullopt));
    const auto preset = std::find_if(engine.presets().cbegin(), engine.presets().cend(),
                                     [&](const SavedPreset& p) { return p.id == id; });
    if (preset == engine.presets().cend()) {
        report(false, QStringLiteral("the time-based preset could not be saved"));
        return 1;
    }
    engine.setActivePreset(id);
    const bool applied = QCoro::waitFor(engine.applyPreset(*preset));
    report(applied && !engine.lastError(),
           QStringLiteral("applied a time-based preset of 3 pictures (06:00, 12:00, 18:00)%1")
               .arg(engine.lastError() ? QStringLiteral(": ") + *engine.lastError() : QString()));

    if (services.desktop->followsSchedule()) {
        checkTimedBackground(3);
        return failures == 0 ? 0 : 1;
    }

    settle(settleMs);
    checkDisplays(engine, QStringLiteral("06:00"), parser.value(grabOption), scratch.path(), {});

    // Across the 12:00 boundary: the engine's switcher sets the next pictures.
    const QHash<quint32, QString> before = picturesNow(engine);
    int switches = 0;
    QObject::connect(&engine.pictureSwitcher(), &PictureSwitcher::switched, [&] { ++switches; });
    clock.advance(std::chrono::hours(2) + std::chrono::seconds(30));
    // The switch runs on a worker: count once it has had time to report back.
    settle(settleMs);
    report(switches == 1, QStringLiteral("the clock moved to 12:00:30 and the pictures were switched %1 time(s)").arg(switches));
    checkDisplays(engine, QStringLiteral("12:00"), parser.value(grabOption), scratch.path(), before);

    // A clock set back to the morning is followed at once.
    const QHash<quint32, QString> noon = picturesNow(engine);
    clock.setNow(QDateTime(today, QTime(7, 0), Qt::LocalTime));
    settle(settleMs);
    checkDisplays(engine, QStringLiteral("06:00 (clock set back)"), parser.value(grabOption), scratch.path(), noon);
    return failures == 0 ? 0 : 1;
}
