#include "platform/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcInstance, "instance")

namespace lunessa {

namespace {

const char* const bufferProperty = "lunessaBuffer";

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
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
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

} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent)
    , m_socketPath(std::move(socketPath))
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

QString SingleInstance::defaultSocketPath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        folder = QDir::temp().filePath(QStringLiteral("lunessa-%1").arg(::getuid()));
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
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
    if (m_server)
        return Role::primary;
    QDir().mkpath(QFileInfo(m_socketPath).absolutePath());
    // Two launches at the same moment must not both end up listening.
    const ClaimLock lock(m_socketPath + QStringLiteral(".lock"), timeoutMs);
    if (!lock.isLocked())
        qCWarning(lcInstance) << "Single-instance lock not taken; going on without it";

    if (forward(documents))
        return Role::forwarded;

    // Nobody answered: any socket file left there is stale.
    QLocalServer::removeServer(m_socketPath);
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_socketPath)) {
        qCWarning(lcInstance).noquote() << "Listening for later launches failed:" << server->errorString();
        delete server;
        return Role::failed;
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    return Role::primary;
}

bool SingleInstance::forward(const QList<QUrl>& documents)
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(encodeMessage(documents));
    if (!socket.waitForBytesWritten(timeoutMs)) {
        qCWarning(lcInstance) << "The running Lunessa did not take the documents";
        return true; // it is running: never start a second one
    }
    if (!socket.waitForReadyRead(timeoutMs))
        qCWarning(lcInstance) << "The running Lunessa did not confirm the documents";
    socket.disconnectFromServer();
    return true;
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // A client that never sends a whole message is dropped.
        QTimer::singleShot(timeoutMs, socket, [socket] { socket->abort(); });
        if (socket->bytesAvailable() > 0)
            readFrom(socket);
    }
}

void SingleInstance::readFrom(QLocalSocket* socket)
{
    QByteArray buffer = socket->property(bufferProperty).toByteArray();
    buffer += socket->read(qint64(maxMessageBytes) + 4 - buffer.size());
    if (buffer.size() < 4) {
        socket->setProperty(bufferProperty, buffer);
        return;
    }
    const quint32 length = qFromBigEndian<quint32>(buffer.constData());
    if (length > quint32(maxMessageBytes)) {
        qCWarning(lcInstance) << "Refused a message of" << length << "bytes from a later launch";
        socket->abort();
        return;
    }
    if (buffer.size() < qsizetype(length) + 4) {
        socket->setProperty(bufferProperty, buffer);
        return;
    }
    socket->setProperty(bufferProperty, QByteArray());
    const auto documents = decodePayload(buffer.mid(4, length));
    socket->write("\x01", 1);
    socket->flush();
    socket->disconnectFromServer();
    if (!documents) {
        qCWarning(lcInstance) << "Ignored a malformed message from a later launch";
        return;
    }
    Q_EMIT activated(*documents);
}

} // namespace lunessa
