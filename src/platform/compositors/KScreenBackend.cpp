/*
 * Reads and changes the display layout of a KScreen session by running a command-line tool, with
 * no state kept between calls beyond the runner and the session type. A read turns the tool's JSON
 * into outputs whose modes are repeated once per offered scale, so one index names both resolution
 * and scale. A change is sent as the difference between two layouts, then checked by a second
 * read. The same difference routine, with its arguments swapped, undoes a change that failed. The
 * two lists given to a change must hold the same outputs in the same order, each with a valid
 * current mode.
 */
#include "platform/compositors/KScreenBackend.h"

#include "platform/system/Log.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace lunessa {

namespace {
constexpr int kCommandTimeoutMs = 20000;
const QString kDoctor = QStringLiteral("kscreen-doctor");

// KScreen's rotation flags: 1 none, 2 left, 4 inverted, 8 right.
bool quarterTurn(int rotation) { return rotation == 2 || rotation == 8; }

QString number(double value) { return QString::number(value, 'g', 10); }

// kscreen-doctor splits its arguments at dots.
bool isPlainName(const QString& name)
{
    // A name such as "DP.1" would add a segment to "output.DP.1.position.0,0", so run() rejects it
    // before it starts any command.
    return !name.isEmpty() && !name.contains(QLatin1Char('.')) && !name.contains(QLatin1Char(' '));
}

QSize kwinPointSize(QSize pixels, double scale)
{
    // Each side is rounded on its own: 2560x1440 at 1.5 gives 1706.67 and 960, so 1707x960. A zero
    // scale yields infinity or NaN, which becomes 0 here instead of reaching lround.
    const auto points = [scale](int length) {
        const double quotient = length / scale;
        return std::isfinite(quotient) && quotient >= 0 && quotient < double(std::numeric_limits<int>::max())
                   ? int(std::lround(quotient))
                   : 0;
    };
    return QSize(points(pixels.width()), points(pixels.height()));
}

// Modes are compared by token and scale, not by index, because each list is indexed separately and
// a fresh read may number them differently. The primary flag is left out, so a caller that cares
// about it must compare it as well.
bool sameLayout(const CompositorOutput& a, const CompositorOutput& b)
{
    return a.rect.topLeft() == b.rect.topLeft() && a.currentMode >= 0 && b.currentMode >= 0
           && a.modes[a.currentMode].token == b.modes[b.currentMode].token
           && qFuzzyCompare(a.modes[a.currentMode].scale, b.modes[b.currentMode].scale);
}
} // namespace

KScreenBackend::KScreenBackend(std::shared_ptr<CommandRunner> runner, bool wayland)
    : m_runner(std::move(runner))
    , m_wayland(wayland)
{
}

std::optional<QList<CompositorOutput>> KScreenBackend::parseOutputs(const QByteArray& json, bool wayland)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // Only a wrong overall shape gives std::nullopt. An empty "outputs" array is a valid answer
    // and gives an empty list.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()
        || !document.object().value(QStringLiteral("outputs")).isArray())
        return std::nullopt;
    QList<CompositorOutput> outputs;
    QHash<int, QString> namesById;
    // Maps a position in `outputs` to the id of the output it replicates. Names are filled in
    // after the loop, because the source may come later in the array.
    QHash<qsizetype, int> replicationSources;
    for (const QJsonValue value : document.object().value(QStringLiteral("outputs")).toArray()) {
        const QJsonObject o = value.toObject();
        if (!o.value(QStringLiteral("connected")).toBool() || !o.value(QStringLiteral("enabled")).toBool())
            continue;
        CompositorOutput out;
        out.name = o.value(QStringLiteral("name")).toString();
        namesById.insert(o.value(QStringLiteral("id")).toInt(), out.name);
        out.primary = o.value(QStringLiteral("primary")).toBool();
        out.scale = o.value(QStringLiteral("scale")).toDouble(1.0);
        // Written as a negation so that NaN is caught along with zero and negative values; the
        // scale is a divisor further down.
        if (!(out.scale > 0))
            out.scale = 1.0;
        // Only whether width and height swap is kept: left and right both become 1, none and
        // inverted both become 0.
        out.transform = quarterTurn(o.value(QStringLiteral("rotation")).toInt(1)) ? 1 : 0;
        const QJsonObject mm = o.value(QStringLiteral("sizeMM")).toObject();
        const double widthMM = mm.value(QStringLiteral("width")).toDouble();
        const double heightMM = mm.value(QStringLiteral("height")).toDouble();
        if (widthMM > 0 && heightMM > 0)
            out.physicalSizeMM = QSizeF(widthMM, heightMM);
        out.builtin = o.value(QStringLiteral("type")).toInt() == 7; // KScreen::Output::Panel

        const QString currentId = o.value(QStringLiteral("currentModeId")).toString();
        const QList<double> scales = wayland ? commonScales(out.scale) : QList<double>{out.scale};
        for (const QJsonValue mv : o.value(QStringLiteral("modes")).toArray()) {
            const QJsonObject m = mv.toObject();
            const QJsonObject size = m.value(QStringLiteral("size")).toObject();
            const int w = size.value(QStringLiteral("width")).toInt();
            const int h = size.value(QStringLiteral("height")).toInt();
            if (w <= 0 || h <= 0)
                continue;
            const QString id = m.value(QStringLiteral("id")).toString();
            for (double s : scales) {
                // The index is taken before the append. With scales 1 and 1.5, the second mode
                // fills indices 2 and 3, so being current at 1.5 gives 3. The comparison is exact,
                // so the scale list has to contain out.scale itself for the output to get a
                // current mode.
                if (id == currentId && s == out.scale)
                    out.currentMode = int(out.modes.size());
                out.modes.append({id, w, h, m.value(QStringLiteral("refreshRate")).toDouble(), s});
            }
        }
        if (out.currentMode < 0 || out.name.isEmpty())
            continue;
        const CompositorMode& current = out.modes[out.currentMode];
        out.pixelSize = QSize(current.pixelWidth, current.pixelHeight);
        // The swap must come before the rectangle is computed: 3840x2160 turned by a quarter at
        // scale 2 takes 1080x1920 points.
        if (out.transform)
            out.pixelSize.transpose();
        const QJsonObject pos = o.value(QStringLiteral("pos")).toObject();
        out.rect = QRect(QPoint(pos.value(QStringLiteral("x")).toInt(), pos.value(QStringLiteral("y")).toInt()),
                         kwinPointSize(out.pixelSize, out.scale));
        // outputs.size() is the index this output is about to get, so this has to stay ahead of
        // the append, with nothing in between that skips it. An id of 0 means no source.
        if (const int source = o.value(QStringLiteral("replicationSource")).toInt(); source != 0)
            replicationSources.insert(outputs.size(), source);
        outputs.append(out);
    }
    // A source that is disabled or disconnected was never recorded, so the lookup gives an empty
    // name and the output does not count as a mirror.
    for (auto it = replicationSources.constBegin(); it != replicationSources.constEnd(); ++it)
        outputs[it.key()].mirrorOf = namesById.value(it.value());
    return outputs;
}

QSize KScreenBackend::pointSize(QSize pixels, double scale) const { return kwinPointSize(pixels, scale); }

std::optional<QList<CompositorOutput>> KScreenBackend::readOutputs()
{
    const CommandRunner::Result result = m_runner->run(kDoctor, {QStringLiteral("-j")}, kCommandTimeoutMs);
    if (!result.succeeded()) {
        qCWarning(lcDisplays).noquote() << QStringLiteral("Cannot read KScreen's outputs: %1").arg(result.failureReason(kDoctor));
        return std::nullopt;
    }
    auto outputs = parseOutputs(result.standardOutput, m_wayland);
    if (!outputs)
        qCWarning(lcDisplays) << "KScreen's output list is not readable";
    return outputs;
}

// Sends what differs between `from` and `outputs`, paired by index, as one command. Returns an
// empty string on success or when there is nothing to send, otherwise the reason for the failure.
QString KScreenBackend::run(const QList<CompositorOutput>& outputs, const QList<CompositorOutput>& from)
{
    QStringList arguments;
    for (qsizetype i = 0; i < outputs.size(); ++i) {
        const CompositorOutput& o = outputs[i];
        if (sameLayout(o, from[i]) && o.primary == from[i].primary)
            continue;
        if (!isPlainName(o.name))
            return QStringLiteral("kscreen-doctor would misread the output name %1").arg(o.name);
        const QString prefix = QStringLiteral("output.%1.").arg(o.name);
        const CompositorMode& mode = o.modes[o.currentMode];
        // The position goes out for every changed output, the rest only where it differs. Moving
        // DP-1 to 1920,0 and going from scale 1 to 1.5 gives "output.DP-1.position.1920,0" and
        // "output.DP-1.scale.1.5".
        arguments << prefix + QStringLiteral("position.%1,%2").arg(o.rect.x()).arg(o.rect.y());
        if (mode.token != from[i].modes[from[i].currentMode].token)
            arguments << prefix + QStringLiteral("mode.") + mode.token;
        if (m_wayland && mode.scale != from[i].modes[from[i].currentMode].scale)
            arguments << prefix + QStringLiteral("scale.") + number(mode.scale);
        // Only the output that gains the primary role is told; one that loses it gets no argument
        // for that.
        if (o.primary && !from[i].primary)
            arguments << prefix + QStringLiteral("primary");
    }
    if (arguments.isEmpty())
        return {};
    return m_runner->run(kDoctor, arguments, kCommandTimeoutMs).failureReason(kDoctor);
}

DisplayError KScreenBackend::apply(const QList<CompositorOutput>& before, const QList<CompositorOutput>& planned,
                                   DisplayConfigureOption, const QVariant&)
{
    QString error = run(planned, before);
    if (error.isEmpty()) {
        const std::optional<QList<CompositorOutput>> after = readOutputs();
        if (!after)
            error = QStringLiteral("the outputs could not be read back");
        else
            for (const CompositorOutput& p : planned)
                for (const CompositorOutput& a : *after)
                    if (a.name == p.name && !sameLayout(a, p))
                        error = QStringLiteral("KScreen did not take the layout of %1").arg(p.name);
    }
    if (error.isEmpty())
        return kDisplayErrorNone;
    qCWarning(lcDisplays).noquote() << QStringLiteral("KScreen refused the display configuration: %1").arg(error);
    // With the arguments swapped, run() sends the way back from the plan to the old layout. Its
    // failure is only logged, as the caller gets an error either way.
    if (const QString undo = run(before, planned); !undo.isEmpty())
        qCWarning(lcDisplays).noquote() << QStringLiteral("Cannot restore KScreen's layout: %1").arg(undo);
    return kDisplayErrorCannotComplete;
}

} // namespace lunessa
