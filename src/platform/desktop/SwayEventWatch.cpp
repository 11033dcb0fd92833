/*
 * Listens on sway's IPC socket for configuration reloads. start() connects, sends the subscription
 * and arms a notifier; readMessages() then gathers bytes in m_buffer, takeMessage() cuts whole
 * messages off its front, and a reload event becomes picturesDropped(). A watch makes one attempt:
 * after a failed start or a closed connection it does not connect again.
 */
#include "platform/desktop/SwayEventWatch.h"

#include "platform/system/Log.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>

namespace lunessa {

namespace {
constexpr QByteArrayView kMagic("i3-ipc");
// Six bytes of magic, four of length and four of type.
constexpr qsizetype kHeaderSize = 14;
// Far beyond any event sway sends; a longer claim means the stream is not sway's.
constexpr quint32 kMaxPayload = 64u << 20;
} // namespace

SwayEventWatch::SwayEventWatch(QString socketPath, QObject* parent)
    : DesktopPictureWatch(parent)
    , m_socketPath(std::move(socketPath))
{
}

SwayEventWatch::~SwayEventWatch() = default;

QByteArray SwayEventWatch::message(quint32 type, const QByteArray& payload)
{
    QByteArray out = kMagic.toByteArray();
    const quint32 length = quint32(payload.size());
    out.append(reinterpret_cast<const char*>(&length), sizeof length);
    out.append(reinterpret_cast<const char*>(&type), sizeof type);
    out.append(payload);
    return out;
}

// Example: with a payload length of 20, a buffer of 30 bytes is left alone, since only 16 follow
// the header. At 40 bytes the first 34 are taken and 6 stay for the next message.
std::optional<SwayEventWatch::Message> SwayEventWatch::takeMessage(QByteArray& buffer)
{
    if (buffer.size() < kHeaderSize)
        return std::nullopt;
    quint32 length = 0;
    Message m;
    std::memcpy(&length, buffer.constData() + kMagic.size(), sizeof length);
    std::memcpy(&m.type, buffer.constData() + kMagic.size() + 4, sizeof m.type);
    // Without a valid header there is no telling where the next message starts, so everything
    // buffered is dropped. The length limit also keeps a bogus claim from making the buffer grow
    // while it waits.
    if (!buffer.startsWith(kMagic) || length > kMaxPayload) {
        buffer.clear();
        return std::nullopt;
    }
    if (buffer.size() - kHeaderSize < qsizetype(length))
        return std::nullopt;
    m.payload = buffer.mid(kHeaderSize, length);
    buffer.remove(0, kHeaderSize + length);
    return m;
}

void SwayEventWatch::start()
{
    if (m_started || m_socketPath.isEmpty())
        return;
    m_started = true;
    const QByteArray path = QFile::encodeName(m_socketPath);
    sockaddr_un address{};
    // The comparison leaves one byte for the terminating zero, which the zero-initialised address
    // supplies.
    if (path.size() >= qsizetype(sizeof address.sun_path)) {
        qCInfo(lcWallpaper) << "sway's IPC socket path is too long to follow its events";
        return;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // A local socket connects at once or not at all.
    if (!fd.valid() || ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        qCInfo(lcWallpaper).noquote() << QStringLiteral("sway's events cannot be followed: %1")
                                             .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    const QByteArray subscribe = message(subscribeType, QByteArrayLiteral("[\"workspace\"]"));
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end
    // the process. A partial send counts as failure.
    if (::send(fd.get(), subscribe.constData(), size_t(subscribe.size()), MSG_NOSIGNAL) != subscribe.size()) {
        qCInfo(lcWallpaper) << "sway's events cannot be followed: the subscription could not be sent";
        return;
    }
    // Filled only once the subscription is sent, so isConnected() stays false on the early returns
    // above.
    m_socket.emplace(fd.release());
    m_events = new QSocketNotifier(m_socket->get(), QSocketNotifier::Read, this);
    connect(m_events, &QSocketNotifier::activated, this, &SwayEventWatch::readMessages);
}

void SwayEventWatch::readMessages()
{
    char chunk[4096];
    // The socket itself is blocking, hence MSG_DONTWAIT. One chunk per activation is enough,
    // because the notifier fires again while unread data remains.
    const ssize_t n = ::recv(m_socket->get(), chunk, sizeof chunk, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        // sway went away (the session ends).
        m_events->setEnabled(false);
        // This runs inside the notifier's own signal, so it cannot be deleted on the spot. It is
        // disabled before its descriptor is given up.
        m_events->deleteLater();
        m_events = nullptr;
        m_socket.reset();
        return;
    }
    if (n < 0)
        return;
    m_buffer.append(chunk, n);
    // One read may bring several messages or end in the middle of one; the unfinished rest waits
    // in m_buffer.
    while (const std::optional<Message> m = takeMessage(m_buffer)) {
        if (m->type == subscribeType) {
            if (!QJsonDocument::fromJson(m->payload).object().value(QStringLiteral("success")).toBool())
                qCInfo(lcWallpaper) << "sway refused the subscription to its workspace events";
            continue;
        }
        if (m->type == workspaceEvent
            && QJsonDocument::fromJson(m->payload).object().value(QStringLiteral("change")).toString()
                   == QLatin1String("reload"))
            Q_EMIT picturesDropped();
    }
}

} // namespace lunessa
