#pragma once

#include "platform/images/LargeImage.h"

#include <QByteArray>
#include <QColorSpace>
#include <QImage>
#include <QSize>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QIODevice;

// A PNG encoder for large opaque pictures that uses every core: the rows are
// cut into bands, each band is filtered and deflated on its own thread, and the
// pieces are joined into one zlib stream (each band ends on a byte boundary
// with an empty stored block, the checksums are combined). The result is an
// ordinary 8-bit RGB PNG that any decoder reads; the pixels are exactly those
// of the image.
namespace lunessa::PngWriter {

// zlib level 1: four times faster than the default level on photographs, for
// files about a sixth larger.
inline constexpr int kDefaultLevel = 1;

// Fills `rgb` with row y of the picture: width x 3 bytes, R, G, B. Called
// from several threads at once, each row once, rows of a band in order.
using RowSource = std::function<void(int y, unsigned char* rgb)>;

// What the file says besides the pixels.
struct PictureInfo {
    QColorSpace colorSpace;  // stored as an ICC profile when valid
    int dotsPerMeterX = 0;   // stored as pHYs when either is set
    int dotsPerMeterY = 0;
};

class Encoded;

// The bands' output buffers, kept for the next picture once a picture's file
// is written and gone: the pictures of one apply reuse the memory (already
// backed by pages) instead of mapping and faulting in their own. Shared by
// the threads of the apply; freed with the last Encoded that uses it.
class Buffers {
public:
    // A buffer of at least `bytes`.
    LargeImage::Buffer take(std::size_t bytes);
    void give(LargeImage::Buffer buffer);

private:
    std::mutex m_mutex;
    std::vector<LargeImage::Buffer> m_free;
};

// The RGB PNG file of a picture given row by row, so a picture that is only
// put together from parts never has to exist as a whole. bandThreads limits
// the threads of one call (0: the global thread pool decides). Null when the
// size is empty or encoding fails. With `buffers`, the bands' output comes
// from there and goes back when the Encoded is gone.
Encoded encodeRows(QSize size, const RowSource& rows, const PictureInfo& info, int level = kDefaultLevel,
                   int bandThreads = 0, const std::shared_ptr<Buffers>& buffers = {});

// An encoded file, kept in the pieces the bands made (no copy of the whole).
class Encoded {
public:
    Encoded() = default;
    ~Encoded();
    Encoded(Encoded&&) noexcept = default;
    Encoded& operator=(Encoded&&) noexcept = default;

    bool isNull() const { return m_pieces.empty(); }
    qsizetype size() const;
    // Writes the pieces in order; false on a short write.
    bool writeTo(QIODevice& device) const;
    QByteArray toByteArray() const;

private:
    friend Encoded encodeRows(QSize, const RowSource&, const PictureInfo&, int, int, const std::shared_ptr<Buffers>&);
    friend Encoded encodePieces(const QImage&, int, int, const std::shared_ptr<Buffers>&);
    struct Piece {
        LargeImage::Buffer buffer;
        std::size_t used = 0;
    };
    static Piece piece(const QByteArray& bytes);
    std::vector<Piece> m_pieces;
    std::shared_ptr<Buffers> m_buffers;
};

// One row of an opaque image (RGB32 or ARGB32_Premultiplied of an opaque
// picture) as RGB bytes.
void rgbRow(const QImage& image, int y, unsigned char* out);

// The PNG file of the image. Opaque formats are written as RGB; an image with
// an alpha channel goes through Qt's own writer (RGBA). The colour space is
// stored as an ICC profile and the resolution as pHYs, as Qt's writer does.
// bandThreads limits the threads of one call (0: the global thread pool
// decides). Returns an empty array when the image is null or cannot be encoded.
QByteArray encode(const QImage& source, int level = kDefaultLevel, int bandThreads = 0);
// The same file in the pieces the bands made, to be written out without
// joining them first.
Encoded encodePieces(const QImage& source, int level = kDefaultLevel, int bandThreads = 0,
                     const std::shared_ptr<Buffers>& buffers = {});

} // namespace lunessa::PngWriter
