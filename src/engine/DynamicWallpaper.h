#pragma once

#include "engine/DynamicMetadata.h"
#include "engine/DynamicWallpaperError.h"
#include "platform/images/HeicWriter.h"

#include <QImage>
#include <QString>

#include <memory>
#include <vector>

// Writing light/dark ("apr") and time-of-day ("h24") desktop pictures: one
// HEIC file with every image of one display, the metadata attached to the first
// image as the XMP property apple_desktop:<key>.
//
// Free of shared state: everything here may run on any thread. Failures throw
// DynamicWallpaperError (or PropertyListError from the encoder); nothing logs.
namespace lunessa {

// The XMP namespace of the desktop-picture properties and its prefix.
inline constexpr char kDesktopXmpNamespace[] = "http://ns.apple.com/namespace/1.0/";
inline constexpr char kDesktopXmpPrefix[] = "apple_desktop";

// The encoder settings of every dynamic-desktop file.
HeicWriter::Options dynamicWallpaperEncoding();

// The XMP packet holding one text property apple_desktop:<key> whose value is
// the Base64 text (one line) of the property list. Throws metadataCreationFailed
// for a key that is not an XML name.
QByteArray desktopXmpPacket(const QString& key, const QByteArray& propertyList);

// Checks a day schedule against the number of images and picks the light image
// (start nearest noon) and the dark image (start nearest midnight). Throws
// noImages or countMismatch.
DynamicMetadata timeBasedMetadata(const std::vector<TimeBasedItem>& items, qsizetype imageCount);

// One dynamic-desktop file being written, image by image: each added image is
// encoded at once, so the caller can render a slice, add it and let it go. The
// target is replaced only by finish(); a file abandoned before that leaves
// nothing behind.
class DynamicWallpaperFile {
public:
    // Encodes the metadata, checks the target folder, removes stale temporary
    // files of the target and sets up the encoder.
    DynamicWallpaperFile(const DynamicMetadata& metadata, const QString& key, const QString& to);
    DynamicWallpaperFile(const AppearanceInfo& appearance, const QString& key, const QString& to);
    // A time-of-day ("h24") file of imageCount images for the schedule.
    static std::unique_ptr<DynamicWallpaperFile> timeBased(const std::vector<TimeBasedItem>& items,
                                                           qsizetype imageCount, const QString& to);
    ~DynamicWallpaperFile();
    DynamicWallpaperFile(const DynamicWallpaperFile&) = delete;
    DynamicWallpaperFile& operator=(const DynamicWallpaperFile&) = delete;

    // Encodes the next image; the first one carries the metadata.
    void addImage(const QImage& image);
    // Codes the image that will be image `index` of the file; thread-safe, so
    // several images may be coded at once, each by an encoder of
    // `encoderThreads` threads (0: one per core); the image is let go as
    // soon as the encoder has its own copy. Throws finalizationFailed.
    HeicWriter::Coded encode(QImage image, qsizetype index, int encoderThreads = 0) const;
    // Adds the next image, coded by encode() for its index.
    void add(const HeicWriter::Coded& coded);
    // Writes the hidden temporary file beside the target and puts it in the
    // target's place.
    void finish();

private:
    void begin(const QByteArray& propertyList, const QString& key);

    QString m_target;
    QByteArray m_xmp;
    std::unique_ptr<HeicWriter> m_writer;
    bool m_finished = false;
};

// Writes an "h24" file for the images and the day schedule.
void makeTimeBasedWallpaper(const std::vector<QImage>& images, const std::vector<TimeBasedItem>& items,
                            const QString& to);
void writeTimeBasedHEIC(const std::vector<QImage>& images, const DynamicMetadata& metadata, const QString& key,
                        const QString& to);
void writeAppearanceHEIC(const std::vector<QImage>& images, std::int64_t darkIndex, std::int64_t lightIndex,
                         const QString& key, const QString& to);

// The hidden temporary file of a write to `target`:
// "." + file name + "." + upper-case UUID + ".tmp" in the same folder.
QString temporaryFileFor(const QString& target);

// Removes leftover temporary files of earlier writes to `target`. Never fails.
void removeStaleTemporaryFiles(const QString& target);

} // namespace lunessa
