#pragma once

#include "platform/images/HeifAssembler.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <memory>

namespace lunessa {

// Writes one HEIC file of HEVC (x265) coded images, in the order they are
// added, the first one primary.
//
// Each image is coded by libheif on its own (encode(), on any thread, several
// at once) and added in order; its coded data goes to a scratch file beside
// the target at once. Memory therefore holds the images being coded and no
// coded data, however many images the file has. The file itself appears only
// in writeToFile().
class HeicWriter {
public:
    struct Options {
        // libheif's lossy quality, 0 to 100 (for x265 it sets the constant rate factor).
        int quality = 90;
        // x265 speed preset, "ultrafast" to "placebo".
        QByteArray preset = "ultrafast";
        // The threads of one encoder; 0: one per core. The coded data is the
        // same for any number.
        int threads = 0;
    };

    // One image coded as a file of its own, ready to be added to a writer.
    class Coded {
    public:
        bool isNull() const { return !m_part; }
        QString errorString() const { return m_error; }

    private:
        friend class HeicWriter;
        std::shared_ptr<const HeifAssembler::Part> m_part;
        QString m_error;
    };

    // Codes the image (converted to 8-bit sRGB, alpha dropped) and, when xmp
    // is not empty, attaches it to the image as its XMP packet. Thread-safe.
    // The image is let go once the encoder has its own copy of the pixels.
    static Coded encode(QImage image, const Options& options, const QByteArray& xmp = {});

    // The scratch file of the coded data is made in `folder` (the folder of
    // the file to be written; the system's temporary folder when empty).
    HeicWriter();
    explicit HeicWriter(const Options& options, const QString& folder = {});
    ~HeicWriter();
    HeicWriter(const HeicWriter&) = delete;
    HeicWriter& operator=(const HeicWriter&) = delete;

    // False when libheif or its HEVC encoder could not be set up; then every
    // other call fails.
    bool isValid() const;

    // encode() and add().
    bool addImage(const QImage& image, const QByteArray& xmp = {});
    // Appends an image coded by encode() with this writer's options.
    bool add(const Coded& coded);

    int imageCount() const;

    // Hands the memory the encoders freed back to the system; a render calls
    // this once it has written all its files.
    static void releaseFreedMemory();

    // Writes the file (the path as given; no temporary file, no replace).
    bool writeToFile(const QString& path);

    // English description of the last failure, for the log.
    QString errorString() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace lunessa
