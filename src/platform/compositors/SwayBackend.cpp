/*
 * Reads and changes sway's outputs through the swaymsg command. A read parses a JSON array and
 * repeats each mode once per offered scale, so one index names resolution, refresh rate and scale
 * together. A change runs one command for each output that differs, in list order, and puts back
 * the outputs touched so far when one of them fails. The old and the planned list must hold the
 * same outputs in the same order and with the same mode lists, since they are compared by index.
 */
#include "platform/compositors/SwayBackend.h"

#include "platform/system/Log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace lunessa {

namespace {
constexpr int kCommandTimeoutMs = 10000;
const QString kSwaymsg = QStringLiteral("swaymsg");

QString modeToken(int width, int height, int refreshMilliHz)
{
    if (refreshMilliHz <= 0)
        return QStringLiteral("%1x%2").arg(width).arg(height);
    return QStringLiteral("%1x%2@%3Hz").arg(width).arg(height).arg(refreshMilliHz / 1000.0, 0, 'f', 3);
}

bool quarterTurn(const QString& transform)
{
    // Matching the end of the text also covers the flipped forms such as "flipped-90", while "180"
    // and "normal" do not match.
    return transform.endsWith(QLatin1String("90")) || transform.endsWith(QLatin1String("270"));
}

QString number(double value) { return QString::number(value, 'g', 10); }
} // namespace

SwayBackend::SwayBackend(std::shared_ptr<CommandRunner> runner) : m_runner(std::move(runner)) {}

// Guards setOutput(): sway parses the arguments of swaymsg as command text, where a space or
// semicolon in a name would not be taken literally.
bool SwayBackend::isLiteralWord(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        // This test has to come before the general rejection of everything from 0x80 up. Halves of
        // surrogate pairs are not letters, so characters outside the basic plane are rejected.
        if (c.isLetterOrNumber() && c.unicode() >= 0x80)
            continue;  // letters and digits of other scripts
        if (c.unicode() >= 0x80)
            return false;
        // Only codes below 0x80 get this far, so the cast to char loses nothing.
        const char a = char(c.unicode());
        const bool plain = (a >= 'a' && a <= 'z') || (a >= 'A' && a <= 'Z') || (a >= '0' && a <= '9');
        if (!plain && !QByteArrayView("/._-+,:@%=").contains(a))
            return false;
    }
    return true;
}

std::optional<QList<CompositorOutput>> SwayBackend::parseOutputs(const QByteArray& json)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<CompositorOutput> outputs;
    for (const QJsonValue value : document.array()) {
        const QJsonObject o = value.toObject();
        if (!o.value(QStringLiteral("active")).toBool())
            continue;
        CompositorOutput out;
        out.name = o.value(QStringLiteral("name")).toString();
        const QString make = o.value(QStringLiteral("make")).toString();
        const QString model = o.value(QStringLiteral("model")).toString();
        // A make that is empty or "Unknown" is dropped and the model stands alone. Without a
        // usable model the display name stays unset, even if the make is known.
        if (!model.isEmpty() && model != QLatin1String("Unknown"))
            out.displayName = make.isEmpty() || make == QLatin1String("Unknown") ? model : make + QLatin1Char(' ') + model;
        const QJsonObject rect = o.value(QStringLiteral("rect")).toObject();
        // The rectangle is taken as sway reports it, not calculated from the mode and scale.
        out.rect = QRect(rect.value(QStringLiteral("x")).toInt(), rect.value(QStringLiteral("y")).toInt(),
                         rect.value(QStringLiteral("width")).toInt(), rect.value(QStringLiteral("height")).toInt());
        out.scale = o.value(QStringLiteral("scale")).toDouble(1.0);
        if (!(out.scale > 0))
            out.scale = 1.0;
        const QString transform = o.value(QStringLiteral("transform")).toString();
        out.transform = quarterTurn(transform) ? 1 : 0;

        const QJsonObject current = o.value(QStringLiteral("current_mode")).toObject();
        const int cw = current.value(QStringLiteral("width")).toInt();
        const int ch = current.value(QStringLiteral("height")).toInt();
        const int cr = current.value(QStringLiteral("refresh")).toInt();
        QList<QJsonObject> modes;
        for (const QJsonValue m : o.value(QStringLiteral("modes")).toArray())
            modes.append(m.toObject());
        // Headless and virtual outputs list no modes: their current one is all they have.
        if (modes.isEmpty())
            modes.append(current);
        // The list may hold the same size and refresh rate twice. Only the first match counts as
        // current; otherwise a later duplicate would move the index.
        bool seenCurrent = false;
        for (const QJsonObject& m : modes) {
            const int w = m.value(QStringLiteral("width")).toInt();
            const int h = m.value(QStringLiteral("height")).toInt();
            const int r = m.value(QStringLiteral("refresh")).toInt();
            if (w <= 0 || h <= 0)
                continue;
            const bool isCurrent = !seenCurrent && w == cw && h == ch && r == cr;
            seenCurrent = seenCurrent || isCurrent;
            for (double s : commonScales(out.scale)) {
                // The comparison is exact, so commonScales() has to return out.scale itself among
                // its values. With scales 1 and 2, the third mode at scale 2 gets index 5.
                if (isCurrent && s == out.scale)
                    out.currentMode = int(out.modes.size());
                out.modes.append({modeToken(w, h, r), w, h, r / 1000.0, s});
            }
        }
        // An output whose current mode was not found, for example because its size is zero, is
        // dropped here, so the outputs returned have a valid index.
        if (out.currentMode < 0 || out.name.isEmpty())
            continue;
        out.pixelSize = QSize(cw, ch);
        if (out.transform)
            out.pixelSize.transpose();
        outputs.append(out);
    }
    return outputs;
}

std::optional<QList<CompositorOutput>> SwayBackend::readOutputs()
{
    const CommandRunner::Result result =
        m_runner->run(kSwaymsg, {QStringLiteral("-t"), QStringLiteral("get_outputs"), QStringLiteral("-r")}, kCommandTimeoutMs);
    if (!result.succeeded()) {
        qCWarning(lcDisplays).noquote() << QStringLiteral("Cannot read sway's outputs: %1").arg(result.failureReason(kSwaymsg));
        return std::nullopt;
    }
    auto outputs = parseOutputs(result.standardOutput);
    if (!outputs)
        qCWarning(lcDisplays) << "sway's output list is not readable";
    return outputs;
}

// Sends mode, position and scale together, even if only one of them changed, so the same call
// serves to apply a plan and to restore the old state. Needs a valid currentMode. An empty result
// means success.
QString SwayBackend::setOutput(const CompositorOutput& o)
{
    if (!isLiteralWord(o.name))
        return QStringLiteral("sway would misread the output name %1").arg(o.name);
    const CompositorMode& mode = o.modes[o.currentMode];
    const CommandRunner::Result result = m_runner->run(
        kSwaymsg,
        {QStringLiteral("output"), o.name, QStringLiteral("mode"), mode.token, QStringLiteral("pos"),
         QString::number(o.rect.x()), QString::number(o.rect.y()), QStringLiteral("scale"), number(mode.scale)},
        kCommandTimeoutMs);
    return result.failureReason(kSwaymsg);
}

DisplayError SwayBackend::apply(const QList<CompositorOutput>& before, const QList<CompositorOutput>& planned,
                                DisplayConfigureOption, const QVariant&)
{
    QList<qsizetype> applied;
    for (qsizetype i = 0; i < planned.size(); ++i) {
        // Equal indices mean the same mode and scale only because both lists share their mode
        // order.
        if (planned[i].rect == before[i].rect && planned[i].currentMode == before[i].currentMode)
            continue;
        // Recorded before the command runs, so that an output whose own change failed is put back
        // too, in case part of it took effect.
        applied.append(i);
        if (const QString error = setOutput(planned[i]); !error.isEmpty()) {
            qCWarning(lcDisplays).noquote() << QStringLiteral("sway refused the output change: %1").arg(error);
            // A failed restore is logged and the loop goes on, so one stubborn output does not
            // keep the others from being restored.
            for (qsizetype j : applied)
                if (const QString undo = setOutput(before[j]); !undo.isEmpty())
                    qCWarning(lcDisplays).noquote() << QStringLiteral("Cannot restore sway's output %1: %2").arg(before[j].name, undo);
            return kDisplayErrorCannotComplete;
        }
    }
    return kDisplayErrorNone;
}

} // namespace lunessa
