#include "model/PresetStore.h"

#include "model/AtomicFileWrite.h"
#include "model/LibraryFileNames.h"
#include "model/PresetJson.h"
#include "platform/system/RegularFile.h"
#include "platform/system/Translations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace lunessa {

namespace {

// More numbered backups than this means something else is wrong; refuse to
// pile up further copies.
constexpr int kMaxBackups = 1000;

bool existsAt(const QString& path)
{
    // A dangling symbolic link is something too: it must not be replaced silently.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

PresetStore::LoadError::LoadError(QString backupPath, QString underlying)
    : std::runtime_error(QStringLiteral("Could not load presets. A backup was saved as %1. (%2)")
                             .arg(QFileInfo(backupPath).fileName(), underlying)
                             .toStdString())
    , m_backupPath(std::move(backupPath))
    , m_underlying(std::move(underlying))
{
}

QString PresetStore::LoadError::backupName() const
{
    return QFileInfo(m_backupPath).fileName();
}

QString PresetStore::LoadError::description() const
{
    return tr("Could not load presets. A backup was saved as %1.").arg(backupName());
}

PresetStore::PresetStore(QString directory) : m_directory(std::move(directory)) {}

QString PresetStore::defaultDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Lunessa");
}

QString PresetStore::filePath() const
{
    return QDir(m_directory).filePath(QLatin1String(kPresetsFileName));
}

QString PresetStore::backupFileName(int n)
{
    const QString first = QLatin1String(kPresetsFileName) + QStringLiteral(".bak");
    return n <= 1 ? first : first + QLatin1Char('.') + QString::number(n);
}

std::optional<PresetStore::Loaded> PresetStore::load() const
{
    const QString path = filePath();
    if (!existsAt(path))
        return std::nullopt;

    // Only a regular file: a FIFO in its place would hold the start for ever.
    QFile file;
    QString error;
    if (!RegularFile::open(file, path, &error))
        throw FileError(QStringLiteral("cannot read %1: %2").arg(path, error).toStdString());
    // A file over the bound is read no further than one byte past it, and
    // refused below like any other that does not decode.
    const QByteArray bytes = file.size() > maxPresetListBytes ? file.read(maxPresetListBytes + 1) : file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileError(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()).toStdString());
    file.close();

    QList<SavedPreset> presets;
    try {
        presets = decodePresetList(bytes);
    } catch (const std::exception& decoding) {
        // Move the file aside under a name no earlier backup holds.
        const QDir folder(m_directory);
        for (int n = 1; n <= kMaxBackups; ++n) {
            const QString backup = folder.filePath(backupFileName(n));
            if (existsAt(backup))
                continue;
            QFile moving(path);
            // QFile::rename never replaces an existing file.
            if (!moving.rename(backup))
                throw FileError(QStringLiteral("cannot move %1 to %2: %3")
                                    .arg(path, backup, moving.errorString())
                                    .toStdString());
            throw LoadError(backup, QString::fromUtf8(decoding.what()));
        }
        throw FileError(QStringLiteral("cannot move %1 aside: %2 backups exist already")
                            .arg(path)
                            .arg(kMaxBackups)
                            .toStdString());
    }

    Loaded loaded;
    loaded.needsRewrite = !presets.isEmpty() && !bytes.contains(QByteArrayLiteral("\"isAppearanceBased\""));
    loaded.presets = std::move(presets);
    return loaded;
}

void PresetStore::save(const QList<SavedPreset>& presets) const
{
    QByteArray bytes;
    try {
        bytes = encodePresetList(presets);
    } catch (const PresetListTooLarge&) {
        throw; // nothing written: the next load would refuse the file
    } catch (const std::exception& encoding) {
        throw FileError(QStringLiteral("cannot encode the presets: %1").arg(QString::fromUtf8(encoding.what())).toStdString());
    }
    const QString path = filePath();
    if (!QFileInfo(m_directory).isDir())
        throw FileError(QStringLiteral("cannot write %1: the folder does not exist").arg(path).toStdString());
    if (const std::optional<QString> error = writeFileAtomically(path, bytes))
        throw FileError(QStringLiteral("cannot write %1: %2").arg(path, *error).toStdString());
}

} // namespace lunessa
