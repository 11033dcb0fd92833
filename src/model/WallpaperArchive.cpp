#include "model/WallpaperArchive.h"

#include "model/ImageFiles.h"
#include "model/LibraryFileNames.h"
#include "model/PlacementLimits.h"
#include "model/PresetJson.h"
#include "platform/formats/ArchiveFormatError.h"
#include "platform/formats/ArchiveReader.h"
#include "platform/formats/ArchiveWriter.h"
#include "platform/formats/Uuid.h"
#include "platform/system/Graphemes.h"
#include "platform/system/RegularFile.h"
#include "platform/system/Translations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>

#include <cmath>
#include <optional>
#include <stdexcept>

namespace lunessa::WallpaperArchive {

namespace {

// Files are copied in pieces of this size; nothing is read whole.
constexpr qint64 copyPiece = qint64(1024) * 1024;

[[noreturn]] void throwReadError(const QString& what, const QString& path, const QString& reason)
{
    throw std::runtime_error(QStringLiteral("%1 \"%2\": %3").arg(what, path, reason).toStdString());
}

[[noreturn]] void throwWriteError(const QString& what, const QFileDevice& file)
{
    throw LibraryWriteError(QStringLiteral("%1 \"%2\": %3").arg(what, file.fileName(), file.errorString()).toStdString());
}

// Whether two files hold the same bytes; an unreadable file holds none.
bool filesHoldSameBytes(const QString& a, const QString& b)
{
    QFile first;
    QFile second;
    if (!RegularFile::open(first, a) || !RegularFile::open(second, b) || first.size() != second.size())
        return false;
    for (;;) {
        const QByteArray x = first.read(copyPiece);
        const QByteArray y = second.read(copyPiece);
        if (x != y)
            return false;
        if (x.isEmpty())
            return first.error() == QFileDevice::NoError && second.error() == QFileDevice::NoError;
    }
}

// The temporary files of one import in the library folder; whatever is still
// listed when the import ends (refused, unused, or the import failed) is removed.
class Staging {
public:
    explicit Staging(QString folder)
        : m_folder(std::move(folder))
    {
    }
    ~Staging()
    {
        for (const QString& path : std::as_const(m_paths))
            QFile::remove(path);
    }
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;

    QString create()
    {
        QString path = QDir(m_folder).filePath(QLatin1String(importTemporaryPrefix) + uuidString(newUuid()));
        m_paths.insert(path);
        return path;
    }
    void discard(const QString& path)
    {
        QFile::remove(path);
        m_paths.remove(path);
    }
    // The file was moved into the library under a stored name.
    void kept(const QString& path) { m_paths.remove(path); }

private:
    QString m_folder;
    QSet<QString> m_paths;
};

struct StoredFile {
    QString name;
    bool written = false;  // false when an identical file was reused
};

void moveIntoPlace(const QString& temp, const QString& path)
{
    QFile file(temp);
    if (!file.rename(path))
        throwWriteError(QStringLiteral("Cannot store"), file);
}

// Puts the staged picture under `name` in the folder: `name` when the folder
// has no such file (or has one with the same bytes), otherwise a fresh name
// from renamedFileName. Never overwrites.
StoredFile store(const QString& temp, const QString& name, const QString& folder, Staging& staging)
{
    // A name that may not be used in the library (a reserved name, one too long
    // for a file name) is stored under a fresh name like any conflict.
    if (const std::optional<QString> path = libraryFilePath(folder, name)) {
        const QFileInfo info(*path);
        if (!info.exists() && !info.isSymLink()) {
            moveIntoPlace(temp, *path);
            staging.kept(temp);
            return {name, true};
        }
        if (info.isFile() && filesHoldSameBytes(*path, temp))
            return {name, false};
    }
    const QString fresh = renamedFileName(name);
    const std::optional<QString> freshPath = libraryFilePath(folder, fresh);
    if (!freshPath)
        throw LibraryWriteError(QStringLiteral("No usable library name for \"%1\"").arg(name).toStdString());
    moveIntoPlace(temp, *freshPath);
    staging.kept(temp);
    return {fresh, true};
}

// The presets of a presets entry; none when it does not decode.
std::optional<QList<SavedPreset>> decodedPresets(const QByteArray& presetsJson)
{
    try {
        return decodePresetList(presetsJson);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool hasUsablePlacement(const SavedPreset& preset);

// The presets an import would take over if all their pictures arrive: new
// ids (first of each), usable placement.
QList<SavedPreset> presetsToTakeOver(const QList<SavedPreset>& presets, QSet<QUuid> ids)
{
    QList<SavedPreset> taken;
    for (const SavedPreset& preset : presets) {
        if (ids.contains(preset.id) || !hasUsablePlacement(preset))
            continue;
        ids.insert(preset.id);
        taken.append(preset);
    }
    return taken;
}

// Values that later divide or become pixel sizes must be usable.
bool hasUsablePlacement(double offsetX, double offsetY, double scale, double previewScale)
{
    return std::isfinite(offsetX) && std::isfinite(offsetY) && std::isfinite(scale) && std::isfinite(previewScale)
        && scale > 0 && previewScale > 0;
}

bool hasUsablePlacement(const SavedPreset& preset)
{
    if (!hasUsablePlacement(preset.offsetX, preset.offsetY, preset.scale, preset.previewScale))
        return false;
    for (const TimeVariant& v : preset.timeVariants) {
        if (!hasUsablePlacement(v.offsetX, v.offsetY, v.scale, v.previewScale))
            return false;
    }
    return true;
}

// Cuts `text` at a character boundary so that its UTF-8 form has at most
// `maxBytes` bytes.
QString cutToUtf8Bytes(const QString& text, qsizetype maxBytes)
{
    if (text.toUtf8().size() <= maxBytes)
        return text;
    const QList<qsizetype> boundaries = graphemeBoundaries(text);
    QString best;
    for (qsizetype boundary : boundaries) {
        const QString head = text.left(boundary);
        if (head.toUtf8().size() > maxBytes)
            break;
        best = head;
    }
    return best;
}

void copyFileInto(const QString& name, const QString& path, ArchiveWriter& writer)
{
    QFile file;
    QString why;
    if (!RegularFile::open(file, path, &why))
        throwReadError(QStringLiteral("Cannot read picture"), path, why);
    const qint64 size = file.size();
    ArchiveHeader header;
    header.addString("PAT", name.toUtf8());
    header.addUnsignedInteger("TYP", ArchiveHeader::regularFileType);
    header.addBlob("DAT", quint64(size));
    writer.writeHeader(header);
    // Read in pieces rather than mapped: a file cut short while it is being
    // read is an error here, not a crash.
    for (qint64 at = 0; at < size;) {
        const QByteArray piece = file.read(std::min(copyPiece, size - at));
        if (piece.isEmpty()) {
            if (file.error() != QFileDevice::NoError)
                throwReadError(QStringLiteral("Cannot read picture"), path, file.errorString());
            throw std::runtime_error(
                QStringLiteral("Picture \"%1\" changed while it was exported").arg(path).toStdString());
        }
        writer.writeBlobData(piece);
        at += piece.size();
    }
}

// A regular file's entry with a valid name: its name and declared size; none
// for an entry to skip. The declared size is checked against the limits
// (counted in total, skipped entries too) before a byte of it is read.
struct FileEntry {
    QString name;
    quint64 size = 0;
};

std::optional<FileEntry> regularFileEntry(const ArchiveHeader& header, quint64* total = nullptr)
{
    const ArchiveField* data = header.field("DAT");
    if (!data || data->kind() != ArchiveField::Kind::blob)
        return std::nullopt;
    if (data->number > entrySizeLimit)
        throw ArchiveError::tooLarge();
    if (total) {
        *total += data->number;
        if (*total > totalSizeLimit)
            throw ArchiveError::tooLarge();
    }

    const ArchiveField* path = header.field("PAT");
    const ArchiveField* type = header.field("TYP");
    if (!path || path->kind() != ArchiveField::Kind::string || !type
        || type->kind() != ArchiveField::Kind::unsignedInteger || type->number != ArchiveHeader::regularFileType)
        return std::nullopt;
    const QString name = QString::fromUtf8(path->bytes);
    if (name.toUtf8() != path->bytes || !isValidEntryName(name))
        return std::nullopt;
    return FileEntry{name, data->number};
}

} // namespace

ArchiveError::ArchiveError(Kind kind, const QString& fileName, quint64 needed, quint64 room)
    : m_kind(kind)
    , m_fileName(fileName)
    , m_needed(needed)
    , m_room(room)
{
    switch (kind) {
    case Kind::missingImage:
        m_what = "A picture is missing from the library: " + fileName.toStdString();
        break;
    case Kind::cannotOpen: m_what = "The archive cannot be opened"; break;
    case Kind::noWallpapers: m_what = "The archive holds no wallpapers"; break;
    case Kind::tooLarge: m_what = "The archive is too large"; break;
    case Kind::noRoom:
        m_what = "The pictures need " + std::to_string(needed) + " bytes, the library has room for "
            + std::to_string(room);
        break;
    }
}

ArchiveError ArchiveError::missingImage(const QString& fileName) { return {Kind::missingImage, fileName}; }
ArchiveError ArchiveError::cannotOpen() { return {Kind::cannotOpen, {}}; }
ArchiveError ArchiveError::noWallpapers() { return {Kind::noWallpapers, {}}; }
ArchiveError ArchiveError::tooLarge() { return {Kind::tooLarge, {}}; }
ArchiveError ArchiveError::noRoom(quint64 needed, quint64 room) { return {Kind::noRoom, {}, needed, room}; }

quint64 libraryRoom(const QString& libraryFolder)
{
    // The folder may not exist yet: its nearest existing parent is on the
    // disk it will be made on.
    QString folder = QFileInfo(libraryFolder).absoluteFilePath();
    while (!QFileInfo::exists(folder) && QFileInfo(folder).dir().absolutePath() != folder)
        folder = QFileInfo(folder).dir().absolutePath();
    const QStorageInfo disk(folder);
    const qint64 free = disk.isValid() ? disk.bytesAvailable() : 0;
    return free > qint64(libraryDiskReserve) ? quint64(free) - libraryDiskReserve : 0;
}

void exportArchive(const QList<SavedPreset>& presets, const QString& libraryFolder, const QString& destination)
{
    if (presets.isEmpty())
        throw ArchiveError::noWallpapers();

    const QStringList names = referencedFileNames(presets);
    QStringList paths;
    for (const QString& name : names) {
        const std::optional<QString> path = isValidEntryName(name) ? libraryFilePath(libraryFolder, name) : std::nullopt;
        if (!path || !QFileInfo(*path).isFile())
            throw ArchiveError::missingImage(name);
        paths.append(*path);
    }
    const QByteArray presetsJson = encodePresetList(presets);

    // The destination is replaced only by a complete archive; until commit()
    // everything goes to a temporary file beside it, which is removed when the
    // export fails.
    // Unbuffered: Qt 6.4's commit() does not notice a write error that only
    // surfaces in its final flush and would put a cut archive in place.
    QSaveFile file(destination);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw ArchiveError::cannotOpen();
    ArchiveWriter writer(&file);
    writeEntry(QString::fromLatin1(presetsEntryName), presetsJson, writer);
    for (qsizetype i = 0; i < names.size(); ++i)
        copyFileInto(names[i], paths[i], writer);
    writer.finish();
    if (!file.commit())
        throw ArchiveFormatError(ArchiveFormatError::Kind::writeFailed,
                                 QStringLiteral("%1: %2").arg(destination, file.errorString()));
}

namespace {

// What the first pass of an import learns without writing anything: the
// presets, and the bytes the pictures it would take over declare.
struct ImportPlan {
    QList<SavedPreset> presets;
    QSet<QString> wanted;  // the pictures of the presets it would take over
    quint64 neededBytes = 0;
};

ImportPlan planImport(QFile& file, const QSet<QUuid>& existingIds)
{
    ArchiveReader reader(&file);
    std::optional<QList<SavedPreset>> decoded;
    QList<FileEntry> pictures;
    quint64 presetsBytes = 0; // of every presets entry read
    while (const std::optional<ArchiveHeader> header = reader.nextHeader()) {
        const std::optional<FileEntry> entry = regularFileEntry(*header);
        if (!entry)
            continue; // its blob is skipped by the next nextHeader()
        if (entry->name == QLatin1String(presetsEntryName)) {
            presetsBytes += entry->size;
            if (presetsBytes > presetsEntrySizeLimit)
                throw ArchiveError::tooLarge();
            decoded = decodedPresets(reader.readBlob("DAT"));
        } else {
            pictures.append(*entry);
        }
    }
    if (!decoded || decoded->isEmpty())
        throw ArchiveError::noWallpapers();

    ImportPlan plan;
    plan.presets = std::move(*decoded);
    QSet<QUuid> ids = existingIds;
    for (const SavedPreset& preset : std::as_const(plan.presets)) {
        if (ids.contains(preset.id))
            continue;
        ids.insert(preset.id);
        for (const QString& name : referencedFileNames({preset}))
            plan.wanted.insert(name);
    }
    // Every entry of a wanted name is written before a later one replaces it.
    for (const FileEntry& picture : std::as_const(pictures)) {
        if (plan.wanted.contains(picture.name))
            plan.neededBytes += picture.size;
    }
    return plan;
}

} // namespace

ImportResult importArchive(const QString& archive, const QSet<QUuid>& existingIds, const QString& libraryFolder,
                           std::optional<quint64> room,
                           const std::function<void(const QList<SavedPreset>&)>& beforeStoring)
{
    QFile file;
    if (!RegularFile::open(file, archive))
        throw ArchiveError::cannotOpen();

    // Nothing is written before the archive is known to hold wallpapers and
    // their pictures are known to fit.
    const ImportPlan plan = planImport(file, existingIds);
    const quint64 roomBytes = room ? *room : libraryRoom(libraryFolder);
    if (plan.neededBytes > roomBytes)
        throw ArchiveError::noRoom(plan.neededBytes, roomBytes);
    if (beforeStoring)
        beforeStoring(presetsToTakeOver(plan.presets, existingIds));
    if (!file.seek(0))
        throw std::runtime_error(QStringLiteral("Cannot read \"%1\" again: %2").arg(archive, file.errorString()).toStdString());

    if (!QDir().mkpath(libraryFolder))
        throw LibraryWriteError(QStringLiteral("Cannot create the folder \"%1\"").arg(libraryFolder).toStdString());

    // Growth of the library allowed for pictures that were only checked by
    // their header; a picture beyond it counts only when it decodes in full.
    const quint64 growthWithoutDecoding = expansionWithoutDecoding * quint64(file.size()) + (quint64(1) << 20);
    quint64 growth = 0;

    Staging staging(libraryFolder);
    QMap<QString, QString> staged;        // entry name -> temporary file holding a readable picture
    ArchiveReader reader(&file);
    quint64 writtenBytes = 0;
    while (const std::optional<ArchiveHeader> header = reader.nextHeader()) {
        const std::optional<FileEntry> entry = regularFileEntry(*header);
        // Only the pictures of the presets to take over are written; the
        // rest, the presets entry included, is passed over.
        if (!entry || !plan.wanted.contains(entry->name))
            continue;  // its blob is skipped by the next nextHeader()
        const QString& name = entry->name;
        // The archive may not have changed since the first pass.
        writtenBytes += entry->size;
        if (writtenBytes > plan.neededBytes)
            throw std::runtime_error(QStringLiteral("\"%1\" changed while it was imported").arg(archive).toStdString());

        const QString temp = staging.create();
        QFile out(temp);
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
            throwWriteError(QStringLiteral("Cannot create"), out);
        const qint64 before = file.pos();
        reader.readBlobTo("DAT", [&](QByteArrayView piece) {
            // A write may take only part (a full disk, a file size limit) and
            // report nothing; the next write of the rest reports why.
            for (qint64 at = 0; at < piece.size();) {
                const qint64 n = out.write(piece.data() + at, piece.size() - at);
                if (n <= 0)
                    throwWriteError(QStringLiteral("Cannot write"), out);
                at += n;
            }
        });
        out.close();
        if (out.error() != QFileDevice::NoError)
            throwWriteError(QStringLiteral("Cannot write"), out);
        const quint64 compressed = quint64(std::max<qint64>(0, file.pos() - before));

        // A later entry of a name replaces an earlier one (whose bytes stay
        // counted: the bound is on what the archive makes us write).
        if (const QString earlier = staged.take(name); !earlier.isEmpty())
            staging.discard(earlier);
        bool readable = orientedPixelSize(temp).has_value();
        if (readable && (entry->size > expansionWithoutDecoding * compressed + (quint64(1) << 20)
                         || growth + entry->size > growthWithoutDecoding)) {
            readable = !loadImage(temp).isNull();
        } else if (readable) {
            growth += entry->size;
        }
        if (readable)
            staged.insert(name, temp);
        else
            staging.discard(temp);
    }

    const QList<SavedPreset>& presets = plan.presets;

    QSet<QUuid> ids = existingIds;
    QMap<QString, QString> storedNames;
    QStringList written;
    ImportResult result;
    try {
        for (const SavedPreset& preset : presets) {
            if (ids.contains(preset.id)) {
                ++result.alreadyThere;
                continue;
            }
            const QStringList names = referencedFileNames({preset});
            const bool complete = std::all_of(names.begin(), names.end(), [&](const QString& name) {
                return staged.contains(name) || storedNames.contains(name);
            });
            if (!complete) {
                ++result.incomplete;
                continue;
            }
            if (!hasUsablePlacement(preset)) {
                ++result.unusable;
                continue;
            }
            for (const QString& name : names) {
                if (storedNames.contains(name))
                    continue;
                const StoredFile stored = store(staged.take(name), name, libraryFolder, staging);
                if (stored.written)
                    written.append(stored.name);
                storedNames.insert(name, stored.name);
            }
            SavedPreset copy = withPlacementInRange(preset);
            copy.imageFilename = storedNames.value(copy.imageFilename, copy.imageFilename);
            for (TimeVariant& variant : copy.timeVariants)
                variant.imageFilename = storedNames.value(variant.imageFilename, variant.imageFilename);
            result.added.append(copy);
            ids.insert(preset.id);
        }
    } catch (...) {
        // Nothing of a failed import stays in the library: no preset will name
        // these pictures.
        for (const QString& name : std::as_const(written)) {
            if (const std::optional<QString> path = libraryFilePath(libraryFolder, name))
                QFile::remove(*path);
        }
        throw;
    }
    return result;
}

QMap<QString, QByteArray> read(const QString& archive)
{
    QFile file;
    if (!RegularFile::open(file, archive))
        throw ArchiveError::cannotOpen();
    ArchiveReader reader(&file);
    QMap<QString, QByteArray> entries;
    quint64 total = 0;
    while (const std::optional<ArchiveHeader> header = reader.nextHeader()) {
        const std::optional<FileEntry> entry = regularFileEntry(*header, &total);
        if (!entry)
            continue;  // its blob is skipped by the next nextHeader()
        const QString& name = entry->name;
        entries.insert(name, reader.readBlob("DAT"));
    }
    return entries;
}

QString exportFileName(const QList<SavedPreset>& presets)
{
    const QString suffix = QLatin1Char('.') + QLatin1String(fileExtension);
    QString name;
    if (presets.size() == 1) {
        name = presets.first().name.trimmed();
        name.replace(QLatin1Char('/'), QLatin1Char('-'));
        name.replace(QLatin1Char(':'), QLatin1Char('-'));
        name = cutToUtf8Bytes(name, kMaxFileNameBytes - suffix.toUtf8().size());
    }
    if (name.isEmpty())
        name = tr("Lunessa Wallpapers");
    return name + suffix;
}

QStringList referencedFileNames(const QList<SavedPreset>& presets)
{
    QStringList names;
    QSet<QString> seen;
    auto add = [&](const QString& name) {
        if (!name.isEmpty() && !seen.contains(name)) {
            seen.insert(name);
            names.append(name);
        }
    };
    for (const SavedPreset& preset : presets) {
        add(preset.imageFilename);
        for (const TimeVariant& variant : preset.timeVariants)
            add(variant.imageFilename);
    }
    return names;
}

bool isValidEntryName(const QString& name)
{
    return !name.isEmpty() && !name.startsWith(QLatin1Char('.')) && !name.contains(QLatin1Char('/'))
        && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

void writeEntry(const QString& name, QByteArrayView data, ArchiveWriter& to)
{
    ArchiveHeader header;
    header.addString("PAT", name.toUtf8());
    header.addUnsignedInteger("TYP", ArchiveHeader::regularFileType);
    header.addBlob("DAT", quint64(data.size()));
    to.writeHeader(header);
    to.writeBlobData(data);
}

QString renamedFileName(const QString& name)
{
    // Split once at "_", leaving out empty pieces: "A_b_c" gives "A" and
    // "b_c"; "_x" and "x_" give one piece.
    QString rest = name;
    qsizetype start = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name.at(i) != QLatin1Char('_'))
            continue;
        if (i > start) {
            const QString first = name.mid(start, i - start);
            const QString second = name.mid(i + 1);
            if (!second.isEmpty() && parseUuid(first))
                rest = second;
            break;
        }
        start = i + 1;
    }
    const QUuid id = newUuid();
    QString renamed = uuidString(id) + QLatin1Char('_') + rest;
    if (renamed.toUtf8().size() <= kMaxFileNameBytes)
        return renamed;
    return storedFileName(id, rest);
}

} // namespace lunessa::WallpaperArchive
