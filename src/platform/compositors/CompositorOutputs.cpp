/*
 * Turns a compositor's outputs into display IDs, names and the screen list, and holds the default
 * rounding between pixels and points. Screens are built by picking the main output, making IDs and
 * EDIDs in output order, and then visiting the outputs main first. The backend's default sizes are
 * cut to whole points, and any value that would not fit an int becomes 0.
 */
#include "platform/compositors/CompositorOutputs.h"

#include "platform/screens/DisplayIds.h"
#include "platform/screens/Edid.h"
#include "platform/system/Translations.h"

#include <cmath>
#include <limits>

namespace lunessa {

int pixelsForPoints(double points, double scale)
{
    const double product = std::floor(std::abs(points) * scale + 1e-6);
    // Checked before the cast, because converting a double outside the range of int is undefined.
    if (!std::isfinite(product) || product < 0 || product > double(std::numeric_limits<int>::max()))
        return 0;
    return int(product);
}

EdidLookup drmEdidLookup(const QString& drmRoot)
{
    // The root is captured by value, so the lookup stays usable after the argument is gone.
    return [drmRoot](const QString& connector) { return readConnectorEdid(connector, drmRoot); };
}

// Appends one entry per output to edids, even an empty one, so that indices match the outputs; the
// caller must pass an empty list for that.
QList<DisplayID> compositorDisplayIds(const QList<CompositorOutput>& outputs, const EdidLookup& edidOf,
                                      QList<QByteArray>* edids)
{
    QList<DisplayIdSource> sources;
    for (const CompositorOutput& o : outputs) {
        // A lookup that holds no function is allowed: the ID then rests on the connector name, as
        // it does for an EDID without an identity.
        const QByteArray edid = edidOf ? edidOf(o.name) : QByteArray();
        const std::optional<DisplayIdentity> identity = edidIdentity(edid);
        sources.append({identity ? displayKeyText(*identity) : QString(), o.name});
        if (edids)
            edids->append(edid);
    }
    return assignDisplayIds(sources);
}

// A primary output wins even when one at the origin comes earlier, so the origin is only
// remembered until the loop ends. Mirrors are passed over throughout; an empty list or one of
// mirrors alone gives -1.
qsizetype mainCompositorOutput(const QList<CompositorOutput>& outputs)
{
    qsizetype atOrigin = -1;
    for (qsizetype i = 0; i < outputs.size(); ++i) {
        if (!outputs[i].mirrorOf.isEmpty())
            continue;
        if (outputs[i].primary)
            return i;
        if (atOrigin < 0 && outputs[i].rect.topLeft() == QPoint(0, 0))
            atOrigin = i;
    }
    if (atOrigin >= 0)
        return atOrigin;
    for (qsizetype i = 0; i < outputs.size(); ++i)
        if (outputs[i].mirrorOf.isEmpty())
            return i;
    return -1;
}

QString compositorOutputName(const CompositorOutput& output, const QByteArray& edid)
{
    QString name = edidMonitorName(edid);
    if (!name.isEmpty())
        return name;
    if (output.builtin || isBuiltinConnector(output.name))
        return tr("Built-in Display");
    return output.displayName.isEmpty() ? output.name : output.displayName;
}

// Without a main output there is nothing to place frames against, and the list stays empty. The
// scale factor comes from the real sizes: 2560 pixels over a layout width of 1707 give about
// 1.4997, not 1.5.
QList<ScreenInfo> screensFromCompositor(const QList<CompositorOutput>& outputs, const EdidLookup& edidOf)
{
    QList<ScreenInfo> list;
    const qsizetype main = mainCompositorOutput(outputs);
    if (main < 0)
        return list;
    QList<QByteArray> edids;
    const QList<DisplayID> ids = compositorDisplayIds(outputs, edidOf, &edids);
    const QRectF mainRect(outputs[main].rect);

    // Holds indices instead of reordered outputs, because ids and edids are still in output order.
    QList<qsizetype> order{main};
    for (qsizetype i = 0; i < outputs.size(); ++i)
        if (i != main && outputs[i].mirrorOf.isEmpty())
            order.append(i);
    for (qsizetype i : order) {
        const CompositorOutput& o = outputs[i];
        ScreenInfo s;
        s.displayID = ids[i];
        s.frame = frameInScreenSpace(QRectF(o.rect), mainRect);
        s.pixelSize = o.pixelSize;
        // Pixels per point of the layout: the scale in a logical layout, 1
        // where the compositor lays outputs out in pixels (GNOME's physical
        // layout mode), so that frame x factor is always the pixel size.
        s.backingScaleFactor = o.rect.width() > 0 ? double(o.pixelSize.width()) / o.rect.width() : o.scale;
        s.connectorName = o.name;
        s.edid = edids[i];
        s.nativeRect = o.rect;
        s.physicalSize = o.physicalSizeMM;
        s.localizedName = compositorOutputName(o, s.edid);
        list.append(s);
    }
    return list;
}

// The current scale goes at the end when it is not among the fixed ones, so the list need not be
// sorted: 1.3 comes after 2.0. Zero, negative and non-finite values are left out.
QList<double> commonScales(double current)
{
    QList<double> scales{1.0, 1.25, 1.5, 1.75, 2.0};
    if (current > 0 && std::isfinite(current) && !scales.contains(current))
        scales.append(current);
    return scales;
}

QSize CompositorBackend::pointSize(QSize pixels, double scale) const
{
    const auto points = [scale](int length) {
        const float quotient = float(length) / float(scale);
        // A scale of 0 gives infinity or NaN and so 0 points. The upper bound is strict because
        // the largest int rounds up to 2147483648 as a float, which no longer fits.
        return std::isfinite(quotient) && quotient >= 0 && quotient < float(std::numeric_limits<int>::max())
                   ? int(quotient)
                   : 0;
    };
    return QSize(points(pixels.width()), points(pixels.height()));
}

// Rotation is inferred by comparing the shown pixels with the current mode, so both must be from
// the same state. With 1080x1920 shown from a 1920x1080 mode, a new 2560x1440 mode at scale 1
// takes 1440x2560.
QSize CompositorBackend::layoutSize(const CompositorOutput& output, const CompositorMode& mode) const
{
    QSize size = pointSize(QSize(mode.pixelWidth, mode.pixelHeight), mode.scale);
    // A rotated output shows its mode turned by a quarter.
    const bool rotated = (output.pixelSize.width() > output.pixelSize.height())
                         != (output.currentMode >= 0
                             && output.modes[output.currentMode].pixelWidth
                                    > output.modes[output.currentMode].pixelHeight);
    return rotated ? size.transposed() : size;
}

} // namespace lunessa
