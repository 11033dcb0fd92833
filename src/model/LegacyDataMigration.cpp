/*
 * Brings the presets and images of an earlier library folder into the current one, as a first-time
 * copy or as a merge by preset id. Both ways decode the incoming presets and encode the result
 * first, then copy the images, and write the presets file last, so a list that does not decode or
 * fit leaves the library as it was. Files already in the library stay as they are, except the
 * presets file, which a merge replaces with its own list plus the additions. The overloads taking
 * UserDefaults read the completed flag before the work and set it only after a result that counts
 * as done.
 */
#include "model/LegacyDataMigration.h"

#include "model/AtomicFileWrite.h"
#include "model/LibraryFileNames.h"
#include "model/PlacementLimits.h"
#include "model/PresetJson.h"
#include "platform/desktop/Workspace.h"
#include "platform/formats/StrictJson.h"
#include "platform/system/FileDescriptor.h"
#include "platform/system/Log.h"
#include "platform/system/RegularFile.h"
#include "platform/system/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lunessa::LegacyDataMigration {

namespace {

const QLatin1String kPresetsName(kPresetsFileName);
const QLatin1String kLegacyPresetsName(kLegacyPresetsFileName);

// A folder that already ends in a slash gets no second one: "/" and "a" give "/a", not "//a".
QString join(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// What lies at a path, without following a symbolic link at its end.
enum class Entry { none, file, folder, link, other };

// Any lstat failure counts as none. A symbolic link is reported as link even when its target is
// gone, so a dangling link still occupies its name.
Entry entryAt(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return Entry::none;
    if (S_ISLNK(st.st_mode))
        return Entry::link;
    if (S_ISREG(st.st_mode))
        return Entry::file;
    if (S_ISDIR(st.st_mode))
        return Entry::folder;
    return Entry::other;
}

bool isFolder(const QString& path) // follows links: the folder the user chose may be reached through one
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A name that a listing can hand to a join: not empty, not hidden (so neither
// "." nor ".."), no path separator, no NUL.
bool isPlainName(const QString& name)
{
    return !name.isEmpty() && !name.startsWith(QLatin1Char('.')) && !name.contains(QLatin1Char('/'))
           && !name.contains(QChar(u'\0'));
}

// Opens a regular file for reading without following a link at its end and
// without waiting on a pipe or device.
FileDescriptor openRegularFile(const QString& path, struct stat& st, QString& error)
{
    return FileDescriptor(RegularFile::openDescriptor(path, st, &error, RegularFile::Links::refuse));
}

bool writeAll(int fd, const char* data, qint64 size, QString& error)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(std::min<qint64>(size, 1 << 20)));
        if (n < 0) {
            // A signal that arrived before anything was written is no failure; the same bytes are
            // offered again.
            if (errno == EINTR)
                continue;
            error = errnoText(errno);
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// Reads a regular file of the earlier library, never through a link: all of
// it, or the first `limit` + 1 bytes of a larger one.
std::optional<QByteArray> readSourceFile(const QString& path, qint64 limit, QString& error)
{
    struct stat st {};
    const FileDescriptor fd = openRegularFile(path, st, error);
    if (!fd.valid())
        return std::nullopt;
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errnoText(errno);
            return std::nullopt;
        }
        if (n == 0)
            return bytes;
        bytes.append(buffer, n);
        // The one extra byte is what shows the caller that the file is over the bound: with a
        // limit of 10, a 100-byte file comes back as 11 bytes. Memory stays within the limit plus
        // one buffer, whatever the file's size.
        if (bytes.size() > limit) {
            bytes.truncate(limit + 1);
            return bytes;
        }
    }
}

// Copies a regular file to a path where nothing exists yet; a partial target is removed.
bool copyFile(const QString& source, const QString& target, QString& error)
{
    struct stat st {};
    const FileDescriptor in = openRegularFile(source, st, error);
    if (!in.valid())
        return false;
    const QByteArray targetPath = QFile::encodeName(target);
    // O_EXCL makes the open fail if anything has taken the name since the caller looked, a link
    // included. The mode keeps the source's permission bits and adds reading and writing for the
    // owner, so a 0444 source asks for 0644 before the umask applies.
    const FileDescriptor out(::open(targetPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        (st.st_mode & 0777) | S_IRUSR | S_IWUSR));
    if (!out.valid()) {
        error = errnoText(errno);
        return false;
    }
    char buffer[1 << 16];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errnoText(errno);
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (!writeAll(out.get(), buffer, n, error)) {
            ok = false;
            break;
        }
    }
    // Synced before success is reported, as a write error may surface only here. EINVAL means the
    // file cannot be synced at all, which does not make the copy bad.
    if (ok && ::fsync(out.get()) != 0 && errno != EINVAL) {
        error = errnoText(errno);
        ok = false;
    }
    // O_EXCL proved that this call created the file, so nothing older is removed. A partial file
    // left here would be taken for an existing item by the next run and never completed.
    if (!ok)
        ::unlink(targetPath.constData());
    return ok;
}

// The path with symbolic links and "." and ".." steps resolved; the part that
// does not exist yet is appended to the resolved part that does.
QString resolvedPath(const QString& path)
{
    if (path.isEmpty())
        return {};
    // Strips one trailing step at a time until the rest resolves. If /home/a links to /data/a and
    // holds no "new", then /home/a/new/sub moves "/sub" and then "/new" into rest, resolves
    // /home/a, and gives /data/a/new/sub.
    QString current = QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path;
    QString rest;
    for (;;) {
        const QString canonical = QFileInfo(current).canonicalFilePath();
        if (!canonical.isEmpty())
            return QDir::cleanPath(canonical + rest);
        const qsizetype slash = current.lastIndexOf(QLatin1Char('/'));
        // Only the first step below the root is left and it does not exist, so there is no link to
        // resolve.
        if (slash <= 0)
            return QDir::cleanPath(current + rest);
        rest = current.mid(slash) + rest;
        current.truncate(slash);
    }
}

// Expects two resolved paths. The slash test keeps /a/bc from counting as inside /a/b. The root is
// handled apart because it ends in its own slash, which would make that test look one character
// too far.
bool isInside(const QString& inner, const QString& outer)
{
    if (outer == QLatin1String("/"))
        return true;
    return inner.size() > outer.size() && inner.startsWith(outer) && inner.at(outer.size()) == QLatin1Char('/');
}

// Reads a presets file of the earlier library and makes its list fit to add:
// the first record of each id only, placement numbers in range. None (with
// the reason logged) when it does not read or decode.
std::optional<QList<SavedPreset>> readIncomingPresets(const QString& path)
{
    QString error;
    // A file over the bound is refused as undecodable without being read whole.
    const std::optional<QByteArray> bytes = readSourceFile(path, maxPresetListBytes, error);
    if (!bytes) {
        qCWarning(lcMigration).noquote() << QStringLiteral("Reading the legacy presets file %1 failed: %2").arg(path, error);
        return std::nullopt;
    }
    QList<SavedPreset> decoded;
    try {
        decoded = decodePresetList(*bytes);
    } catch (const JsonDecodeError& e) {
        qCWarning(lcMigration).noquote()
            << QStringLiteral("The legacy presets file %1 could not be decoded: %2").arg(path, QString::fromUtf8(e.what()));
        return std::nullopt;
    }
    QList<SavedPreset> presets;
    QSet<QUuid> seen;
    for (const SavedPreset& preset : std::as_const(decoded)) {
        if (seen.contains(preset.id))
            continue;
        // Only now is the id marked, so the first record with it is kept and later ones are
        // skipped above.
        seen.insert(preset.id);
        presets.append(withPlacementInRange(preset));
    }
    if (presets.size() < decoded.size())
        qCInfo(lcMigration).noquote()
            << QStringLiteral("Dropped %1 legacy presets whose id came earlier in the list").arg(decoded.size() - presets.size());
    return presets;
}

// The items of the earlier folder that may land in the library: not its
// presets files, and none of the library's own names (backups of the presets
// file, the render folders), which the library keeps for itself.
QStringList itemsToCopy(const QStringList& listed)
{
    // Filters the top level only; what lies inside a listed folder is copied without this check.
    QStringList names;
    for (const QString& name : listed) {
        // The presets files come across decoded and written anew, never as plain copies, so
        // leaving them out here is no loss and is not logged.
        if (name == kPresetsName || name == kLegacyPresetsName)
            continue;
        if (!isSafeLibraryFileName(name)) {
            qCInfo(lcMigration).noquote() << QStringLiteral("Not copying legacy item %1: the library keeps that name for itself").arg(name);
            continue;
        }
        names.append(name);
    }
    return names;
}

// Writes the library's first presets file, never replacing one that appeared
// meanwhile: a complete temporary file beside it is moved into place only if
// the name is still free.
bool writeNewPresetsFile(const QString& library, const QByteArray& bytes, QString& error)
{
    const QString target = join(library, kPresetsName);
    // In the library folder itself, since a rename or hard link cannot cross file systems. The
    // leading dot keeps the file out of visibleItems, and QTemporaryFile deletes it on each early
    // return below.
    QTemporaryFile temp(join(library, QStringLiteral(".lunessa_presets.json.XXXXXX")));
    if (!temp.open()) {
        error = temp.errorString();
        return false;
    }
    // Written to the descriptor: a write that takes only part reports
    // nothing, and errno of the next one says why.
    if (!writeAll(temp.handle(), bytes.constData(), bytes.size(), error))
        return false;
    ::fchmod(temp.handle(), 0644);
    // The contents must be on disk before the final name points at them; otherwise a crash could
    // leave a presets file with missing data.
    if (::fsync(temp.handle()) != 0) {
        error = errnoText(errno);
        return false;
    }
    const QByteArray from = QFile::encodeName(temp.fileName());
    const QByteArray to = QFile::encodeName(target);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
        // The rename has used up the temporary name, so nothing is left to remove when `temp` goes
        // away.
        temp.setAutoRemove(false);
        return true;
    }
    // These three codes mean that the kernel or file system lacks the flag. Others, such as EEXIST
    // when a presets file has appeared meanwhile, are final.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        error = errnoText(errno);
        return false;
    }
    // A file system without the no-replace rename: a hard link is just as exclusive.
    if (::link(from.constData(), to.constData()) != 0) {
        error = errnoText(errno);
        return false;
    }
    return true; // the temporary name is removed with `temp`
}

// Declared ahead because this function and copyItemsAtDepth call each other, one round for each
// folder level.
bool copyItemAtDepth(const QString& name, const QString& from, const QString& to, int depth);

// A failed item does not stop the ones after it. The counts are for the given names only: a folder
// with 50 files adds one to copied, or one to failed if anything in it failed.
CopyCounts copyItemsAtDepth(const QStringList& names, const QString& from, const QString& to, int depth)
{
    if (entryAt(to) == Entry::none)
        QDir().mkpath(to); // a failure shows in the copies that follow
    CopyCounts counts;
    for (const QString& name : names) {
        if (copyItemAtDepth(name, from, to, depth))
            ++counts.copied;
        else
            ++counts.failed;
    }
    return counts;
}

// True means that the library now has something under this name, whether copied now or present
// before. This lets a repeated run pass over what an earlier one finished and fill in the rest.
bool copyItemAtDepth(const QString& name, const QString& from, const QString& to, int depth)
{
    // Logs the reason and returns false, so that each refusal below is a single return.
    const auto fail = [&](const QString& reason) {
        qCWarning(lcMigration).noquote() << QStringLiteral("Copying legacy item %1 failed: %2").arg(name, reason);
        return false;
    };
    // Checked before the name is joined to a path: a name such as "../x" would lead out of both
    // folders.
    if (!isPlainName(name))
        return fail(QStringLiteral("the name is not a plain file name"));
    const QString source = join(from, name);
    const QString target = join(to, name);
    const Entry sourceEntry = entryAt(source);
    if (sourceEntry == Entry::link)
        return fail(QStringLiteral("it is a symbolic link, which is not followed"));
    if (sourceEntry == Entry::none)
        return fail(QStringLiteral("it does not exist"));
    if (sourceEntry == Entry::other)
        return fail(QStringLiteral("it is not a regular file or folder"));

    // Looked up without following links, so a link in the library, even a dangling one, counts as
    // taken and is left alone.
    const Entry targetEntry = entryAt(target);
    if (targetEntry != Entry::none) {
        // Never overwrite: folders merge, anything else in the library stays as it is.
        if (targetEntry != Entry::folder || sourceEntry != Entry::folder)
            return true;
        // Names given to copyItems are at depth 0 and each folder level adds one. If the bound
        // were 2, files in a/b would still be copied, but a folder a/b/c would be refused. This
        // also bounds the recursion.
        if (depth >= kMaxCopyDepth)
            return fail(QStringLiteral("folders nested too deeply"));
        const std::optional<QStringList> items = visibleItems(source);
        if (!items)
            return fail(QStringLiteral("the folder cannot be listed"));
        // One failure below makes the whole folder count as failed, though the items that were
        // copied stay.
        return copyItemsAtDepth(*items, source, target, depth + 1).failed == 0;
    }

    if (sourceEntry == Entry::file) {
        QString error;
        // copyFile fills in the error before fail reads it, because || evaluates its left side
        // first.
        return copyFile(source, target, error) || fail(error);
    }
    if (depth >= kMaxCopyDepth)
        return fail(QStringLiteral("folders nested too deeply"));
    // The depth check and the listing come before mkdir, so a folder that is refused or cannot be
    // listed leaves no empty folder in the library.
    const std::optional<QStringList> items = visibleItems(source);
    if (!items)
        return fail(QStringLiteral("the folder cannot be listed"));
    if (::mkdir(QFile::encodeName(target).constData(), 0755) != 0)
        return fail(errnoText(errno));
    return copyItemsAtDepth(*items, source, target, depth + 1).failed == 0;
}

} // namespace

// ---- MigrationResult ----

bool MigrationResult::marksCompleted() const
{
    // The remaining kinds leave the flag as it was: after unreadable, too large or unsaved presets
    // a later call tries again, and alreadyDone means it is set. Single items that failed to copy
    // do not change the kind, so migrated counts as completed with them too.
    return kind == Kind::migrated || kind == Kind::libraryHasPresets || kind == Kind::noLegacyFolder;
}

// ---- Finding the earlier library ----

QString realHomeFolder()
{
    // sysconf returns -1 when the system names no limit; 16384 bytes is then only a starting size.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(static_cast<size_t>(size > 0 ? size : 16384));
    struct passwd entry {};
    struct passwd* found = nullptr;
    for (;;) {
        const int rc = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
        // ERANGE says the entry did not fit. The buffer doubles until it has reached 1 MiB: from
        // 16384 bytes that is six doublings, after which the result is taken as it is.
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        break;
    }
    // The account's entry comes before QDir::homePath(), which goes by the HOME variable, so a
    // redirected HOME does not change the answer. `found` stays null when there is no entry or the
    // lookup failed.
    if (found && found->pw_dir && *found->pw_dir)
        return QFile::decodeName(found->pw_dir);
    return QDir::homePath();
}

QStringList candidateFolders(const QString& libraryInUse, const QString& homeFolder, const QString& dataFolder)
{
    const QString earlier = QLatin1String(kEarlierProgramFolderName);
    const QString support = join(homeFolder, QStringLiteral("Library/Application Support"));
    // The order is the preference: findLegacyLibrary takes the first of these that exists.
    const QStringList all = {
        join(homeFolder, QStringLiteral("Library/Containers/%1/Data/Library/Application Support/%2")
                             .arg(QLatin1String(kEarlierBundleIdentifier), earlier)),
        join(support, earlier),
        join(support, QStringLiteral("Lunessa")),
        join(dataFolder, earlier),
    };
    QStringList candidates;
    for (const QString& folder : all) {
        // A folder that is, holds or lies in the library in use is no source, as the library would
        // be copied into itself. An empty libraryInUse filters nothing.
        if (!libraryInUse.isEmpty() && overlaps(folder, libraryInUse))
            continue;
        candidates.append(folder);
    }
    return candidates;
}

QStringList candidateFolders(const QString& libraryInUse)
{
    return candidateFolders(libraryInUse, realHomeFolder(),
                            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

QString findLegacyLibrary(const QString& libraryInUse, const QString& homeFolder, const QString& dataFolder)
{
    const QStringList candidates = candidateFolders(libraryInUse, homeFolder, dataFolder);
    for (const QString& folder : candidates) {
        // Anything at the path counts, even a file or a link; whether it is a usable folder is
        // decided later.
        if (entryAt(folder) != Entry::none)
            return folder;
    }
    // With none present the first candidate is still returned, so a result does not prove that the
    // folder exists. It is empty only when every candidate was filtered out.
    return candidates.value(0);
}

QString findLegacyLibrary(const QString& libraryInUse)
{
    return findLegacyLibrary(libraryInUse, realHomeFolder(),
                             QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

// ---- Presets file ----

std::optional<QString> presetsFile(const QString& folder)
{
    // kPresetsName wins when both are present. A link or folder under that name counts too, so for
    // an earlier library reading it fails visibly instead of the other file being used in its
    // place.
    for (const QLatin1String name : {kPresetsName, kLegacyPresetsName}) {
        const QString path = join(folder, name);
        if (entryAt(path) != Entry::none)
            return path;
    }
    return std::nullopt;
}

bool hasPresetsFile(const QString& folder)
{
    return presetsFile(folder).has_value();
}

// ---- Listing and copying ----

std::optional<QStringList> visibleItems(const QString& folder)
{
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return std::nullopt;
    QStringList names;
    // readdir returns null both at the end and on an error, and only errno tells them apart. It is
    // cleared before each call because the work in between may set it.
    errno = 0;
    while (const dirent* item = ::readdir(dir)) {
        if (item->d_name[0] != '.')
            names.append(QFile::decodeName(item->d_name));
        errno = 0;
    }
    // Taken before closedir, which may change errno.
    const bool failed = errno != 0;
    ::closedir(dir);
    if (failed)
        return std::nullopt;
    // readdir gives no fixed order; sorting makes copies and log lines run the same way each time.
    std::sort(names.begin(), names.end());
    return names;
}

CopyCounts copyItems(const QStringList& names, const QString& from, const QString& to)
{
    return copyItemsAtDepth(names, from, to, 0);
}

// ---- First-time copy ----

MigrationResult migrateIfNeeded(const QString& folder, const QString& library, bool migrationCompleted)
{
    using Kind = MigrationResult::Kind;
    if (migrationCompleted)
        return {Kind::alreadyDone};
    // Only kPresetsName is looked for; a library with nothing but a kLegacyPresetsName file goes
    // on to the copy.
    if (entryAt(join(library, kPresetsName)) != Entry::none)
        return {Kind::libraryHasPresets};
    if (!isFolder(folder))
        return {Kind::noLegacyFolder};
    const std::optional<QStringList> listed = visibleItems(folder);
    if (!listed) {
        qCInfo(lcMigration) << "Legacy data directory is not readable; nothing migrated";
        return {Kind::folderUnreadable};
    }

    // The presets are read before anything is copied: a file that does not
    // decode stops the copy, so a retry stays possible.
    std::optional<QList<SavedPreset>> presets;
    // A folder without a presets file is no failure: its images are copied and presetCount is left
    // alone.
    if (const std::optional<QString> file = presetsFile(folder)) {
        presets = readIncomingPresets(*file);
        if (!presets)
            return {Kind::presetsUnreadable};
    }

    // Encoded before anything is copied: presets the library's file has no
    // room for stop the copy.
    std::optional<QByteArray> encoded;
    QString error;
    if (presets) {
        try {
            encoded = encodePresetList(*presets);
        } catch (const PresetListTooLarge& e) {
            qCWarning(lcMigration).noquote()
                << QStringLiteral("The legacy presets do not fit the presets file; nothing migrated: %1")
                       .arg(QString::fromUtf8(e.what()));
            MigrationResult refused{Kind::presetsTooLarge};
            // importLibrary passes this count on in its noRoom outcome.
            refused.presetCount = static_cast<int>(presets->size());
            return refused;
        } catch (const JsonEncodeError& e) {
            // Not a reason to return: the images are still copied, and the text is reported at the
            // presets step below.
            error = QString::fromUtf8(e.what());
        }
    }

    // Images first, so the presets file never names an image that is not there yet.
    MigrationResult result{Kind::migrated};
    const CopyCounts counts = copyItems(itemsToCopy(*listed), folder, library);
    result.copied = counts.copied;
    result.failed = counts.failed;

    if (presets) {
        // When encoding failed, `encoded` is empty, the write is skipped, and `error` already
        // holds the reason.
        const bool written = encoded && writeNewPresetsFile(library, *encoded, error);
        if (!written) {
            qCWarning(lcMigration).noquote() << QStringLiteral("Copying the legacy presets file failed: %1").arg(error);
            ++result.failed;
            // This kind does not mark completion. On a retry the images copied above are found in
            // place and only what is missing is added.
            result.kind = Kind::presetsNotSaved;
            return result;
        }
        // The presets file counts as an item: five images of which one failed, plus the presets,
        // log as 5 migrated and 1 failed.
        ++result.copied;
        result.presetCount = static_cast<int>(presets->size());
    }
    qCInfo(lcMigration).noquote()
        << QStringLiteral("Migrated %1 legacy items, %2 failed").arg(result.copied).arg(result.failed);
    return result;
}

MigrationResult migrateIfNeeded(const QString& folder, const QString& library, UserDefaults& defaults)
{
    const MigrationResult result = migrateIfNeeded(folder, library, defaults.boolean(QLatin1String(kCompletedKey)));
    // Set after the work has returned, so an interrupted copy is not recorded as completed.
    if (result.marksCompleted())
        defaults.set(QLatin1String(kCompletedKey), true);
    return result;
}

// ---- Import ----

ImportRun importLibrary(const QString& folder, const QString& library, bool migrationCompleted)
{
    if (overlaps(folder, library)) {
        qCWarning(lcMigration) << "Refused to import the library in use into itself";
        return {ImportOutcome::libraryInUse()};
    }
    // Stricter than migrateIfNeeded, which would copy the images of a folder that has no presets
    // file.
    if (!hasPresetsFile(folder))
        return {ImportOutcome::noWallpapersFound()};

    // Without a presets file there is nothing to merge with, so the first-time copy does the work
    // and its kind is translated into an outcome.
    if (entryAt(join(library, kPresetsName)) == Entry::none) {
        const MigrationResult migration = migrateIfNeeded(folder, library, migrationCompleted);
        ImportRun run{ImportOutcome::noWallpapersFound(), migration.marksCompleted()};
        switch (migration.kind) {
        case MigrationResult::Kind::migrated:
            run.outcome = ImportOutcome::imported(migration.presetCount);
            break;
        case MigrationResult::Kind::folderUnreadable:
        case MigrationResult::Kind::presetsUnreadable:
            run.outcome = ImportOutcome::unreadable();
            break;
        case MigrationResult::Kind::presetsNotSaved:
            run.outcome = ImportOutcome::notSaved();
            break;
        case MigrationResult::Kind::presetsTooLarge:
            run.outcome = ImportOutcome::noRoom(migration.presetCount);
            break;
        case MigrationResult::Kind::alreadyDone:
        case MigrationResult::Kind::libraryHasPresets:
        case MigrationResult::Kind::noLegacyFolder:
            break;
        }
        return run;
    }

    // The merge into a library that has its presets file. Nothing changes
    // until every input has been read.
    const std::optional<QString> ownFile = presetsFile(library);
    QList<SavedPreset> own;
    {
        // The block closes the file before the merged list is written in its place.
        QFile file;
        QString error;
        // The fallback covers a file that vanished after the check above: opening it fails and the
        // import ends as unreadable.
        if (!RegularFile::open(file, ownFile.value_or(join(library, kPresetsName)), &error)) {
            qCWarning(lcMigration).noquote()
                << QStringLiteral("Reading the library's presets file failed: %1").arg(error);
            return {ImportOutcome::unreadable()};
        }
        try {
            // A file over the bound is read no further than one byte past it,
            // which the decoding refuses.
            own = decodePresetList(
                file.size() > maxPresetListBytes ? file.read(maxPresetListBytes + 1) : file.readAll());
        } catch (const JsonDecodeError& e) {
            qCWarning(lcMigration).noquote()
                << QStringLiteral("The library's presets file could not be decoded: %1").arg(QString::fromUtf8(e.what()));
            return {ImportOutcome::unreadable()};
        }
    }
    const std::optional<QStringList> listed = visibleItems(folder);
    if (!listed) {
        qCWarning(lcMigration) << "Legacy data directory is not readable; nothing imported";
        return {ImportOutcome::unreadable()};
    }
    const std::optional<QString> incomingFile = presetsFile(folder);
    // None also when the file found at the start has gone since; both cases end as unreadable with
    // the library unchanged.
    const std::optional<QList<SavedPreset>> incoming = incomingFile ? readIncomingPresets(*incomingFile) : std::nullopt;
    if (!incoming)
        return {ImportOutcome::unreadable()};

    // The library's own record wins over an incoming one with the same id. Own presets A and B
    // with incoming B and C add only C, and the merged list is A, B, C.
    QSet<QUuid> ownIds;
    for (const SavedPreset& preset : std::as_const(own))
        ownIds.insert(preset.id);
    QList<SavedPreset> added;
    for (const SavedPreset& preset : *incoming) {
        if (!ownIds.contains(preset.id))
            added.append(preset);
    }

    // The merged list is encoded before anything is copied: a merge the
    // presets file has no room for changes nothing.
    QString error;
    QByteArray merged;
    if (!added.isEmpty()) {
        try {
            merged = encodePresetList(own + added);
        } catch (const PresetListTooLarge& e) {
            qCWarning(lcMigration).noquote()
                << QStringLiteral("The merged presets do not fit the presets file; nothing imported: %1")
                       .arg(QString::fromUtf8(e.what()));
            // The number is that of the presets that would have been added, not of the whole
            // merged list.
            return {ImportOutcome::noRoom(static_cast<int>(added.size()))};
        } catch (const JsonEncodeError& e) {
            error = QString::fromUtf8(e.what());
        }
    }

    // Runs even when no preset is new, so images missing from the library are filled in. Failed
    // copies are logged one by one and do not change the outcome.
    copyItems(itemsToCopy(*listed), folder, library);

    if (!added.isEmpty()) {
        // An encoding error is still in `error` here and must block the write, because `merged` is
        // then empty and would replace the library's list.
        if (error.isEmpty())
            error = writeFileAtomically(join(library, kPresetsName), merged).value_or(QString());
        if (!error.isEmpty()) {
            qCWarning(lcMigration).noquote() << QStringLiteral("Writing the merged presets file failed: %1").arg(error);
            return {ImportOutcome::notSaved()};
        }
    }
    qCInfo(lcMigration).noquote()
        << QStringLiteral("Imported %1 wallpapers alongside %2 already here").arg(added.size()).arg(own.size());
    // Zero additions also end here, as imported(0), and mark completion like any other merge.
    return {ImportOutcome::imported(static_cast<int>(added.size())), true};
}

ImportOutcome importLibrary(const QString& folder, const QString& library, UserDefaults& defaults)
{
    const ImportRun run = importLibrary(folder, library, defaults.boolean(QLatin1String(kCompletedKey)));
    // A run that did not complete leaves the flag untouched rather than clearing it.
    if (run.marksCompleted)
        defaults.set(QLatin1String(kCompletedKey), true);
    return run.outcome;
}

// ---- Removing ----

bool overlaps(const QString& first, const QString& second)
{
    // Both sides are resolved first, so one folder reached through a link and by its real path
    // compares as equal.
    const QString a = resolvedPath(first);
    const QString b = resolvedPath(second);
    // An empty path names no folder and overlaps nothing, which is why removeLibrary tests for an
    // empty folder itself.
    if (a.isEmpty() || b.isEmpty())
        return false;
    // Both directions matter: moving a parent of the library to the Trash would take the library
    // with it.
    return a == b || isInside(a, b) || isInside(b, a);
}

bool removeLibrary(const QString& folder, const QString& libraryInUse, UserDefaults& defaults, Workspace& workspace)
{
    if (folder.isEmpty() || overlaps(folder, libraryInUse)) {
        qCWarning(lcMigration) << "Refused to move the folder in use to the Trash";
        return false;
    }
    const Workspace::TrashResult result = workspace.moveToTrash(folder);
    if (!result.ok()) {
        qCWarning(lcMigration).noquote() << QStringLiteral("Moving the legacy library to the Trash failed: %1").arg(result.error);
        return false;
    }
    // Only after the move succeeded: with the earlier library gone, migrateIfNeeded then returns
    // at its first check.
    defaults.set(QLatin1String(kCompletedKey), true);
    return true;
}

} // namespace lunessa::LegacyDataMigration
