#include "platform/system/SingleInstance.h"

#include "platform/system/FileDescriptor.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcInstance, "instance")

namespace lunessa {

namespace {

std::optional<QList<QUrl>> decodePayload(const QByteArray& payload)
{
    QList<QUrl> documents;
    if (payload.isEmpty())
        return documents;
    if (!payload.endsWith('\0'))
        return std::nullopt;
    const QList<QByteArray> parts = payload.left(payload.size() - 1).split('\0');
    for (const QByteArray& part : parts) {
        const QString path = QString::fromUtf8(part);
        // A path that does not survive the round trip through UTF-8 is not one we sent.
        if (path.toUtf8() != part || !QDir::isAbsolutePath(path))
            return std::nullopt;
        documents.append(QUrl::fromLocalFile(QDir::cleanPath(path)));
    }
    return documents;
}

// Held while one launch decides whether it forwards its documents or listens:
// an advisory lock on a file beside the socket. The kernel drops it when the
// process ends, so it is never stale, and taking it writes and syncs nothing
// (a start-up pays for every disk sync it makes). The file stays: removing a
// locked file would let the next launch lock a new file beside it.
class ClaimLock {
public:
    ClaimLock(const QString& path, int timeoutMs)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600))
    {
        if (m_fd < 0)
            return;
        const QDeadlineTimer deadline(timeoutMs);
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired())
                return;
            QThread::msleep(10);
        }
        m_locked = true;
    }
    ~ClaimLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // releases the lock
    }
    ClaimLock(const ClaimLock&) = delete;
    ClaimLock& operator=(const ClaimLock&) = delete;

    bool isLocked() const { return m_locked; }

private:
    int m_fd = -1;
    bool m_locked = false;
};

QString errorText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Why the folder must not hold the socket; nothing when it may. Whoever can
// write in it could put a listener of their own at the socket's place and
// receive the documents of every later launch, so it must be this user's own
// folder, closed to everyone else, and not a link to somewhere else.
std::optional<QString> unsafeFolderReason(const QString& folder)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0)
        return QStringLiteral("cannot be read: %1").arg(errorText(errno));
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("is a symbolic link");
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("is not a folder");
    if (info.st_uid != ::geteuid())
        return QStringLiteral("belongs to another user");
    if ((info.st_mode & 07777) != 0700)
        return QStringLiteral("has mode %1, not 0700").arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'));
    return std::nullopt;
}

// Creates the folder closed to others from the start; one that exists is left as it is.
void makePrivateFolder(const QString& folder)
{
    const QByteArray name = QFile::encodeName(folder);
    if (::mkdir(name.constData(), 0700) != 0 && errno == ENOENT) {
        QDir().mkpath(QFileInfo(folder).absolutePath());
        ::mkdir(name.constData(), 0700);
    }
}


int openSocket()
{
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

// The address of the socket file; nothing when the path does not fit in one.
std::optional<sockaddr_un> socketAddress(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.isEmpty() || name.size() >= qsizetype(sizeof address.sun_path) || name.contains('\0'))
        return std::nullopt;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    return address;
}

const sockaddr* asAddress(const sockaddr_un& address)
{
    return reinterpret_cast<const sockaddr*>(&address);
}

// Waits until the socket is ready for the events (or has failed) or the deadline passes.
bool waitFor(int fd, short events, const QDeadlineTimer& deadline)
{
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, int(std::min<qint64>(deadline.remainingTime(), INT_MAX)));
        if (ready > 0)
            return true; // an error or hang-up counts: the next call on the socket tells which
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

enum class Connected { yes, nobodyListens, unreachable };

Connected connectWithin(int fd, const sockaddr_un& address, const QDeadlineTimer& deadline)
{
    for (;;) {
        if (::connect(fd, asAddress(address), sizeof address) == 0 || errno == EISCONN)
            return Connected::yes;
        int error = errno;
        if (error == EINTR || error == EINPROGRESS || error == EALREADY) {
            socklen_t length = sizeof error;
            if (!waitFor(fd, POLLOUT, deadline))
                error = ETIMEDOUT;
            else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                error = errno;
            else if (error == 0)
                return Connected::yes;
        } else if (error == EAGAIN && !deadline.hasExpired()) {
            // The listener's queue of connections is full: it is alive but busy.
            QThread::msleep(10);
            continue;
        }
        errno = error;
        // No socket file, or a file nobody listens on (a process that ended).
        return error == ECONNREFUSED || error == ENOENT ? Connected::nobodyListens : Connected::unreachable;
    }
}

// False when the peer failed, or took nothing for `pauseMs` (a large message
// on a loaded machine may take longer as a whole).
bool sendAll(int fd, const QByteArray& bytes, int pauseMs)
{
    QDeadlineTimer deadline(pauseMs);
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL: a peer that went away is an error here, not a SIGPIPE.
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n > 0)
            deadline.setRemainingTime(pauseMs);
        if (n >= 0)
            sent += n;
        else if (errno == EINTR)
            continue;
        else if ((errno != EAGAIN && errno != EWOULDBLOCK) || !waitFor(fd, POLLOUT, deadline))
            return false;
    }
    return true;
}

// The peer closed the connection (or reset it): errno after a failed send or receive.
bool closedByPeer(int error)
{
    return error == EPIPE || error == ECONNRESET;
}

// What the listener answered: its answer byte, or how it failed to answer.
struct Reply {
    enum class Kind { answered, closed, none } kind = Kind::none;
    char answer = 0;
};

Reply receiveReply(int fd, const QDeadlineTimer& deadline)
{
    for (;;) {
        char answer = 0;
        const ssize_t n = ::recv(fd, &answer, 1, 0);
        if (n == 1)
            return {Reply::Kind::answered, answer};
        if (n == 0)
            return {Reply::Kind::closed}; // closed without answering
        if (errno == EINTR)
            continue;
        if (closedByPeer(errno))
            return {Reply::Kind::closed};
        if ((errno != EAGAIN && errno != EWOULDBLOCK) || !waitFor(fd, POLLIN, deadline))
            return {Reply::Kind::none};
    }
}

// The documents of a launch as its sentences name them.
QString describe(const QList<QUrl>& documents)
{
    if (documents.isEmpty())
        return QStringLiteral("the request to come forward");
    const auto path = [](const QUrl& url) { return QStringLiteral("\"%1\"").arg(url.toLocalFile()); };
    if (documents.size() == 1)
        return path(documents.first());
    return QStringLiteral("%1 documents, from %2 to %3")
        .arg(documents.size())
        .arg(path(documents.first()), path(documents.last()));
}

// A launch that closes a connection unanswered this often, with the listener
// still there, stops trying: it is not quitting, and it did not take them.
constexpr int closuresBeforeGivingUp = 3;

} // namespace

// One later launch talking to this process. Its message is read as it arrives,
// so a slow or silent client never holds up the GUI thread; one that is too
// long, or not whole in time, is refused with an answer that says so.
class SingleInstance::Connection : public QObject {
public:
    Connection(int fd, SingleInstance* owner)
        : QObject(owner)
        , m_owner(owner)
        , m_fd(fd)
        , m_notifier(fd, QSocketNotifier::Read)
    {
        QObject::connect(&m_notifier, &QSocketNotifier::activated, this, [this] { read(); });
        // A large message takes a while on a loaded machine: what bounds it is
        // a pause, not its whole length.
        m_idle.setSingleShot(true);
        m_idle.setInterval(timeoutMs);
        QObject::connect(&m_idle, &QTimer::timeout, this, [this] {
            // More may have arrived while this process was busy: it is read first.
            const qsizetype had = m_buffer.size();
            read();
            if (m_fd < 0 || m_buffer.size() > had)
                return;
            qCWarning(lcInstance).noquote()
                << QStringLiteral("Refused a message from a later launch: nothing more of it came for %1 seconds")
                       .arg(timeoutMs / 1000);
            refuse(refusedLate);
        });
        m_idle.start();
    }
    ~Connection() override { close(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

private:
    void read()
    {
        while (m_fd >= 0) {
            qsizetype whole = 4;
            if (m_buffer.size() >= 4) {
                const quint32 length = qFromBigEndian<quint32>(m_buffer.constData());
                if (length > quint32(maxMessageBytes)) {
                    qCWarning(lcInstance) << "Refused a message of" << length << "bytes from a later launch";
                    return refuse(refusedTooLarge);
                }
                whole += qsizetype(length);
                if (m_buffer.size() == whole)
                    return deliver();
            }
            const qsizetype had = m_buffer.size();
            m_buffer.resize(whole);
            const ssize_t n = ::recv(m_fd, m_buffer.data() + had, size_t(whole - had), 0);
            const int error = errno;
            m_buffer.resize(had + std::max<ssize_t>(n, 0));
            if (n > 0)
                m_idle.start();
            if (n > 0 || (n < 0 && error == EINTR))
                continue;
            if (n < 0 && (error == EAGAIN || error == EWOULDBLOCK))
                return; // the rest comes later
            return drop(); // closed (or broken) before the message was whole
        }
    }

    // Confirms at once, before the documents are worked through: the launch
    // ends as soon as it knows they were taken.
    void deliver()
    {
        answer(taken);
        drop();
        const auto documents = decodePayload(m_buffer.mid(4));
        if (!documents) {
            qCWarning(lcInstance) << "Ignored a malformed message from a later launch";
            return;
        }
        Q_EMIT m_owner->activated(*documents);
    }

    void refuse(Answer why)
    {
        answer(why);
        drop();
    }

    void answer(Answer what)
    {
        const char byte = what;
        while (::send(m_fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno == EINTR) {
        }
    }

    // Closes at once, so that the client sees the end now; the object goes later.
    void drop()
    {
        if (m_fd < 0)
            return;
        close();
        deleteLater();
    }

    void close()
    {
        if (m_fd < 0)
            return;
        m_idle.stop();
        m_notifier.setEnabled(false);
        ::close(m_fd);
        m_fd = -1;
    }

    SingleInstance* m_owner;
    int m_fd;
    QSocketNotifier m_notifier;
    QTimer m_idle;
    QByteArray m_buffer;
};

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent)
    , m_socketPath(std::move(socketPath))
{
}

SingleInstance::~SingleInstance()
{
    stopListening();
    if (m_runningLock >= 0)
        ::close(m_runningLock); // releases the lock
}

void SingleInstance::stopListening()
{
    if (m_listener < 0)
        return;
    delete m_listenerNotifier;
    m_listenerNotifier = nullptr;
    ::close(m_listener);
    m_listener = -1;
    // The file goes with the listener, unless something else has taken its place.
    const QByteArray name = QFile::encodeName(m_socketPath);
    struct stat info {};
    if (::lstat(name.constData(), &info) == 0 && quint64(info.st_dev) == m_socketDevice
        && quint64(info.st_ino) == m_socketInode)
        ::unlink(name.constData());
    // Launches whose message is not taken yet: closed unanswered, they wait
    // for this process to end like any later one.
    const QObjectList children = this->children();
    for (QObject* child : children)
        delete dynamic_cast<Connection*>(child);
}

QString SingleInstance::defaultSocketPath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // In the shared temporary folder another user may have made ours first:
    // claim() checks whose it is before using it.
    if (folder.isEmpty())
        folder = QDir::temp().filePath(QStringLiteral("lunessa-%1").arg(::getuid()));
    return QDir(folder).filePath(QStringLiteral("lunessa.socket"));
}

QByteArray SingleInstance::encodeMessage(const QList<QUrl>& documents)
{
    QByteArray payload;
    for (const QUrl& url : documents) {
        if (!url.isLocalFile())
            continue;
        payload += QDir::cleanPath(url.toLocalFile()).toUtf8();
        payload += '\0';
    }
    QByteArray message(4, '\0');
    qToBigEndian<quint32>(quint32(payload.size()), message.data());
    return message + payload;
}

qsizetype SingleInstance::documentsThatFit(const QList<QUrl>& documents)
{
    // Counted as encodeMessage() writes them.
    qint64 bytes = 0;
    for (qsizetype i = 0; i < documents.size(); ++i) {
        if (!documents[i].isLocalFile())
            continue;
        bytes += QDir::cleanPath(documents[i].toLocalFile()).toUtf8().size() + 1;
        if (bytes > maxMessageBytes)
            return i;
    }
    return documents.size();
}

QList<QUrl> SingleInstance::documentsFromArguments(const QStringList& arguments, const QString& workingDirectory)
{
    QList<QUrl> documents;
    const QDir base(workingDirectory);
    for (const QString& argument : arguments) {
        if (argument.isEmpty() || argument.startsWith(QLatin1Char('-')))
            continue;
        if (argument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
            const QUrl url(argument);
            if (url.isValid() && url.isLocalFile() && QDir::isAbsolutePath(url.toLocalFile()))
                documents.append(QUrl::fromLocalFile(QDir::cleanPath(url.toLocalFile())));
            continue;
        }
        if (argument.contains(QLatin1String("://")))
            continue; // a URL of another kind; nothing to open
        documents.append(QUrl::fromLocalFile(QDir::cleanPath(base.absoluteFilePath(argument))));
    }
    return documents;
}

SingleInstance::Role SingleInstance::claim(const QList<QUrl>& documents)
{
    if (m_listener >= 0)
        return Role::primary;
    if (!socketAddress(m_socketPath)) {
        qCWarning(lcInstance).noquote() << "Listening for later launches failed: the socket path is longer than"
                                        << sizeof(sockaddr_un::sun_path) - 1 << "bytes:" << m_socketPath;
        return Role::failed;
    }
    const QString folder = QFileInfo(m_socketPath).absolutePath();
    makePrivateFolder(folder);
    if (const std::optional<QString> why = unsafeFolderReason(folder)) {
        qCWarning(lcInstance).noquote() << QStringLiteral("Not listening for later launches: the folder %1 %2")
                                               .arg(folder, *why);
        return Role::failed;
    }
    // A large selection (an "Open with" of thousands of files) is cut to what
    // the running process accepts, rather than refused whole.
    const qsizetype fit = documentsThatFit(documents);
    const QList<QUrl> sent = documents.first(fit);
    const auto reportLeftOut = [&] {
        if (fit < documents.size()) {
            qCWarning(lcInstance).noquote()
                << QStringLiteral("%1 were not handed to the running Lunessa: a launch hands over at most %2 MiB of "
                                  "file paths. Open them in smaller groups.")
                       .arg(describe(documents.mid(fit)), QString::number(maxMessageBytes / (1024 * 1024)));
        }
    };
    const QDeadlineTimer endingDeadline(m_endingWait);
    bool waiting = false;
    int closures = 0;
    for (;;) {
        {
            // Two launches at the same moment must not both end up listening.
            const ClaimLock lock(m_socketPath + QStringLiteral(".lock"), timeoutMs);
            if (!lock.isLocked())
                qCWarning(lcInstance) << "Single-instance lock not taken; going on without it";

            const Handover handover = forward(sent);
            switch (handover) {
            case Handover::taken:
                reportLeftOut();
                return Role::forwarded;
            case Handover::unconfirmed:
                qCWarning(lcInstance).noquote()
                    << QStringLiteral("Handed %1 to the running Lunessa; it is busy and takes them up when it can")
                           .arg(describe(sent));
                reportLeftOut();
                return Role::forwarded;
            case Handover::notSent:
            case Handover::refusedTooLarge:
            case Handover::refusedLate: {
                const QString why = handover == Handover::notSent ? QStringLiteral("it was busy and did not read them")
                                    : handover == Handover::refusedTooLarge
                                        ? QStringLiteral("their message was longer than it accepts")
                                        : QStringLiteral("nothing more of their message came for %1 seconds")
                                              .arg(timeoutMs / 1000);
                qCWarning(lcInstance).noquote()
                    << QStringLiteral("The running Lunessa did not take %1: %2").arg(describe(sent), why);
                reportLeftOut();
                return Role::forwarded; // it is running: never start a second one
            }
            case Handover::unreachable:
                return Role::failed;
            case Handover::closed:
                // A process that quits closes the launches it has not answered,
                // and its socket is gone when this one tries again.
                if (++closures < closuresBeforeGivingUp)
                    continue;
                qCWarning(lcInstance).noquote()
                    << QStringLiteral("The running Lunessa closed the connection without taking %1")
                           .arg(describe(sent));
                reportLeftOut();
                return Role::forwarded;
            case Handover::nobodyListens:
                break;
            }
            const Held held = takeRunningLock();
            if (held != Held::byAnother) {
                if (listen())
                    return Role::primary;
                if (m_runningLock >= 0)
                    ::close(m_runningLock);
                m_runningLock = -1;
                return Role::failed;
            }
        }
        // Nobody listens, yet an earlier Lunessa still runs: it is quitting
        // and may still write to the library. Its place is taken once it has
        // ended (or it listens again, as a launch that raced this one does).
        if (!waiting) {
            qCInfo(lcInstance) << "Waiting for the Lunessa that is quitting to end";
            waiting = true;
        }
        if (endingDeadline.hasExpired()) {
            qCWarning(lcInstance).noquote()
                << QStringLiteral("The Lunessa that is quitting has not ended in %1 seconds; not starting beside it")
                       .arg(m_endingWait.count() / 1000);
            return Role::stillEnding;
        }
        QThread::msleep(20);
    }
}

SingleInstance::Held SingleInstance::takeRunningLock()
{
    const QString path = m_socketPath + QStringLiteral(".running");
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        qCWarning(lcInstance).noquote()
            << QStringLiteral("The lock %1 could not be opened: %2; going on without it").arg(path, errorText(errno));
        return Held::unavailable;
    }
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EINTR)
            continue;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return Held::byAnother;
        qCWarning(lcInstance).noquote()
            << QStringLiteral("The lock %1 could not be taken: %2; going on without it").arg(path, errorText(error));
        return Held::unavailable;
    }
    m_runningLock = fd;
    return Held::taken;
}

SingleInstance::Handover SingleInstance::forward(const QList<QUrl>& documents)
{
    const FileDescriptor socket(openSocket());
    const Connected connected = socket.valid()
                                    ? connectWithin(socket.get(), *socketAddress(m_socketPath), QDeadlineTimer(timeoutMs))
                                    : Connected::unreachable;
    const int error = errno;
    if (connected == Connected::nobodyListens)
        return Handover::nobodyListens;
    if (connected == Connected::unreachable) {
        // Something may be listening there: taking its place could make a second Lunessa.
        qCWarning(lcInstance).noquote() << "The running Lunessa could not be reached:" << errorText(error);
        return Handover::unreachable;
    }
    const bool sent = sendAll(socket.get(), encodeMessage(documents), timeoutMs);
    // A listener that refused the message may have closed before all of it was
    // written: its answer is still there to read.
    if (!sent && !closedByPeer(errno))
        return Handover::notSent;
    const Reply reply = receiveReply(socket.get(), QDeadlineTimer(sent ? timeoutMs : 0));
    switch (reply.kind) {
    case Reply::Kind::answered:
        if (reply.answer == refusedTooLarge)
            return Handover::refusedTooLarge;
        if (reply.answer == refusedLate)
            return Handover::refusedLate;
        return sent ? Handover::taken : Handover::notSent;
    case Reply::Kind::closed:
        return Handover::closed;
    case Reply::Kind::none:
        break;
    }
    return sent ? Handover::unconfirmed : Handover::closed;
}

bool SingleInstance::listen()
{
    const sockaddr_un address = *socketAddress(m_socketPath);
    const char* const name = address.sun_path;
    auto fail = [](int error) {
        qCWarning(lcInstance).noquote() << "Listening for later launches failed:" << errorText(error);
        return false;
    };
    // Nobody answered: any file left there is stale.
    ::unlink(name);
    FileDescriptor listener(openSocket());
    if (!listener.valid())
        return fail(errno);
    // Only this user may connect. Linux gives the file bind() makes the mode
    // set on the socket beforehand, so it is never open to others, not even
    // for a moment; the chmod() afterwards makes sure of it elsewhere.
    ::fchmod(listener.get(), S_IRUSR | S_IWUSR);
    if (::bind(listener.get(), asAddress(address), sizeof address) != 0)
        return fail(errno);
    struct stat info {};
    if (::chmod(name, S_IRUSR | S_IWUSR) != 0 || ::lstat(name, &info) != 0 || ::listen(listener.get(), SOMAXCONN) != 0) {
        const int error = errno;
        ::unlink(name);
        return fail(error);
    }
    m_listener = listener.release();
    m_socketDevice = quint64(info.st_dev);
    m_socketInode = quint64(info.st_ino);
    m_listenerNotifier = new QSocketNotifier(m_listener, QSocketNotifier::Read, this);
    connect(m_listenerNotifier, &QSocketNotifier::activated, this, &SingleInstance::onNewConnection);
    return true;
}

void SingleInstance::onNewConnection()
{
    for (;;) {
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            new Connection(fd, this);
            continue;
        }
        const int error = errno;
        if (error == EINTR || error == ECONNABORTED)
            continue;
        if (error != EAGAIN && error != EWOULDBLOCK) {
            // Out of descriptors, say: the pending launch stays queued; pause
            // rather than spin on a listener that keeps reporting it.
            qCWarning(lcInstance).noquote() << "A later launch could not be accepted:" << errorText(error);
            m_listenerNotifier->setEnabled(false);
            QTimer::singleShot(100, m_listenerNotifier, [notifier = m_listenerNotifier] { notifier->setEnabled(true); });
        }
        return;
    }
}

} // namespace lunessa
