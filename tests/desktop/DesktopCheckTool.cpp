// lunessa-desktop-check: drives Lunessa's display and wallpaper engine inside a
// real desktop session for scripts/desktop-check.sh. Each command prints one
// JSON document on standard output and exits 0 when the engine call worked.
//
//   screens                       the screen list, the chosen backends and Qt's own screens
//   move CONNECTOR X Y...         moves displays (configuration space) for the session, in one transaction
//   mode CONNECTOR W H SCALE      switches a display to the W x H pixel mode at SCALE, for the session
//   proposals [CONNECTOR=INCHES]  match-window-sizes proposals (diagonals for displays without a size)
//   apply IMAGE                   applies IMAGE as a wallpaper over all displays through the engine
//   compare A B                   mean difference per channel (0..255) of two images of one size
//   pattern FILE W H              writes a W x H test picture (colour ramps and a grid)
//   match [--prefer CONNECTOR@SCALE]... [--revert] [CONNECTOR=MM]...
//                                 the Displays tab's "Match Window Sizes" with the best-matched
//                                 proposal (of those with each CONNECTOR at its SCALE), then its
//                                 Keep (or Revert), then a picture over all displays
//   arrows CONNECTOR [--keys KEY,...] [CONNECTOR=MM]...
//                                 the arrangement test on CONNECTOR: by default Down, Shift+Down,
//                                 Up, Shift+Up, then Return (keep); any of these and Left, Right,
//                                 Shift+Left, Shift+Right and Escape with --keys
//
// match and arrows take each display's physical width in millimetres
// (virtual monitors report none, and GNOME's all share one display key, so a
// diagonal in the settings cannot tell them apart). After each step they run
// $LUNESSA_CHECK_LAYOUT (a shell command printing the desktop's own view of
// its layout as JSON) and put its answer beside Lunessa's.
#include "displays/DisplayConfigurator.h"
#include "displays/DisplayScaling.h"
#include "engine/WallpaperManager.h"
#include "model/SavedPreset.h"
#include "platform/compositors/CompositorDisplayServices.h"
#include "platform/desktop/DesktopPictureSetter.h"
#include "platform/screens/ScreenListDisplayServices.h"
#include "platform/session/PlatformDisplayServices.h"
#include "platform/session/PlatformScreenSource.h"
#include "platform/x11/XRandrDisplayServices.h"
#include "settings/ArrangementTest.h"
#include "settings/DisplaysSettingsModel.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <cmath>
#include <cstdio>

using namespace lunessa;

namespace {

// The array order is x, y, width, height. Integer rectangles such as a QScreen's geometry convert
// to QRectF on the way in.
QJsonArray rectJson(const QRectF& r) { return {r.x(), r.y(), r.width(), r.height()}; }

// Returns nothing, so argument errors are written as "return print(...), 2": the comma operator
// prints first and then makes 2 the exit status. Each path through a command calls it once, which
// keeps standard output a single JSON document.
void print(const QJsonObject& object)
{
    std::fputs(QJsonDocument(object).toJson(QJsonDocument::Indented).constData(), stdout);
}

// Tells the backends apart by their dynamic type. The last name is a fallback: an implementation
// that is neither of the two tested types is reported as the screen list.
QString servicesName(const DisplayServices& services)
{
    if (auto* compositor = dynamic_cast<const CompositorDisplayServices*>(&services))
        return compositor->backend().name();
    if (dynamic_cast<const XRandrDisplayServices*>(&services))
        return QStringLiteral("randr");
    return QStringLiteral("screen list");
}

// Keeps what the engine handed to the desktop, and hands it on.
class TappedDesktop : public DesktopPictureSetter {
public:
    explicit TappedDesktop(std::shared_ptr<DesktopPictureSetter> inner) : m_inner(std::move(inner)) {}
    QString backendName() const override { return m_inner->backendName(); }
    // Requests and outcomes grow call by call in the same order, so applyPicture can pair them by
    // index as long as the inner setter returns one outcome per request.
    QList<DesktopPictureRequest> requests;
    QList<DesktopPictureOutcome> outcomes;

protected:
    // The inner setter is entered through its public setDesktopImages, since C++ does not let a
    // derived class call a protected member on another object through a base pointer. The requests
    // are noted before the call and the outcomes after it.
    QList<DesktopPictureOutcome> applyPictures(const QList<DesktopPictureRequest>& r) override
    {
        requests += r;
        QList<DesktopPictureOutcome> result = m_inner->setDesktopImages(r);
        outcomes += result;
        return result;
    }

private:
    std::shared_ptr<DesktopPictureSetter> m_inner;
};

// Matches the connector name exactly and returns the first hit. An unknown name gives nullopt,
// which some callers report as an error with status 2 and others skip.
std::optional<DisplayID> displayOf(const ScreenSource& screens, const QString& connector)
{
    for (const ScreenInfo& s : screens.screens())
        if (s.connectorName == connector)
            return s.displayID;
    return std::nullopt;
}

// Puts three views of the same displays side by side: "frame" comes from the screen source,
// "bounds" from the display services, and "qtScreens" from Qt, so a disagreement between them
// shows in one document.
int screensCommand(const PlatformScreenSource& source, const DisplayServices& services)
{
    QJsonArray screens;
    for (const ScreenInfo& s : source.screens())
        screens.append(QJsonObject{{"connector", s.connectorName},
                                   {"id", qint64(s.displayID)},
                                   {"name", s.localizedName},
                                   {"frame", rectJson(s.frame)},
                                   {"bounds", rectJson(services.bounds(s.displayID))},
                                   {"pixels", QJsonArray{s.pixelSize.width(), s.pixelSize.height()}},
                                   {"scale", s.backingScaleFactor}});
    QJsonArray qtScreens;
    for (QScreen* q : QGuiApplication::screens())
        qtScreens.append(QJsonObject{{"name", q->name()},
                                     {"geometry", rectJson(q->geometry())},
                                     {"devicePixelRatio", q->devicePixelRatio()}});
    // A compositor name takes precedence for "screenSource"; only when it is empty does
    // usesRandr() decide between "randr" and "qt".
    print({{"platform", QGuiApplication::platformName()},
           {"screenSource", source.compositorName().isEmpty() ? (source.usesRandr() ? "randr" : "qt") : source.compositorName()},
           {"displayServices", servicesName(services)},
           {"screens", screens},
           {"qtScreens", qtScreens}});
    return 0;
}

// Runs body inside one display configuration, so several changes take effect together or not at
// all. complete() is reached only when body returns kDisplayErrorNone; otherwise the configuration
// is cancelled and body's error is printed. When no configuration could be opened, body is not run
// and the error left by beginConfiguration is the result.
int configure(DisplayServices& services, const std::function<DisplayError(DisplayConfiguration&)>& body)
{
    DisplayError error = kDisplayErrorNone;
    std::unique_ptr<DisplayConfiguration> configuration = services.beginConfiguration(&error);
    if (configuration) {
        error = body(*configuration);
        if (error == kDisplayErrorNone)
            error = configuration->complete(DisplayConfigureOption::ForSession);
        else
            configuration->cancel();
    }
    print({{"result", error}});
    return error == kDisplayErrorNone ? 0 : 1;
}

// Looks for an offered mode instead of building one, so the display services get back a mode they
// listed themselves. Status 2 means bad arguments; 1 means no such mode or a failed configuration.
int modeCommand(const ScreenSource& source, DisplayServices& services, const QStringList& args)
{
    const auto display = displayOf(source, args.value(0));
    const int w = args.value(1).toInt(), h = args.value(2).toInt();
    const double scale = args.value(3).toDouble();
    // A missing or unreadable scale converts to 0 and is refused here. Writing the test as !(scale
    // > 0) refuses NaN too, which "scale <= 0" would let through.
    if (!display || !(scale > 0))
        return print({{"error", "unknown display or bad scale"}}), 2;
    // The scale of a mode is its pixel width over its width in points. Point widths are whole
    // numbers, so the quotient can miss the nominal scale slightly: 3840 pixels over 2194 points
    // is 1.7502, which the 0.01 tolerance accepts for 1.75.
    for (const DisplayMode& m : services.allModes(*display)) {
        if (m.pixelWidth == w && m.pixelHeight == h && std::abs(double(m.pixelWidth) / m.width - scale) < 0.01) {
            // Capturing m by reference is fine because configure calls the lambda before it
            // returns, while the mode list is still alive.
            return configure(services, [&](DisplayConfiguration& c) { return c.configureMode(*display, m); });
        }
    }
    print({{"error", "the display offers no such mode"}});
    return 1;
}

// Changes nothing on the desktop; it only computes and prints. The status is 1 when there is no
// proposal, and the displays with their modes are printed in that case too, to show what the
// computation had to work with.
int proposalsCommand(const ScreenSource& source, const DisplayServices& services, const QStringList& args)
{
    DisplayConfigurator::DiagonalOverrides diagonals;
    // An argument naming an unknown connector is skipped. The diagonal is stored under the
    // display's key, not its connector, so of two displays sharing one key the later argument
    // replaces the earlier and applies to both.
    for (const QString& a : args) {
        const auto display = displayOf(source, a.section(QLatin1Char('='), 0, 0));
        if (display)
            diagonals.insert(DisplayConfigurator::displayKey(services, *display), a.section(QLatin1Char('='), 1).toDouble());
    }
    const QList<ScalingDisplay> displays = DisplayConfigurator::scalingDisplays(services, diagonals);
    const QList<DisplayScaling::Option> options = DisplayScaling::options(displays);
    QJsonArray list;
    for (const DisplayScaling::Option& o : options) {
        QJsonObject modes;
        for (auto it = o.modes.constBegin(); it != o.modes.constEnd(); ++it)
            modes.insert(QString::number(it.key()), QStringLiteral("%1x%2 (%3x%4 pixels)")
                                                         .arg(it->width).arg(it->height)
                                                         .arg(it->pixelWidth).arg(it->pixelHeight));
        list.append(QJsonObject{{"modes", modes}, {"spread", o.spread}});
    }
    QJsonArray shown;
    for (const ScalingDisplay& d : displays) {
        QJsonArray modes;
        for (const ScreenMode& m : d.modes)
            modes.append(QStringLiteral("%1x%2/%3x%4").arg(m.width).arg(m.height).arg(m.pixelWidth).arg(m.pixelHeight));
        // "mmPerPoint" is the physical size of one point, the figure to compare between displays:
        // 600 mm across 2560 points is about 0.234. A current width of 0 reports 0.0 instead of
        // dividing by it.
        shown.append(QJsonObject{{"id", qint64(d.id)},
                                 {"widthMM", d.physicalWidthMM},
                                 {"mmPerPoint", d.current.width > 0 ? d.physicalWidthMM / d.current.width : 0.0},
                                 {"modes", modes}});
    }
    print({{"displays", shown}, {"options", list}});
    return options.isEmpty() ? 1 : 0;
}

// Applies one picture through a fresh engine and returns what the desktop was handed. Passing
// display services makes the engine use those, so match can have its given physical widths count
// here as well; null keeps the platform's own.
QJsonObject applyPicture(const QString& image, std::shared_ptr<DisplayServices> displays = nullptr)
{
    WallpaperManager::Services services = WallpaperManager::Services::platform();
    if (displays)
        services.displayServices = std::move(displays);
    // The tap has to replace services.desktop before the engine is built from services. The shared
    // pointer kept here is what allows the requests and outcomes to be read after the engine has
    // run.
    auto tapped = std::make_shared<TappedDesktop>(services.desktop);
    services.desktop = tapped;
    const QString library = PresetStore::defaultDirectory();
    QDir().mkpath(library);
    const QString stored = QDir(library).filePath(QStringLiteral("check.png"));
    // QFile::copy refuses to overwrite an existing file, so a check.png left by an earlier run
    // must go first or the copy fails.
    QFile::remove(stored);
    if (!QFile::copy(image, stored))
        return {{"error", "cannot copy the image into the library"}};
    WallpaperManager engine(services, PresetStore(library));
    SavedPreset preset;
    preset.id = QUuid::createUuid();
    preset.name = QStringLiteral("Check");
    preset.imageFilename = QStringLiteral("check.png");
    // applyPreset is a coroutine; waitFor runs a nested event loop until it has finished, so the
    // recorded requests are read only afterwards.
    const bool ok = QCoro::waitFor(engine.applyPreset(preset));
    QJsonArray pictures;
    for (qsizetype i = 0; i < tapped->requests.size(); ++i) {
        const DesktopPictureRequest& r = tapped->requests[i];
        // Loads the slice back from disk, so "pixels" is the size of the file really written. A
        // file that cannot be read shows up as 0 by 0.
        const QImage slice(r.file);
        // The index guard covers a setter that returned fewer outcomes than it got requests; a
        // picture without an outcome gets an empty error text.
        pictures.append(QJsonObject{{"connector", r.screen.connectorName},
                                    {"file", r.file},
                                    {"pixels", QJsonArray{slice.width(), slice.height()}},
                                    {"error", i < tapped->outcomes.size() ? tapped->outcomes[i].error : QString()}});
    }
    return {{"backend", tapped->backendName()},
            {"ok", ok},
            {"lastError", engine.lastError().value_or(QString())},
            {"pictures", pictures}};
}

int applyCommand(const QString& image)
{
    const QJsonObject result = applyPicture(image);
    print(result);
    // When the image could not be copied the result has no "ok" at all, and toBool() on the
    // missing value is false, so that case also ends with status 1.
    return result.value("ok").toBool() ? 0 : 1;
}

// Compares pixel by pixel without scaling, so both pictures must have the same size. The status
// tells only whether a comparison was possible; judging whether the mean is small enough is left
// to the caller.
int compareCommand(const QString& a, const QString& b)
{
    const QImage x = QImage(a).convertToFormat(QImage::Format_RGB32);
    const QImage y = QImage(b).convertToFormat(QImage::Format_RGB32);
    // A file that cannot be loaded is a null image and takes this branch too; its printed size of
    // 0 by 0 tells it from a real mismatch. Leaving here also keeps the later division away from
    // zero pixels.
    if (x.isNull() || y.isNull() || x.size() != y.size()) {
        print({{"error", "sizes differ"},
               {"a", QJsonArray{x.width(), x.height()}},
               {"b", QJsonArray{y.width(), y.height()}}});
        return 1;
    }
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        // Reading a row as QRgb relies on the conversion to Format_RGB32 above, which stores 32
        // bits per pixel. The pointer is fetched anew for each row because rows are addressed by
        // their own stride.
        const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col]))
                   + std::abs(qBlue(p[col]) - qBlue(q[col]));
    }
    // The sum runs over three channels per pixel. For two 2 x 1 pictures where a single pixel
    // differs by 30 in red alone, the mean is 30 / (3 * 2 * 1) = 5.
    const double mean = sum / (3.0 * x.width() * x.height());
    print({{"meanDifference", mean}, {"size", QJsonArray{x.width(), x.height()}}});
    return 0;
}

// Missing or non-numeric sizes arrive as 0, which makes a null image; the loops then do nothing,
// save() fails and the status is 1.
int patternCommand(const QString& file, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool grid = x % 64 == 0 || y % 64 == 0;
            // Red grows with x and green with y, so a colour tells roughly where in the picture it
            // came from; blue repeats every 256 pixels along x + y and so shows small shifts. The
            // integer division stays below 255: in a picture 1920 wide, the last column has red
            // 1919 * 255 / 1920 = 254.
            image.setPixel(x, y, grid ? qRgb(255, 255, 255) : qRgb(x * 255 / width, y * 255 / height, (x + y) % 256));
        }
    return image.save(file) ? 0 : 1;
}


// The session's display services with the physical widths the check gives,
// counting the configuration transactions that are completed (each one is a
// call to the desktop).
class CheckedDisplayServices : public DisplayServices {
public:
    // Takes over the real services and forwards to them, apart from the physical size and the
    // wrapping of configurations.
    explicit CheckedDisplayServices(std::unique_ptr<DisplayServices> inner) : m_inner(std::move(inner)) {}

    // Filled by CheckSession from the CONNECTOR=MM arguments. A display without an entry keeps the
    // size the inner services report.
    QHash<DisplayID, double> widthsMM;
    // Counts calls to complete() since it was last set to 0. The commands reset it before each
    // step so that "calls" covers that step alone.
    int completed = 0;

    std::optional<QList<DisplayID>> activeDisplayList() const override { return m_inner->activeDisplayList(); }
    DisplayID mirrorsDisplay(DisplayID display) const override { return m_inner->mirrorsDisplay(display); }
    DisplayIdentity identity(DisplayID display) const override { return m_inner->identity(display); }
    bool isBuiltin(DisplayID display) const override { return m_inner->isBuiltin(display); }
    QRectF bounds(DisplayID display) const override { return m_inner->bounds(display); }
    QSizeF physicalSizeMM(DisplayID display) const override
    {
        const auto width = widthsMM.constFind(display);
        if (width == widthsMM.constEnd())
            return m_inner->physicalSizeMM(display);
        // The height follows from the widest mode's aspect ratio; only the width is used.
        const std::optional<DisplayMode> mode = m_inner->currentMode(display);
        // The ratio comes from the pixels of the current mode: 3840 x 2160 gives 0.5625, so a
        // width of 600 mm gets a height of 337.5 mm. Without a usable current mode the same 0.5625
        // is assumed.
        const double ratio = mode && mode->pixelWidth > 0 ? double(mode->pixelHeight) / mode->pixelWidth : 0.5625;
        return QSizeF(*width, *width * ratio);
    }
    QString localizedName(DisplayID display) const override { return m_inner->localizedName(display); }
    std::optional<DisplayMode> currentMode(DisplayID display) const override { return m_inner->currentMode(display); }
    QList<DisplayMode> allModes(DisplayID display) const override { return m_inner->allModes(display); }
    std::unique_ptr<DisplayConfiguration> beginConfiguration(DisplayError* error = nullptr) override
    {
        // The error pointer goes straight to the inner services, so the caller sees their error
        // when they return no configuration.
        std::unique_ptr<DisplayConfiguration> inner = m_inner->beginConfiguration(error);
        if (!inner)
            return nullptr;
        // The wrapper holds a reference to the counter in this object, so these services must
        // outlive every configuration they hand out.
        return std::make_unique<Counted>(std::move(inner), completed);
    }

private:
    class Counted : public DisplayConfiguration {
    public:
        Counted(std::unique_ptr<DisplayConfiguration> inner, int& completed)
            : m_inner(std::move(inner)), m_completed(completed) {}
        DisplayError configureOrigin(DisplayID d, qint32 x, qint32 y) override { return m_inner->configureOrigin(d, x, y); }
        DisplayError configureMode(DisplayID d, const DisplayMode& m) override { return m_inner->configureMode(d, m); }
        DisplayError complete(DisplayConfigureOption option) override
        {
            // Counted before the inner call and whatever its result, so a transaction that fails
            // still shows as a call. Cancelled configurations are not counted.
            ++m_completed;
            return m_inner->complete(option);
        }
        void cancel() override { m_inner->cancel(); }

    private:
        std::unique_ptr<DisplayConfiguration> m_inner;
        int& m_completed;
    };

    std::unique_ptr<DisplayServices> m_inner;
};

// The desktop's own view of its layout: the JSON that $LUNESSA_CHECK_LAYOUT prints.
QJsonValue desktopLayout()
{
    // The answer has three forms: null when the variable is unset or empty, a string when the
    // command failed, and an object otherwise. A reader of the JSON can thus tell "not asked" from
    // "asked and failed".
    const QString command = qEnvironmentVariable("LUNESSA_CHECK_LAYOUT");
    if (command.isEmpty())
        return QJsonValue::Null;
    QProcess process;
    // The command's error output goes to this program's standard error, where it can be read
    // without mixing into the JSON on standard output.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    // The limit is 30 seconds; running over it and a non-zero exit status are reported the same
    // way.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QStringLiteral("the layout command failed");
    // Output that is not a JSON object becomes an empty object here, not the failure string.
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

// Lunessa's view of every display: bounds and current mode from the display
// services, frame and pixels from the screen list, both read afresh.
QJsonObject lunessaLayout(const ScreenSource& source, const DisplayServices& services)
{
    QJsonObject out;
    // Screens come from the source and active displays from the services, and the two lists need
    // not agree. A screen whose display is not active is still listed, without "bounds" and
    // "mode".
    const QList<DisplayID> active = DisplayConfigurator::activeDisplayIDs(services);
    for (const ScreenInfo& s : source.screens()) {
        QJsonObject o{{"frame", rectJson(s.frame)},
                      {"pixels", QJsonArray{s.pixelSize.width(), s.pixelSize.height()}},
                      {"scale", s.backingScaleFactor}};
        if (active.contains(s.displayID)) {
            o.insert("bounds", rectJson(services.bounds(s.displayID)));
            if (const auto mode = services.currentMode(s.displayID))
                o.insert("mode", QJsonObject{{"points", QJsonArray{mode->width, mode->height}},
                                             {"pixels", QJsonArray{mode->pixelWidth, mode->pixelHeight}}});
        }
        out.insert(s.connectorName, o);
    }
    return out;
}

// The platform's screens and display services, with the physical widths of
// the CONNECTOR=MM arguments.
struct CheckSession {
    // Declared before services because members are initialised in declaration order and the
    // services are created from this source. Destruction runs the other way round, so the services
    // go first.
    PlatformScreenSource source;
    std::shared_ptr<CheckedDisplayServices> services;

    explicit CheckSession(const QStringList& widths)
        : services(std::make_shared<CheckedDisplayServices>(createPlatformDisplayServices(source)))
    {
        // Callers may pass their other arguments along: for "--prefer" or "DP-1@2" the part before
        // "=" is the whole word, which matches no connector, so it is skipped.
        for (const QString& a : widths)
            if (const auto display = displayOf(source, a.section(QLatin1Char('='), 0, 0)))
                services->widthsMM.insert(*display, a.section(QLatin1Char('='), 1).toDouble());
    }

    // Falls back to the numeric ID for a display missing from the current screen list, so a JSON
    // key is never left empty for that reason.
    QString connectorOf(DisplayID display) const
    {
        for (const ScreenInfo& s : source.screens())
            if (s.displayID == display)
                return s.connectorName;
        return QString::number(display);
    }

    QJsonObject modesJson(const QMap<quint32, ScreenMode>& modes) const
    {
        QJsonObject out;
        for (auto it = modes.constBegin(); it != modes.constEnd(); ++it)
            out.insert(connectorOf(it.key()), QJsonObject{{"points", QJsonArray{it->width, it->height}},
                                                          {"pixels", QJsonArray{it->pixelWidth, it->pixelHeight}}});
        return out;
    }

    // Each call runs the layout command again and then reads Lunessa's side, so it belongs
    // directly after the step it is meant to record.
    QJsonObject state() const
    {
        return {{"desktop", desktopLayout()}, {"lunessa", lunessaLayout(source, *services)}};
    }
};

// The Displays tab's Match Window Sizes with the proposal of the smallest
// spread, read back; then its Keep, read back; then a picture over all
// displays through the engine, for the slices.
int matchCommand(const QStringList& args)
{
    CheckSession session(args);
    WallpaperManager::Services services = WallpaperManager::Services::platform();
    // The engine and the session share one services object. That is how the model works with the
    // given widths, and how its transactions reach the counter read below.
    services.displayServices = session.services;
    const QString library = PresetStore::defaultDirectory();
    QDir().mkpath(library);
    WallpaperManager manager(services, PresetStore(library));
    DisplaysSettingsModel model(manager);
    model.reloadDisplays();

    QJsonArray displays;
    for (const ScalingDisplay& d : model.displays())
        displays.append(QJsonObject{{"connector", session.connectorOf(d.id)},
                                    {"widthMM", d.physicalWidthMM},
                                    {"points", QJsonArray{d.current.width, d.current.height}},
                                    {"pixels", QJsonArray{d.current.pixelWidth, d.current.pixelHeight}}});
    // "before" is taken here, ahead of matchWindowSizes, as the layout to compare the later steps
    // with.
    QJsonObject result{{"displays", displays}, {"options", model.options().size()}, {"before", session.state()}};
    // The proposal of the smallest spread; with --prefer CONNECTOR@SCALE, of
    // those that put each such display at its scale.
    QStringList preferred;
    // The bound i + 1 < size ignores a "--prefer" with no value after it. The option may be
    // repeated, and a proposal then has to satisfy all of them.
    for (qsizetype i = 0; i + 1 < args.size(); ++i)
        if (args[i] == QLatin1String("--prefer"))
            preferred.append(args[i + 1]);
    // With no preference every proposal fits. Otherwise each named display must have a mode in the
    // proposal whose pixel width over point width is within 0.01 of the wanted scale: 3840 over
    // 2560 fits "@1.5" but not "@2". The width is tested first to keep a zero out of the division.
    const auto fits = [&](const DisplayScaling::Option& o) {
        for (const QString& prefer : preferred) {
            const auto display = displayOf(session.source, prefer.section(QLatin1Char('@'), 0, 0));
            const double scale = prefer.section(QLatin1Char('@'), 1).toDouble();
            const ScreenMode m = display ? o.modes.value(*display) : ScreenMode();
            if (m.width <= 0 || std::abs(double(m.pixelWidth) / m.width - scale) > 0.01)
                return false;
        }
        return true;
    };
    const DisplayScaling::Option* best = nullptr;
    // The strict comparison keeps the earliest proposal when spreads are equal, so the choice
    // follows the model's order.
    for (const DisplayScaling::Option& o : model.options())
        if (fits(o) && (!best || o.spread < best->spread))
            best = &o;
    // Without a fitting proposal the displays and the state before are still printed, and the
    // command ends with status 1 before any mode is changed.
    if (!best) {
        print(result);
        return 1;
    }
    result.insert("best", QJsonObject{{"spread", best->spread},
                                      {"modes", session.modesJson(best->modes)},
                                      {"chosenBy", preferred.isEmpty() ? QStringLiteral("smallest spread")
                                                                       : preferred.join(QLatin1Char(' '))}});

    session.services->completed = 0;
    model.matchWindowSizes(*best);
    QJsonObject match = session.state();
    // A pending value means the new modes await a decision; without one, the Keep or Revert step
    // below is left out of the result.
    match.insert("accepted", model.pending().has_value());
    match.insert("message", model.message().value_or(QString()));
    match.insert("calls", session.services->completed);
    result.insert("match", match);

    // Keep, or Revert with --revert, read back.
    if (model.pending()) {
        const bool revert = args.contains(QStringLiteral("--revert"));
        // Reset once more so that "calls" in this part counts only what keeping or reverting sends
        // to the desktop, not the match before it.
        session.services->completed = 0;
        if (revert)
            model.revertModes();
        else
            model.keepModes();
        QJsonObject after = session.state();
        after.insert("message", model.message().value_or(QString()));
        after.insert("calls", session.services->completed);
        result.insert(revert ? "revert" : "keep", after);
    }

    // The process ID in the name keeps two runs at the same time from writing or removing each
    // other's picture.
    const QString picture = QDir(QDir::tempPath()).filePath(QStringLiteral("lunessa-match-%1.png").arg(QCoreApplication::applicationPid()));
    QImage pattern(4000, 1600, QImage::Format_RGB32);
    pattern.fill(Qt::darkCyan);
    pattern.save(picture);
    // Comes after Keep or Revert, so the slices are cut for the layout that was left in place, and
    // uses the same services so the given widths apply.
    result.insert("slices", applyPicture(picture, session.services));
    QFile::remove(picture);
    print(result);
    return 0;
}

// The arrangement test on one display: its arrow keys as key presses, each
// read back, then Return.
int arrowsCommand(QStringList args)
{
    QStringList chosen;
    // The option and its value are taken out first because the rest is read by position: "DP-1
    // --keys Down,Return DP-1=600" becomes "DP-1 DP-1=600", the connector followed by the widths.
    if (const qsizetype at = args.indexOf(QStringLiteral("--keys")); at >= 0) {
        chosen = args.value(at + 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
        args.remove(at, 2);
    }
    CheckSession session(args.mid(1));
    const auto display = displayOf(session.source, args.value(0));
    if (!display)
        return print({{"error", "unknown display"}}), 2;
    ArrangementTest test(session.source, *session.services);
    // Stays empty until the test reports its end, so "stored" can be null for a test still
    // running, true or false for a finished one.
    std::optional<bool> finished;
    test.setOnFinish([&finished](bool stored) { finished = stored; });
    test.start();
    test.selectDisplay(*display);

    struct Key {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
    };
    const QList<Key> known{{"Down", Qt::Key_Down, Qt::NoModifier},
                           {"Shift+Down", Qt::Key_Down, Qt::ShiftModifier},
                           {"Up", Qt::Key_Up, Qt::NoModifier},
                           {"Shift+Up", Qt::Key_Up, Qt::ShiftModifier},
                           {"Left", Qt::Key_Left, Qt::NoModifier},
                           {"Shift+Left", Qt::Key_Left, Qt::ShiftModifier},
                           {"Right", Qt::Key_Right, Qt::NoModifier},
                           {"Shift+Right", Qt::Key_Right, Qt::ShiftModifier},
                           {"Return", Qt::Key_Return, Qt::NoModifier},
                           {"Escape", Qt::Key_Escape, Qt::NoModifier}};
    if (chosen.isEmpty())
        chosen = QStringList{"Down", "Shift+Down", "Up", "Shift+Up", "Return"};
    QList<Key> keys;
    // All names are looked up before the first key is sent, so a misspelt name late in the list
    // does not leave the sequence half played. The comparison is exact, including case.
    for (const QString& name : chosen) {
        const auto found =
            std::find_if(known.begin(), known.end(), [&](const Key& k) { return name == QLatin1String(k.name); });
        if (found == known.end())
            return print({{"error", "unknown key " + name}}), 2;
        keys.append(*found);
    }
    QJsonArray steps;
    QJsonObject before = session.state();
    for (const Key& k : keys) {
        session.services->completed = 0;
        // The event is handed to the test directly, not posted to a window, so the step does not
        // depend on which window has the focus, and the state read next follows the handling.
        QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers);
        test.handleEvent(&press);
        QJsonObject after = session.state();
        steps.append(QJsonObject{{"key", k.name}, {"calls", session.services->completed},
                                 {"before", before}, {"after", after}});
        // The state after one key serves as the state before the next, which saves a run of the
        // layout command per step: the five default keys need six reads instead of ten.
        before = after;
    }
    print({{"connector", args.value(0)},
           {"selected", test.selectedID() ? session.connectorOf(*test.selectedID()) : QString()},
           {"steps", steps},
           {"stored", finished ? QJsonValue(*finished) : QJsonValue::Null}});
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Qt removes the options it handles itself, such as -platform, so the command is the first
    // word left after the program name.
    QStringList args = app.arguments().mid(1);
    const QString command = args.value(0);
    args = args.mid(1);
    // These commands are dispatched before the shared source and services below exist: compare and
    // pattern need neither, and the others set up their own.
    if (command == QLatin1String("compare"))
        return compareCommand(args.value(0), args.value(1));
    if (command == QLatin1String("pattern"))
        return patternCommand(args.value(0), args.value(1).toInt(), args.value(2).toInt());
    if (command == QLatin1String("apply"))
        return applyCommand(args.value(0));
    if (command == QLatin1String("match"))
        return matchCommand(args);
    if (command == QLatin1String("arrows"))
        return arrowsCommand(args);

    // The services are created from this source, so it is declared first and outlives them.
    PlatformScreenSource source;
    std::unique_ptr<DisplayServices> services = createPlatformDisplayServices(source);
    if (command == QLatin1String("screens"))
        return screensCommand(source, *services);
    if (command == QLatin1String("move")) {
        QList<std::pair<DisplayID, QPoint>> moves;
        // Takes the arguments in threes and ignores an incomplete group at the end: with five
        // arguments only the first three count.
        for (qsizetype i = 0; i + 2 < args.size(); i += 3) {
            const auto display = displayOf(source, args.value(i));
            // Every connector is resolved before a configuration is opened, so one unknown name
            // refuses the whole move and no display is shifted.
            if (!display)
                return print({{"error", "unknown display " + args.value(i)}}), 2;
            moves.append({*display, QPoint(args.value(i + 1).toInt(), args.value(i + 2).toInt())});
        }
        if (moves.isEmpty())
            return print({{"error", "no display to move"}}), 2;
        return configure(*services, [&](DisplayConfiguration& c) {
            // The first origin that is refused ends the loop, and its error makes configure cancel
            // the origins already set in this configuration.
            for (const auto& [display, at] : moves)
                if (const DisplayError error = c.configureOrigin(display, at.x(), at.y()); error != kDisplayErrorNone)
                    return error;
            return kDisplayErrorNone;
        });
    }
    if (command == QLatin1String("mode"))
        return modeCommand(source, *services, args);
    if (command == QLatin1String("proposals"))
        return proposalsCommand(source, *services, args);
    // Usage goes to standard error, so a script reading JSON from standard output gets nothing
    // there; the status is 2, as for other bad arguments.
    std::fprintf(stderr, "usage: lunessa-desktop-check screens|move|mode|proposals|match|arrows|apply|compare|pattern ...\n");
    return 2;
}
