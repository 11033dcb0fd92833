/*
 * Sets desktop pictures on KDE Plasma by generating a JavaScript program, having plasmashell
 * evaluate it over D-Bus and reading back what it printed. applyPictures() gathers the screen
 * layout, script() turns requests and layout into geometry keys that the program compares with
 * Plasma's own screen geometry, and the evaluator runs the text. A request is known to the program
 * only by its position in the list, which comes back in the "lunessa-set" lines, so one list must
 * serve both steps. The evaluator is a replaceable function; the default one blocks the calling
 * thread.
 */
#include "platform/desktop/KdeDesktopPictureSetter.h"

#include "platform/desktop/PictureCanvas.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <cmath>

namespace lunessa {

namespace {

// Longest wait for plasmashell's answer, in milliseconds, as the calling thread is blocked
// meanwhile.
constexpr int kCallTimeoutMs = 15000;

// The body of the script. PICTURES is replaced by a JSON array of
// {index, keys: ["x,y,w,h", ...], url, fillMode}. Written for Plasma's
// script engine without newer syntax.
const char* const kScriptBody = R"JS(var pictures = PICTURES;
var all = desktops();
var minX = null, minY = null;
function include(screen) {
    if (screen < 0) return;
    var g = screenGeometry(screen);
    if (minX === null || g.x < minX) minX = g.x;
    if (minY === null || g.y < minY) minY = g.y;
}
var count = typeof screenCount === "function" ? screenCount() : (typeof screenCount === "number" ? screenCount : 0);
for (var i = 0; i < count; ++i) include(i);
for (var i = 0; i < all.length; ++i) include(all[i].screen);
for (var p = 0; p < pictures.length; ++p) {
    var picture = pictures[p];
    var found = false;
    for (var d = 0; d < all.length; ++d) {
        var desktop = all[d];
        if (desktop.screen < 0) continue;
        var r = screenGeometry(desktop.screen);
        var key = [r.x - minX, r.y - minY, r.width, r.height].join(",");
        if (picture.keys.indexOf(key) < 0) continue;
        desktop.wallpaperPlugin = "org.kde.image";
        desktop.currentConfigGroup = ["Wallpaper", "org.kde.image", "General"];
        desktop.writeConfig("Image", picture.url);
        desktop.writeConfig("FillMode", picture.fillMode);
        found = true;
    }
    if (found) print("lunessa-set " + picture.index + "\n");
}
)JS";

// Must give exactly the text of the script's join(","), since keys are compared as strings.
// Rounding removes fractions from scaled geometry: 1706.67 becomes 1707.
QString geometryKey(double x, double y, double w, double h)
{
    return QStringLiteral("%1,%2,%3,%4")
        .arg(std::lround(x))
        .arg(std::lround(y))
        .arg(std::lround(w))
        .arg(std::lround(h));
}

} // namespace

// An empty `evaluate` selects the session bus; an empty `screens` is accepted and handled in
// applyPictures().
KdeDesktopPictureSetter::KdeDesktopPictureSetter(ScriptEvaluator evaluate, std::function<QList<ScreenInfo>()> screens)
    : m_evaluate(evaluate ? std::move(evaluate) : evaluatorOn(QDBusConnection::sessionBus()))
    , m_screens(std::move(screens))
{
}

int KdeDesktopPictureSetter::fillMode(PictureScaling scaling)
{
    switch (scaling) {
    case PictureScaling::Stretch: return 0;  // Image.Stretch
    case PictureScaling::Fit: return 1;      // Image.PreserveAspectFit
    case PictureScaling::Fill: return 2;     // Image.PreserveAspectCrop
    case PictureScaling::Center: return 6;   // Image.Pad
    }
    // A value that no case handles is treated like Fill.
    return 2;
}

QString KdeDesktopPictureSetter::script(const QList<DesktopPictureRequest>& requests, const QList<ScreenInfo>& layout)
{
    // Top-left corner of all screens in a y-down space, in points and in pixels.
    double left = 0, top = 0, leftPx = 0, topPx = 0;
    // The first screen sets the corner unconditionally. Comparing with the initial 0 instead would
    // keep left at 0 for a layout that starts at x = 1920.
    bool first = true;
    for (const ScreenInfo& s : layout) {
        const double scale = s.backingScaleFactor > 0 ? s.backingScaleFactor : 1.0;
        const double x = s.frame.x();
        // The top edge of a y-up frame, negated. With 1080-high screens at y 0 and y 1080 this
        // gives -1080 and -2160, so the upper one sets top and their keys get y 1080 and y 0.
        const double yDown = -(s.frame.y() + s.frame.height());
        if (first || x < left)
            left = x;
        if (first || yDown < top)
            top = yDown;
        // The pixel corner needs its own minimum because each screen is multiplied by its own
        // scale. With x = -100 at scale 1 and x = -80 at scale 2, the leftmost is -100 in points
        // but -160 in pixels.
        if (first || x * scale < leftPx)
            leftPx = x * scale;
        if (first || yDown * scale < topPx)
            topPx = yDown * scale;
        first = false;
    }
    QJsonArray pictures;
    for (qsizetype i = 0; i < requests.size(); ++i) {
        const ScreenInfo& s = requests[i].screen;
        const double scale = s.backingScaleFactor > 0 ? s.backingScaleFactor : 1.0;
        const double yDown = -(s.frame.y() + s.frame.height());
        QJsonArray keys;
        keys.append(geometryKey(s.frame.x() - left, yDown - top, s.frame.width(), s.frame.height()));
        // The same place in device pixels: a single 1280 x 800 screen at scale 2 gives
        // "0,0,2560,1600". A valid pixelSize is preferred to the multiplied size, which can be off
        // by rounding.
        const QString pixelKey = geometryKey(s.frame.x() * scale - leftPx, yDown * scale - topPx,
                                             s.pixelSize.isValid() ? s.pixelSize.width() : s.frame.width() * scale,
                                             s.pixelSize.isValid() ? s.pixelSize.height() : s.frame.height() * scale);
        // At scale 1 both keys are normally equal, and one is enough.
        if (!keys.contains(pixelKey))
            keys.append(pixelKey);
        pictures.append(QJsonObject{
            {QStringLiteral("index"), int(i)},
            {QStringLiteral("keys"), keys},
            {QStringLiteral("url"), QUrl::fromLocalFile(requests[i].file).toString(QUrl::FullyEncoded)},
            {QStringLiteral("fillMode"), fillMode(requests[i].options.scaling)},
        });
    }
    // JSON is a JavaScript literal, except for two line separators older engines reject.
    QString json = QString::fromUtf8(QJsonDocument(pictures).toJson(QJsonDocument::Compact));
    json.replace(QChar(0x2028), QStringLiteral("\\u2028")).replace(QChar(0x2029), QStringLiteral("\\u2029"));
    QString body = QString::fromLatin1(kScriptBody);
    // The match is case-sensitive, so the script's own `pictures` variables stay as they are, and
    // inserted text is not searched again, so a file path containing the placeholder does no harm.
    body.replace(QStringLiteral("PICTURES"), json);
    return body;
}

// The returned function holds its own connection object and can outlive this call. It reports a
// failure through `error` and leaves `output` empty.
KdeDesktopPictureSetter::ScriptEvaluator KdeDesktopPictureSetter::evaluatorOn(QDBusConnection bus)
{
    return [connection = std::move(bus)](const QString& script) -> ScriptReply {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.kde.plasmashell"), QStringLiteral("/PlasmaShell"),
                                                           QStringLiteral("org.kde.PlasmaShell"),
                                                           QStringLiteral("evaluateScript"));
        call << script;
        const QDBusMessage reply = connection.call(call, QDBus::Block, kCallTimeoutMs);
        // A timeout or an absent service also arrives as an error message.
        if (reply.type() == QDBusMessage::ErrorMessage)
            return {QString(), QStringLiteral("plasmashell refused the script: %1 (%2)").arg(reply.errorMessage(), reply.errorName())};
        if (reply.type() != QDBusMessage::ReplyMessage)
            return {QString(), QStringLiteral("plasmashell did not answer")};
        // A reply without arguments gives an empty output, which later counts as no display set.
        return {reply.arguments().value(0).toString(), QString()};
    };
}

QList<DesktopPictureOutcome> KdeDesktopPictureSetter::applyPictures(const QList<DesktopPictureRequest>& requests)
{
    QList<ScreenInfo> layout = m_screens ? m_screens() : QList<ScreenInfo>();
    // Requested screens absent from the layout still take part in finding the corner; otherwise
    // one lying left of it would get a negative offset. Without a `screens` function the layout is
    // made of the requested screens alone.
    for (const DesktopPictureRequest& r : requests) {
        if (PictureCanvas::indexOfScreen(layout, r.screen) < 0)
            layout.append(r.screen);
    }
    const ScriptReply reply = m_evaluate(script(requests, layout));
    QSet<int> set;
    // The multiline option lets ^ and $ match at each line, so other printed text is ignored.
    // "lunessa-set 0" and "lunessa-set 2" give {0, 2}, and request 1 is refused.
    static const QRegularExpression line(QStringLiteral("^lunessa-set (\\d+)$"), QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(reply.output); it.hasNext();)
        set.insert(it.next().captured(1).toInt());

    QList<DesktopPictureOutcome> outcomes;
    // One outcome per request, in request order; an empty error means the picture was set. An
    // evaluator error is given to each request, since nothing is known about single displays then.
    for (qsizetype i = 0; i < requests.size(); ++i) {
        const ScreenInfo& s = requests[i].screen;
        QString error;
        if (!reply.error.isEmpty())
            error = reply.error;
        else if (!set.contains(int(i)))
            error = QStringLiteral("Plasma has no desktop on a screen at this display's place (%1 x %2 points)")
                        .arg(s.frame.width())
                        .arg(s.frame.height());
        outcomes.append({s, error});
    }
    return outcomes;
}

} // namespace lunessa
