// Archive export and import, opened documents, and the earlier library.
//
// Background work is started in a statement of its own and then awaited:
// GCC 12 destroys the captures of a lambda written inside a co_await
// expression twice.

#include "engine/WallpaperManager.h"

#include "model/ImportedWallpapersMessage.h"
#include "model/LegacyDataMigration.h"
#include "model/LibraryFileNames.h"
#include "model/PresetJson.h"
#include "model/WallpaperArchive.h"
#include "platform/desktop/Workspace.h"
#include "platform/system/Log.h"
#include "platform/system/Translations.h"
#include "platform/system/UserDefaults.h"
#include "platform/system/WorkerRun.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QPromise>
#include <QScopeGuard>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <memory>
#include <variant>

namespace lunessa {

namespace {

// Takes wallpapers out to an archive and brings them in from an archive or from an earlier library
// folder, then brings the engine's presets, last error and legacy flags up to date. The file work
// of export and import runs on a worker that gets copies of what it needs. Its failures come back
// as values, and the engine turns them into a sentence after the await. A QPointer is tested after
// an await before a member is touched, since the engine may be gone by then. openDocument leads to
// importWallpapers, which queues imports on m_importTurn and passes a directory on to
// importLegacyLibrary.
constexpr const char* kArchiveExtension = "lunessawallpapers";
// Once this is true, refreshLegacyState no longer asks for the import, though it still offers it.
constexpr const char* kBannerSuppressedKey = "legacyImportBannerSuppressed";

using ArchiveError = WallpaperArchive::ArchiveError;

// Makes two spellings of one folder compare equal, links included. canonicalFilePath is empty for
// a path that doesn't exist, so the absolute path stands in for it there.
QString resolvedFolder(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return QDir::cleanPath(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
}

// Runs an import in the document's own task; the engine is only used while it exists.
QCoro::Task<void> importOpenedDocument(QPointer<WallpaperManager> engine, QString path)
{
    if (!engine)
        co_return;
    const std::optional<QString> notice = co_await engine->importWallpapers(path);
    // Only a notice is passed on here; a failed import returns nullopt and has already put its
    // sentence in the last error.
    if (engine && notice)
        engine->setImportNotice(notice);
}

} // namespace

// The parameters are taken by value because the coroutine reads them after the caller's statement
// may have ended. The result is true only when the archive was written; false comes with a last
// error unless the engine is gone.
QCoro::Task<bool> WallpaperManager::exportPresets(QList<SavedPreset> presets, QString destination)
{
    const PendingWork::Hold pending = m_pendingWork->hold(QStringLiteral("exporting to %1").arg(destination));
    // Read here, on the engine's side, so that the worker touches no member.
    const QString library = libraryDirectory();
    QPointer<WallpaperManager> engine(this);
    auto exporting = runOnWorker([presets, library, destination]() -> std::optional<ArchiveError> {
            workerCheckpoint("archive-export");
            try {
                WallpaperArchive::exportArchive(presets, library, destination);
                return std::nullopt;
            } catch (const ArchiveError& archiveError) {
                return archiveError;
            } catch (const std::exception& other) {
                qCWarning(lcSharing).noquote()
                    << QStringLiteral("Exporting wallpapers failed: %1").arg(QString::fromUtf8(other.what()));
                // Any other exception is folded into cannotOpen and so ends in the general
                // sentence below; its own text goes to the log only.
                return ArchiveError::cannotOpen();
            }
        });
    const std::optional<ArchiveError> error = co_await exporting;
    if (!engine)
        co_return false;
    if (!error) {
        setLastError(std::nullopt);
        co_return true;
    }
    if (error->kind() == ArchiveError::Kind::missingImage)
        setLastError(tr("A picture this wallpaper uses is missing, so it couldn't be exported."));
    else
        setLastError(tr("The wallpapers couldn't be exported."));
    co_return false;
}

// Returns the notice to show, or nullopt when the import failed or the engine went away.
// Wallpapers that are already in the gallery count as a notice, not as a failure.
QCoro::Task<std::optional<QString>> WallpaperManager::importWallpapers(QString path)
{
    // One import at a time, each from the ids the one before left: two
    // imports of one archive (a double click on the document, the panel and
    // the document at once) would otherwise both take every wallpaper.
    const PendingWork::Hold pending = m_pendingWork->hold(QStringLiteral("importing %1").arg(path));
    QPointer<WallpaperManager> engine(this);
    auto turn = std::make_shared<QPromise<void>>();
    turn->start();
    QFuture<void> previous = m_importTurn;
    // The new turn becomes the tail of the queue before this import waits. With A running, B waits
    // for A's future and C, coming later, waits for B's, so no two run together.
    m_importTurn = turn->future();
    // Finishes the turn on every way out, early returns included. An unfinished turn would leave
    // the imports behind it waiting for good.
    const auto passTurn = qScopeGuard([turn] { turn->finish(); });
    // A default-constructed QFuture counts as finished, so an import with none before it goes
    // straight on.
    if (!previous.isFinished()) {
        co_await previous;
        if (!engine)
            co_return std::nullopt;
    }

    if (QFileInfo(path).isDir()) {
        // The turn is still held during this await, so a folder import and an archive import
        // exclude each other too.
        const std::optional<int> count = co_await importLegacyLibrary(path);
        if (!count)
            co_return std::nullopt;
        co_return importedWallpapersMessage(*count);
    }

    const QString library = libraryDirectory();
    QSet<QUuid> existing;
    // The ids are gathered only after the wait for the turn. Gathered earlier, they would lack
    // what the import before has just added, and the same wallpapers would be taken twice.
    for (const SavedPreset& preset : m_presets)
        existing.insert(preset.id);

    // The library could not be written: not the archive's fault.
    struct WriteFailed {};
    // The presets file has no room for the wallpapers: nothing was stored.
    struct NoRoom {
        QString why;
        QList<SavedPreset> refusedList;
    };
    using Outcome = std::variant<WallpaperArchive::ImportResult, ArchiveError, WriteFailed, NoRoom>;
    const QList<SavedPreset> current = m_presets;
    auto importing = runOnWorker([path, existing, library, current]() -> Outcome {
        workerCheckpoint("archive-import");
        // Checked once the archive's presets are read, before any picture is
        // stored: an import the presets file has no room for changes nothing.
        const auto checkRoom = [&current](const QList<SavedPreset>& incoming) {
            // The room is measured for the whole list to be stored: with 40 presets here and 3 in
            // the archive, 43 are tested.
            QList<SavedPreset> planned = current + incoming;
            // An empty answer means the list fits. Otherwise the throw leaves importArchive and is
            // caught just below, on the same worker.
            if (QString why = presetListOverflow(planned); !why.isEmpty())
                throw NoRoom{std::move(why), std::move(planned)};
        };
        try {
            return WallpaperArchive::importArchive(path, existing, library, std::nullopt, checkRoom);
        } catch (NoRoom& noRoom) {
            // NoRoom has no std::exception base, so the last handler would not catch it. It is
            // caught by non-const reference so that its list can be moved out.
            return std::move(noRoom);
        } catch (const ArchiveError& archiveError) {
            return archiveError;
        } catch (const WallpaperArchive::LibraryWriteError& writeError) {
            qCWarning(lcSharing).noquote()
                << QStringLiteral("Importing wallpapers failed: %1").arg(QString::fromUtf8(writeError.what()));
            return WriteFailed{};
        } catch (const std::exception& other) {
            qCWarning(lcSharing).noquote()
                << QStringLiteral("Importing wallpapers failed: %1").arg(QString::fromUtf8(other.what()));
            return ArchiveError::cannotOpen();
        }
    });
    const Outcome outcome = co_await importing;
    if (!engine)
        co_return std::nullopt;

    // The three failures are dealt with and returned from first; std::get further down would throw
    // if one of them were still in the variant.
    if (const auto* error = std::get_if<ArchiveError>(&outcome)) {
        switch (error->kind()) {
        case ArchiveError::Kind::noWallpapers:
            setLastError(tr("That file doesn't have Lunessa wallpapers in it."));
            break;
        case ArchiveError::Kind::tooLarge:
            setLastError(tr("That file is too large to import."));
            break;
        case ArchiveError::Kind::noRoom: {
            const QLocale locale;
            setLastError(tr("There isn't enough free space for these wallpapers: their pictures need %1, and the "
                            "disk of your library has room for %2.")
                             .arg(locale.formattedDataSize(qint64(error->neededBytes())),
                                  locale.formattedDataSize(qint64(error->roomBytes()))));
            break;
        }
        default:
            setLastError(tr("That file couldn't be read."));
            break;
        }
        co_return std::nullopt;
    }

    if (const auto* noRoom = std::get_if<NoRoom>(&outcome)) {
        // Gets the list that did not fit, current and incoming together, along with the reason.
        refuseOversizedPresets(noRoom->refusedList, noRoom->why);
        co_return std::nullopt;
    }

    if (std::holds_alternative<WriteFailed>(outcome)) {
        setLastError(tr("Those wallpapers couldn't be imported because their pictures couldn't be saved in your library."));
        co_return std::nullopt;
    }

    const WallpaperArchive::ImportResult& result = std::get<WallpaperArchive::ImportResult>(outcome);
    if (!result.added.isEmpty()) {
        // Adds to m_presets as it is now, not to the copy the worker was given, so a change made
        // during the await is kept. The write can therefore still fail after the room check has
        // passed.
        setPresets(m_presets + result.added);
        if (!writePresets()) {
            // The presets are gone from the list again; so go their pictures.
            removeUnnamedLibraryFiles(WallpaperArchive::referencedFileNames(result.added));
            co_return std::nullopt;
        }
        setLastError(std::nullopt);
        co_return importedWallpapersMessage(int(result.added.size()));
    }
    // Reached only when nothing was added. One wallpaper already there is enough for this notice,
    // even if others in the archive were unusable.
    if (result.alreadyThere > 0) {
        setLastError(std::nullopt);
        co_return tr("Those wallpapers are already in your gallery.");
    }
    // The two counts choose the sentence: unusable 0 blames missing pictures, unusable 2 with
    // incomplete 0 blames damaged settings, and unusable 1 with incomplete 3 names both.
    if (result.unusable == 0)
        setLastError(tr("Those wallpapers couldn't be imported because their pictures are missing."));
    else if (result.incomplete == 0)
        setLastError(tr("Those wallpapers couldn't be imported because their position or size settings are damaged."));
    else
        setLastError(tr("Those wallpapers couldn't be imported because their pictures are missing or their "
                        "position or size settings are damaged."));
    co_return std::nullopt;
}

void WallpaperManager::openDocument(const QString& path)
{
    // The case of the extension doesn't matter; a document with another extension is ignored
    // without an error.
    if (pathExtension(QFileInfo(path).fileName()).toLower() != QLatin1String(kArchiveExtension))
        return;
    // The task is not awaited: QCoro starts it at once and it runs on by itself, which is why it
    // gets a QPointer and not this.
    importOpenedDocument(QPointer<WallpaperManager>(this), path);
}

bool WallpaperManager::acceptsLegacyFolder(const QString& folder)
{
    // Both sides are resolved, so a link that leads to the library in use is refused as well.
    if (resolvedFolder(folder) == resolvedFolder(m_store.directory())) {
        setLastError(tr("Those are the wallpapers Lunessa uses now."));
        return false;
    }
    if (!LegacyDataMigration::hasPresetsFile(folder)) {
        setLastError(tr("That folder doesn't have Lunessa wallpapers in it."));
        return false;
    }
    setLastError(std::nullopt);
    return true;
}

// Takes no import turn of its own; importWallpapers holds one around this call. Returns the number
// of wallpapers imported, or nullopt with the last error set unless the engine is gone.
QCoro::Task<std::optional<int>> WallpaperManager::importLegacyLibrary(QString folder)
{
    if (!acceptsLegacyFolder(folder))
        co_return std::nullopt;

    const QString library = libraryDirectory();
    const bool completed = defaults().boolean(QLatin1String(LegacyDataMigration::kCompletedKey));
    const PendingWork::Hold pending = m_pendingWork->hold(QStringLiteral("importing %1").arg(folder));
    QPointer<WallpaperManager> engine(this);
    auto importing = runOnWorker([folder, library, completed] { return LegacyDataMigration::importLibrary(folder, library, completed); });
    const LegacyDataMigration::ImportRun run = co_await importing;
    if (!engine)
        co_return std::nullopt;
    // Stored whatever the outcome kind is, and before the switch, because refreshLegacyState reads
    // this key again.
    if (run.marksCompleted)
        defaults().set(QLatin1String(LegacyDataMigration::kCompletedKey), DefaultsValue(true));

    using Kind = LegacyDataMigration::ImportOutcome::Kind;
    switch (run.outcome.kind) {
    case Kind::imported:
        setLastError(std::nullopt);
        // The worker wrote to the library on disk, so the list in memory has to be read again.
        loadPresets();
        refreshLegacyState();
        co_return run.outcome.count;
    case Kind::noWallpapersFound:
        setLastError(tr("That folder doesn't have Lunessa wallpapers in it."));
        break;
    case Kind::unreadable:
        setLastError(tr("That folder couldn't be read."));
        break;
    case Kind::notSaved:
        // The library could not be written: the sentence of a failed presets write.
        setLastError(tr("Your presets couldn't be saved."));
        break;
    case Kind::libraryInUse:
        setLastError(tr("Those are the wallpapers Lunessa uses now."));
        break;
    case Kind::noRoom:
        setLastError(lunessa::tr("%n wallpapers couldn't be added because your library is full.", run.outcome.count));
        m_lastErrorDetail = libraryFullDetail();
        break;
    }
    co_return std::nullopt;
}

QCoro::Task<bool> WallpaperManager::removeLegacyLibrary(QString folder)
{
    bool removed = false;
    // Without a workspace nothing is removed, and the call ends in the same error as a failed
    // removal. There is no co_await in this method, so it is done before the caller gets the task.
    if (m_services.workspace)
        removed = LegacyDataMigration::removeLibrary(folder, m_store.directory(), defaults(), *m_services.workspace);
    if (!removed) {
        setLastError(tr("Those wallpapers couldn't be moved to the Trash."));
        co_return false;
    }
    setLastError(std::nullopt);
    refreshLegacyState();
    co_return true;
}

void WallpaperManager::refreshLegacyState()
{
    // QFileInfo::exists follows links and is false for one whose target is gone. The second test
    // keeps such a link counted as there, so that its removal can still be offered.
    const bool exists = m_legacyLibraryPath && !m_legacyLibraryPath->isEmpty()
                        && (QFileInfo::exists(*m_legacyLibraryPath) || QFileInfo(*m_legacyLibraryPath).isSymLink());
    UserDefaults& store = defaults();
    const bool migrated = store.boolean(QLatin1String(LegacyDataMigration::kCompletedKey));
    const bool suppressed = store.boolean(QLatin1String(kBannerSuppressedKey));
    const bool ownFile = QFileInfo::exists(QDir(m_store.directory()).filePath(QLatin1String(kPresetsFileName)));

    // With a library that exists, not migrated, no own presets file and no suppression, the import
    // is both needed and offered. An own presets file or the suppression leaves only the offer.
    // Once migrated, both go and the removal is offered instead.
    setNeedsLegacyImport(!suppressed && !migrated && exists && !ownFile);
    setCanOfferLegacyImport(exists && !migrated);
    setCanRemoveLegacyLibrary(exists && migrated);
}

void WallpaperManager::suppressLegacyImportBanner()
{
    defaults().set(QLatin1String(kBannerSuppressedKey), DefaultsValue(true));
    refreshLegacyState();
}

} // namespace lunessa
