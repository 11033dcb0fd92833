/*
 * Reads and changes GNOME's display layout through blocking D-Bus calls. A read joins two arrays
 * of the reply, the monitors with their modes and the logical monitors with position and scale,
 * into one flat list of outputs, and stores the serial, layout mode and global-scale flag that
 * later size calculations and changes rely on. A change folds that list back into logical
 * monitors, with mirrors attached to the output they follow, and sends it with the serial the
 * caller took earlier. After an unclear failure the state is read again to decide whether the old
 * layout must be restored.
 */
#include "platform/compositors/MutterBackend.h"

#include "platform/system/Log.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>

#include <cmath>
#include <limits>

namespace lunessa {
namespace {

const QString kPath = QStringLiteral("/org/gnome/Mutter/DisplayConfig");
const QString kInterface = QStringLiteral("org.gnome.Mutter.DisplayConfig");
constexpr int kCallTimeoutMs = 10000;
constexpr uint kLayoutLogical = 1;

// One monitor inside a logical monitor, sent as the D-Bus structure (ssa{sv}). The member types
// and the order in which the operators stream them make up that signature.
struct ApplyMonitor {
    QString connector;
    QString mode;
    QVariantMap properties;
};

// One logical monitor as sent, with signature (iiduba(ssa{sv})). The fixed-width integers matter:
// qint32 travels as "i" and quint32 as "u", and a different type would change the signature of the
// call.
struct ApplyLogicalMonitor {
    qint32 x = 0;
    qint32 y = 0;
    double scale = 1.0;
    quint32 transform = 0;
    bool primary = false;
    QList<ApplyMonitor> monitors;
};

} // namespace
} // namespace lunessa

// The macro has to stand at global scope, which is why the namespaces are closed above and opened
// again below.
Q_DECLARE_METATYPE(lunessa::ApplyMonitor)
Q_DECLARE_METATYPE(lunessa::ApplyLogicalMonitor)

namespace lunessa {
namespace {

QDBusArgument& operator<<(QDBusArgument& a, const ApplyMonitor& m)
{
    a.beginStructure();
    a << m.connector << m.mode << m.properties;
    a.endStructure();
    return a;
}

// qDBusRegisterMetaType needs both directions, so this operator must exist although the types are
// only sent here. It has to read the members in the order they are written.
const QDBusArgument& operator>>(const QDBusArgument& a, ApplyMonitor& m)
{
    a.beginStructure();
    a >> m.connector >> m.mode >> m.properties;
    a.endStructure();
    return a;
}

QDBusArgument& operator<<(QDBusArgument& a, const ApplyLogicalMonitor& m)
{
    a.beginStructure();
    a << m.x << m.y << m.scale << m.transform << m.primary << m.monitors;
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, ApplyLogicalMonitor& m)
{
    a.beginStructure();
    a >> m.x >> m.y >> m.scale >> m.transform >> m.primary >> m.monitors;
    a.endStructure();
    return a;
}

void registerTypes()
{
    // A static local is initialised once, so further backends skip the registration. Without it
    // QtDBus could not marshal the list that applyConfig() wraps in a QVariant.
    static const bool registered = [] {
        qDBusRegisterMetaType<ApplyMonitor>();
        qDBusRegisterMetaType<QList<ApplyMonitor>>();
        qDBusRegisterMetaType<ApplyLogicalMonitor>();
        qDBusRegisterMetaType<QList<ApplyLogicalMonitor>>();
        return true;
    }();
    Q_UNUSED(registered);
}

QVariantMap toMap(const QVariant& value)
{
    // A map nested in a reply can arrive as a QDBusArgument that still has to be demarshalled, or
    // as a finished map. Anything else ends as an empty map.
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    return value.toMap();
}

QVariant unwrap(const QVariant& value)
{
    // Removes one D-Bus variant layer if there is one. A missing property passes through as an
    // invalid QVariant, which then reads as false, 0 or an empty string.
    return value.canConvert<QDBusVariant>() ? value.value<QDBusVariant>().variant() : value;
}

// The odd transforms, 1, 3, 5 and 7, are the ones that swap width and height, flipped or not.
bool isQuarterTurn(int transform) { return transform % 2 == 1; }

// Holds what the reply's monitor array tells about a monitor until the logical monitor array
// supplies its position and scale. Each pixel mode keeps its supported scales beside it, to be
// expanded later.
struct MonitorState {
    CompositorOutput output;
    int currentPixelMode = -1; // index among the pixel modes
    QList<QPair<CompositorMode, QList<double>>> pixelModes;
};

} // namespace

const QString MutterBackend::kService = QStringLiteral("org.gnome.Mutter.DisplayConfig");

MutterBackend::MutterBackend(QDBusConnection bus) : m_bus(std::move(bus))
{
    registerTypes();
}

bool MutterBackend::isAvailable(const QDBusConnection& bus)
{
    // The order matters: the interface pointer may be null without a connection, and it is tested
    // before use. A failed query yields false.
    return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(kService).value();
}

// Returns an empty string on success and otherwise a text. D-Bus errors come as "error name:
// message", and apply() depends on that form when it looks at the start of the text. `reply` is
// written only on success and may be null.
QString MutterBackend::call(const QString& method, const QVariantList& arguments, QList<QVariant>* reply) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    message.setArguments(arguments);
    const QDBusMessage answer = m_bus.call(message, QDBus::Block, kCallTimeoutMs);
    if (answer.type() == QDBusMessage::ErrorMessage)
        return answer.errorName() + QStringLiteral(": ") + answer.errorMessage();
    if (answer.type() != QDBusMessage::ReplyMessage)
        return QStringLiteral("no answer");
    if (reply)
        *reply = answer.arguments();
    return {};
}

std::optional<QList<CompositorOutput>> MutterBackend::readOutputs()
{
    QList<QVariant> reply;
    if (const QString error = call(QStringLiteral("GetCurrentState"), {}, &reply); !error.isEmpty()) {
        qCWarning(lcDisplays).noquote() << QStringLiteral("Cannot read GNOME's displays: %1").arg(error);
        return std::nullopt;
    }
    // The parts used are the serial, the monitors, the logical monitors and the properties, in
    // this order. The check comes before any member is changed, so a malformed reply leaves the
    // last good state in place.
    if (reply.size() < 4 || !reply[1].canConvert<QDBusArgument>() || !reply[2].canConvert<QDBusArgument>()) {
        qCWarning(lcDisplays) << "GNOME's display state has an unexpected shape";
        return std::nullopt;
    }

    QHash<QString, MonitorState> monitors;
    {
        // The const is needed: it selects the overloads of beginStructure() and its siblings that
        // read. Reading moves a cursor, so every field must be taken in wire order, including
        // those that are not kept.
        const QDBusArgument a = reply[1].value<QDBusArgument>();
        a.beginArray();
        while (!a.atEnd()) {
            MonitorState m;
            QString vendor, product, serial;
            a.beginStructure();
            // The second structure is the monitor's identity of four strings, nested in the
            // structure of the whole monitor. Only the connector name is used afterwards.
            a.beginStructure();
            a >> m.output.name >> vendor >> product >> serial;
            a.endStructure();
            a.beginArray();
            while (!a.atEnd()) {
                CompositorMode mode;
                int width = 0, height = 0;
                double preferredScale = 1.0;
                QList<double> scales;
                QVariantMap properties;
                a.beginStructure();
                a >> mode.token >> width >> height >> mode.refreshRate >> preferredScale >> scales >> properties;
                a.endStructure();
                mode.pixelWidth = width;
                mode.pixelHeight = height;
                // The size before the append is the index this mode is about to get. A mode
                // without the property counts as not current.
                if (unwrap(properties.value(QStringLiteral("is-current"))).toBool())
                    m.currentPixelMode = int(m.pixelModes.size());
                m.pixelModes.append({mode, scales});
            }
            a.endArray();
            QVariantMap properties;
            a >> properties;
            a.endStructure();
            m.output.displayName = unwrap(properties.value(QStringLiteral("display-name"))).toString();
            m.output.builtin = unwrap(properties.value(QStringLiteral("is-builtin"))).toBool();
            const double widthMM = unwrap(properties.value(QStringLiteral("width-mm"))).toDouble();
            const double heightMM = unwrap(properties.value(QStringLiteral("height-mm"))).toDouble();
            if (widthMM > 0 && heightMM > 0)
                m.output.physicalSizeMM = QSizeF(widthMM, heightMM);
            monitors.insert(m.output.name, m);
        }
        a.endArray();
    }

    const QVariantMap properties = toMap(reply[3]);
    // These members are set before the outputs are built, because layoutSize() below already
    // depends on the layout mode. stateTag() hands out the serial, which comes back to apply() as
    // its tag.
    m_serial = reply[0].toUInt();
    // When the property is absent, the layout mode counts as 2, physical.
    m_layoutMode = unwrap(properties.value(QStringLiteral("layout-mode"), 2u)).toUInt();
    m_globalScaleRequired = unwrap(properties.value(QStringLiteral("global-scale-required"))).toBool();

    QList<CompositorOutput> outputs;
    const QDBusArgument a = reply[2].value<QDBusArgument>();
    a.beginArray();
    while (!a.atEnd()) {
        qint32 x = 0, y = 0;
        double scale = 1.0;
        quint32 transform = 0;
        bool primary = false;
        QStringList connectors;
        a.beginStructure();
        a >> x >> y >> scale >> transform >> primary;
        a.beginArray();
        while (!a.atEnd()) {
            QString connector, vendor, product, serial;
            a.beginStructure();
            a >> connector >> vendor >> product >> serial;
            a.endStructure();
            connectors.append(connector);
        }
        a.endArray();
        QVariantMap logicalProperties;
        a >> logicalProperties;
        a.endStructure();

        for (const QString& connector : connectors) {
            const auto found = monitors.constFind(connector);
            // A monitor without a current mode has nothing to measure or to send back, so it is
            // left out.
            if (found == monitors.constEnd() || found->currentPixelMode < 0)
                continue;
            CompositorOutput o = found->output;
            for (qsizetype p = 0; p < found->pixelModes.size(); ++p) {
                QList<double> scales = found->pixelModes[p].second;
                // The scale in use may be absent from the mode's own list. Adding it guarantees
                // that the current mode gets an entry at exactly this scale, which the index
                // lookup after the loop needs.
                if (p == found->currentPixelMode && !scales.contains(scale))
                    scales.append(scale);
                if (scales.isEmpty())
                    scales.append(1.0);
                // One scale for every monitor (X11): only the one in use can be offered.
                if (m_globalScaleRequired) {
                    // This cannot skip the current mode, since the scale in use was added to its
                    // list above.
                    if (!scales.contains(scale))
                        continue;
                    scales = {scale};
                }
                for (double s : scales) {
                    CompositorMode mode = found->pixelModes[p].first;
                    mode.scale = s;
                    // With scales 1 and 2 on the first mode and 1, 1.25 and 2 on the second, the
                    // second mode at 1.25 becomes index 3.
                    if (p == found->currentPixelMode && s == scale)
                        o.currentMode = int(o.modes.size());
                    o.modes.append(mode);
                }
            }
            const CompositorMode& current = o.modes[o.currentMode];
            o.scale = scale;
            o.transform = int(transform);
            // One logical monitor can yield several outputs, but only its first connector carries
            // the primary flag; the others become mirrors of it.
            o.primary = primary && connector == connectors.first();
            o.pixelSize = QSize(current.pixelWidth, current.pixelHeight);
            if (isQuarterTurn(o.transform))
                o.pixelSize.transpose();
            // layoutSize() reads o.transform, so the transform has to be set by now.
            o.rect = QRect(QPoint(x, y), layoutSize(o, current));
            if (connector != connectors.first())
                o.mirrorOf = connectors.first();
            outputs.append(o);
        }
    }
    a.endArray();
    return outputs;
}

QSize MutterBackend::pointSize(QSize pixels, double scale) const
{
    // Mutter gets the scale as a 32-bit float and rounds the quotient:
    // 3840 at 1.7518248558 is 2192, not 2191.99996 cut to 2191.
    const auto points = [scale](int length) {
        // A zero scale gives infinity, or NaN for a zero length; both become 0 instead of reaching
        // lround.
        const float quotient = float(length) / float(scale);
        return std::isfinite(quotient) && quotient >= 0 && quotient < float(std::numeric_limits<int>::max())
                   ? int(std::lround(quotient))
                   : 0;
    };
    return QSize(points(pixels.width()), points(pixels.height()));
}

QSize MutterBackend::layoutSize(const CompositorOutput& output, const CompositorMode& mode) const
{
    // The scale comes from `mode`, not from `output`, so a mode that is not in use can be measured
    // too. 3840x2160 at scale 2 with a quarter turn takes 1080x1920 in the logical layout mode and
    // 2160x3840 in the physical one.
    QSize size = m_layoutMode == kLayoutLogical ? pointSize(QSize(mode.pixelWidth, mode.pixelHeight), mode.scale)
                                                : QSize(mode.pixelWidth, mode.pixelHeight);
    return isQuarterTurn(output.transform) ? size.transposed() : size;
}

void MutterBackend::watchChanges(QObject* receiver, const char* slot)
{
    // The signal only informs the receiver. The serial and layout mode held here stay as they were
    // until readOutputs() runs again.
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("MonitorsChanged"), receiver, slot);
}

DisplayError MutterBackend::canConfigure()
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
    message.setArguments({kInterface, QStringLiteral("ApplyMonitorsConfigAllowed")});
    const QDBusMessage answer = m_bus.call(message, QDBus::Block, kCallTimeoutMs);
    // Only a clear "false" blocks the change. If the call fails or the property does not exist,
    // the change counts as possible and apply() reports any refusal.
    if (answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty()
        && !unwrap(answer.arguments().first()).toBool()) {
        qCInfo(lcDisplays) << "GNOME does not allow changing the displays in this session";
        return kDisplayErrorNotSupported;
    }
    return kDisplayErrorNone;
}

// Builds the logical monitors in two passes, so a mirror may stand before its source in `outputs`.
// Returns an empty string on success, like call().
QString MutterBackend::applyConfig(uint serial, uint method, const QList<CompositorOutput>& outputs) const
{
    QList<ApplyLogicalMonitor> logical;
    QHash<QString, qsizetype> byFirst;
    for (const CompositorOutput& o : outputs) {
        if (!o.mirrorOf.isEmpty())
            continue;
        ApplyLogicalMonitor l;
        l.x = o.rect.x();
        l.y = o.rect.y();
        // The scale is that of the chosen mode, because a plan selects a new scale through the
        // mode index.
        l.scale = o.modes[o.currentMode].scale;
        l.transform = quint32(o.transform);
        l.primary = o.primary;
        l.monitors.append({o.name, o.modes[o.currentMode].token, {}});
        // Stored before the append, so the size is the index of the entry that follows.
        byFirst.insert(o.name, logical.size());
        logical.append(l);
    }
    // A mirror adds just its name and mode; position, scale and transform are those of the output
    // it follows.
    for (const CompositorOutput& o : outputs)
        if (auto it = byFirst.constFind(o.mirrorOf); !o.mirrorOf.isEmpty() && it != byFirst.constEnd())
            logical[*it].monitors.append({o.name, o.modes[o.currentMode].token, {}});
    // Checked before anything is sent. The text has no colon, so apply() takes it for a refusal
    // that changed nothing and does not attempt a rollback.
    if (m_globalScaleRequired)
        for (const ApplyLogicalMonitor& l : logical)
            if (l.scale != logical.first().scale)
                return QStringLiteral("this GNOME session needs one scale for all displays");
    return call(QStringLiteral("ApplyMonitorsConfig"),
                {serial, method, QVariant::fromValue(logical), QVariantMap()});
}

DisplayError MutterBackend::apply(const QList<CompositorOutput>& before, const QList<CompositorOutput>& planned,
                                  DisplayConfigureOption option, const QVariant& tag)
{
    // The serial is the caller's, not m_serial, which a later read may have advanced. Using the
    // newer one would hide that the plan was made on an older layout.
    const uint serial = tag.toUInt();
    const uint method = option == DisplayConfigureOption::Permanently ? 2 : 1;
    const QString error = applyConfig(serial, method, planned);
    if (error.isEmpty())
        return kDisplayErrorNone;
    qCWarning(lcDisplays).noquote() << QStringLiteral("GNOME refused the display configuration: %1").arg(error);

    // Mutter checks a configuration before it applies any of it; a refusal
    // changed nothing. Any other failure may have left part of it applied:
    // put the old layout back when the state moved on.
    const bool refused = error.startsWith(QLatin1String("org.freedesktop.DBus.Error.AccessDenied"))
                         || error.startsWith(QLatin1String("org.freedesktop.DBus.Error.InvalidArgs"))
                         || error.startsWith(QLatin1String("org.freedesktop.DBus.Error.NotSupported"))
                         || !error.contains(QLatin1Char(':'));
    // The order of the tests matters: readOutputs() refreshes m_serial, which is then compared. If
    // 7 was sent and 7 is read back, the state did not move and nothing needs restoring; if 8 is
    // read, the rollback goes out with 8, as 7 would be stale.
    if (!refused && readOutputs() && m_serial != serial) {
        if (const QString rollback = applyConfig(m_serial, 1, before); !rollback.isEmpty())
            qCWarning(lcDisplays).noquote()
                << QStringLiteral("The earlier display configuration could not be restored: %1").arg(rollback);
    }
    return kDisplayErrorCannotComplete;
}

} // namespace lunessa
