#include "model/WallpaperArchive.h"

#include "model/LibraryFileNames.h"
#include "model/PresetJson.h"
#include "platform/ArchiveFormatError.h"
#include "platform/ArchiveReader.h"
#include "platform/ArchiveWriter.h"
#include "platform/Graphemes.h"
#include "platform/Translations.h"
#include "platform/Uuid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cmath>
#include <optional>
#include <stdexcept>

namespace lunessa::WallpaperArchive {

namespace {

// Files are copied in pieces of this size; nothing is read whole.
constexpr qint64 copyPiece = 1024 * 1024;

[[noreturn]] void throwFileError(const QString& what, const QFileDevice& file)
{
    throw std::runtime_error(QStringLiteral("%1 \"%2\": %3").arg(what, file.fileName(), file.errorString()).toStdString());
}

// Writes a file that must not exist yet. A partly written file is removed.
void writeNewFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throwFileError(QStringLiteral("Cannot create"), file);
    if (file.write(data) != data.size() || !file.flush()) {
        const QString error = file.errorString();
        file.close();
        file.remove();
        throw std::runtime_error(QStringLiteral("Cannot write \"%1\": %2").arg(path, error).toStdString());
    }
    file.close();
    if (file.error() != QFileDevice::NoError) {
        file.remove();
        throwFileError(QStringLiteral("Cannot write"), file);
    }
}

// Whether the file at `path` holds exactly `data`; an unreadable file does not.
bool fileHoldsBytes(const QString& path, const QByteArray& data)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != data.size())
        return false;
    QByteArray piece;
    for (qint64 at = 0; at < data.size(); at += piece.size()) {
        piece = file.read(std::min(copyPiece, data.size() - at));
        if (piece.isEmpty() || QByteArrayView(data).sliced(at, piece.size()) != piece)
            return false;
    }
    return file.read(1).isEmpty();
}

struct StoredFile {
    QString name;
    bool written = false;  // false when an identical file was reused
};

StoredFile store(const QByteArray& data, const QString& name, const QString& folder)
{
    // A name that may not be used in the library (a reserved name, one too long
    // for a file name) is stored under a fresh name like any conflict.
    if (const std::optional<QString> path = libraryFilePath(folder, name)) {
        const QFileInfo info(*path);
        if (!info.exists() && !info.isSymLink()) {
            writeNewFile(*path, data);
            return {name, true};
        }
        if (info.isFile() && fileHoldsBytes(*path, data))
            return {name, false};
    }
    const QString fresh = renamedFileName(name);
    const std::optional<QString> freshPath = libraryFilePath(folder, fresh);
    if (!freshPath)
        throw std::runtime_error(QStringLiteral("No usable library name for \"%1\"").arg(name).toStdString());
    writeNewFile(*freshPath, data);
    return {fresh, true};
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throwFileError(QStringLiteral("Cannot read picture"), file);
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
                throwFileError(QStringLiteral("Cannot read picture"), file);
            throw std::runtime_error(
                QStringLiteral("Picture \"%1\" changed while it was exported").arg(path).toStdString());
        }
        writer.writeBlobData(piece);
        at += piece.size();
    }
}

} // namespace

ArchiveError::ArchiveError(Kind kind, const QString& fileName)
    : m_kind(kind)
    , m_fileName(fileName)
{
    switch (kind) {
    case Kind::missingImage:
        m_what = "A picture is missing from the library: " + fileName.toStdString();
        break;
    case Kind::cannotOpen: m_what = "The archive cannot be opened"; break;
    case Kind::noWallpapers: m_what = "The archive holds no wallpapers"; break;
    case Kind::tooLarge: m_what = "The archive is too large"; break;
    }
}

ArchiveError ArchiveError::missingImage(const QString& fileName) { return {Kind::missingImage, fileName}; }
ArchiveError ArchiveError::cannotOpen() { return {Kind::cannotOpen, {}}; }
ArchiveError ArchiveError::noWallpapers() { return {Kind::noWallpapers, {}}; }
ArchiveError ArchiveError::tooLarge() { return {Kind::tooLarge, {}}; }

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

ImportResult importArchive(const QString& archive, const QSet<QUuid>& existingIds, const QString& libraryFolder)
{
    const QMap<QString, QByteArray> entries = read(archive);
    const auto presetsEntry = entries.constFind(QString::fromLatin1(presetsEntryName));
    if (presetsEntry == entries.constEnd())
        throw ArchiveError::noWallpapers();
    QList<SavedPreset> presets;
    try {
        presets = decodePresetList(*presetsEntry);
    } catch (const std::exception&) {
        throw ArchiveError::noWallpapers();
    }
    if (presets.isEmpty())
        throw ArchiveError::noWallpapers();

    if (!QDir().mkpath(libraryFolder))
        throw std::runtime_error(QStringLiteral("Cannot create the folder \"%1\"").arg(libraryFolder).toStdString());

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
            const bool complete = std::all_of(names.begin(), names.end(),
                                              [&](const QString& name) { return entries.contains(name); });
            if (!complete || !hasUsablePlacement(preset)) {
                ++result.incomplete;
                continue;
            }
            for (const QString& name : names) {
                if (storedNames.contains(name))
                    continue;
                const StoredFile stored = store(entries.value(name), name, libraryFolder);
                if (stored.written)
                    written.append(stored.name);
                storedNames.insert(name, stored.name);
            }
            SavedPreset copy = preset;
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
    QFile file(archive);
    if (!file.open(QIODevice::ReadOnly))
        throw ArchiveError::cannotOpen();
    ArchiveReader reader(&file);
    QMap<QString, QByteArray> entries;
    quint64 total = 0;
    while (const std::optional<ArchiveHeader> header = reader.nextHeader()) {
        const ArchiveField* data = header->field("DAT");
        if (!data || data->kind() != ArchiveField::Kind::blob)
            continue;
        // Limits on the declared size, before a byte of it is read. The total
        // also counts entries that are skipped below.
        if (data->number > entrySizeLimit)
            throw ArchiveError::tooLarge();
        total += data->number;
        if (total > totalSizeLimit)
            throw ArchiveError::tooLarge();

        const ArchiveField* path = header->field("PAT");
        const ArchiveField* type = header->field("TYP");
        if (!path || path->kind() != ArchiveField::Kind::string || !type
            || type->kind() != ArchiveField::Kind::unsignedInteger || type->number != ArchiveHeader::regularFileType)
            continue;
        const QString name = QString::fromUtf8(path->bytes);
        if (name.toUtf8() != path->bytes || !isValidEntryName(name))
            continue;  // the blob is skipped by the next nextHeader()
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
    const QString renamed = uuidString(id) + QLatin1Char('_') + rest;
    if (renamed.toUtf8().size() <= kMaxFileNameBytes)
        return renamed;
    return storedFileName(id, rest);
}

} // namespace lunessa::WallpaperArchive
