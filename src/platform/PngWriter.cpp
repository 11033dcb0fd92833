/*
 * Turns an image into PNG bytes, compressing opaque pictures in horizontal bands that can run in
 * parallel. encode() leaves images with alpha or text to Qt's writer and cuts the others into
 * bands. encodeBand() filters and deflates the rows of one band, and encode() then joins the raw
 * streams in row order under one zlib header and checksum and wraps them in chunks. Bands share
 * only the image, which they read, and each writes its own Band, so no lock is needed. A failure
 * in any band gives an empty result.
 */
#include "platform/PngWriter.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace lunessa::PngWriter {

namespace {

// Bands below this many bytes of pixels cost more in thread hand-offs and
// stream restarts than they gain.
constexpr qsizetype kMinBandBytes = qsizetype(1) << 20;
constexpr qsizetype kMaxIdatChunk = qsizetype(1) << 20;

// PNG and the zlib trailer store numbers with the highest byte first: 258 becomes 0, 0, 1, 2.
void putU32(QByteArray& out, quint32 v)
{
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(bytes, 4);
}

void putChunk(QByteArray& out, const char type[4], const char* data, qsizetype size)
{
    putU32(out, quint32(size));
    // The checksum covers the type and the data but not the length, so it starts here and spans
    // size + 4 bytes.
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data, size);
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(out.constData() + start), uInt(size + 4));
    putU32(out, quint32(crc));
}

// Predicts a byte from its left (a), upper (b) and upper-left (c) neighbours. For 10, 20 and 12, p
// is 18 and the distances are 8, 2 and 6, so b is chosen. Ties go to a, then b; decoders use the
// same order, so changing it would corrupt the picture.
int paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

// One row as RGB bytes.
void rgbRow(const QImage& image, int y, unsigned char* out)
{
    // Reads 32-bit pixels, which holds because encode() converts to RGB32 first.
    const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (qsizetype x = 0; x < image.width(); ++x) {
        out[3 * x] = uchar(qRed(in[x]));
        out[3 * x + 1] = uchar(qGreen(in[x]));
        out[3 * x + 2] = uchar(qBlue(in[x]));
    }
}

// Filters one row (the filter with the smallest sum of absolute differences,
// the usual heuristic) into out: filter byte, then the filtered bytes.
void filterRow(const unsigned char* row, const unsigned char* prior, qsizetype bytes, unsigned char* out,
               std::vector<unsigned char>& scratch)
{
    constexpr int bpp = 3;
    // The caller passes the same scratch buffer for each row, so it is allocated only once per
    // band. Candidate k belongs to PNG filter k + 1; filter 0 is the row itself and needs no copy.
    scratch.resize(std::size_t(bytes) * 4);
    unsigned char* candidates[4] = {scratch.data(), scratch.data() + bytes, scratch.data() + 2 * bytes,
                                    scratch.data() + 3 * bytes};
    unsigned long sums[5] = {0, 0, 0, 0, 0};
    for (qsizetype i = 0; i < bytes; ++i) {
        const int x = row[i];
        // Neighbours outside the picture count as 0, as the decoder assumes too.
        const int a = i >= bpp ? row[i - bpp] : 0;
        const int b = prior ? prior[i] : 0;
        const int c = prior && i >= bpp ? prior[i - bpp] : 0;
        const unsigned char f[4] = {uchar(x - a), uchar(x - b), uchar(x - ((a + b) >> 1)), uchar(x - paeth(a, b, c))};
        // Bytes are weighed as signed values, so 255 counts as 1: a small step down costs as
        // little as a small step up.
        sums[0] += uint(std::abs(int(static_cast<signed char>(x))));
        for (int k = 0; k < 4; ++k) {
            candidates[k][i] = f[k];
            sums[k + 1] += uint(std::abs(int(static_cast<signed char>(f[k]))));
        }
    }
    int best = 0;
    for (int k = 1; k < 5; ++k)
        if (sums[k] < sums[best])
            best = k;
    out[0] = uchar(best);
    std::memcpy(out + 1, best == 0 ? row : candidates[best - 1], std::size_t(bytes));
}

// The unit of parallel work, covering rows firstRow up to but not including endRow. The checksum
// starts at 1, the initial value of Adler-32, and ok stays false until encoding has succeeded, so
// an early return counts as a failure.
struct Band {
    int firstRow = 0;
    int endRow = 0;
    bool last = false;
    QByteArray deflated;   // raw deflate data
    uLong adler = 1;
    qsizetype filteredBytes = 0;
    bool ok = false;
};

void encodeBand(const QImage& image, int level, Band& band)
{
    const qsizetype rowBytes = qsizetype(image.width()) * 3;
    std::vector<unsigned char> prior(static_cast<std::size_t>(rowBytes));
    std::vector<unsigned char> row(static_cast<std::size_t>(rowBytes));
    std::vector<unsigned char> filtered(static_cast<std::size_t>(rowBytes) + 1);
    std::vector<unsigned char> scratch;

    z_stream z{};
    // Raw deflate: the zlib header and checksum are written once for the whole picture.
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return;
    const qsizetype filteredTotal = (rowBytes + 1) * (band.endRow - band.firstRow);
    // The output has to fit this one buffer, as it is never refilled; the extra 64 bytes leave
    // room for the flush marker at a band's end.
    band.deflated.resize(qsizetype(deflateBound(&z, uLong(filteredTotal))) + 64);
    z.next_out = reinterpret_cast<Bytef*>(band.deflated.data());
    z.avail_out = uInt(band.deflated.size());
    // Filtering reads the row above, also across the band's upper edge.
    if (band.firstRow > 0)
        rgbRow(image, band.firstRow - 1, prior.data());
    bool ok = true;
    for (int y = band.firstRow; y < band.endRow && ok; ++y) {
        rgbRow(image, y, row.data());
        // Only the picture's own first row has no row above. Testing y and not the band's first
        // row makes the filtered bytes the same however the picture is divided.
        filterRow(row.data(), y > 0 ? prior.data() : nullptr, rowBytes, filtered.data(), scratch);
        // The checksum is taken over the filtered bytes before compression, filter byte included,
        // because that is what a decoder gets after inflating.
        band.adler = adler32(band.adler, filtered.data(), uInt(filtered.size()));
        z.next_in = filtered.data();
        z.avail_in = uInt(filtered.size());
        const bool lastRow = y + 1 == band.endRow;
        // A band other than the last ends on a byte boundary (sync flush) so
        // the next band's blocks follow it directly.
        const int flush = lastRow ? (band.last ? Z_FINISH : Z_SYNC_FLUSH) : Z_NO_FLUSH;
        const int result = deflate(&z, flush);
        // zlib's Z_BUF_ERROR only means that no progress was possible and is not fatal. Input left
        // over means the output buffer was full, which fails the band.
        ok = (result == Z_OK || result == Z_STREAM_END || result == Z_BUF_ERROR) && z.avail_in == 0;
        if (lastRow && band.last)
            ok = ok && result == Z_STREAM_END;
        // The current row becomes the row above without a copy; the other buffer is overwritten in
        // the next pass.
        std::swap(prior, row);
    }
    band.deflated.resize(band.deflated.size() - qsizetype(z.avail_out));
    band.filteredBytes = filteredTotal;
    deflateEnd(&z);
    band.ok = ok;
}

QByteArray iccChunkData(const QColorSpace& space)
{
    const QByteArray profile = space.iccProfile();
    if (profile.isEmpty())
        return {};
    // PNG limits the profile name to 79 bytes and does not allow an empty one.
    QByteArray name = space.description().toLatin1().trimmed().left(79);
    if (name.isEmpty())
        name = QByteArrayLiteral("Custom");
    uLongf size = compressBound(uLong(profile.size()));
    QByteArray packed(qsizetype(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(profile.constData()),
                  uLong(profile.size()), Z_DEFAULT_COMPRESSION)
        != Z_OK)
        return {};
    packed.resize(qsizetype(size));
    QByteArray data = name;
    data.append('\0');
    data.append('\0'); // compression method: deflate
    data.append(packed);
    return data;
}

QByteArray qtEncode(const QImage& image, int level)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return {};
    QImageWriter writer(&buffer, "png");
    // Qt maps quality q to zlib level (100 - q) * 9 / 91.
    writer.setQuality(100 - (level * 91 + 8) / 9);
    if (!writer.write(image))
        return {};
    return bytes;
}

} // namespace

QByteArray encode(const QImage& source, int level, int bandThreads)
{
    if (source.isNull())
        return {};
    level = std::clamp(level, 0, 9);
    // The band encoder writes only RGB and no text chunks, so it would lose both.
    if (source.hasAlphaChannel() || !source.textKeys().isEmpty())
        return qtEncode(source, level);
    const QImage image = source.format() == QImage::Format_RGB32 ? source : source.convertToFormat(QImage::Format_RGB32);
    if (image.isNull())
        return {};

    const int width = image.width();
    const int height = image.height();
    const qsizetype rowBytes = qsizetype(width) * 3 + 1;
    const int threads = bandThreads > 0 ? bandThreads : std::max(1, QThreadPool::globalInstance()->maxThreadCount());
    // A picture of 3840 x 2160 has 24,885,360 bytes, enough for 23 bands; with 8 threads the limit
    // is 16, of 135 rows each. Two bands per thread let a thread that finishes early take another.
    const int byBytes = int(std::clamp<qsizetype>(rowBytes * height / kMinBandBytes, 1, height));
    const int bandCount = std::clamp(std::min(threads * 2, byBytes), 1, height);
    std::vector<Band> bands(static_cast<std::size_t>(bandCount));
    for (int b = 0; b < bandCount; ++b) {
        // Each band ends where the next begins, and none is empty as there are at most as many
        // bands as rows. Ten rows in three bands give 0 to 3, 3 to 6 and 6 to 10. The product is
        // 64-bit to avoid overflow.
        bands[b].firstRow = int(qint64(height) * b / bandCount);
        bands[b].endRow = int(qint64(height) * (b + 1) / bandCount);
        bands[b].last = b + 1 == bandCount;
    }
    // With bandThreads at 1 there may still be two bands, but they run in turn on the calling
    // thread. Larger values only affect the number of bands; the global pool decides how many run
    // at once.
    if (bandCount == 1 || bandThreads == 1) {
        for (Band& band : bands)
            encodeBand(image, level, band);
    } else {
        QtConcurrent::blockingMap(bands, [&image, level](Band& band) { encodeBand(image, level, band); });
    }

    QByteArray stream;
    qsizetype total = 2 + 4;
    for (const Band& band : bands) {
        if (!band.ok)
            return {};
        total += band.deflated.size();
    }
    stream.reserve(total);
    // zlib header: deflate, 32 KiB window, the level class of the compressor.
    const int levelClass = level <= 1 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    const int cmf = 0x78;
    int flg = levelClass << 6;
    // The two header bytes, read as one number, must be divisible by 31. At level 6, 30720 + 128
    // leaves a remainder of 3, so 28 is added and the second byte becomes 0x9C.
    flg += 31 - ((cmf * 256 + flg) % 31);
    stream.append(char(cmf));
    stream.append(char(flg));
    uLong adler = 1;
    for (const Band& band : bands) {
        stream.append(band.deflated);
        // Combining needs the uncompressed length of the appended band and the bands in row order;
        // the result equals a checksum made in one pass.
        adler = adler32_combine(adler, band.adler, z_off_t(band.filteredBytes));
    }
    putU32(stream, quint32(adler));

    QByteArray png;
    png.reserve(stream.size() + 4096);
    png.append("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    putU32(header, quint32(width));
    putU32(header, quint32(height));
    header.append(char(8));  // bit depth
    header.append(char(2));  // colour type: RGB
    header.append(char(0));  // deflate
    header.append(char(0));  // adaptive filtering
    header.append(char(0));  // no interlace
    putChunk(png, "IHDR", header.constData(), header.size());
    // The colour profile and the pixel density have to come before the image data in a PNG.
    if (image.colorSpace().isValid()) {
        const QByteArray icc = iccChunkData(image.colorSpace());
        if (!icc.isEmpty())
            putChunk(png, "iCCP", icc.constData(), icc.size());
    }
    if (image.dotsPerMeterX() > 0 || image.dotsPerMeterY() > 0) {
        QByteArray phys;
        putU32(phys, quint32(std::max(0, image.dotsPerMeterX())));
        putU32(phys, quint32(std::max(0, image.dotsPerMeterY())));
        phys.append(char(1)); // metres
        putChunk(png, "pHYs", phys.constData(), phys.size());
    }
    // Decoders join consecutive IDAT chunks into one stream, so the cuts may fall anywhere, even
    // inside a band.
    for (qsizetype at = 0; at < stream.size(); at += kMaxIdatChunk)
        putChunk(png, "IDAT", stream.constData() + at, std::min(kMaxIdatChunk, stream.size() - at));
    putChunk(png, "IEND", nullptr, 0);
    return png;
}

} // namespace lunessa::PngWriter
