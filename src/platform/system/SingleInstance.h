#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <optional>

class QSocketNotifier;

namespace lunessa {

// Keeps the application to one process per user. The first process listens on
// a local socket in $XDG_RUNTIME_DIR; a later launch hands its documents (the
// files named on its command line) to that process and exits.
//
// The listening process also holds a lock (a file beside the socket) for as
// long as it lives; the kernel drops it when the process ends, however it
// ends. Once that process quits it stops listening (stopListening()) but may
// still finish work in the library for a while: a launch then finds nobody
// listening but the lock held, and waits until the process has ended before
// it starts in its place, so that two never use the library at once.
//
// Messages on the socket: a 4-byte big-endian payload length, then the payload:
// absolute file paths in UTF-8, each ended by a NUL byte. The receiver answers
// one byte as soon as it has read a whole message (before it works through
// it), or refuses one it will not read: longer than maxMessageBytes, or
// stalled (nothing more of it for timeoutMs). Only absolute paths are accepted; an empty list asks
// the first process to come to the front. A launch sends only the documents
// whose paths fit in one message and says which it left out; the process
// closes a connection without answering only when it is quitting.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        primary,     // this process listens; documents of later launches arrive as activated()
        forwarded,   // another process took the documents; this one should exit
        failed,      // neither: the socket could not be set up (run on alone)
        stillEnding, // an earlier process was still quitting when the wait ran out; this one must not start
    };

    // The largest message accepted, in bytes.
    static constexpr qint32 maxMessageBytes = 1024 * 1024;
    // The receiver's one-byte answers.
    enum Answer : char {
        taken = 1,
        refusedTooLarge = 2, // longer than maxMessageBytes
        refusedLate = 3,     // nothing more of it came for timeoutMs
    };
    // How long one side waits for the other (for a message: for more of it).
    static constexpr int timeoutMs = 3000;
    // How long a launch waits for an earlier process to end its quit, unless
    // told otherwise (setEndingWait).
    static constexpr std::chrono::milliseconds defaultEndingWait{60'000};

    explicit SingleInstance(QString socketPath = defaultSocketPath(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // $XDG_RUNTIME_DIR/lunessa.socket (<tmp>/lunessa-<uid>/lunessa.socket
    // when the runtime folder is unknown).
    static QString defaultSocketPath();

    QString socketPath() const { return m_socketPath; }

    // Forwards the documents to a running process, or becomes the listening
    // one. The socket's folder is made when missing; it must be a folder (not
    // a link) of this user that no one else may enter, or the claim fails.
    // While an earlier process is still quitting, this blocks until it has
    // ended (then listens), or until the ending wait runs out (stillEnding).
    Role claim(const QList<QUrl>& documents);

    void setEndingWait(std::chrono::milliseconds wait) { m_endingWait = wait; }

    // The process is quitting: it takes no more launches. The listener and
    // the socket file go, and a launch whose message is not answered yet sees
    // its connection close unanswered; such launches wait for this process to
    // end (the lock stays held until then).
    void stopListening();

    // The documents named by command-line arguments (the program name excluded):
    // file paths, relative ones taken from workingDirectory, and file: URLs.
    // Options (arguments starting with "-") and other URLs are left out.
    static QList<QUrl> documentsFromArguments(const QStringList& arguments, const QString& workingDirectory);

    static QByteArray encodeMessage(const QList<QUrl>& documents);
    // How many of the documents, from the first, fit in one message.
    static qsizetype documentsThatFit(const QList<QUrl>& documents);

Q_SIGNALS:
    // A later launch asked this process to come forward and open the documents.
    void activated(const QList<QUrl>& documents);

private:
    class Connection;

    // What became of one hand-over of a message.
    enum class Handover {
        taken,
        unconfirmed,     // written whole, not confirmed in time: the process is busy
        notSent,         // not written whole in time: the process is busy
        refusedTooLarge,
        refusedLate,
        closed,          // closed unanswered: the process is quitting (or dropped it)
        nobodyListens,   // no socket, or a socket nobody listens on
        unreachable,
    };
    Handover forward(const QList<QUrl>& documents);
    bool listen();
    void onNewConnection();
    enum class Held { taken, byAnother, unavailable };
    // Takes the lock of the running process, without waiting.
    Held takeRunningLock();

    QString m_socketPath;
    std::chrono::milliseconds m_endingWait = defaultEndingWait;
    int m_runningLock = -1;
    int m_listener = -1;
    QSocketNotifier* m_listenerNotifier = nullptr;
    // The socket file this process made, so that it removes only its own.
    quint64 m_socketDevice = 0;
    quint64 m_socketInode = 0;
};

} // namespace lunessa
