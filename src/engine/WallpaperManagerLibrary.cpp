// Saving, updating and deleting presets with their library files.

#include "engine/WallpaperManager.h"

#include "engine/DynamicRendering.h"
#include "model/AppSettings.h"
#include "model/LibraryFileNames.h"
#include "model/PresetJson.h"
#include "platform/formats/Uuid.h"
#include "platform/system/Log.h"
#include "platform/system/RegularFile.h"
#include "platform/system/Translations.h"
#include "platform/system/WorkerRun.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <system_error>

namespace lunessa {

namespace {

// The copies of a save, made on a worker (values only): the stored name of
// each path in order, up to the first that failed (with the reason); paths in
// `library` itself are kept as they are when skipLibraryFiles is set (their
// stored name is then empty).
struct CopyOutcome {
    std::optional<QString> stored;
    QString error; // for the log
    bool skipped = false;
    // Of a failed copy: the side that failed and the system's reason.
    RegularFile::CopySide side = RegularFile::CopySide::target;
    QString why;
};

// Copies a source file into the library under the stored name drawn for it
// (never over an existing file). The stored name, or none with the reason in
// `outcome`.
std::optional<QString> copyIntoLibrary(
    const QString& library, const QString& source, const QString& stored, CopyOutcome& outcome)
{
    const std::optional<QString> target = libraryFilePath(library, stored);
    if (!target) {
        outcome.error = QStringLiteral("%1 is no valid library name").arg(stored);
        outcome.why = outcome.error;
        return std::nullopt;
    }
    if (!RegularFile::copy(source, *target, &outcome.why, &outcome.side)) {
        outcome.error = QStringLiteral("%1: %2").arg(source, outcome.why);
        return std::nullopt;
    }
    return stored;
}

// The user's words for a copy that failed: which picture could not be read,
// or that the library folder takes no files, with the system's reason.
QString copyFailureDetail(const CopyOutcome& outcome, const QString& source, const QString& library)
{
    if (outcome.side == RegularFile::CopySide::source)
        return lunessa::tr("The picture %1 can't be read (%2).").arg(QFileInfo(source).fileName(), outcome.why);
    return lunessa::tr("The library folder %1 takes no new files (%2).")
        .arg(QDir::toNativeSeparators(library), outcome.why);
}

// Fresh stored names for copies of `paths`, drawn before anything is copied
// so that the list naming them can be checked first.
QStringList drawStoredNames(const QStringList& paths)
{
    QStringList names;
    names.reserve(paths.size());
    for (const QString& path : paths)
        names.append(storedFileName(newUuid(), QFileInfo(path).fileName()));
    return names;
}

// The copies of a save, made only when the presets list that will name them
// stays within what the presets file takes.
struct PlannedCopies {
    QString tooLarge;               // why the list was refused (for the log); empty when it fits
    QList<SavedPreset> refusedList; // the list that was refused
    QList<CopyOutcome> outcomes;    // nothing is copied when the list was refused
};

// The presets list as it will be once `planned` is done: planned[i] names the
// copy of path i (stored), or keeps a library file as it is (skipped).
using PlannedList = std::function<QList<SavedPreset>(const QList<CopyOutcome>& planned)>;

PlannedCopies copyIfListFits(const QString& library, const QStringList& paths, const QStringList& names,
    bool skipLibraryFiles, const PlannedList& plannedList);

// The stored names of the copies that were made.
QStringList copiesMade(const QList<CopyOutcome>& outcomes)
{
    QStringList made;
    for (const CopyOutcome& done : outcomes) {
        if (done.stored)
            made.append(*done.stored);
    }
    return made;
}

QString canonicalFolder(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return QDir::cleanPath(canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical);
}

// Every file name the presets name, their own and their variants'.
QSet<QString> namedFiles(const QList<SavedPreset>& presets)
{
    QSet<QString> names;
    for (const SavedPreset& preset : presets) {
        names.insert(preset.imageFilename);
        for (const TimeVariant& variant : preset.timeVariants)
            names.insert(variant.imageFilename);
    }
    return names;
}

PlannedCopies copyIfListFits(const QString& library, const QStringList& paths, const QStringList& names,
    bool skipLibraryFiles, const PlannedList& plannedList)
{
    const QString canonicalLibrary = canonicalFolder(library);
    QList<CopyOutcome> plan;
    plan.reserve(paths.size());
    for (qsizetype i = 0; i < paths.size(); ++i) {
        CopyOutcome planned;
        if (skipLibraryFiles && canonicalFolder(QFileInfo(paths[i]).absolutePath()) == canonicalLibrary)
            planned.skipped = true;
        else
            planned.stored = names.value(i);
        plan.append(planned);
    }
    PlannedCopies result;
    QList<SavedPreset> list = plannedList(plan);
    result.tooLarge = presetListOverflow(list);
    if (!result.tooLarge.isEmpty()) {
        result.refusedList = std::move(list);
        return result;
    }
    for (qsizetype i = 0; i < paths.size(); ++i) {
        workerCheckpoint("library-copy");
        CopyOutcome outcome;
        if (plan[i].skipped) {
            outcome.skipped = true;
        } else {
            outcome.stored = copyIntoLibrary(library, paths[i], names.value(i), outcome);
        }
        const bool failed = !outcome.skipped && !outcome.stored;
        result.outcomes.append(outcome);
        if (failed)
            break;
    }
    return result;
}

} // namespace

void WallpaperManager::removeUnnamedLibraryFiles(const QStringList& names)
{
    const QString library = libraryDirectory();
    const QSet<QString> named = namedFiles(m_presets);
    for (const QString& name : names) {
        if (named.contains(name))
            continue;
        if (const std::optional<QString> path = libraryFilePath(library, name))
            QFile::remove(*path);
    }
}

void WallpaperManager::failCopy(const QString& sentence, const QString& detail)
{
    setLastError(sentence);
    m_lastErrorDetail = detail;
}

QCoro::Task<std::optional<QUuid>> WallpaperManager::savePreset(QString name, QString imagePath, bool isFlipped,
                                                               double offsetX, double offsetY, double scale,
                                                               double previewScale)
{
    // Copying a large photograph takes a while: on a worker.
    // The engine finishes a save whoever asked for it; only its own end stops it.
    const PendingWork::Hold pending = m_pendingWork->hold(QStringLiteral("saving wallpaper \"%1\"").arg(name));
    QPointer<WallpaperManager> self(this);
    const QString library = libraryDirectory();
    SavedPreset preset;
    preset.id = newUuid();
    preset.name = name;
    preset.imageFilename = drawStoredNames({imagePath}).first();
    preset.offsetX = offsetX;
    preset.offsetY = offsetY;
    preset.scale = scale;
    preset.previewScale = previewScale;
    preset.isFlipped = isFlipped;
    // The list is checked before the picture is copied: a save the presets
    // file has no room for leaves the library as it was.
    const QList<SavedPreset> planned = m_presets + QList<SavedPreset>{preset};
    QFuture<PlannedCopies> copying = runOnWorker([library, imagePath, planned, stored = preset.imageFilename] {
        return copyIfListFits(
            library, {imagePath}, {stored}, false, [&](const QList<CopyOutcome>&) -> const QList<SavedPreset>& { return planned; });
    });
    const PlannedCopies copied = co_await copying;
    if (!self)
        co_return std::nullopt;
    if (!copied.tooLarge.isEmpty()) {
        refuseOversizedPresets(copied.refusedList, copied.tooLarge);
        co_return std::nullopt;
    }
    const std::optional<QString> stored = copied.outcomes.value(0).stored;
    if (!stored) {
        qCWarning(lcWallpaper).noquote()
            << QStringLiteral("Saving preset image failed: %1").arg(copied.outcomes.value(0).error);
        failCopy(tr("The preset couldn't be saved."), copyFailureDetail(copied.outcomes.value(0), imagePath, library));
        co_return std::nullopt;
    }
    setPresets(m_presets + QList<SavedPreset>{preset});
    QCoro::Task<bool> writing = writePresetsOffThread();
    const bool written = co_await std::move(writing);
    if (!self)
        co_return std::nullopt;
    if (!written) {
        removeUnnamedLibraryFiles({*stored});
        co_return std::nullopt;
    }
    co_return preset.id;
}

QCoro::Task<QUuid> WallpaperManager::saveDynamicPreset(QString name, QStringList imagePaths, QList<int> hours,
                                                       QList<int> minutes, QList<QPointF> offsets, double previewScale,
                                                       QList<double> scales, QList<bool> flips, bool isAppearanceBased,
                                                       std::optional<int> rotationMinutes)
{
    const QUuid id = newUuid();
    const PendingWork::Hold pending = m_pendingWork->hold(QStringLiteral("saving wallpaper \"%1\"").arg(name));
    QPointer<WallpaperManager> self(this);
    const QString library = libraryDirectory();
    const QStringList names = drawStoredNames(imagePaths);

    QList<TimeVariant> variants;
    for (qsizetype i = 0; i < imagePaths.size(); ++i) {
        TimeVariant variant;
        variant.id = newUuid();
        variant.imageFilename = names[i];
        // The caller passes a time per image; a missing one counts as midnight.
        variant.hour = i < hours.size() ? hours[i] : 0;
        variant.minute = i < minutes.size() ? minutes[i] : 0;
        variant.offsetX = i < offsets.size() ? offsets[i].x() : 0;
        variant.offsetY = i < offsets.size() ? offsets[i].y() : 0;
        variant.scale = i < scales.size() ? scales[i] : 1;
        variant.previewScale = previewScale;
        variant.isFlipped = i < flips.size() ? flips[i] : false;
        variants.append(variant);
    }
    sortVariantsByTime(variants);

    SavedPreset preset;
    preset.id = id;
    preset.name = name;
    preset.imageFilename = variants.isEmpty() ? QString() : variants.first().imageFilename;
    preset.offsetX = offsets.isEmpty() ? 0 : offsets.first().x();
    preset.offsetY = offsets.isEmpty() ? 0 : offsets.first().y();
    preset.scale = scales.isEmpty() ? 1 : scales.first();
    preset.previewScale = previewScale;
    preset.isFlipped = flips.isEmpty() ? false : flips.first();
    preset.isDynamic = true;
    preset.timeVariants = variants;
    preset.isAppearanceBased = isAppearanceBased;
    preset.rotationMinutes = isAppearanceBased ? std::nullopt : rotationMinutes;

    const QList<SavedPreset> planned = m_presets + QList<SavedPreset>{preset};
    QFuture<PlannedCopies> copying = runOnWorker([library, imagePaths, names, planned] {
        return copyIfListFits(library, imagePaths, names, false, [&](const QList<CopyOutcome>&) -> const QList<SavedPreset>& { return planned; });
    });
    const PlannedCopies copied = co_await copying;
    if (!self)
        co_return QUuid();
    if (!copied.tooLarge.isEmpty()) {
        refuseOversizedPresets(copied.refusedList, copied.tooLarge);
        co_return QUuid();
    }

    // All or nothing: a preset missing some of its pictures is not what the
    // user saved (one that lost them all could never be shown), and the
    // editor keeps the work to save again.
    for (qsizetype i = 0; i < imagePaths.size(); ++i) {
        if (copied.outcomes.value(i).stored)
            continue;
        qCWarning(lcWallpaper).noquote() << QStringLiteral("Copying image %1 for dynamic preset failed: %2")
                                                .arg(i)
                                                .arg(copied.outcomes.value(i).error);
        removeUnnamedLibraryFiles(copiesMade(copied.outcomes));
        failCopy(tr("One of the preset images couldn't be saved."),
            copyFailureDetail(copied.outcomes.value(i), imagePaths[i], library));
        co_return QUuid();
    }
    setPresets(m_presets + QList<SavedPreset>{preset});
    QCoro::Task<bool> writing = writePresetsOffThread();
    const bool written = co_await std::move(writing);
    if (!self)
        co_return QUuid();
    if (!written) {
        removeUnnamedLibraryFiles(names);
        co_return QUuid();
    }
    co_return id;
}

QCoro::Task<std::optional<QList<TimeVariant>>> WallpaperManager::updatePresetImages(QList<TimeVariant> variants,
    QStringList imagePaths, std::function<QList<SavedPreset>(const QList<TimeVariant>&)> plannedList)
{
    const PendingWork::Hold pending = m_pendingWork->hold(QStringLiteral("copying images into the library"));
    QPointer<WallpaperManager> self(this);
    const QString library = libraryDirectory();
    const QStringList paths = imagePaths.mid(0, std::min(variants.size(), imagePaths.size()));
    const QStringList names = drawStoredNames(paths);
    // The variants as they are named once the copies of `planned` are made.
    const auto named = [](QList<TimeVariant> out, const QList<CopyOutcome>& planned) {
        for (qsizetype i = 0; i < planned.size(); ++i) {
            if (!planned[i].skipped && planned[i].stored)
                out[i].imageFilename = *planned[i].stored;
        }
        return out;
    };
    QFuture<PlannedCopies> copying = runOnWorker([library, paths, names, variants, plannedList, named] {
        return copyIfListFits(library, paths, names, true, [&](const QList<CopyOutcome>& planned) {
            return plannedList ? plannedList(named(variants, planned)) : QList<SavedPreset>();
        });
    });
    const PlannedCopies copied = co_await copying;
    if (!self)
        co_return std::nullopt;
    if (!copied.tooLarge.isEmpty()) {
        refuseOversizedPresets(copied.refusedList, copied.tooLarge);
        co_return std::nullopt;
    }
    QList<TimeVariant> out = variants;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        CopyOutcome notCopied;
        notCopied.error = notCopied.why = QStringLiteral("not copied");
        const CopyOutcome outcome = copied.outcomes.value(i, notCopied);
        if (outcome.skipped)
            continue;  // already a library file
        if (!outcome.stored) {
            qCWarning(lcWallpaper).noquote()
                << QStringLiteral("Copying an added image into the library failed: %1").arg(outcome.error);
            // The copies made before the failure belong to nothing.
            removeUnnamedLibraryFiles(copiesMade(copied.outcomes));
            failCopy(tr("One of the images couldn't be saved, so the wallpaper was left as it was."),
                copyFailureDetail(outcome, paths[i], library));
            co_return std::nullopt;
        }
        out[i].imageFilename = *outcome.stored;
    }
    co_return out;
}

namespace {

// `list` with `edited` in place of the preset of its id (a rename made in the
// list meanwhile kept when nameAtStart differs from it); unchanged when the
// list holds no such preset.
QList<SavedPreset> withEdited(QList<SavedPreset> list, SavedPreset edited, const std::optional<QString>& nameAtStart)
{
    const auto found = std::find_if(list.begin(), list.end(), [&](const SavedPreset& p) { return p.id == edited.id; });
    if (found == list.end())
        return list;
    if (nameAtStart && found->name != *nameAtStart)
        edited.name = found->name;
    *found = std::move(edited);
    return list;
}

} // namespace

QCoro::Task<std::optional<SavedPreset>> WallpaperManager::updatePreset(SavedPreset edited, QStringList imagePaths)
{
    const PendingWork::Hold pending =
        m_pendingWork->hold(QStringLiteral("saving wallpaper \"%1\"").arg(edited.name));
    QPointer<WallpaperManager> self(this);
    // The name as it was when the save started: a rename made elsewhere (the
    // gallery) while the pictures are copied is newer than the editor's name.
    std::optional<QString> nameAtStart;
    for (const SavedPreset& p : std::as_const(m_presets)) {
        if (p.id == edited.id)
            nameAtStart = p.name;
    }
    // The list is checked before any picture is copied: an edit the presets
    // file has no room for leaves the library as it was.
    auto plannedList = [snapshot = m_presets, edited, nameAtStart](const QList<TimeVariant>& variants) {
        SavedPreset planned = edited;
        planned.timeVariants = variants;
        if (!variants.isEmpty())
            planned.imageFilename = variants.first().imageFilename;
        return withEdited(snapshot, planned, nameAtStart);
    };
    QCoro::Task<std::optional<QList<TimeVariant>>> copying
        = updatePresetImages(edited.timeVariants, imagePaths, plannedList);
    const std::optional<QList<TimeVariant>> stored = co_await std::move(copying);
    if (!self || !stored)
        co_return std::nullopt;
    QStringList copies;
    for (qsizetype i = 0; i < stored->size(); ++i) {
        if ((*stored)[i].imageFilename != edited.timeVariants[i].imageFilename)
            copies.append((*stored)[i].imageFilename);
    }
    edited.timeVariants = *stored;
    if (!edited.timeVariants.isEmpty())
        edited.imageFilename = edited.timeVariants.first().imageFilename;

    // The list as it is now: the preset may have been deleted while the images
    // were copied.
    const bool present
        = std::any_of(m_presets.cbegin(), m_presets.cend(), [&](const SavedPreset& p) { return p.id == edited.id; });
    if (!present) {
        qCWarning(lcWallpaper).noquote()
            << QStringLiteral("Updating preset %1 failed: it was deleted meanwhile").arg(uuidString(edited.id));
        removeUnnamedLibraryFiles(copies);
        setLastError(tr("The preset couldn't be saved because it was deleted meanwhile."));
        co_return std::nullopt;
    }
    const QList<SavedPreset> updated = withEdited(m_presets, edited, nameAtStart);
    for (const SavedPreset& p : updated) {
        if (p.id == edited.id)
            edited = p;
    }
    setPresets(updated);
    QCoro::Task<bool> writing = writePresetsOffThread();
    const bool written = co_await std::move(writing);
    if (!self)
        co_return std::nullopt;
    if (!written) {
        removeUnnamedLibraryFiles(copies);
        co_return std::nullopt;
    }
    co_return edited;
}

bool WallpaperManager::deletePreset(const SavedPreset& given)
{
    // The caller may pass an element of presets(), which the new list replaces.
    const SavedPreset preset = given;
    const QString library = libraryDirectory();

    QList<SavedPreset> remaining = m_presets;
    bool found = false;
    for (qsizetype i = 0; i < remaining.size(); ++i) {
        if (remaining[i].id == preset.id) {
            remaining.removeAt(i);
            found = true;
            break;
        }
    }
    // The list is written first: a preset whose removal did not reach the
    // file keeps its image and renders.
    if (found) {
        setPresets(remaining);
        if (!writePresets())
            return false;
    }

    // A duplicated preset names the same files: a file goes only when no
    // remaining preset names it. Unsafe or empty names name no file.
    if (!namedFiles(remaining).contains(preset.imageFilename)) {
        if (const std::optional<QString> path = libraryFilePath(library, preset.imageFilename))
            QFile::remove(*path);
    }
    {
        const QString folder =
            QDir(QDir(library).filePath(QLatin1String(kDynamicRenderFolderName))).filePath(uuidString(preset.id));
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(folder).toStdString()), ignored);
        stopFollowingPicturesIn(folder);
    }

    if (m_activePresetId == preset.id)
        setActivePreset(std::nullopt);

    QSet<QUuid> keeping;
    for (const SavedPreset& p : m_presets)
        keeping.insert(p.id);
    AppSettings& appSettings = settings();
    appSettings.modifyDisplaySetupAssignments(
        [&keeping](DisplaySetupAssignments& assignments) { assignments.removeEntries(keeping); });
    appSettings.saveDisplaySetupAssignments();
    return true;
}

} // namespace lunessa
