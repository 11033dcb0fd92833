/*
 * Composes the slices of several displays into one picture as large as the whole screen layout and
 * points the desktop's GSettings keys at it by running the gsettings command. A call goes from the
 * requests to the layout, then to decoding, composing and writing PNG files, and last to the keys.
 * Files are complete on disk before a key names them, and earlier composed files are deleted only
 * after the keys were set. The Schema decides which keys exist, whether they hold URIs or paths,
 * and whether scheduled requests branch off to applyTimedPictures. Reasons travel as strings,
 * where an empty one means success.
 */
#include "platform/desktop/GnomeDesktopPictureSetter.h"

#include "platform/desktop/PictureCanvas.h"
#include "platform/images/LargeImage.h"
#include "platform/images/PngWriter.h"
#include "platform/system/Log.h"
#include "platform/system/WorkerRun.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QSaveFile>
#include <QSet>
#include <QUrl>
#include <QtConcurrent/QtConcurrentMap>

#include <numeric>

namespace lunessa {

namespace {
constexpr int kCommandTimeoutMs = 10000;
// Inclusive limit on width times height. At four bytes a pixel, a canvas of this size takes 1 GiB
// in RGB32.
constexpr qint64 kMaxCanvasPixels = qint64(1) << 28;  // 16384 x 16384
const QString kGsettings = QStringLiteral("gsettings");
} // namespace

GnomeDesktopPictureSetter::Schema GnomeDesktopPictureSetter::gnomeSchema()
{
    Schema schema{QStringLiteral("gnome"), QStringLiteral("org.gnome.desktop.background"),
                  QStringLiteral("picture-uri"), QStringLiteral("picture-uri-dark"), true};
    // Lets applyPictures hand scheduled requests to applyTimedPictures. The other two schemas
    // leave it false, so there a schedule is ignored and the request's plain file is shown.
    schema.timedBackgrounds = true;
    return schema;
}

GnomeDesktopPictureSetter::Schema GnomeDesktopPictureSetter::cinnamonSchema()
{
    // The empty dark key means one composed picture serves both appearances: setKeys skips the
    // second write and applyPictures makes no separate dark file from a darkFile.
    return {QStringLiteral("cinnamon"), QStringLiteral("org.cinnamon.desktop.background"), QStringLiteral("picture-uri"),
            QString(), true};
}

GnomeDesktopPictureSetter::Schema GnomeDesktopPictureSetter::mateSchema()
{
    // The final false makes valueFor and currentComposedPicturePath treat the key as a plain path
    // instead of a file URI.
    return {QStringLiteral("mate"), QStringLiteral("org.mate.background"), QStringLiteral("picture-filename"), QString(),
            false};
}

GnomeDesktopPictureSetter::GnomeDesktopPictureSetter(Schema schema, std::shared_ptr<CommandRunner> runner,
                                                     QString composedPictureFolder,
                                                     std::function<QList<ScreenInfo>()> screens)
    : m_schema(std::move(schema))
    , m_runner(std::move(runner))
    , m_folder(std::move(composedPictureFolder))
    , m_screens(std::move(screens))
{
}

// gsettings parses its value argument as GVariant text, so the string needs quotes and escapes.
// For example, it's becomes 'it\'s'. Backslashes are doubled so that parseGVariantString gets the
// same string back.
QString GnomeDesktopPictureSetter::gvariantString(const QString& value)
{
    QString out = QStringLiteral("'");
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\'': out += QStringLiteral("\\'"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        default: out += c;
        }
    }
    out += QLatin1Char('\'');
    return out;
}

// Reverses gvariantString for the output of `gsettings get`, which ends in a newline, hence the
// trim. Both quote kinds are accepted because GVariant prints a string that contains an apostrophe
// in double quotes. Text that is not one quoted string gives nullopt, which differs from a valid
// empty string.
std::optional<QString> GnomeDesktopPictureSetter::parseGVariantString(const QString& text)
{
    const QString t = text.trimmed();
    // A lone quote character would otherwise pass as its own opening and closing quote.
    if (t.size() < 2)
        return std::nullopt;
    const QChar quote = t.front();
    if ((quote != QLatin1Char('\'') && quote != QLatin1Char('"')) || t.back() != quote)
        return std::nullopt;
    QString out;
    for (qsizetype i = 1; i < t.size() - 1; ++i) {
        QChar c = t[i];
        // A bare quote inside the body means the text is more than one string, such as a list of
        // them.
        if (c == quote)
            return std::nullopt;
        // The loop stops before the closing quote, and the lookahead uses the same bound, so an
        // escape cannot consume that quote.
        if (c == QLatin1Char('\\') && i + 1 < t.size() - 1) {
            c = t[++i];
            switch (c.unicode()) {
            case 'n': out += QLatin1Char('\n'); continue;
            case 'r': out += QLatin1Char('\r'); continue;
            case 't': out += QLatin1Char('\t'); continue;
            case 'u':
                if (i + 4 < t.size() - 1) {
                    bool ok = false;
                    const ushort code = t.mid(i + 1, 4).toUShort(&ok, 16);
                    if (ok) {
                        out += QChar(code);
                        i += 4;
                        continue;
                    }
                }
                break;
            default: break;
            }
        }
        out += c;
    }
    return out;
}

QString GnomeDesktopPictureSetter::valueFor(const QString& path) const
{
    return m_schema.keysHoldUris ? QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) : path;
}

CommandRunner::Result GnomeDesktopPictureSetter::gsettings(const QStringList& arguments)
{
    return m_runner->run(kGsettings, arguments, kCommandTimeoutMs);
}

QList<ScreenInfo> GnomeDesktopPictureSetter::layoutScreens(const QList<DesktopPictureRequest>& requests) const
{
    // The whole layout: the current screens, else the displays of this call.
    QList<ScreenInfo> screens = m_screens ? m_screens() : QList<ScreenInfo>();
    if (screens.isEmpty()) {
        // Several requests may name the same display. It is added once, so the fallback layout
        // does not hold it twice.
        for (const DesktopPictureRequest& r : requests) {
            if (PictureCanvas::indexOfScreen(screens, r.screen) < 0)
                screens.append(r.screen);
        }
    }
    return screens;
}

bool GnomeDesktopPictureSetter::canCompose(QSize canvas)
{
    // The width is widened before multiplying because the product of two ints may not fit in an
    // int: 65536 x 65536 is already 2^32. Empty sizes are refused here, so later steps can count
    // on a canvas with pixels.
    return !canvas.isEmpty() && qint64(canvas.width()) * canvas.height() <= kMaxCanvasPixels;
}

QString GnomeDesktopPictureSetter::composeRefusal(QSize canvas)
{
    return QStringLiteral("the screen layout (%1 x %2 pixels) cannot be composed into one picture")
        .arg(canvas.width())
        .arg(canvas.height());
}

QString GnomeDesktopPictureSetter::writePicture(const QImage& image, const QString& path)
{
    return writePicture(PictureCanvas::Composition{image.size(), image.convertToFormat(QImage::Format_RGB32), {}}, path);
}

// Returns the reason of a failure, or an empty string. QSaveFile writes to a temporary file and
// puts it in place on commit, so a failure on the way leaves no half-written picture under the
// final name.
QString GnomeDesktopPictureSetter::writePicture(const PictureCanvas::Composition& picture, const QString& path)
{
    // zlib level 1 in bands on every core: the spanned picture of three 4K
    // displays is 25 million pixels, and the desktop reads it once.
    const PngWriter::Encoded png = PngWriter::encodeRows(
        picture.size, [&picture](int y, unsigned char* rgb) { picture.row(y, rgb); }, {});
    if (png.isNull())
        return QStringLiteral("cannot encode the composed picture %1").arg(path);
    // Unbuffered: Qt 6.4's commit() does not notice a write error that only
    // surfaces in its final flush.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || !png.writeTo(file))
        return QStringLiteral("cannot write the composed picture %1: %2").arg(path, file.errorString());
    if (!file.commit())
        return QStringLiteral("cannot write the composed picture %1: %2").arg(path, file.errorString());
    return {};
}

// Stops at the first failure and does not restore keys already written. The caller therefore needs
// pictureKeySet: when only the dark key fails, the desktop already uses lightPath and that file
// must stay.
QString GnomeDesktopPictureSetter::setKeys(const QString& lightPath, const QString& darkPath, bool* pictureKeySet)
{
    *pictureKeySet = false;
    // The option goes first, so that the new picture is already laid across the displays when its
    // key changes.
    CommandRunner::Result result = gsettings({QStringLiteral("set"), m_schema.id, m_schema.optionsKey,
                                              gvariantString(QStringLiteral("spanned"))});
    if (!result.succeeded())
        return result.failureReason(kGsettings);
    result = gsettings({QStringLiteral("set"), m_schema.id, m_schema.pictureKey, gvariantString(valueFor(lightPath))});
    if (!result.succeeded())
        return result.failureReason(kGsettings);
    *pictureKeySet = true;
    // The dark key is written even if both paths are equal; otherwise it would go on naming an
    // earlier file that removeComposedFilesExcept is about to delete.
    if (!m_schema.darkPictureKey.isEmpty()) {
        result = gsettings(
            {QStringLiteral("set"), m_schema.id, m_schema.darkPictureKey, gvariantString(valueFor(darkPath))});
        if (!result.succeeded())
            return result.failureReason(kGsettings);
    }
    return {};
}

// Entries in `keep` are compared as text, so they must be absolute paths built from m_folder the
// same way as here. Only names with the prefix match, which leaves other files in the folder
// alone.
void GnomeDesktopPictureSetter::removeComposedFilesExcept(const QStringList& keep)
{
    const QDir folder(m_folder);
    const QStringList old = folder.entryList(
        {composedPicturePrefix() + QStringLiteral("*.png"), composedPicturePrefix() + QStringLiteral("*.xml")},
        QDir::Files);
    for (const QString& name : old) {
        const QString path = folder.absoluteFilePath(name);
        if (!keep.contains(path))
            QFile::remove(path);
    }
}

// A failed command, unparsable text, a URI that is not a local file and a picture from elsewhere
// all give an empty path. The caller then treats the display parts as having nothing to keep.
QString GnomeDesktopPictureSetter::currentComposedPicturePath(const QString& key)
{
    const CommandRunner::Result result = gsettings({QStringLiteral("get"), m_schema.id, key});
    if (!result.succeeded())
        return {};
    const std::optional<QString> value = parseGVariantString(QString::fromUtf8(result.standardOutput));
    if (!value)
        return {};
    QString path = m_schema.keysHoldUris ? QUrl(*value).toLocalFile() : *value;
    if (path.isEmpty())
        return {};
    const QFileInfo file(path);
    // The prefix alone is not enough, as a file elsewhere could carry it. Canonical folder paths
    // are compared so that a symbolic link in either path does not hide a match.
    if (!file.fileName().startsWith(composedPicturePrefix())
        || QFileInfo(file.absolutePath()).canonicalFilePath() != QFileInfo(m_folder).canonicalFilePath())
        return {};
    return path;
}

namespace {

QImage loadComposedPicture(const QString& path, QSize canvasSize)
{
    if (path.isEmpty())
        return {};
    QImage image = PictureCanvas::loadPicture(path, nullptr);
    // A picture of another size was composed for another layout, so its parts would not line up
    // with the displays. The canvas is never empty here, so this also catches an image that failed
    // to load.
    if (image.size() != canvasSize)
        return {};
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

QList<DesktopPictureOutcome> GnomeDesktopPictureSetter::applyPictures(const QList<DesktopPictureRequest>& requests)
{
    // The settings live in dconf behind the session bus: without one,
    // gsettings would write to a memory or file backend nobody reads.
    if (!m_runner->sessionBusAnnounced()) {
        QList<DesktopPictureOutcome> outcomes = pendingOutcomes(requests);
        return failRemaining(outcomes, noSessionBusReason());
    }
    // One scheduled request is enough to send the whole call down the timed path, since the
    // picture key can name only one file for the layout.
    if (m_schema.timedBackgrounds
        && std::any_of(requests.cbegin(), requests.cend(), [](const auto& r) { return !r.schedule.isEmpty(); }))
        return applyTimedPictures(requests);
    QList<DesktopPictureOutcome> outcomes = pendingOutcomes(requests);
    auto failAll = [&](const QString& reason) { return failRemaining(outcomes, reason); };

    const QList<ScreenInfo> screens = layoutScreens(requests);
    const PictureCanvas::Layout layout = PictureCanvas::layout(screens);
    const QSize size = layout.canvasSize;
    if (!canCompose(size))
        return failAll(composeRefusal(size));

    const bool hasDarkKey = !m_schema.darkPictureKey.isEmpty();

    // The given pictures, decoded side by side.
    struct Loaded {
        qsizetype screen = -1;
        QImage picture;
        QImage darkPicture;
        QString error;
    };
    // The workers map over indices rather than requests, so loaded[i] belongs to requests[i] and
    // to outcomes[i] in the loops below.
    QList<qsizetype> order(requests.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    const QList<Loaded> loaded = mappedOnWorkers<QList<Loaded>>(order, [&](qsizetype i) {
        const DesktopPictureRequest& r = requests[i];
        Loaded out;
        out.screen = PictureCanvas::indexOfScreen(screens, r.screen);
        if (out.screen < 0) {
            out.error = QStringLiteral("the display is not among the connected screens");
            return out;
        }
        out.picture = PictureCanvas::loadPicture(r.file, &out.error);
        if (!out.picture.isNull() && !r.darkFile.isEmpty())
            out.darkPicture = PictureCanvas::loadPicture(r.darkFile, &out.error);
        // A dark picture that fails takes its light one with it: the request fails as a whole and
        // is not half applied.
        if (!out.error.isEmpty()) {
            out.picture = QImage();
            out.darkPicture = QImage();
        }
        return out;
    });

    // A set, because two requests for the same display cover it only once. Counting requests could
    // make the layout look full while another display still needs its old part.
    QSet<qsizetype> covered;
    bool anyDarkGiven = false;
    for (const Loaded& l : loaded) {
        if (!l.picture.isNull()) {
            covered.insert(l.screen);
            anyDarkGiven = anyDarkGiven || !l.darkPicture.isNull();
        }
    }
    // Nothing could be loaded, so each request gets its own reason and the desktop's keys and
    // files stay as they are.
    if (covered.isEmpty()) {
        for (qsizetype i = 0; i < requests.size(); ++i)
            outcomes[i].error = loaded[i].error;
        return outcomes;
    }

    // Screens without a new picture keep their part of the pictures shown now;
    // when every screen gets one there is nothing to keep and nothing to read.
    QImage lightNow;
    QImage darkNow;
    // Becomes true for a new dark picture, or below for a kept one that differs from the light
    // one. Without either, both keys share a single file and the second encoding is saved.
    bool separateDark = hasDarkKey && anyDarkGiven;
    if (covered.size() < screens.size()) {
        const QString lightPathNow = currentComposedPicturePath(m_schema.pictureKey);
        const QString darkPathNow = hasDarkKey ? currentComposedPicturePath(m_schema.darkPictureKey) : QString();
        lightNow = loadComposedPicture(lightPathNow, size);
        // Both keys usually name the same file: read it once.
        if (!darkPathNow.isEmpty() && darkPathNow != lightPathNow) {
            darkNow = loadComposedPicture(darkPathNow, size);
            separateDark = separateDark || !darkNow.isNull();
        }
    }
    // The dark composition needs a background for the displays not in this call. With no dark
    // picture of its own to keep, it takes what the light appearance shows there.
    if (separateDark && darkNow.isNull())
        darkNow = lightNow;

    // The new pictures go over what is kept. Slices of exactly their screen's
    // size (what an apply renders) are copied row by row while the picture is
    // encoded; anything else is drawn onto a canvas first.
    PictureCanvas::Composition light{size, lightNow, {}};
    PictureCanvas::Composition dark{size, darkNow, {}};
    bool direct = true;
    for (qsizetype i = 0; i < requests.size(); ++i) {
        const Loaded& l = loaded[i];
        if (l.picture.isNull()) {
            outcomes[i].error = l.error;
            continue;
        }
        const QRect& rect = layout.rects[l.screen];
        // A request without a dark file shows its light picture in the dark composition too, so
        // that its display does not keep an outdated part.
        const QImage& darkPicture = l.darkPicture.isNull() ? l.picture : l.darkPicture;
        // One slice that needs scaling is enough to send the whole composition through the canvas,
        // and the light and dark pictures take the same route.
        direct = direct && PictureCanvas::drawsAsCopy(l.picture, rect)
            && (!separateDark || PictureCanvas::drawsAsCopy(darkPicture, rect));
        light.parts.append({l.picture, rect});
        if (separateDark)
            dark.parts.append({darkPicture, rect});
    }
    if (!direct) {
        const auto draw = [&](PictureCanvas::Composition& picture) {
            // Works on a copy, because light and dark may share the same base image.
            QImage canvas = picture.base.isNull() ? QImage() : picture.base.copy();
            if (canvas.isNull()) {
                canvas = LargeImage::allocate(size, QImage::Format_RGB32);
                canvas.fill(Qt::black);
            }
            QPainter painter(&canvas);
            // Parts exist only for pictures that loaded, so they need their own counter. If
            // request 1 of 0, 1 and 2 failed, parts 0 and 1 belong to requests 0 and 2.
            qsizetype part = 0;
            for (qsizetype i = 0; i < requests.size(); ++i) {
                if (!loaded[i].picture.isNull())
                    PictureCanvas::drawPicture(painter, picture.parts[part++].picture, layout.rects[loaded[i].screen],
                                               requests[i].options.scaling);
            }
            painter.end();
            picture.base = canvas;
            // The parts are now in the base; leaving them would have them copied again over the
            // scaled result when the rows are written.
            picture.parts.clear();
        };
        draw(light);
        if (separateDark)
            draw(dark);
    }

    // A new name every time: the desktop does not reload a file it already shows.
    QDir().mkpath(m_folder);
    const QDir folder(m_folder);
    qint64 stamp = QDateTime::currentMSecsSinceEpoch();
    auto nameFor = [](qint64 s, bool isDark) {
        return composedPicturePrefix() + QString::number(s) + (isDark ? QStringLiteral("_dark.png") : QStringLiteral(".png"));
    };
    // Both names must be free, even if no dark file is written, so an existing file is not
    // replaced. If 1000.png is taken, the stamp moves on to 1001.
    while (folder.exists(nameFor(stamp, false)) || folder.exists(nameFor(stamp, true)))
        ++stamp;
    const QString lightPath = folder.absoluteFilePath(nameFor(stamp, false));
    // A separate dark picture only where it differs (given dark pictures, or a dark part kept from before).
    const QString darkPath = separateDark ? folder.absoluteFilePath(nameFor(stamp, true)) : lightPath;

    QString error = writePicture(light, lightPath);
    if (error.isEmpty() && darkPath != lightPath)
        error = writePicture(dark, darkPath);
    // The dark file can go even when the light one is in use, because the dark key is the last one
    // written: a failure means it was not set. If both paths are equal, only the first test
    // decides.
    auto removeUnused = [&](bool lightInUse) {
        if (!lightInUse)
            QFile::remove(lightPath);
        if (darkPath != lightPath)
            QFile::remove(darkPath);
    };
    if (!error.isEmpty()) {
        removeUnused(false);
        return failAll(error);
    }

    bool lightInUse = false;
    error = setKeys(lightPath, darkPath, &lightInUse);
    if (!error.isEmpty()) {
        removeUnused(lightInUse);
        return failAll(error);
    }
    // Both keys now point at the new pictures: the earlier composed pictures are unused.
    removeComposedFilesExcept({lightPath, darkPath});
    qCInfo(lcWallpaper) << "Set the spanned desktop picture" << lightPath;
    // Requests whose picture failed still carry their error here, although the call set a new
    // picture for the others.
    return outcomes;
}

} // namespace lunessa
