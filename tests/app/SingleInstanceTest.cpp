#include "ShellFixture.h"

#include "app/LunessaApp.h"
#include "app/MainWindow.h"
#include "app/MenuBarMenu.h"
#include "model/AppNavigation.h"
#include "model/AppSettings.h"
#include "platform/system/SingleInstance.h"
#include "platform/system/UserDefaults.h"
#include "platform/system/WorkerRun.h"
#include "ui/Updates.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent>
#include <QtEndian>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace lunessa {
namespace {

// A later launch on a thread of its own, handed over in sight of the thread
// checker (a plain QtConcurrent::run hides the hand-off inside Qt).
template <typename Function>
auto onAnotherThread(Function function)
{
    return runOnPool(std::move(function), QThreadPool::globalInstance());
}

QUrl file(const char* path)
{
    return QUrl::fromLocalFile(QString::fromUtf8(path));
}

TEST(SingleInstance, DocumentsFromTheCommandLine)
{
    const QStringList arguments{
        QStringLiteral("Sunset.lunessawallpapers"),
        QStringLiteral("../other/Dunes.lunessawallpapers"),
        QStringLiteral("/abs/./x.png"),
        QStringLiteral("file:///home/u/My%20Set.lunessawallpapers"),
        QStringLiteral("--screenshot"),
        QStringLiteral("-v"),
        QStringLiteral("https://example.org/x.lunessawallpapers"),
        QString(),
    };
    EXPECT_EQ(SingleInstance::documentsFromArguments(arguments, QStringLiteral("/home/u/Downloads")),
              (QList<QUrl>{file("/home/u/Downloads/Sunset.lunessawallpapers"),
                           file("/home/u/other/Dunes.lunessawallpapers"), file("/abs/x.png"),
                           file("/home/u/My Set.lunessawallpapers")}));
}

TEST(SingleInstance, ALaterLaunchHandsItsDocumentsToTheFirst)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("lunessa.socket"));
    SingleInstance first(path);
    ASSERT_EQ(first.claim({}), SingleInstance::Role::primary);
    QSignalSpy activated(&first, &SingleInstance::activated);

    const QList<QUrl> documents{file("/home/u/Sunset.lunessawallpapers"), file("/home/u/ünïcödé set.lunessawallpapers")};
    // The later launch blocks while it forwards, as a separate process would.
    QFuture<SingleInstance::Role> later = onAnotherThread([&] { return SingleInstance(path).claim(documents); });
    ASSERT_TRUE(activated.wait(5000));
    later.waitForFinished();
    EXPECT_EQ(later.result(), SingleInstance::Role::forwarded);
    EXPECT_EQ(activated.first().first().value<QList<QUrl>>(), documents);

    // A launch without documents just asks to come forward.
    later = onAnotherThread([&] { return SingleInstance(path).claim({}); });
    ASSERT_TRUE(activated.wait(5000));
    later.waitForFinished();
    EXPECT_TRUE(activated.last().first().value<QList<QUrl>>().isEmpty());
}

// A socket connected to the socket file (or -1).
int connectTo(const QString& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

QByteArray lengthPrefix(quint32 length)
{
    QByteArray prefix(4, '\0');
    qToBigEndian<quint32>(length, prefix.data());
    return prefix;
}

// A later launch played by hand: sends the pieces one by one (the listener,
// on this thread, reads between them) and returns what it answered before it
// closed the connection.
QByteArray talk(const QString& path, const QList<QByteArray>& pieces)
{
    const int fd = connectTo(path);
    EXPECT_GE(fd, 0);
    for (const QByteArray& piece : pieces) {
        EXPECT_EQ(::send(fd, piece.constData(), size_t(piece.size()), MSG_NOSIGNAL), piece.size());
        QCoreApplication::processEvents();
    }
    QByteArray answer;
    for (int i = 0; i < 100; ++i) {
        QCoreApplication::processEvents();
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, 20) <= 0)
            continue;
        char byte = 0;
        if (::recv(fd, &byte, 1, 0) <= 0)
            break;
        answer += byte;
    }
    ::close(fd);
    return answer;
}

QByteArray message(const QByteArray& payload)
{
    return lengthPrefix(quint32(payload.size())) + payload;
}

TEST(SingleInstance, MalformedMessagesAreIgnoredAndStaleSocketsReplaced)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("lunessa.socket"));
    // A lock file left by a process that is gone: the lock is the kernel's,
    // held by no one now, so the claim does not wait for it.
    QFile staleLock(path + QStringLiteral(".lock"));
    ASSERT_TRUE(staleLock.open(QIODevice::WriteOnly));
    staleLock.write("4242\nlunessa\n");
    staleLock.close();
    // At the socket's place: a stray file, or the socket of a process that crashed.
    const auto leaveStaleFile = [&] {
        QFile stale(path);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("4242\nlunessa\n");
    };
    const auto leaveDeadSocket = [&] {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, QFile::encodeName(path).constData());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    };
    for (const bool crashed : {false, true}) {
        crashed ? leaveDeadSocket() : leaveStaleFile();
        SingleInstance instance(path);
        QElapsedTimer claiming;
        claiming.start();
        ASSERT_EQ(instance.claim({}), SingleInstance::Role::primary);
        EXPECT_LT(claiming.elapsed(), SingleInstance::timeoutMs);
        struct stat info {};
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0);
        EXPECT_TRUE(S_ISSOCK(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0600u) << "only the user may connect";
    }
    // The listener took its socket file away with it.
    EXPECT_FALSE(QFileInfo::exists(path));

    SingleInstance first(path);
    ASSERT_EQ(first.claim({}), SingleInstance::Role::primary);
    QSignalSpy activated(&first, &SingleInstance::activated);
    // A launch that stalls halfway through its message holds up no other.
    const int stalled = connectTo(path);
    ASSERT_GE(stalled, 0);
    ASSERT_EQ(::send(stalled, "\0\0", 2, MSG_NOSIGNAL), 2);

    const QByteArray confirmed("\x01", 1);
    EXPECT_EQ(talk(path, {message(QByteArray("relative/path.lunessawallpapers", 31) + '\0')}), confirmed);
    EXPECT_EQ(talk(path, {message("/no/terminator")}), confirmed);
    EXPECT_EQ(talk(path, {message(QByteArray("\xff\xfe/bad utf8\0", 12))}), confirmed);
    // Too long to take: refused, and the answer says why.
    EXPECT_EQ(talk(path, {lengthPrefix(SingleInstance::maxMessageBytes + 1)}),
              QByteArray(1, SingleInstance::refusedTooLarge));
    QCoreApplication::processEvents();
    EXPECT_EQ(activated.count(), 0);

    // A message that arrives in pieces is read whole.
    const QByteArray ok = message(QByteArray("/ok.lunessawallpapers\0", 22));
    EXPECT_EQ(talk(path, {ok.left(2), ok.mid(2, 5), ok.mid(7)}), confirmed);
    QCoreApplication::processEvents();
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated.first().first().value<QList<QUrl>>(), QList<QUrl>{file("/ok.lunessawallpapers")});
    // The stalled one is refused once nothing more of it came for a while, and told so.
    char late = 0;
    EXPECT_TRUE(testing::spinUntil([&] {
        pollfd entry{stalled, POLLIN, 0};
        return ::poll(&entry, 1, 0) > 0;
    }));
    EXPECT_EQ(::recv(stalled, &late, 1, 0), 1);
    EXPECT_EQ(late, SingleInstance::refusedLate);
    ::close(stalled);
}

// What a launch says, collected from any thread.
class LaunchLog {
public:
    LaunchLog()
    {
        current = this;
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& line) {
            const std::lock_guard<std::mutex> locked(current->m_mutex);
            current->m_lines.append(line);
        });
    }
    ~LaunchLog()
    {
        qInstallMessageHandler(m_previous);
        current = nullptr;
    }
    LaunchLog(const LaunchLog&) = delete;
    LaunchLog& operator=(const LaunchLog&) = delete;

    QString text() const
    {
        const std::lock_guard<std::mutex> locked(m_mutex);
        return m_lines.join(u'\n');
    }

private:
    static inline LaunchLog* current = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

// A running Lunessa played by a script on a thread of its own: it holds the
// running lock for its whole life, listens, and answers every launch alike.
class ScriptedListener {
public:
    enum class Reply { refuseTooLarge, refuseLate, silent, close };

    ScriptedListener(const QString& path, Reply reply)
        : m_path(path)
    {
        m_lock = ::open(QFile::encodeName(path + QStringLiteral(".running")).constData(), O_RDWR | O_CREAT | O_CLOEXEC,
                        0600);
        EXPECT_EQ(::flock(m_lock, LOCK_EX | LOCK_NB), 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, QFile::encodeName(path).constData());
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(m_listener, 16), 0);
        m_thread = std::thread([this, reply] { serve(reply); });
    }
    ~ScriptedListener()
    {
        m_stop = true;
        m_thread.join();
        for (const int fd : m_held)
            ::close(fd);
        ::close(m_listener);
        ::unlink(QFile::encodeName(m_path).constData());
        ::close(m_lock);
    }
    ScriptedListener(const ScriptedListener&) = delete;
    ScriptedListener& operator=(const ScriptedListener&) = delete;

    int connections() const { return m_connections; }

private:
    static bool receive(int fd, char* into, size_t length)
    {
        while (length > 0) {
            const ssize_t n = ::recv(fd, into, length, 0);
            if (n <= 0)
                return false;
            into += n;
            length -= size_t(n);
        }
        return true;
    }

    void serve(Reply reply)
    {
        while (!m_stop) {
            pollfd entry{m_listener, POLLIN, 0};
            if (::poll(&entry, 1, 20) <= 0)
                continue;
            const int fd = ::accept(m_listener, nullptr, nullptr);
            if (fd < 0)
                continue;
            ++m_connections;
            QByteArray prefix(4, '\0');
            if (receive(fd, prefix.data(), 4) && reply != Reply::refuseTooLarge) {
                QByteArray payload(qsizetype(qFromBigEndian<quint32>(prefix.constData())), '\0');
                receive(fd, payload.data(), size_t(payload.size()));
            }
            const char answer = reply == Reply::refuseTooLarge ? SingleInstance::refusedTooLarge
                                                                : SingleInstance::refusedLate;
            if (reply == Reply::refuseTooLarge || reply == Reply::refuseLate)
                ::send(fd, &answer, 1, MSG_NOSIGNAL);
            if (reply == Reply::silent)
                m_held.append(fd);
            else
                ::close(fd);
        }
    }

    QString m_path;
    int m_lock = -1;
    int m_listener = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    QList<int> m_held;
    std::thread m_thread;
};

// A running Lunessa that does not take a launch's documents (it refuses
// them, is too busy to answer, or closes the connection) is not quitting: the
// launch ends at once, never waits for it to end, and says what became of
// its documents.
TEST(SingleInstance, ALaunchTheRunningOneDoesNotTakeEndsAtOnceAndSaysWhy)
{
    using Reply = ScriptedListener::Reply;
    const struct {
        Reply reply;
        const char* said;
    } cases[] = {
        {Reply::refuseTooLarge,
         R"(The running Lunessa did not take "/home/u/Set.lunessawallpapers": their message was longer than it accepts)"},
        {Reply::refuseLate,
         R"(The running Lunessa did not take "/home/u/Set.lunessawallpapers": nothing more of their message came for 3 seconds)"},
        {Reply::silent,
         R"(Handed "/home/u/Set.lunessawallpapers" to the running Lunessa; it is busy and takes them up when it can)"},
        {Reply::close, R"(The running Lunessa closed the connection without taking "/home/u/Set.lunessawallpapers")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("lunessa.socket"));
        const ScriptedListener running(path, c.reply);
        const LaunchLog log;
        SingleInstance launch(path);
        launch.setEndingWait(std::chrono::seconds(20));
        QElapsedTimer claiming;
        claiming.start();
        EXPECT_EQ(launch.claim({file("/home/u/Set.lunessawallpapers")}), SingleInstance::Role::forwarded);
        // Only a busy one is waited for, and only for its answer.
        EXPECT_LT(claiming.elapsed(), SingleInstance::timeoutMs + 2000);
        EXPECT_TRUE(log.text().contains(QString::fromUtf8(c.said))) << log.text().toStdString();
        EXPECT_FALSE(log.text().contains(QLatin1String("quitting"))) << log.text().toStdString();
        EXPECT_LE(running.connections(), 3);
    }
}

// An "Open with" of a large selection: the documents that fit in one message
// reach the running Lunessa at once; the launch names the rest.
TEST(SingleInstance, ALargeSelectionHandsOverWhatFitsAndNamesTheRest)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("lunessa.socket"));
    SingleInstance first(path);
    ASSERT_EQ(first.claim({}), SingleInstance::Role::primary);
    QSignalSpy activated(&first, &SingleInstance::activated);

    const auto photograph = [](int i) {
        return QUrl::fromLocalFile(
            QStringLiteral("/home/u/Pictures/A selection of many photographs/photograph-%1.jpg").arg(i, 5, 10, QLatin1Char('0')));
    };
    QList<QUrl> documents;
    for (int i = 0; i < 20000; ++i)
        documents.append(photograph(i));
    const qsizetype fit = SingleInstance::documentsThatFit(documents);
    ASSERT_GT(fit, 10000);
    ASSERT_LT(fit, documents.size());
    EXPECT_LE(SingleInstance::encodeMessage(documents.first(fit)).size() - 4, SingleInstance::maxMessageBytes);
    EXPECT_GT(SingleInstance::encodeMessage(documents.first(fit + 1)).size() - 4, SingleInstance::maxMessageBytes);

    const LaunchLog log;
    QFuture<SingleInstance::Role> later = onAnotherThread([&] {
        SingleInstance launch(path);
        launch.setEndingWait(std::chrono::seconds(10));
        return launch.claim(documents);
    });
    ASSERT_TRUE(activated.wait(60000));
    EXPECT_EQ(later.result(), SingleInstance::Role::forwarded);
    EXPECT_EQ(activated.first().first().value<QList<QUrl>>(), documents.first(fit));
    const QString leftOut = QStringLiteral("%1 documents, from \"%2\" to \"%3\" were not handed to the running Lunessa")
                                .arg(documents.size() - fit)
                                .arg(photograph(int(fit)).toLocalFile(), photograph(19999).toLocalFile());
    EXPECT_TRUE(log.text().contains(leftOut)) << log.text().toStdString();
}

// The first process quits: it stops listening but lives on for a while (it
// may still write to the library). A launch meanwhile neither hands it its
// documents nor starts beside it: it waits, and takes the first one's place
// once that has ended; a launch after that hands its documents to it.
TEST(SingleInstance, ALaunchWaitsForAQuittingProcessToEnd)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("lunessa.socket"));
    auto first = std::make_unique<SingleInstance>(path);
    ASSERT_EQ(first->claim({}), SingleInstance::Role::primary);
    QSignalSpy activated(first.get(), &SingleInstance::activated);

    // A launch whose message is not whole yet when the quit begins is closed unanswered.
    const int unanswered = connectTo(path);
    ASSERT_GE(unanswered, 0);
    ASSERT_EQ(::send(unanswered, "\0\0", 2, MSG_NOSIGNAL), 2);
    QCoreApplication::processEvents();
    first->stopListening();
    EXPECT_FALSE(QFileInfo::exists(path));
    char byte = 0;
    const ssize_t answer = ::recv(unanswered, &byte, 1, 0);
    EXPECT_TRUE(answer == 0 || (answer < 0 && errno == ECONNRESET)) << answer; // accepted, or still queued
    ::close(unanswered);

    static std::atomic<int> waits{0};
    waits = 0;
    const QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
              if (message.startsWith(QLatin1String("Waiting for the Lunessa that is quitting")))
                  ++waits;
          });
    const QList<QUrl> documents{file("/home/u/Set.lunessawallpapers")};
    // While it runs, a launch waits; at the end of its wait it does not start.
    EXPECT_EQ(onAnotherThread([&] {
        SingleInstance impatient(path);
        impatient.setEndingWait(std::chrono::milliseconds(200));
        return impatient.claim(documents);
    }).result(),
        SingleInstance::Role::stillEnding);
    EXPECT_EQ(waits, 1);

    // Once it has ended, a launch that waited takes its place.
    QFuture<SingleInstance::Role> waiting = onAnotherThread([&] { return SingleInstance(path).claim(documents); });
    ASSERT_TRUE(testing::spinUntil([&] { return waits == 2; }));
    EXPECT_FALSE(waiting.isFinished());
    QCoreApplication::processEvents();
    EXPECT_EQ(activated.count(), 0);
    first.reset();
    EXPECT_EQ(waiting.result(), SingleInstance::Role::primary);
    qInstallMessageHandler(previous);
}

// Another local user who made the socket's folder first (its mode, or a link
// to a folder of theirs, gives it away) could listen in our place and take
// the documents: the launch runs alone instead. The lock file is never
// followed through a link.
TEST(SingleInstance, OnlyAPrivateFolderOfTheUserHoldsTheSocket)
{
    QTemporaryDir root;
    const QString open = root.filePath(QStringLiteral("open"));
    const QString linked = root.filePath(QStringLiteral("linked"));
    const QString missing = root.filePath(QStringLiteral("made/here"));
    ASSERT_TRUE(QDir().mkpath(open));
    ASSERT_TRUE(QFile::setPermissions(open, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                | QFileDevice::ReadOther | QFileDevice::WriteOther
                                                | QFileDevice::ExeOther));
    ASSERT_TRUE(QFile::link(root.path(), linked));
    for (const QString& folder : {open, linked}) {
        SCOPED_TRACE(folder.toStdString());
        SingleInstance instance(QDir(folder).filePath(QStringLiteral("lunessa.socket")));
        EXPECT_EQ(instance.claim({}), SingleInstance::Role::failed);
        EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).isEmpty()
                    || folder == linked);
        EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("lunessa.socket"))));
    }

    // A missing folder is made for this user alone.
    SingleInstance made(QDir(missing).filePath(QStringLiteral("lunessa.socket")));
    ASSERT_EQ(made.claim({}), SingleInstance::Role::primary);
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(missing).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A link at the lock file's place is not followed to create its target.
    QTemporaryDir mine;
    const QString target = root.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QFile::link(target, mine.filePath(QStringLiteral("lunessa.socket.lock"))));
    SingleInstance linkedLock(mine.filePath(QStringLiteral("lunessa.socket")));
    EXPECT_EQ(linkedLock.claim({}), SingleInstance::Role::primary);
    EXPECT_FALSE(QFileInfo::exists(target));
}

LunessaApp::Options testOptions()
{
    LunessaApp::Options options;
    options.usesSystemTray = false;
    options.makeUpdates = [] {
        return std::make_unique<Updates>(std::make_unique<UpdaterController>(
            std::make_unique<Updater>(QUrl(), QVersionNumber(1, 0, 0), UserDefaults::inMemory()), false));
    };
    return options;
}

class LunessaAppTest : public testing::WallpaperEngineTest {
protected:
    std::function<std::unique_ptr<WallpaperManager>()> engineFactory()
    {
        return [this] { return std::make_unique<WallpaperManager>(services(), PresetStore(library())); };
    }
};

TEST_F(LunessaAppTest, ForwardedDocumentsReachTheEngineThroughTheMainWindow)
{
    LunessaApp app(engineFactory(), testOptions());
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("lunessa.socket"));
    SingleInstance instance(path);
    ASSERT_EQ(instance.claim({}), SingleInstance::Role::primary);
    QObject::connect(&instance, &SingleInstance::activated, &app, &LunessaApp::openDocuments);

    const QList<QUrl> documents{file("/home/u/Set.lunessawallpapers")};
    QSignalSpy activated(&instance, &SingleInstance::activated);
    QFuture<SingleInstance::Role> later = onAnotherThread([&] { return SingleInstance(path).claim(documents); });
    ASSERT_TRUE(activated.wait(5000));
    later.waitForFinished();
    // The archive does not exist: the engine tried to import it and says so.
    ASSERT_TRUE(testing::spinUntil([&] { return app.manager().lastError().has_value(); }));
    EXPECT_EQ(app.manager().lastError(), QStringLiteral("That file couldn't be read."));
    ASSERT_NE(app.mainWindow(), nullptr);
    EXPECT_TRUE(app.mainWindow()->isVisible());

    // Only one main window, whatever asks for it.
    MainWindow* window = app.mainWindow();
    app.showMainWindow();
    app.openDocuments({});
    EXPECT_EQ(app.mainWindow(), window);
}

TEST_F(LunessaAppTest, OwnsOneOfEachAndQuitsOnLastWindowWithoutATray)
{
    UserDefaults::setStandard(UserDefaults::inMemory());
    AppSettings::resetShared();
    {
    LunessaApp app(engineFactory(), testOptions());
    EXPECT_EQ(&app.settings(), &AppSettings::shared());
    EXPECT_EQ(app.navigation().route(), AppRoute::gallery());
    EXPECT_EQ(app.hasTrayIcon(), false);
    EXPECT_TRUE(QApplication::quitOnLastWindowClosed());
    ASSERT_NE(app.menuBarMenu(), nullptr);

    app.showMainWindow();
    const QList<QAction*> commands = app.mainWindow()->applicationMenu()->actions();
    ASSERT_GE(commands.size(), 2);
    EXPECT_EQ(commands[0]->text(), QStringLiteral("About Lunessa"));
    EXPECT_EQ(commands[1]->text(), QStringLiteral("Check for Updates…"));
    EXPECT_FALSE(commands[1]->isEnabled());

    // Closing the main window while another is open destroys it; opening it
    // again makes a fresh one.
    app.showAboutWindow();
    app.mainWindow()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(app.mainWindow(), nullptr);
    app.showMainWindow();
    EXPECT_NE(app.mainWindow(), nullptr);

    app.showSettingsWindow();
    QWidget* about = app.aboutWindow();
    app.showAboutWindow();
    EXPECT_EQ(app.aboutWindow(), about);
    EXPECT_NE(app.settingsWindow(), nullptr);

    // Closing the last window is the Quit command: the window stays until
    // the quit has let the work end, and closes then.
    app.aboutWindow()->close();
    app.settingsWindow()->close();
    const QObject timers; // none outlives the test
    QTimer::singleShot(0, &timers, [&app] { app.mainWindow()->close(); });
    QTimer::singleShot(3000, &timers, [] { QCoreApplication::exit(2); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_NE(app.mainWindow(), nullptr);
    EXPECT_TRUE(app.mainWindow()->isVisible());
    app.finishBeforeExit();
    EXPECT_EQ(app.mainWindow(), nullptr);
    }
    AppSettings::resetShared();
    UserDefaults::setStandard(nullptr);
}

} // namespace
} // namespace lunessa
