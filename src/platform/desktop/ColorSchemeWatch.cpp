/*
 * Keeps one light-or-dark flag in step with the desktop and signals its changes. start() takes
 * effect once: it emits started() and enters begin(), which subscribes to the portal's signal and
 * then sends an asynchronous Read. A failed Read or an unconnected bus leads to the gsettings
 * processes instead. m_source lets the portal outrank GNOME's key: once it is Portal, gsettings
 * output is ignored. ready() follows the first answer, or the lack of one.
 */
#include "platform/desktop/ColorSchemeWatch.h"

#include "platform/system/ChildProcess.h"
#include "platform/system/Log.h"
#include "platform/system/SessionBus.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QProcess>

namespace lunessa {

namespace {
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");
const QString kGnomeSchema = QStringLiteral("org.gnome.desktop.interface");
constexpr int kPortalTimeoutMs = 5000;
} // namespace

// Starts at once, so started(), and ready() where nothing can be asked, are emitted before the
// caller can connect to them; isStarted() and isKnown() tell it what it missed.
ColorSchemeWatch::ColorSchemeWatch(QDBusConnection bus, QString gsettingsProgram, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_gsettings(std::move(gsettingsProgram))
{
    start();
}

// QDBusConnection has no default constructor, so m_bus holds a placeholder until start() replaces
// it with what m_connectBus returns.
ColorSchemeWatch::ColorSchemeWatch(StartLater, std::function<QDBusConnection()> bus, QString gsettingsProgram,
                                   QObject* parent)
    : QObject(parent)
    , m_bus(QString())
    , m_gsettings(std::move(gsettingsProgram))
    , m_connectBus(std::move(bus))
{
}

void ColorSchemeWatch::start()
{
    if (m_started)
        return;
    // Set before m_connectBus and started() run code from outside, so a start() called from there
    // returns at once.
    m_started = true;
    if (m_connectBus)
        m_bus = m_connectBus();
    Q_EMIT started();
    begin();
}

void ColorSchemeWatch::begin()
{
    if (m_bus.isConnected()) {
        // Any sender: the portal may start (and get its name) only after this.
        // The slot takes the whole message and checks the arguments itself: a
        // slot typed (QString, QString, QDBusVariant) was never called for the
        // portal's signal, though the message reached the connection.
        if (!m_bus.connect(QString(), kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"),
                           QStringLiteral("ssv"), this, SLOT(onSettingChanged(QDBusMessage))))
            qCWarning(lcWallpaper) << "Cannot follow the desktop portal's settings:" << m_bus.lastError().message();
        // Sent after the subscription, so a change made while Read is under way can still arrive
        // as a signal.
        readPortal();
    } else {
        startGnomeFallback();
    }
}

ColorSchemeWatch::~ColorSchemeWatch()
{
    if (m_monitor) {
        m_monitor->kill();
        m_monitor->waitForFinished(1000);
    }
}

// Read's reply takes two turns of the loop and SettingChanged's argument one; the limit of four
// bounds odd nesting. The type is compared, not converted, so a signed 1 or a string gives none.
std::optional<uint> ColorSchemeWatch::portalValue(const QVariant& value)
{
    QVariant v = value;
    // Read() wraps the value in one more variant than SettingChanged does.
    for (int depth = 0; depth < 4 && v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
        v = v.value<QDBusVariant>().variant();
    if (v.userType() != QMetaType::UInt)
        return std::nullopt;
    return v.toUInt();
}

// Takes both gsettings forms: `color-scheme: 'prefer-dark'` has its colon at 12 and is cut to the
// 13 characters `'prefer-dark'`, of which the middle 11 are compared. Another quoted value, such
// as `'default'`, is a readable false; text without both quotes gives none, and the callers then
// keep the flag as it was.
std::optional<bool> ColorSchemeWatch::gnomeKeyPrefersDark(const QString& text)
{
    QString t = text.trimmed();
    const qsizetype colon = t.indexOf(QLatin1Char(':'));
    if (t.startsWith(kColorScheme) && colon >= 0)
        t = t.mid(colon + 1).trimmed();  // a `gsettings monitor` line
    if (t.size() < 2 || t.front() != QLatin1Char('\'') || t.back() != QLatin1Char('\''))
        return std::nullopt;
    return t.mid(1, t.size() - 2) == QLatin1String("prefer-dark");
}

void ColorSchemeWatch::readPortal()
{
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("Read"));
    call << kAppearance << kColorScheme;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kPortalTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        const std::optional<uint> value =
            reply.type() == QDBusMessage::ReplyMessage ? portalValue(reply.arguments().value(0)) : std::nullopt;
        if (!value) {
            qCInfo(lcWallpaper).noquote() << QStringLiteral("The desktop portal gives no colour scheme (%1)")
                                                 .arg(reply.errorName().isEmpty() ? QStringLiteral("no value")
                                                                                  : reply.errorName());
            startGnomeFallback();
            return;
        }
        m_source = Source::Portal;
        // Only 1 is dark; 0 and 2 both end as light. The flag is set before ready(), so receivers
        // of that signal read the right value.
        setPrefersDark(*value == 1);
        announceReady();
    });
}

// Leaves m_known as it is: the pending Read or `gsettings get` announces readiness itself.
void ColorSchemeWatch::onSettingChanged(const QDBusMessage& message)
{
    const QList<QVariant> args = message.arguments();
    if (args.size() != 3 || args[0].toString() != kAppearance || args[1].toString() != kColorScheme)
        return;
    const std::optional<uint> v = portalValue(args[2]);
    if (!v)
        return;
    if (m_source != Source::Portal && m_monitor) {
        // The portal came up after all: it is the one source from now on.
        m_monitor->kill();
    }
    m_source = Source::Portal;
    setPrefersDark(*v == 1);
}

void ColorSchemeWatch::startGnomeFallback()
{
    if (m_gsettings.isEmpty() || !sessionBusAnnounced()) {
        announceReady();
        return;
    }
    const QProcessEnvironment environment = withoutBusAutolaunch(QProcessEnvironment::systemEnvironment());
    m_monitor = new QProcess(this);
    m_monitor->setProcessEnvironment(environment);
    m_monitor->setProgram(m_gsettings);
    m_monitor->setArguments({QStringLiteral("monitor"), kGnomeSchema, kColorScheme});
    endsWithThisProcess(*m_monitor);
    connect(m_monitor, &QProcess::readyReadStandardOutput, this, [this] {
        // One signal can carry several lines or part of one; a part stays buffered until its
        // newline arrives.
        while (m_monitor->canReadLine()) {
            const std::optional<bool> dark = gnomeKeyPrefersDark(QString::fromUtf8(m_monitor->readLine()));
            if (dark && m_source != Source::Portal) {
                m_source = Source::GnomeKey;
                setPrefersDark(*dark);
            }
        }
    });
    m_monitor->start();

    // The present value; the monitor only reports changes.
    auto* get = new QProcess(this);
    get->setProcessEnvironment(environment);
    endsWithThisProcess(*get);
    connect(get, &QProcess::finished, this, [this, get] {
        get->deleteLater();
        const std::optional<bool> dark = gnomeKeyPrefersDark(QString::fromUtf8(get->readAllStandardOutput()));
        if (dark && m_source != Source::Portal) {
            m_source = Source::GnomeKey;
            setPrefersDark(*dark);
        }
        announceReady();
    });
    connect(get, &QProcess::errorOccurred, this, [this, get](QProcess::ProcessError error) {
        // A program that cannot be started emits no finished(), so readiness is announced here. A
        // crash emits both signals, and passing it by keeps ready() from being emitted twice.
        if (error != QProcess::FailedToStart)
            return;
        get->deleteLater();
        announceReady();
    });
    get->start(m_gsettings, {QStringLiteral("get"), kGnomeSchema, kColorScheme});
}

void ColorSchemeWatch::announceReady()
{
    m_known = true;
    Q_EMIT ready();
}

void ColorSchemeWatch::setPrefersDark(bool value)
{
    // A first answer of light matches the initial value and emits nothing, so ready() is the
    // signal to wait for.
    if (m_prefersDark == value)
        return;
    m_prefersDark = value;
    Q_EMIT prefersDarkChanged();
}

} // namespace lunessa
