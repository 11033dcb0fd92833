// Checks that desktop pictures stay right inside a running desktop session:
// a display the desktop cannot show a picture on fails instead of passing, a
// session without an announced bus gets no bus launched for it, and pictures
// the desktop drops on a reload are set again. Run by
// scripts/desktop/check-*-keep.sh as the session's user; prints one "PASS ..."
// or "FAIL ..." line per check and exits non-zero when any failed.
//
//   lunessa-picture-keep-check --library DIR --check unknown-display --unknown NAME
//   lunessa-picture-keep-check --library DIR --check no-bus
//   lunessa-picture-keep-check --library DIR --check reload --grab "grim -o {output} {file}"

#include "CheckReport.h"
#include "engine/WallpaperManager.h"
#include "model/PresetStore.h"
#include "platform/desktop/DesktopPictureWatch.h"
#include "platform/system/SessionBus.h"

#include <QCommandLineParser>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <cstdio>

using namespace lunessa;
using namespace lunessa::desktopcheck;

namespace {

// A picture of the canvas's size with a ramp, so every display's slice differs.
QImage canvasPicture(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    // The ramp runs only from left to right, so displays side by side get different colours, while
    // displays stacked with the same left and right edges would get equal slices.
    QPainter painter(&image);
    QLinearGradient ramp(0, 0, size.width(), 0);
    ramp.setColorAt(0, QColor(200, 40, 140));
    ramp.setColorAt(1, QColor(40, 200, 220));
    painter.fillRect(image.rect(), ramp);
    return image;
}

// The picture is strongly coloured everywhere; a display without it is grey or black.
bool showsPicture(const QImage& shown)
{
    // A grab that failed arrives as a null image and counts as not showing the picture.
    if (shown.isNull())
        return false;
    // Squeezed to 144 pixels whatever its shape, which is enough for an average and keeps the loop
    // cheap.
    const QImage small = shown.scaled(16, 9).convertToFormat(QImage::Format_RGB32);
    double saturation = 0;
    for (int row = 0; row < small.height(); ++row)
        for (int col = 0; col < small.width(); ++col)
            saturation += QColor(small.pixel(col, row)).hsvSaturation();
    // Grey and black have saturation 0. The ramp is weakest halfway, at (120, 120, 180): 255 * 60
    // / 180 = 85, and its ends are above 200. The limit of 80 lies just under that, so changing
    // the ramp's colours means checking this number again.
    return saturation / (small.width() * small.height()) > 80;
}

// Reads one display back by running the caller's command through a shell and loading the file it
// wrote. The command's exit status is ignored: if no readable file appears, the result is a null
// image.
QImage grab(const QString& output, const QString& grabCommand, const QString& scratch)
{
    const QString file = QDir(scratch).filePath(output + QStringLiteral(".png"));
    // The same display is grabbed several times into the same file. Without this, a failing
    // command would hand back the earlier picture.
    QFile::remove(file);
    QString command = grabCommand;
    command.replace(QStringLiteral("{output}"), output).replace(QStringLiteral("{file}"), file);
    QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), command});
    return QImage(file);
}

// Saves a canvas-sized picture as a preset and returns the engine's record of it. Saving yields
// only an id, so the record is looked up in the preset list afterwards. It reports its own
// failure, which lets main just stop on an empty result.
std::optional<SavedPreset> staticPreset(WallpaperManager& engine, const QString& scratch)
{
    const QRectF canvas = engine.totalCanvas().value_or(QRectF());
    const QString path = QDir(scratch).filePath(QStringLiteral("canvas.png"));
    canvasPicture(QSize(int(canvas.width()), int(canvas.height()))).save(path);
    // Waits for the coroutine in a nested event loop, so other events are handled meanwhile.
    const std::optional<QUuid> id =
        QCoro::waitFor(engine.savePreset(QStringLiteral("Keep check"), path, false, 0, 0, 1, 1));
    for (const SavedPreset& p : engine.presets()) {
        if (id && p.id == *id)
            return p;
    }
    report(false, QStringLiteral("the static preset could not be saved"));
    return std::nullopt;
}

} // namespace

// All checks share one setup, an engine on the given library with one saved static preset; each
// branch then applies that preset under its own conditions.
int main(int argc, char** argv)
{
    // As Lunessa itself does before its application object exists.
    const bool noBus = forbidSessionBusLaunch();
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption libraryOption(QStringLiteral("library"), QStringLiteral("Library folder."), QStringLiteral("dir"));
    const QCommandLineOption checkOption(QStringLiteral("check"), QStringLiteral("unknown-display, no-bus or reload."),
                                         QStringLiteral("name"));
    const QCommandLineOption displayOption(QStringLiteral("unknown"), QStringLiteral("The display the desktop does not show."),
                                           QStringLiteral("name"));
    const QCommandLineOption grabOption(QStringLiteral("grab"), QStringLiteral("Command that writes output {output} to {file}."),
                                        QStringLiteral("command"));
    parser.addOptions({libraryOption, checkOption, displayOption, grabOption});
    parser.process(app);
    QTemporaryDir scratch;
    const QString check = parser.value(checkOption);

    WallpaperManager::Services services = WallpaperManager::Services::platform();
    // Both hooks have to be emptied before the engine is built from these services.
    services.findLegacyLibrary = {};
    services.installStarterWallpapers = {};
    const QString library = parser.value(libraryOption);
    QDir().mkpath(library);
    WallpaperManager engine(services, PresetStore(library));
    desktopName = services.desktop->backendName();
    const std::optional<SavedPreset> preset = staticPreset(engine, scratch.path());
    if (!preset)
        return 1;

    if (check == QLatin1String("unknown-display")) {
        const QString unknown = parser.value(displayOption);
        QStringList names;
        for (const DisplayInfo& d : engine.connectedScreens())
            names << d.screen.connectorName;
        // Guards the next check: a failure to apply says something about this display only if the
        // engine lists it.
        report(names.contains(unknown),
               QStringLiteral("Lunessa sees the displays %1 (%2 among them)").arg(names.join(QStringLiteral(", ")), unknown));
        const bool applied = QCoro::waitFor(engine.applyPreset(*preset));
        // Failing is not enough; the error must name the display, so a failure for some other
        // reason does not pass.
        report(!applied && engine.lastError().value_or(QString()).contains(unknown),
               QStringLiteral("applying on a display xfdesktop does not show fails: %1")
                   .arg(applied ? QStringLiteral("reported success") : engine.lastError().value_or(QString())));
    } else if (check == QLatin1String("no-bus")) {
        // Uses the answer taken at the start of main. With a bus announced, the result below would
        // prove nothing about a session without one.
        report(noBus, QStringLiteral("the session announces no bus to this run"));
        const bool applied = QCoro::waitFor(engine.applyPreset(*preset));
        report(!applied && engine.lastError().has_value(),
               QStringLiteral("applying without a session bus fails: %1")
                   .arg(applied ? QStringLiteral("reported success") : engine.lastError().value_or(QString())));
    } else if (check == QLatin1String("reload")) {
        engine.startDisplayWatch();
        const bool applied = QCoro::waitFor(engine.applyPreset(*preset));
        report(applied && !engine.lastError(), QStringLiteral("applied a static preset%1")
                                                   .arg(engine.lastError() ? QStringLiteral(": ") + *engine.lastError()
                                                                           : QString()));
        settle(2000);
        // Keyed by connector name; the later loops walk these keys, so the displays seen before
        // the reload are the ones compared after it.
        QHash<QString, QImage> before;
        for (const DisplayInfo& d : engine.connectedScreens())
            before.insert(d.screen.connectorName, grab(d.screen.connectorName, parser.value(grabOption), scratch.path()));
        const auto reload = [] {
            QProcess swaymsg;
            swaymsg.start(QStringLiteral("swaymsg"), {QStringLiteral("reload")});
            swaymsg.waitForFinished(10000);
        };
        int restored = 0;
        // Connected before the reload so that no restore goes uncounted.
        QObject::connect(&engine, &WallpaperManager::desktopPicturesRestored, [&] { ++restored; });
        reload();
        // Polls in steps of 100 ms and stops at the first restore; after 10 seconds without one
        // the count is still 0 and the check fails.
        for (int waited = 0; restored == 0 && waited < 10000; waited += 100)
            settle(100);
        report(restored == 1, QStringLiteral("Lunessa noticed sway's reload and set the pictures again"));
        // The signal has come, but the desktop still needs time to draw before it is grabbed.
        settle(2000);
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            const QImage after = grab(it.key(), parser.value(grabOption), scratch.path());
            const double diff = difference(it.value(), after);
            // Similarity alone would not do: two black grabs differ by 0. Both must therefore show
            // the picture as well.
            report(showsPicture(it.value()) && showsPicture(after) && diff < 10,
                   QStringLiteral("%1 shows its slice after `swaymsg reload` as before (mean difference %2)")
                       .arg(it.key())
                       .arg(diff, 0, 'f', 1));
        }
        // Control: with the watch's news held back, the reload leaves the outputs without their pictures.
        {
            // Signals emitted while blocked are dropped, not queued, so nothing is restored once
            // the block ends. The wait stays inside the braces to cover news that arrives late.
            const QSignalBlocker holdBack(services.pictureResets.get());
            reload();
            settle(2000);
        }
        // If a display kept its picture here, the pass above could be sway's doing and not the
        // restore's.
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            report(!showsPicture(grab(it.key(), parser.value(grabOption), scratch.path())),
                   QStringLiteral("control: without the restore %1 loses its picture on `swaymsg reload`").arg(it.key()));
    } else {
        // A missing or mistyped name counts as a failure, so a run that checked nothing does not
        // exit with 0.
        report(false, QStringLiteral("no check named \"%1\"").arg(check));
    }
    return failures == 0 ? 0 : 1;
}
