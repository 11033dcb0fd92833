/*
 * Moves items to the Trash and asks the desktop's file manager to show items, reporting how each
 * attempt ended. Moving is synchronous: the place Qt reports for the item is checked against the
 * folder layout of a Trash, and the move is undone if it does not match. Revealing is
 * asynchronous: a D-Bus call goes out, and its reply handler either reports success or opens the
 * containing folder instead. The bus connection is made at the first reveal, unless one was passed
 * in, and kept for later ones.
 */
#include "platform/desktop/Workspace.h"

#include "platform/system/Log.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace lunessa {

namespace {

constexpr int kRevealTimeoutMs = 5000;

// Qt puts an item into "<trash>/files/<name>", where <trash> is
// $XDG_DATA_HOME/Trash, <top>/.Trash-<uid> or <top>/.Trash/<uid>.
bool looksLikeTrash(const QString& pathInTrash)
{
    const QFileInfo item(pathInTrash);
    const QDir files = item.dir();
    if (files.dirName() != QLatin1String("files"))
        return false;
    QDir trash = files;
    if (!trash.cdUp())
        return false;
    // For /home/u/.local/share/Trash/files/a.txt the folder above "files" is "Trash". For
    // /mnt/.Trash/1000/files/a.txt it is "1000", so the test has to go one more level up, to
    // ".Trash".
    const QString name = trash.dirName();
    if (name == QLatin1String("Trash") || name.startsWith(QLatin1String(".Trash-")))
        return true;
    QDir parent = trash;
    return parent.cdUp() && parent.dirName() == QLatin1String(".Trash");
}

} // namespace

SystemWorkspace::SystemWorkspace()
    : m_connectBus([] { return QDBusConnection::sessionBus(); })
    , m_openUrl([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
}

// m_connectBus stays empty here; revealInFileManager() calls it only while m_bus is unset, which
// this constructor rules out.
SystemWorkspace::SystemWorkspace(QDBusConnection bus, UrlOpener openUrl)
    : m_bus(std::move(bus))
    , m_openUrl(openUrl ? std::move(openUrl) : UrlOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); }))
{
}

Workspace::TrashResult SystemWorkspace::moveToTrash(const QString& path)
{
    TrashResult result;
    const QFileInfo item(path);
    // exists() follows links, so a link whose target is gone counts as absent; isSymLink() still
    // lets such a link be moved.
    if (path.isEmpty() || (!item.exists() && !item.isSymLink())) {
        result.error = QStringLiteral("there is nothing at %1 to move to the Trash").arg(path);
        return result;
    }
    // Without the data folder Qt finds no home Trash and drops the item into
    // the current folder instead, reporting success.
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataFolder.isEmpty() || !QDir().mkpath(dataFolder)) {
        result.error = QStringLiteral("the data folder %1 cannot be created, so there is no Trash").arg(dataFolder);
        return result;
    }
    QString inTrash;
    if (!QFile::moveToTrash(path, &inTrash)) {
        result.error = QStringLiteral("%1 could not be moved to the Trash").arg(path);
        return result;
    }
    if (inTrash.isEmpty() || !looksLikeTrash(inTrash)) {
        // Put it back rather than leave it somewhere the user will not look.
        if (!inTrash.isEmpty() && QFile::rename(inTrash, path)) {
            const QFileInfo moved(inTrash);
            // The info record lies beside the item's folder: for <dir>/files/a.txt it is
            // <dir>/info/a.txt.trashinfo. It is removed only once the item is back, when it would
            // describe nothing.
            QFile::remove(moved.dir().absoluteFilePath(QStringLiteral("../info/%1.trashinfo").arg(moved.fileName())));
        }
        result.error = QStringLiteral("no Trash folder was found for %1").arg(path);
        return result;
    }
    result.pathInTrash = inTrash;
    return result;
}

void SystemWorkspace::revealInFileManager(const QStringList& paths, RevealDone done)
{
    if (paths.isEmpty()) {
        if (done)
            done(RevealedBy::Nothing);
        return;
    }
    QStringList uris;
    for (const QString& p : paths)
        uris << QUrl::fromLocalFile(QFileInfo(p).absoluteFilePath()).toString(QUrl::FullyEncoded);
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(paths.first()).absolutePath());

    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << uris << QString();
    if (!m_bus)
        m_bus = m_connectBus();
    // A call left unanswered ends with an error after 5 seconds, so the fallback runs in that case
    // too.
    auto* watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(call, kRevealTimeoutMs));
    UrlOpener openUrl = m_openUrl;
    // The handler holds copies and no pointer to this object, so the workspace may be destroyed
    // before the reply arrives. The watcher has no parent and frees itself, through deleteLater()
    // because it is still emitting the signal.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, openUrl, folder, done = std::move(done)] {
                         watcher->deleteLater();
                         RevealedBy by = RevealedBy::FileManager;
                         if (watcher->isError()) {
                             qCInfo(lcGallery) << "No file manager showed the items:" << watcher->error().message()
                                               << "- opening" << folder.toLocalFile();
                             by = openUrl(folder) ? RevealedBy::FolderOpened : RevealedBy::Nothing;
                         }
                         if (done)
                             done(by);
                     });
}

} // namespace lunessa
