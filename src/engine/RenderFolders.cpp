// The render folders, the pruning after an apply and the start-up clean-up.

#include "engine/WallpaperManager.h"

#include "engine/DynamicRendering.h"
#include "model/LibraryFileNames.h"
#include "model/WallpaperArchive.h"
#include "model/WallpaperFilenames.h"
#include "platform/formats/Uuid.h"
#include "platform/system/Log.h"
#include "platform/system/RegularFile.h"
#include "platform/system/WorkerRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>

namespace lunessa {

namespace {

// Left in the library once a presets file that could not be read was moved
// aside; see markPresetsMovedAside().
constexpr const char* kPresetsMovedAsideMarker = ".lunessa_presets_moved_aside";

void makeFolder(const QString& path)
{
    if (!QFileInfo::exists(path))
        QDir().mkpath(path);
}

// Every entry of the folder, hidden ones included; none when it cannot be listed.
std::optional<QStringList> listFolder(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isDir() || !info.isReadable() || !info.isExecutable())
        return std::nullopt;
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                QDir::Unsorted);
}

// Removes a file, or a folder with its contents, never following links.
QString removeItem(const QString& path)
{
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::path(path.toStdString()), error);
    return error ? QString::fromStdString(error.message()) : QString();
}

} // namespace

QString WallpaperManager::renderFolder(const QString& name) const
{
    QString path = QDir(libraryDirectory()).filePath(name);
    makeFolder(path);
    return path;
}

QString WallpaperManager::staticRenderFolder() const
{
    return renderFolder(QLatin1String(kStaticRenderFolderName));
}

QString WallpaperManager::dynamicRenderRoot() const
{
    return renderFolder(QLatin1String(kDynamicRenderFolderName));
}

QString WallpaperManager::dynamicRenderFolder(const QUuid& presetId) const
{
    QString path = QDir(dynamicRenderRoot()).filePath(uuidString(presetId));
    makeFolder(path);
    return path;
}

QString WallpaperManager::dynamicRenderFolderForApply(const QUuid& presetId) const
{
    for (const SavedPreset& preset : m_presets) {
        if (preset.id == presetId)
            return dynamicRenderFolder(presetId);
    }
    QString path = QDir(dynamicRenderRoot()).filePath(QLatin1String(kUnsavedRenderFolderName));
    makeFolder(path);
    return path;
}

void WallpaperManager::removeOldWallpaperFiles(const QString& folder, const RenderResults& results,
                                               const QSet<quint32>& succeeded, const RenderFileChoice& choice)
{
    if (m_connectedScreens.isEmpty())
        return;
    const std::optional<QStringList> names = listFolder(folder);
    if (!names)
        return;

    QHash<quint32, QString> keeping;
    for (quint32 id : succeeded) {
        const auto found = results.constFind(id);
        if (found != results.constEnd() && found->ok())
            keeping.insert(id, QFileInfo(found->file).fileName());
    }
    QList<quint32> connected;
    for (const DisplayInfo& info : m_connectedScreens)
        connected.append(info.displayID);
    const bool allSucceeded = succeeded.size() == m_connectedScreens.size();

    const QDir dir(folder);
    for (const QString& name : choice(*names, connected, keeping, allSucceeded)) {
        const QString error = removeItem(dir.filePath(name));
        if (!error.isEmpty())
            qCWarning(lcWallpaper).noquote()
                << QStringLiteral("Removing wallpaper file %1 failed: %2").arg(name, error);
    }
}

void WallpaperManager::cleanupRenderFolders()
{
    // Only looked at, never created here.
    const QString root = QDir(m_store.directory()).filePath(QLatin1String(kDynamicRenderFolderName));
    const std::optional<QStringList> names = listFolder(root);
    if (!names)
        return;
    QList<QUuid> ids;
    for (const SavedPreset& preset : m_presets)
        ids.append(preset.id);
    // Only UUID names of no preset: the folder of unsaved work ("unsaved")
    // holds pictures a desktop may still show and is never an orphan. They go
    // with the other leftovers once the window shows, and only when every
    // render folder can be told to belong to a preset or to none.
    if (m_libraryAttributable) {
        const QDir dir(root);
        for (const QString& name : WallpaperFilenames::orphanRenderFolders(*names, ids))
            m_leftovers.append(Leftover{Leftover::Kind::renderFolder, name, dir.filePath(name)});
    }
    // The folders renders go to: a preset's own and the one of unsaved work.
    QStringList kept{QLatin1String(kUnsavedRenderFolderName)};
    for (const QUuid& id : std::as_const(ids))
        kept.append(uuidString(id));

    const quint64 appliesBefore = m_appliesBegun;
    // Through a watcher, not a continuation: the result is read here under
    // the lock the worker stored it with.
    auto* watcher = new QFutureWatcher<QStringList>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, appliesBefore] {
        const QStringList unfinished = watcher->result(); // paths of an interrupted apply's files
        watcher->deleteLater();
        // An apply begun since the listing writes files that are unfinished
        // for a while too: then they are left for the next start. Otherwise
        // no apply can begin while they go, here on the GUI thread.
        if (m_appliesBegun == appliesBefore && !unfinished.isEmpty()) {
            int removed = 0;
            for (const QString& path : unfinished)
                removed += QFile::remove(path) ? 1 : 0;
            qCInfo(lcWallpaper).noquote()
                << QStringLiteral("Removed %1 files of interrupted wallpaper renders").arg(removed);
        }
        Q_EMIT renderFolderCleanupFinished();
    });
    watcher->setFuture(runOnWorker([root, kept]() -> QStringList {
        QStringList unfinished;
        const QDir dir(root);
        for (const QString& name : kept) {
            const QString folder = dir.filePath(name);
            if (const std::optional<QStringList> files = listFolder(folder)) {
                for (const QString& file : unfinishedRenderFiles(*files))
                    unfinished.append(QDir(folder).filePath(file));
            }
        }
        workerCheckpoint("render-cleanup");
        return unfinished;
    }));
}

void WallpaperManager::markPresetsMovedAside(const QString& backupName)
{
    // Kept in the library itself, beside the pictures it protects, and
    // hidden: no stored name starts with a dot.
    QFile marker(QDir(m_store.directory()).filePath(QLatin1String(kPresetsMovedAsideMarker)));
    if (!marker.open(QIODevice::WriteOnly | QIODevice::Append) || marker.write(backupName.toUtf8() + '\n') < 0)
        qCWarning(lcWallpaper).noquote()
            << QStringLiteral("Could not note that the presets file was moved aside: %1").arg(marker.errorString());
    m_libraryAttributable = false;
}

void WallpaperManager::findInterruptedWork(bool presetsFileRead)
{
    const QString library = m_store.directory();
    const std::optional<QStringList> names = listFolder(library);
    // A presets file that was moved aside (its backup, or the note of it once
    // the backup is gone) may still name pictures and render folders the user
    // wants back: then none counts as unused, now or at any later start.
    const QString backupPrefix = QLatin1String(kPresetsFileName) + QStringLiteral(".bak");
    m_libraryAttributable = presetsFileRead && !m_presetsWriteBlocked && names
                         && std::none_of(names->cbegin(), names->cend(), [&](const QString& name) {
                                return name.startsWith(backupPrefix) || name == QLatin1String(kPresetsMovedAsideMarker);
                            });
    if (!names)
        return;
    // Only listed here: each name is looked at when its batch is made, after
    // the window shows, and what each one is on the disk on the worker.
    m_leftovers.reserve(m_leftovers.size() + names->size());
    for (const QString& name : *names)
        m_leftovers.append(Leftover{Leftover::Kind::unsorted, name, QString()});
}

std::optional<Leftover> WallpaperManager::sortLeftover(const Leftover& item) const
{
    if (item.kind != Leftover::Kind::unsorted)
        return item;
    const QString path = QDir(m_store.directory()).filePath(item.name);
    // The temporary files of an import and of an atomic write of the presets file.
    if (item.name.startsWith(QLatin1String(WallpaperArchive::importTemporaryPrefix))
        || RegularFile::isSaveFileTemporary(item.name, QLatin1String(kPresetsFileName)))
        return Leftover{Leftover::Kind::temporary, item.name, path};
    // A picture under a name we give ("<UUID>_<name>"), whether a preset
    // names it is asked next: a save or import that stopped before its
    // presets file was written.
    const qsizetype cut = item.name.indexOf(QLatin1Char('_'));
    if (m_libraryAttributable && cut == 36 && parseUuid(item.name.left(cut)).has_value()
        && isSafeLibraryFileName(item.name))
        return Leftover{Leftover::Kind::picture, item.name, path};
    return std::nullopt;
}

bool WallpaperManager::isStillLeftover(const Leftover& item)
{
    if (item.kind == Leftover::Kind::temporary)
        return true;
    // A load that failed since (the earlier library merged in, say) leaves
    // the presets unknown again.
    if (!m_libraryAttributable || m_presetsWriteBlocked)
        return false;
    if (m_leftoverNamesStale) {
        m_leftoverNamesInUse.clear();
        for (const SavedPreset& preset : std::as_const(m_presets)) {
            m_leftoverNamesInUse.insert(uuidString(preset.id));
            m_leftoverNamesInUse.insert(preset.imageFilename);
            for (const TimeVariant& variant : preset.timeVariants)
                m_leftoverNamesInUse.insert(variant.imageFilename);
        }
        m_leftoverNamesStale = false;
    }
    const std::optional<QUuid> id = item.kind == Leftover::Kind::renderFolder ? parseUuid(item.name) : std::nullopt;
    if (m_leftoverNamesInUse.contains(id ? uuidString(*id) : item.name))
        return false;
    return std::none_of(m_desktopPictures.cbegin(), m_desktopPictures.cend(),
                        [&](const RecordedPicture& picture) { return picture.file == item.path; });
}

void WallpaperManager::startLeftoverRemoval()
{
    if (m_leftoverRemovalStarted)
        return;
    m_leftoverRemovalStarted = true;
    removeNextLeftovers();
}

void WallpaperManager::removeNextLeftovers()
{
    // A batch small enough that a quit waits for it no longer than for a
    // few writes; the GUI thread checks each one just before it goes.
    constexpr qsizetype kBatch = 256;
    QList<Leftover> batch;
    while (m_leftoverNext < m_leftovers.size() && batch.size() < kBatch) {
        const std::optional<Leftover> item = sortLeftover(m_leftovers.at(m_leftoverNext++));
        if (item && isStillLeftover(*item))
            batch.append(*item);
    }
    if (batch.isEmpty()) {
        m_leftovers.clear();
        m_leftoverNext = 0;
        Q_EMIT leftoverRemovalFinished();
        return;
    }

    struct Outcome {
        int removed = 0;
        QStringList failures; // log lines
    };
    auto* watcher = new QFutureWatcher<Outcome>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        const Outcome outcome = watcher->result();
        watcher->deleteLater();
        for (const QString& failure : outcome.failures)
            qCWarning(lcWallpaper).noquote() << failure;
        if (outcome.removed > 0)
            qCInfo(lcWallpaper).noquote()
                << QStringLiteral("Removed %1 items left by interrupted work").arg(outcome.removed);
        removeNextLeftovers();
    });
    watcher->setFuture(runOnWorker([batch, stop = m_leftoverStop]() -> Outcome {
        Outcome outcome;
        workerCheckpoint("leftover-removal");
        for (const Leftover& item : batch) {
            if (stop->load())
                break;
            // Only what it was taken for: a regular file, or a folder; never
            // a link, whatever it leads to.
            struct stat info = {};
            if (::lstat(QFile::encodeName(item.path).constData(), &info) != 0)
                continue;
            const bool folder = item.kind == Leftover::Kind::renderFolder;
            if (folder ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode))
                continue;
            const QString error = removeItem(item.path);
            if (error.isEmpty())
                ++outcome.removed;
            else if (folder)
                outcome.failures.append(QStringLiteral("Removing render folder %1 failed: %2").arg(item.name, error));
            else
                outcome.failures.append(QStringLiteral("Removing %1 failed: %2").arg(item.name, error));
        }
        return outcome;
    }));
}

} // namespace lunessa
