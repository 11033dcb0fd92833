#include "model/DefaultWallpapers.h"

#include "model/LibraryFileNames.h"
#include "platform/formats/Uuid.h"
#include "platform/images/JpegReader.h"
#include "platform/system/Translations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>

// The images are compiled into the static core library; referencing their
// initialiser keeps the linker from dropping them.
static void initWallpaperResources()
{
    Q_INIT_RESOURCE(wallpapers);
}

namespace lunessa::DefaultWallpapers {

const QList<Entry>& entries()
{
    // Made once; the compiled-in images are registered with it.
    static const QList<Entry> list = [] {
        initWallpaperResources();
        return QList<Entry>{
            {QStringLiteral("tarnwick_baum-datenregen"), tr("Tree in Data Rain")},
            {QStringLiteral("tarnwick_horizont-netzwerk"), tr("Network Horizon")},
            {QStringLiteral("tarnwick_wolkenmeer-sternennetz"), tr("Sea of Clouds")},
        };
    }();
    return list;
}

std::optional<QSizeF> imagePixelSize(const QString& at)
{
    // The starter wallpapers are JPEG files, read on the first start before the
    // window shows: the JPEG header is read directly, as asking Qt's readers
    // loads every image-format plugin to find the one that reads the file.
    if (const std::optional<QSize> jpeg = JpegReader::storedSize(at))
        return QSizeF(*jpeg);
    QImageReader reader(at);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead())
        return std::nullopt;
    const QSize size = reader.size();
    if (!size.isValid())
        return std::nullopt;
    return QSizeF(size);
}

QList<SavedPreset> install(const QString& into, const QString& bundle, const std::optional<QRectF>& canvas)
{
    if (!QFileInfo::exists(into))
        QDir().mkpath(into);  // a failure shows as failed copies below

    QList<SavedPreset> presets;
    for (const Entry& entry : entries()) {
        const QString resourceName = entry.resource + QStringLiteral(".jpg");
        const QString source = QDir(bundle).filePath(resourceName);
        if (!QFileInfo(source).isFile())
            continue;
        const QString stored = storedFileName(newUuid(), resourceName);
        const QString target = QDir(into).filePath(stored);
        if (!QFile::copy(source, target))
            continue;
        // Copies out of the compiled-in resources are read-only.
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                          | QFileDevice::ReadOther);

        double scale = 1;
        const auto pixels = imagePixelSize(source);
        if (pixels && pixels->width() > 0 && pixels->height() > 0 && canvas && canvas->width() > 0
            && canvas->height() > 0)
            scale = std::max(canvas->width() / pixels->width(), canvas->height() / pixels->height());

        SavedPreset preset;
        preset.id = newUuid();
        preset.name = entry.name;
        preset.imageFilename = stored;
        preset.offsetX = 0;
        preset.offsetY = 0;
        preset.scale = scale;
        preset.previewScale = 1;
        preset.isFlipped = false;
        preset.isDynamic = false;
        preset.isAppearanceBased = false;
        preset.rotationMinutes = std::nullopt;
        presets.append(preset);
    }
    return presets;
}

} // namespace lunessa::DefaultWallpapers
