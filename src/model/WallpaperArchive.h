#pragma once

#include "model/PresetJson.h"
#include "model/SavedPreset.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace lunessa {

class ArchiveWriter;

// Wallpapers shared as one archive document: "lunessa_presets.json" (the
// exported presets in the presets-file form) followed by every image they use,
// once, as flat entries of an LZ4-compressed archive. Stateless; every
// operation may run on any thread.
//
// Failures of the archive's own rules throw ArchiveError. Malformed or
// truncated archive bytes throw ArchiveFormatError, JSON encoding failures
// JsonEncodeError, and file-system failures std::runtime_error; the caller
// treats all of these as "could not be read/written".
namespace WallpaperArchive {

inline constexpr const char* presetsEntryName = "lunessa_presets.json";
inline constexpr const char* fileExtension = "lunessawallpapers";
// An entry's bytes may be at most this large; checked against the declared
// size before reading.
inline constexpr quint64 entrySizeLimit = quint64(1) << 30;
// read() holds every entry in memory: all of them together may be at most
// this large. An import streams its pictures to disk and is bounded by the
// room on the library's disk instead (libraryRoom).
inline constexpr quint64 totalSizeLimit = quint64(8) << 30;
// What an import leaves free on the library's disk, so that the presets file
// can still be rewritten and the wallpapers rendered afterwards.
inline constexpr quint64 libraryDiskReserve = quint64(256) << 20;
// The presets entry is held in memory and decoded as it is read; it may be as
// large as a presets file. The bound is on all presets entries of an archive
// together (ours have one), so that an archive cannot have a list decoded
// again and again.
inline constexpr quint64 presetsEntrySizeLimit = quint64(maxPresetListBytes);
// An import writes each picture to a temporary file of this prefix in the
// library folder before it counts (the leading dot keeps it apart from every
// stored name); start-up removes what an interrupted import left.
inline constexpr const char* importTemporaryPrefix = ".lunessa-import-";
// A picture that takes more than this many times its compressed bytes in the
// archive is taken over only when it decodes in full, so that an archive
// cannot fill the library with bytes that are no picture.
inline constexpr quint64 expansionWithoutDecoding = 4;

// The library folder could not be written during an import (a full disk,
// missing rights): not a fault of the archive.
class LibraryWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ArchiveError : public std::exception {
public:
    enum class Kind {
        missingImage,  // export: a picture a preset uses is not in the library (fileName says which)
        cannotOpen,    // the destination or the archive cannot be opened
        noWallpapers,  // nothing to export, or no preset list in the archive
        tooLarge,      // import: an entry or the whole archive is over the limits
        noRoom,        // import: the pictures to take over need more than the room in the library
    };

    static ArchiveError missingImage(const QString& fileName);
    static ArchiveError cannotOpen();
    static ArchiveError noWallpapers();
    static ArchiveError tooLarge();
    static ArchiveError noRoom(quint64 needed, quint64 room);

    Kind kind() const { return m_kind; }
    // The picture's name for missingImage, empty otherwise.
    const QString& fileName() const { return m_fileName; }
    // For noRoom: the bytes the pictures take, and the bytes there was room for.
    quint64 neededBytes() const { return m_needed; }
    quint64 roomBytes() const { return m_room; }

    const char* what() const noexcept override { return m_what.c_str(); }

    bool operator==(const ArchiveError& other) const
    {
        return m_kind == other.m_kind && m_fileName == other.m_fileName && m_needed == other.m_needed
            && m_room == other.m_room;
    }

private:
    ArchiveError(Kind kind, const QString& fileName, quint64 needed = 0, quint64 room = 0);

    Kind m_kind;
    QString m_fileName;
    quint64 m_needed = 0;
    quint64 m_room = 0;
    std::string m_what;
};

// What an import took over. Every preset of the archive counts in exactly one
// of the three.
struct ImportResult {
    // The presets taken over, in archive order, pointing to the names under
    // which their images were stored.
    QList<SavedPreset> added;
    // Skipped: the id is among the existing ids or was added earlier in this import.
    int alreadyThere = 0;
    // Skipped: a picture it uses has no entry in the archive or is no readable
    // picture.
    int incomplete = 0;
    // Skipped: its placement values are impossible (not finite, scale or
    // preview scale not above 0).
    int unusable = 0;

    bool operator==(const ImportResult&) const = default;
};

// Writes the presets and every picture they use to `destination`. The archive
// is written to a temporary file beside it, which replaces the destination
// only once it is complete; on failure only the temporary file is removed.
// Throws noWallpapers for an empty list and missingImage before anything is
// written. (Named exportArchive because "export" is a C++ keyword.)
void exportArchive(const QList<SavedPreset>& presets, const QString& libraryFolder, const QString& destination);

// The bytes an import may write into the folder: the free space of its disk
// less libraryDiskReserve (0 when it cannot be told).
quint64 libraryRoom(const QString& libraryFolder);

// Takes over the presets of the archive whose ids are not in `existingIds`
// and whose pictures are all in it, storing the pictures in `libraryFolder`
// (created when missing); placement values are brought into range. A first
// pass reads the presets and the entries' declared sizes without writing
// anything (blocks inside pictures are passed over undecoded): an archive
// without wallpapers, or whose pictures of the presets to take over need more
// than `room` bytes (by default libraryRoom(libraryFolder)), is refused before
// a byte is copied. Then the pictures are streamed to disk in pieces; a
// picture entry that is not a readable picture does not count. Leaves the
// presets file alone. When storing fails (LibraryWriteError) or the archive
// turns out damaged, the files this import wrote are removed again before the
// error is thrown. beforeStoring, when given, is called after the first pass,
// before anything is written, with the presets the import would take over
// (new ids, usable placement); it may throw to stop the import with nothing
// written.
ImportResult importArchive(const QString& archive, const QSet<QUuid>& existingIds, const QString& libraryFolder,
                           std::optional<quint64> room = std::nullopt,
                           const std::function<void(const QList<SavedPreset>&)>& beforeStoring = {});

// The regular-file entries of the archive with valid names, name to bytes; a
// later entry of a name replaces an earlier one.
QMap<QString, QByteArray> read(const QString& archive);

// The proposed file name of an export: one preset's trimmed name with "/" and
// ":" replaced by "-" (cut to fit a file name), otherwise "Lunessa Wallpapers";
// then ".lunessawallpapers".
QString exportFileName(const QList<SavedPreset>& presets);

// The picture names the presets use, first occurrence only: each preset's
// imageFilename, then its variants'. Empty names are dropped.
QStringList referencedFileNames(const QList<SavedPreset>& presets);

// Not empty, not starting with ".", no "/", "\" or NUL.
bool isValidEntryName(const QString& name);

// One regular-file entry: "PAT" (the name), "TYP" (regular file), "DAT" (the
// bytes).
void writeEntry(const QString& name, QByteArrayView data, ArchiveWriter& to);

// A fresh upper-case UUID, "_", and the name without its UUID prefix (the
// whole name when it has none), cut to fit a file name.
QString renamedFileName(const QString& name);

} // namespace WallpaperArchive
} // namespace lunessa
