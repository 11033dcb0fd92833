// lunessa-desktop-check: drives Lunessa's display and wallpaper engine inside a
// real desktop session for scripts/desktop-check.sh. Each command prints one
// JSON document on standard output and exits 0 when the engine call worked.
//
//   screens                       the screen list, the chosen backends and Qt's own screens
//   move CONNECTOR X Y            moves a display (configuration space) for the session
//   mode CONNECTOR W H SCALE      switches a display to the W x H pixel mode at SCALE, for the session
//   proposals [CONNECTOR=INCHES]  match-window-sizes proposals (diagonals for displays without a size)
//   apply IMAGE                   applies IMAGE as a wallpaper over all displays through the engine
//   compare A B                   mean difference per channel (0..255) of two images of one size
//   pattern FILE W H              writes a W x H test picture (colour ramps and a grid)
#include "displays/DisplayConfigurator.h"
#include "displays/DisplayScaling.h"
#include "engine/WallpaperManager.h"
#include "model/SavedPreset.h"
#include "platform/CompositorDisplayServices.h"
#include "platform/DesktopPictureSetter.h"
#include "platform/PlatformDisplayServices.h"
#include "platform/PlatformScreenSource.h"
#include "platform/ScreenListDisplayServices.h"
#include "platform/XRandrDisplayServices.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <cmath>
#include <cstdio>

using namespace lunessa;

namespace {

QJsonArray rectJson(const QRectF& r) { return {r.x(), r.y(), r.width(), r.height()}; }

void print(const QJsonObject& object)
{
    std::fputs(QJsonDocument(object).toJson(QJsonDocument::Indented).constData(), stdout);
}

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
    QList<DesktopPictureRequest> requests;
    QList<DesktopPictureOutcome> outcomes;

protected:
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

std::optional<DisplayID> displayOf(const ScreenSource& screens, const QString& connector)
{
    for (const ScreenInfo& s : screens.screens())
        if (s.connectorName == connector)
            return s.displayID;
    return std::nullopt;
}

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
    print({{"platform", QGuiApplication::platformName()},
           {"screenSource", source.compositorName().isEmpty() ? (source.usesRandr() ? "randr" : "qt") : source.compositorName()},
           {"displayServices", servicesName(services)},
           {"screens", screens},
           {"qtScreens", qtScreens}});
    return 0;
}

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

int modeCommand(const ScreenSource& source, DisplayServices& services, const QStringList& args)
{
    const auto display = displayOf(source, args.value(0));
    const int w = args.value(1).toInt(), h = args.value(2).toInt();
    const double scale = args.value(3).toDouble();
    if (!display || !(scale > 0))
        return print({{"error", "unknown display or bad scale"}}), 2;
    for (const DisplayMode& m : services.allModes(*display)) {
        if (m.pixelWidth == w && m.pixelHeight == h && std::abs(double(m.pixelWidth) / m.width - scale) < 0.01) {
            return configure(services, [&](DisplayConfiguration& c) { return c.configureMode(*display, m); });
        }
    }
    print({{"error", "the display offers no such mode"}});
    return 1;
}

int proposalsCommand(const ScreenSource& source, const DisplayServices& services, const QStringList& args)
{
    DisplayConfigurator::DiagonalOverrides diagonals;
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
        shown.append(QJsonObject{{"id", qint64(d.id)},
                                 {"widthMM", d.physicalWidthMM},
                                 {"mmPerPoint", d.current.width > 0 ? d.physicalWidthMM / d.current.width : 0.0},
                                 {"modes", modes}});
    }
    print({{"displays", shown}, {"options", list}});
    return options.isEmpty() ? 1 : 0;
}

int applyCommand(const QString& image)
{
    WallpaperManager::Services services = WallpaperManager::Services::platform();
    auto tapped = std::make_shared<TappedDesktop>(services.desktop);
    services.desktop = tapped;
    const QString library = PresetStore::defaultDirectory();
    QDir().mkpath(library);
    const QString stored = QDir(library).filePath(QStringLiteral("check.png"));
    QFile::remove(stored);
    if (!QFile::copy(image, stored))
        return print({{"error", "cannot copy the image into the library"}}), 2;
    WallpaperManager engine(services, PresetStore(library));
    SavedPreset preset;
    preset.id = QUuid::createUuid();
    preset.name = QStringLiteral("Check");
    preset.imageFilename = QStringLiteral("check.png");
    const bool ok = QCoro::waitFor(engine.applyPreset(preset));
    QJsonArray pictures;
    for (qsizetype i = 0; i < tapped->requests.size(); ++i) {
        const DesktopPictureRequest& r = tapped->requests[i];
        const QImage slice(r.file);
        pictures.append(QJsonObject{{"connector", r.screen.connectorName},
                                    {"file", r.file},
                                    {"pixels", QJsonArray{slice.width(), slice.height()}},
                                    {"error", i < tapped->outcomes.size() ? tapped->outcomes[i].error : QString()}});
    }
    print({{"backend", tapped->backendName()},
           {"ok", ok},
           {"lastError", engine.lastError().value_or(QString())},
           {"pictures", pictures}});
    return ok ? 0 : 1;
}

int compareCommand(const QString& a, const QString& b)
{
    const QImage x = QImage(a).convertToFormat(QImage::Format_RGB32);
    const QImage y = QImage(b).convertToFormat(QImage::Format_RGB32);
    if (x.isNull() || y.isNull() || x.size() != y.size()) {
        print({{"error", "sizes differ"},
               {"a", QJsonArray{x.width(), x.height()}},
               {"b", QJsonArray{y.width(), y.height()}}});
        return 1;
    }
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col]))
                   + std::abs(qBlue(p[col]) - qBlue(q[col]));
    }
    const double mean = sum / (3.0 * x.width() * x.height());
    print({{"meanDifference", mean}, {"size", QJsonArray{x.width(), x.height()}}});
    return 0;
}

int patternCommand(const QString& file, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool grid = x % 64 == 0 || y % 64 == 0;
            image.setPixel(x, y, grid ? qRgb(255, 255, 255) : qRgb(x * 255 / width, y * 255 / height, (x + y) % 256));
        }
    return image.save(file) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const QString command = args.value(0);
    args = args.mid(1);
    if (command == QLatin1String("compare"))
        return compareCommand(args.value(0), args.value(1));
    if (command == QLatin1String("pattern"))
        return patternCommand(args.value(0), args.value(1).toInt(), args.value(2).toInt());
    if (command == QLatin1String("apply"))
        return applyCommand(args.value(0));

    PlatformScreenSource source;
    std::unique_ptr<DisplayServices> services = createPlatformDisplayServices(source);
    if (command == QLatin1String("screens"))
        return screensCommand(source, *services);
    if (command == QLatin1String("move")) {
        const auto display = displayOf(source, args.value(0));
        if (!display)
            return print({{"error", "unknown display"}}), 2;
        return configure(*services, [&](DisplayConfiguration& c) {
            return c.configureOrigin(*display, args.value(1).toInt(), args.value(2).toInt());
        });
    }
    if (command == QLatin1String("mode"))
        return modeCommand(source, *services, args);
    if (command == QLatin1String("proposals"))
        return proposalsCommand(source, *services, args);
    std::fprintf(stderr, "usage: lunessa-desktop-check screens|move|mode|proposals|apply|compare ...\n");
    return 2;
}
