/*
 * Puts one application icon into a D-Bus tray. The constructor registers the wire types, attaches
 * the adaptor, exports the object, claims a bus name and then announces that name to the tray
 * watcher; the later steps rely on the earlier ones. Trays then read the adaptor's properties, and
 * their clicks come back through its slots as the item's Qt signals. A non-empty m_service marks
 * an item that was exported.
 */
#include "platform/desktop/StatusNotifierItem.h"

#include "platform/desktop/TrayWatch.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QImage>
#include <QList>
#include <QtEndian>

#include <atomic>

namespace lunessa::sni {

// One picture of the icon: width, height and ARGB32 pixels in network byte order.
struct Pixmap {
    int width = 0;
    int height = 0;
    QByteArray data;
};
using Pixmaps = QList<Pixmap>;

struct ToolTip {
    QString iconName;
    Pixmaps pixmaps;
    QString title;
    QString text;
};

// Written as the D-Bus structure (iiay). QtDBus derives the type's signature from what this
// operator writes, so the field order must match the reading operator and what trays expect.
QDBusArgument& operator<<(QDBusArgument& out, const Pixmap& pixmap)
{
    out.beginStructure();
    out << pixmap.width << pixmap.height << pixmap.data;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, Pixmap& pixmap)
{
    in.beginStructure();
    in >> pixmap.width >> pixmap.height >> pixmap.data;
    in.endStructure();
    return in;
}

QDBusArgument& operator<<(QDBusArgument& out, const ToolTip& tip)
{
    out.beginStructure();
    out << tip.iconName << tip.pixmaps << tip.title << tip.text;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, ToolTip& tip)
{
    in.beginStructure();
    in >> tip.iconName >> tip.pixmaps >> tip.title >> tip.text;
    in.endStructure();
    return in;
}

} // namespace lunessa::sni

Q_DECLARE_METATYPE(lunessa::sni::Pixmap)
Q_DECLARE_METATYPE(lunessa::sni::ToolTip)

namespace lunessa {

namespace {

// The sizes trays draw at; each picks the nearest.
sni::Pixmaps pixmapsOf(const QIcon& icon)
{
    sni::Pixmaps pixmaps;
    for (const int side : {16, 22, 32, 48}) {
        const QImage image = icon.pixmap(QSize(side, side)).toImage().convertToFormat(QImage::Format_ARGB32);
        // An icon without pixels gives a null image. If that happens at every size the list stays
        // empty, and trays have just the icon name to go by.
        if (image.isNull())
            continue;
        sni::Pixmap pixmap{image.width(), image.height(), QByteArray()};
        // The size comes from the image, since an icon may return a smaller picture than asked
        // for. At four bytes a pixel, 22 by 22 takes 1936 bytes.
        pixmap.data.resize(qsizetype(image.width()) * image.height() * 4);
        auto* out = reinterpret_cast<quint32*>(pixmap.data.data());
        for (int y = 0; y < image.height(); ++y) {
            // QImage keeps ARGB32 as host-order words: the pixel 0xFF102030 lies in memory as 30
            // 20 10 FF on a little-endian machine and goes out as FF 10 20 30.
            const auto* row = reinterpret_cast<const quint32*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                *out++ = qToBigEndian(row[x]);
        }
        pixmaps.append(pixmap);
    }
    return pixmaps;
}

} // namespace

// The item's face on the bus: the properties a tray reads and the calls it makes.
class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(lunessa::sni::Pixmaps IconPixmap READ iconPixmap)
    Q_PROPERTY(lunessa::sni::ToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
public:
    // Renders the pixmaps once, so the item's m_icon must be set before the adaptor is made. The
    // item is the parent and deletes the adaptor with itself.
    explicit StatusNotifierItemAdaptor(StatusNotifierItem* item)
        : QDBusAbstractAdaptor(item)
        , m_item(item)
        , m_pixmaps(pixmapsOf(item->m_icon))
    { }

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return QCoreApplication::applicationName(); }
    QString title() const { return m_item->m_title; }
    QString status() const { return QStringLiteral("Active"); }
    QString iconName() const { return m_item->m_iconName; }
    sni::Pixmaps iconPixmap() const { return m_pixmaps; }
    sni::ToolTip toolTip() const { return {m_item->m_iconName, m_pixmaps, m_item->m_title, QString()}; }
    bool itemIsMenu() const { return false; }

public Q_SLOTS:
    void Activate(int x, int y) { Q_EMIT m_item->activated(QPoint(x, y)); }
    // Raises the same signal as Activate, so listeners cannot tell the two clicks apart.
    void SecondaryActivate(int x, int y) { Q_EMIT m_item->activated(QPoint(x, y)); }
    void ContextMenu(int x, int y) { Q_EMIT m_item->contextMenuRequested(QPoint(x, y)); }
    void Scroll(int delta, const QString& orientation) { }

Q_SIGNALS:
    void NewIcon();
    void NewTitle();
    void NewToolTip();
    void NewStatus(const QString&);

private:
    StatusNotifierItem* m_item;
    sni::Pixmaps m_pixmaps;
};

StatusNotifierItem::StatusNotifierItem(
    QDBusConnection bus, QString iconName, const QIcon& icon, QString title, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_iconName(std::move(iconName))
    , m_icon(icon)
    , m_title(std::move(title))
{
    // The static runs this once per process, however many items are made. QtDBus cannot marshal
    // the pixmap and tooltip properties before it has run.
    static const bool registered = [] {
        qDBusRegisterMetaType<sni::Pixmap>();
        qDBusRegisterMetaType<sni::Pixmaps>();
        qDBusRegisterMetaType<sni::ToolTip>();
        return true;
    }();
    Q_UNUSED(registered);
    // registerObject exports the adaptors among the object's children, so this one has to exist
    // before that call.
    new StatusNotifierItemAdaptor(this);
    if (!m_bus.isConnected())
        return;
    // The name the trays' hosts know the item by; one per item of the process.
    static std::atomic<int> serial{0};
    // Process 4321 names its first item org.kde.StatusNotifierItem-4321-1 and the next one ends in
    // -2.
    const QString service
        = QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(QCoreApplication::applicationPid()).arg(++serial);
    // The object goes up before the name, so whoever sees the name finds the object behind it.
    if (!m_bus.registerObject(QLatin1String(objectPath), this) || !m_bus.registerService(service)) {
        m_bus.unregisterObject(QLatin1String(objectPath));
        return;
    }
    m_service = service;
    // A panel that restarts brings up a new watcher, which knows no items.
    auto* watcher = new QDBusServiceWatcher(
        QLatin1String(TrayWatch::watcherService), m_bus, QDBusServiceWatcher::WatchForRegistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, &StatusNotifierItem::registerWithWatcher);
    // The service watcher reports only later arrivals, so a tray watcher that is already running
    // is told here.
    registerWithWatcher();
}

StatusNotifierItem::~StatusNotifierItem()
{
    // The watcher drops the item when its name goes.
    if (!m_service.isEmpty()) {
        m_bus.unregisterService(m_service);
        m_bus.unregisterObject(QLatin1String(objectPath));
    }
}

void StatusNotifierItem::registerWithWatcher()
{
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(TrayWatch::watcherService),
        QLatin1String(TrayWatch::watcherPath), QLatin1String(TrayWatch::watcherInterface),
        QStringLiteral("RegisterStatusNotifierItem"));
    // The watcher is given the bus name, so m_service must be set by now. The reply is not looked
    // at; if no watcher answers, serviceRegistered brings another try when one appears.
    call << m_service;
    m_bus.asyncCall(call);
}

} // namespace lunessa

#include "StatusNotifierItem.moc"
