/*
 * Turns the day schedule or the light/dark choice into an XMP packet, codes the images one by one
 * and moves the finished HEIC file over the target. Both constructors pass through begin(), which
 * builds the packet and the writer; images then follow in file order, by addImage() or by encode()
 * and add(), and a single finish() ends the work. The packet stays unchanged after begin(), while
 * the writer gathers the coded images and is let go once they are written.
 */
#include "engine/DynamicWallpaper.h"

#include "platform/formats/Uuid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace lunessa {

namespace {

using Error = DynamicWallpaperError;

// The key becomes a tag name in the packet without escaping, so only these ASCII characters pass.
// A colon is refused because the prefix is added separately; "h24" passes, "24h" fails on its
// leading digit.
bool isXmlName(const QString& key)
{
    static const QRegularExpression name(QStringLiteral("^[A-Za-z_][A-Za-z0-9_.-]*$"));
    return name.match(key).hasMatch();
}

// Flushes the new file to the disk before it replaces the old one, so a crash
// never leaves a target that points to a half-written file.
void syncFile(const QString& path)
{
    // A read-only descriptor is enough: fsync flushes the file's data whichever descriptor wrote
    // it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

HeicWriter::Options dynamicWallpaperEncoding()
{
    // Quality 0.9 (libheif 90). The x265 preset was picked with
    // bench/HeicEncodingBench.cpp at that quality: on a 3840 x 2160 artwork
    // slice ultrafast codes 1.85 MB at 43.6 dB for 4.4 CPU seconds, superfast
    // and medium 1.79 / 1.71 MB at the same fidelity for 7.7 to 7.8: the
    // slower presets save at most 8 % of the bytes for 75 % more CPU time, on
    // up to 48 encodes per apply.
    return HeicWriter::Options{90, "ultrafast"};
}

QByteArray desktopXmpPacket(const QString& key, const QByteArray& propertyList)
{
    if (!isXmlName(key))
        throw Error(Error::Case::metadataCreationFailed);
    const QByteArray name = QByteArray(kDesktopXmpPrefix) + ':' + key.toUtf8();
    QByteArray packet;
    packet += "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">";
    packet += "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">";
    packet += "<rdf:Description rdf:about=\"\" xmlns:" + QByteArray(kDesktopXmpPrefix) + "=\""
        + QByteArray(kDesktopXmpNamespace) + "\">";
    // Standard Base64 with padding, no line breaks: nothing to escape in XML.
    packet += '<' + name + '>' + propertyList.toBase64() + "</" + name + '>';
    packet += "</rdf:Description></rdf:RDF></x:xmpmeta>";
    return packet;
}

DynamicMetadata timeBasedMetadata(const std::vector<TimeBasedItem>& items, qsizetype imageCount)
{
    // Must come first, as the search below starts from items.front().
    if (imageCount <= 0 || items.empty())
        throw Error(Error::Case::noImages);
    for (const TimeBasedItem& item : items) {
        // With 3 images the indexes 0 to 2 pass and 3 throws. An image that no item names is
        // accepted.
        if (item.imageIndex < 0 || item.imageIndex >= imageCount)
            throw Error(Error::Case::countMismatch);
    }

    // The earlier item wins ties: only a strictly smaller distance replaces it.
    const auto nearest = [&](auto distance) {
        const TimeBasedItem* best = &items.front();
        for (const TimeBasedItem& item : items) {
            if (distance(item.time) < distance(best->time))
                best = &item;
        }
        return best->imageIndex;
    };
    AppearanceInfo appearance;
    // Starts at 0.25 and 0.75 are both 0.25 from noon, so the first one gives the light image.
    appearance.lightIndex = nearest([](double t) { return std::abs(t - 0.5); });
    // The day wraps at midnight: a start at 0.9 is 0.1 away and beats one at 0.2.
    appearance.darkIndex = nearest([](double t) { return std::min(t, 1.0 - t); });

    DynamicMetadata metadata;
    metadata.timeItems = items;
    metadata.appearance = appearance;
    return metadata;
}

DynamicWallpaperFile::DynamicWallpaperFile(const DynamicMetadata& metadata, const QString& key, const QString& to)
    : m_target(to)
{
    begin(encodeBinaryPropertyList(metadata), key);
}

DynamicWallpaperFile::DynamicWallpaperFile(const AppearanceInfo& appearance, const QString& key, const QString& to)
    : m_target(to)
{
    begin(encodeBinaryPropertyList(appearance), key);
}

std::unique_ptr<DynamicWallpaperFile> DynamicWallpaperFile::timeBased(const std::vector<TimeBasedItem>& items,
                                                                      qsizetype imageCount, const QString& to)
{
    // The schedule is checked before the file object exists, so a bad one throws with the folder
    // untouched.
    return std::make_unique<DynamicWallpaperFile>(timeBasedMetadata(items, imageCount), QStringLiteral("h24"), to);
}

DynamicWallpaperFile::~DynamicWallpaperFile() = default;

void DynamicWallpaperFile::begin(const QByteArray& propertyList, const QString& key)
{
    // Built before the folder is looked at, so a bad key throws without deleting anything there.
    m_xmp = desktopXmpPacket(key, propertyList);

    const QString folder = QFileInfo(m_target).absolutePath();
    if (::access(QFile::encodeName(folder).constData(), W_OK) != 0 || !QFileInfo(folder).isDir())
        throw Error(Error::Case::fileWriteFailed);
    // This object has no temporary file of its own yet; finish() creates it only at the end.
    removeStaleTemporaryFiles(m_target);

    m_writer = std::make_unique<HeicWriter>(dynamicWallpaperEncoding(), folder);
    if (!m_writer->isValid())
        throw Error(Error::Case::destinationCreationFailed);
}

void DynamicWallpaperFile::addImage(const QImage& image)
{
    // Tested before the writer is used, because a successful finish() leaves m_writer null.
    if (m_finished)
        throw Error(Error::Case::finalizationFailed);
    // The count so far is the new image's index, so the first image gets index 0 and with it the
    // metadata.
    add(encode(image, m_writer->imageCount()));
}

HeicWriter::Coded DynamicWallpaperFile::encode(QImage image, qsizetype index, int encoderThreads) const
{
    // A copy of the shared settings in which only the thread count differs per call.
    HeicWriter::Options options = dynamicWallpaperEncoding();
    options.threads = encoderThreads;
    // Reads m_xmp but never m_writer, which is what lets several calls run at once. Only index 0
    // carries the packet, so the results must be added in index order even when they are coded out
    // of order.
    HeicWriter::Coded coded = HeicWriter::encode(std::move(image), options, index == 0 ? m_xmp : QByteArray());
    if (coded.isNull())
        throw Error(Error::Case::finalizationFailed);
    return coded;
}

void DynamicWallpaperFile::add(const HeicWriter::Coded& coded)
{
    if (m_finished || !m_writer->add(coded))
        throw Error(Error::Case::finalizationFailed);
}

void DynamicWallpaperFile::finish()
{
    // A file without images is refused here, before anything is written.
    if (m_finished || m_writer->imageCount() == 0)
        throw Error(Error::Case::finalizationFailed);
    // Set before the write, so after a failure neither another finish() nor further images are
    // accepted.
    m_finished = true;

    const QString temporary = temporaryFileFor(m_target);
    if (!m_writer->writeToFile(temporary)) {
        QFile::remove(temporary);
        throw Error(Error::Case::finalizationFailed);
    }
    m_writer.reset();  // the coded images are on disk now
    syncFile(temporary);
    // rename(2) replaces an existing target in one step.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(m_target).constData()) != 0) {
        // The old target is still in place here; only the new file is dropped.
        QFile::remove(temporary);
        throw Error(Error::Case::fileWriteFailed);
    }
}

void writeTimeBasedHEIC(const std::vector<QImage>& images, const DynamicMetadata& metadata, const QString& key,
                        const QString& to)
{
    // Takes the metadata as given. An exception while adding images destroys `file` before
    // finish(), so the target keeps its old content.
    DynamicWallpaperFile file(metadata, key, to);
    for (const QImage& image : images)
        file.addImage(image);
    file.finish();
}

void writeAppearanceHEIC(const std::vector<QImage>& images, std::int64_t darkIndex, std::int64_t lightIndex,
                         const QString& key, const QString& to)
{
    // Dark comes before light; both are plain integers, so swapped arguments would still compile.
    DynamicWallpaperFile file(AppearanceInfo{darkIndex, lightIndex}, key, to);
    for (const QImage& image : images)
        file.addImage(image);
    file.finish();
}

void makeTimeBasedWallpaper(const std::vector<QImage>& images, const std::vector<TimeBasedItem>& items,
                            const QString& to)
{
    writeTimeBasedHEIC(images, timeBasedMetadata(items, qsizetype(images.size())), QStringLiteral("h24"), to);
}

QString temporaryFileFor(const QString& target)
{
    // The same folder keeps both names on one file system, which rename(2) needs.
    const QFileInfo info(target);
    return info.dir().filePath(QLatin1Char('.') + info.fileName() + QLatin1Char('.') + uuidString(newUuid())
                               + QStringLiteral(".tmp"));
}

void removeStaleTemporaryFiles(const QString& target)
{
    const QFileInfo info(target);
    const QDir folder = info.dir();
    // The closing dot keeps a target "a.heic" from matching the temporary files of "a.heic2".
    const QString prefix = QLatin1Char('.') + info.fileName() + QLatin1Char('.');
    // The names start with a dot, so without QDir::Hidden none of them would be listed.
    const QStringList names =
        folder.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& name : names) {
        if (name.startsWith(prefix) && name.endsWith(QStringLiteral(".tmp")))
            QFile::remove(folder.filePath(name));
    }
}

} // namespace lunessa
