#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace lunessa {

class UserDefaults;
class Workspace;

// The library of the earlier program (or of an earlier version of this
// application): a folder of the same shape as ours, a presets file beside the
// images it names. These operations find such a folder, tell whether a chosen
// folder holds a presets file, import a chosen folder into the library (only
// ever adding to it) and move the earlier folder to the Trash.
//
// Symbolic links inside the earlier folder are never followed: a linked item
// is not copied and a linked presets file is not read. Hidden items (names
// starting with ".") are never copied, at any depth.
namespace LegacyDataMigration {

// User default (Boolean, false when absent): the earlier library was imported
// or moved to the Trash. Only ever written true.
inline constexpr const char* kCompletedKey = "legacyDataMigrationCompleted";

// The earlier program's folder name and its bundle identifier (the middle part
// of its sandbox container's path on the Mac).
inline constexpr const char* kEarlierProgramFolderName = "Tilemere";
inline constexpr const char* kEarlierBundleIdentifier = "app.tilemere.Tilemere";

// How deep the copy descends into folders of the earlier library.
inline constexpr int kMaxCopyDepth = 64;

// The result of an import.
struct ImportOutcome {
    enum class Kind {
        imported,          // ran; count = presets added to the library's presets file
        noWallpapersFound, // the chosen folder has no presets file, or the first-time copy declined
        unreadable,        // the chosen folder, its presets file or the library's presets file
                           // could not be read or decoded; nothing was changed
        notSaved,          // the presets could not be written into the library (images may
                           // have been copied); the import can be tried again
        libraryInUse,      // the chosen folder is the library in use, holds it or lies inside it
        noRoom,            // the presets file would grow past what a start reads; nothing was
                           // changed; count = the presets that could not be added
    };
    Kind kind = Kind::noWallpapersFound;
    int count = 0; // imported and noRoom only

    static ImportOutcome imported(int count) { return {Kind::imported, count}; }
    static ImportOutcome noWallpapersFound() { return {Kind::noWallpapersFound, 0}; }
    static ImportOutcome unreadable() { return {Kind::unreadable, 0}; }
    static ImportOutcome notSaved() { return {Kind::notSaved, 0}; }
    static ImportOutcome libraryInUse() { return {Kind::libraryInUse, 0}; }
    static ImportOutcome noRoom(int count) { return {Kind::noRoom, count}; }

    bool operator==(const ImportOutcome&) const = default;
};

// The result of the first-time copy of a whole earlier library into a library
// without a presets file.
struct MigrationResult {
    enum class Kind {
        migrated,          // copied/failed count items (the presets file included)
        alreadyDone,       // the completed flag was set: nothing done
        libraryHasPresets, // the library already has its presets file
        noLegacyFolder,    // nothing at the earlier folder's path, or not a folder
        folderUnreadable,  // the earlier folder cannot be listed
        presetsUnreadable, // its presets file does not read or decode: nothing copied
        presetsNotSaved,   // the images were copied but the presets file could not be written
        presetsTooLarge,   // its presets, written in our form, would pass what a start reads:
                           // nothing copied; presetCount = their number
    };
    Kind kind = Kind::alreadyDone;
    int copied = 0;
    int failed = 0;
    int presetCount = 0; // migrated: the number of presets written into the library

    // Whether this result sets the completed flag.
    bool marksCompleted() const;

    bool operator==(const MigrationResult&) const = default;
};

struct CopyCounts {
    int copied = 0;
    int failed = 0;
    bool operator==(const CopyCounts&) const = default;
};

// An import as done by the file work alone, which touches no user defaults
// and may run on any thread: the caller passes the flag's value and, back on
// the defaults' thread, sets the flag when marksCompleted says so.
struct ImportRun {
    ImportOutcome outcome;
    bool marksCompleted = false;
    bool operator==(const ImportRun&) const = default;
};

// ---- Finding the earlier library ----

// The home folder of the current user's entry in the user database; the
// process's home folder only when there is no such entry.
QString realHomeFolder();

// The folders where an earlier library is looked for, in order: under the home
// folder "Library/Containers/<earlier bundle id>/Data/Library/Application
// Support/Tilemere", "Library/Application Support/Tilemere" and "Library/
// Application Support/Lunessa", then "<XDG data folder>/Tilemere". A candidate
// that is the library in use, holds it or lies inside it is left out.
QStringList candidateFolders(const QString& libraryInUse);
QStringList candidateFolders(const QString& libraryInUse, const QString& homeFolder, const QString& dataFolder);

// The first candidate at whose path something exists, otherwise the first
// candidate (empty only when every candidate was left out).
QString findLegacyLibrary(const QString& libraryInUse);
QString findLegacyLibrary(const QString& libraryInUse, const QString& homeFolder, const QString& dataFolder);

// ---- Presets file ----

// The folder's "lunessa_presets.json" if something (a file, a folder, a link)
// exists at its path, otherwise its "tilemere_presets.json" if something
// exists there, otherwise none.
std::optional<QString> presetsFile(const QString& folder);
bool hasPresetsFile(const QString& folder);

// ---- Importing ----

// Imports the chosen earlier folder into the library folder:
// - the chosen folder is, holds or lies inside the library: libraryInUse;
// - it has no presets file: noWallpapersFound;
// - the library has no "lunessa_presets.json": the first-time copy
//   (migrateIfNeeded); migrated gives imported(number of presets),
//   folderUnreadable and presetsUnreadable give unreadable, presetsNotSaved
//   gives notSaved, presetsTooLarge gives noRoom, the other results
//   noWallpapersFound;
// - otherwise the merge: the library's presets file must decode and the chosen
//   folder must list and its presets file decode, or unreadable with nothing
//   changed; every visible item is copied without overwriting (the library's
//   own names excepted); the chosen presets whose ids the library lacks are
//   appended and the file written atomically (a failure gives notSaved);
//   imported(number added). A merged list larger than the presets file takes
//   gives noRoom before anything is copied.
// Duplicate ids in the chosen presets file count once (the first), and
// placement numbers are brought into range.
ImportRun importLibrary(const QString& folder, const QString& library, bool migrationCompleted);
// The same, reading and writing the completed flag in `defaults` (on its thread).
ImportOutcome importLibrary(const QString& folder, const QString& library, UserDefaults& defaults);

// The first-time copy: declines when the flag is set (alreadyDone), when the
// library holds "lunessa_presets.json" (libraryHasPresets) or when the earlier
// folder is missing (noLegacyFolder); otherwise copies the visible items
// (images first) and then writes the earlier presets, as read and cleaned, as
// the library's "lunessa_presets.json", never replacing one that appeared
// meanwhile.
MigrationResult migrateIfNeeded(const QString& folder, const QString& library, bool migrationCompleted);
// The same, reading and writing the completed flag in `defaults`.
MigrationResult migrateIfNeeded(const QString& folder, const QString& library, UserDefaults& defaults);

// Copies the named items of one folder into another, creating the target
// folder (with its parents) when nothing is there, never overwriting.
CopyCounts copyItems(const QStringList& names, const QString& from, const QString& to);

// The names of a folder's items without those starting with ".", sorted; none
// when the folder cannot be listed.
std::optional<QStringList> visibleItems(const QString& folder);

// ---- Removing ----

// Whether two paths name the same folder or one lies inside the other, once
// symbolic links and "." and ".." steps are resolved.
bool overlaps(const QString& first, const QString& second);

// Moves the earlier folder to the Trash and sets the completed flag. Refused
// (false, nothing done) when the folder is the library in use, holds it or lies
// inside it; false as well when the Trash refuses the folder.
bool removeLibrary(const QString& folder, const QString& libraryInUse, UserDefaults& defaults, Workspace& workspace);

} // namespace LegacyDataMigration
} // namespace lunessa
