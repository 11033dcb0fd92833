#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// Puts a HEIF file of many images together from single-image HEIF files, one
// image at a time, without holding the coded images in memory: each image's
// coded data goes to an unnamed scratch file beside the target as it is
// added; only the boxes that describe it (a few hundred bytes) stay. The
// file is written in the usual order, "ftyp", "meta", then "mdat" with the
// data of every image in the order they were added.
//
// The single-image files are what libheif writes for one context: items
// (the image, any hidden tiles, an XMP item), their item references, their
// properties and data in "mdat" or "idat". Items are numbered anew, each
// image keeps its own property boxes, and the primary item of the first file
// is the primary item of the whole.
namespace lunessa {

class HeifAssembler {
public:
    // One single-image file taken apart. Made on any thread.
    struct Part;
    // Null (and `error` set) when the file is not a HEIF file this can read.
    static std::shared_ptr<const Part> parse(const QByteArray& file, QString* error);
    // The bytes of the coded data of a part.
    static std::size_t dataBytes(const Part& part);

    // The scratch file is made in `folder` (the target's folder, so the
    // final copy stays on one file system).
    explicit HeifAssembler(const QString& folder);
    ~HeifAssembler();
    HeifAssembler(const HeifAssembler&) = delete;
    HeifAssembler& operator=(const HeifAssembler&) = delete;

    // Appends the part's data to the scratch file and keeps its boxes.
    bool add(const Part& part);
    int imageCount() const;
    // Writes the whole file to `path` (as given: no temporary file).
    bool writeTo(const QString& path);

    QString errorString() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace lunessa
