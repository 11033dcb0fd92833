#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <memory>

namespace lunessa {

// Writes one HEIC file with libheif: one context per file, HEVC (x265) coded
// images in the order they are added, the first one primary.
//
// Each image is encoded as soon as it is added, so a caller can render an
// image, add it and drop it: memory stays at about one image plus the coded
// data of the file. The file itself appears only in writeToFile().
class HeicWriter {
public:
    struct Options {
        // libheif's lossy quality, 0 to 100 (for x265 it sets the constant rate factor).
        int quality = 90;
        // x265 speed preset, "ultrafast" to "placebo".
        QByteArray preset = "ultrafast";
    };

    HeicWriter();
    explicit HeicWriter(const Options& options);
    ~HeicWriter();
    HeicWriter(const HeicWriter&) = delete;
    HeicWriter& operator=(const HeicWriter&) = delete;

    // False when libheif or its HEVC encoder could not be set up; then every
    // other call fails.
    bool isValid() const;

    // Encodes the image (converted to 8-bit sRGB, alpha dropped) and, when xmp
    // is not empty, attaches it to that image as its XMP packet.
    bool addImage(const QImage& image, const QByteArray& xmp = {});

    int imageCount() const;

    // The HEVC encoder is set up and torn down for every image, with large
    // buffers on many threads. The allocator keeps what they free for the
    // next image (handing it back and faulting it in again costs more than
    // the encoding on some machines); a render calls this once it has
    // written all its files, so the application does not keep that memory.
    static void releaseFreedMemory();

    // Writes the file (the path as given; no temporary file, no replace).
    bool writeToFile(const QString& path);

    // Cuts repeated entries from the compatible brands of a HEIF file's
    // "ftyp" box in place, keeping every other box where it was.
    static void removeRepeatedBrands(QByteArray& file);

    // English description of the last failure, for the log.
    QString errorString() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace lunessa
