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
#include <QFileInfo>
#include <QFuture>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace lunessa {

namespace {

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
    // holds pictures a desktop may still show and is never an orphan.
    const QStringList orphans = WallpaperFilenames::orphanRenderFolders(*names, ids);
    // The folders renders go to: a preset's own and the one of unsaved work.
    QStringList kept{QLatin1String(kUnsavedRenderFolderName)};
    for (const QUuid& id : std::as_const(ids))
        kept.append(uuidString(id));

    struct Outcome {
        QList<QPair<QString, QString>> failures;
        QStringList unfinished; // paths of an interrupted apply's files
    };
    const quint64 appliesBefore = m_appliesBegun;
    // Through a watcher, not a continuation: the result is read here under
    // the lock the worker stored it with.
    auto* watcher = new QFutureWatcher<Outcome>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, appliesBefore] {
        const Outcome outcome = watcher->result();
        watcher->deleteLater();
        for (const auto& [name, error] : outcome.failures)
            qCWarning(lcWallpaper).noquote()
                << QStringLiteral("Removing render folder %1 failed: %2").arg(name, error);
        // An apply begun since the listing writes files that are unfinished
        // for a while too: then they are left for the next start. Otherwise
        // no apply can begin while they go, here on the GUI thread.
        if (m_appliesBegun == appliesBefore && !outcome.unfinished.isEmpty()) {
            int removed = 0;
            for (const QString& path : outcome.unfinished)
                removed += QFile::remove(path) ? 1 : 0;
            qCInfo(lcWallpaper).noquote()
                << QStringLiteral("Removed %1 files of interrupted wallpaper renders").arg(removed);
        }
        Q_EMIT renderFolderCleanupFinished();
    });
    watcher->setFuture(runOnWorker([root, orphans, kept]() -> Outcome {
        Outcome outcome;
        const QDir dir(root);
        for (const QString& name : orphans) {
            const QString error = removeItem(dir.filePath(name));
            if (!error.isEmpty())
                outcome.failures.append({name, error});
        }
        for (const QString& name : kept) {
            const QString folder = dir.filePath(name);
            if (const std::optional<QStringList> files = listFolder(folder)) {
                for (const QString& file : unfinishedRenderFiles(*files))
                    outcome.unfinished.append(QDir(folder).filePath(file));
            }
        }
        workerCheckpoint("render-cleanup");
        return outcome;
    }));
}

void WallpaperManager::removeInterruptedWork()
{
    // Without a presets file that was read, every picture would look unused;
    // the temporary files go all the same.
    const bool presetsKnown = !m_presetsWriteBlocked && QFileInfo::exists(m_store.filePath());
    const QString library = m_store.directory();
    const std::optional<QStringList> names = listFolder(library);
    if (!names)
        return;
    // A backup of a damaged presets file may still name pictures the user
    // wants back: then no picture counts as unused.
    const QString backupPrefix = QLatin1String(kPresetsFileName) + QStringLiteral(".bak");
    const bool keepPictures = !presetsKnown || std::any_of(names->cbegin(), names->cend(), [&](const QString& name) {
        return name.startsWith(backupPrefix);
    });
    QSet<QString> named;
    for (const SavedPreset& preset : std::as_const(m_presets)) {
        named.insert(preset.imageFilename);
        for (const TimeVariant& variant : preset.timeVariants)
            named.insert(variant.imageFilename);
    }
    for (const QString& name : *names) {
        const QString path = QDir(library).filePath(name);
        const QFileInfo info(path);
        if (!info.isFile() || info.isSymLink())
            continue;
        // The temporary files of an import and of an atomic write of the presets file.
        bool leftover = name.startsWith(QLatin1String(WallpaperArchive::importTemporaryPrefix))
                     || RegularFile::isSaveFileTemporary(name, QLatin1String(kPresetsFileName));
        // A picture under a name we give ("<UUID>_<name>") that no preset names:
        // a save or import that stopped before its presets file was written.
        if (!leftover && !keepPictures && !named.contains(name)) {
            const qsizetype cut = name.indexOf(QLatin1Char('_'));
            leftover = cut == 36 && parseUuid(name.left(cut)).has_value() && isSafeLibraryFileName(name);
        }
        if (leftover && QFile::remove(path))
            qCInfo(lcWallpaper).noquote() << QStringLiteral("Removed %1, left by interrupted work").arg(name);
    }
}

} // namespace lunessa
