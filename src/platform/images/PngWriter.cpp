/*
 * Turns rows of RGB pixels into the bytes of a PNG file. The image entry points send pictures with
 * an alpha channel or text keys to Qt's writer and hand the others to encodeRows as a row
 * callback. There the rows are split into bands, and encodeBand turns each into a finished IDAT
 * chunk without touching another band, so they can run in parallel. Afterwards the checksums are
 * combined in row order and the chunks are moved, not copied, between a head and a tail piece. The
 * optional Buffers, guarded by a mutex, gets the memory back when the Encoded is destroyed.
 */
#include "platform/images/PngWriter.h"

#include "platform/system/WorkerRun.h"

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

void appendU32(QByteArray& out, quint32 v)
{
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(bytes, 4);
}

// Appends length, type, data and CRC. The length counts the data alone, while the CRC covers type
// and data but not the length, hence the start taken after the length and the size + 4.
void putChunk(QByteArray& out, const char type[4], const char* data, qsizetype size)
{
    appendU32(out, quint32(size));
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data, size);
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(out.constData() + start), uInt(size + 4));
    appendU32(out, quint32(crc));
}

} // namespace

// Needs 32-bit pixels, as it reads the scan line as QRgb; the top byte is dropped. constScanLine
// does not detach, so several bands can read the same image at once.
void rgbRow(const QImage& image, int y, unsigned char* out)
{
    const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    const int width = image.width();
    for (qsizetype x = 0; x < width; ++x) {
        const QRgb p = in[x];
        out[3 * x] = uchar(p >> 16);
        out[3 * x + 1] = uchar(p >> 8);
        out[3 * x + 2] = uchar(p);
    }
}

namespace {

// Filters one row (the filter with the smallest sum of absolute differences,
// the usual heuristic; the first of equal ones) into out: filter byte, then
// the filtered bytes. Both rows have kRowLead zero bytes in front, so the left
// neighbours of the first pixel read as zeros and every loop is one plain pass.
constexpr int kBpp = 3;
constexpr qsizetype kRowLead = kBpp;

// Bytes count by their distance from zero modulo 256: 255 is read as -1 and adds 1, 128 is read as
// -128 and adds 128. So small negative differences are as cheap as small positive ones.
unsigned long magnitudeSum(const unsigned char* bytes, qsizetype count)
{
    unsigned long sum = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const int v = static_cast<signed char>(bytes[i]); // NOLINT(bugprone-signed-char-misuse): the heuristic reads bytes as signed
        sum += unsigned(v < 0 ? -v : v);
    }
    return sum;
}

// Here x is the current byte, a its left neighbour, b the one above and c the one above left.
// Predictions use the unfiltered rows, which stay unchanged, so no result depends on an earlier
// one. `bytes` leaves out the lead, and out needs room for bytes + 1.
void filterRow(const unsigned char* paddedRow, const unsigned char* paddedPrior, qsizetype bytes, unsigned char* out,
               std::vector<unsigned char>& scratch)
{
    const unsigned char* x = paddedRow + kRowLead;
    const unsigned char* b = paddedPrior + kRowLead;
    const unsigned char* a = x - kBpp;
    const unsigned char* c = b - kBpp;
    scratch.resize(std::size_t(bytes) * 4);
    unsigned char* sub = scratch.data();
    unsigned char* up = sub + bytes;
    unsigned char* average = up + bytes;
    unsigned char* paethed = average + bytes;
    for (qsizetype i = 0; i < bytes; ++i)
        sub[i] = uchar(x[i] - a[i]);
    for (qsizetype i = 0; i < bytes; ++i)
        up[i] = uchar(x[i] - b[i]);
    // The sum is formed as int, so it keeps its ninth bit: a = 200 and b = 100 predict 150, and x
    // = 160 is stored as 10.
    for (qsizetype i = 0; i < bytes; ++i)
        average[i] = uchar(x[i] - ((a[i] + b[i]) >> 1));
    // Paeth picks the neighbour nearest to a + b - c. With a = 50, b = 60, c = 40 the distances
    // are 20, 10 and 30, so b is the predictor. Ties must go to a, then b, then c, because the
    // decoder repeats the same choice.
    for (qsizetype i = 0; i < bytes; ++i) {
        const int pa = std::abs(int(b[i]) - int(c[i]));
        const int pb = std::abs(int(a[i]) - int(c[i]));
        const int pc = std::abs(int(a[i]) + int(b[i]) - 2 * int(c[i]));
        const int predictor = pa <= pb && pa <= pc ? a[i] : pb <= pc ? b[i] : c[i];
        paethed[i] = uchar(x[i] - predictor);
    }
    // The index is the filter number written in front of the row, so the order is fixed by the PNG
    // format: none, sub, up, average, Paeth.
    const unsigned char* candidates[5] = {x, sub, up, average, paethed};
    int best = 0;
    unsigned long bestSum = magnitudeSum(x, bytes);
    for (int k = 1; k < 5; ++k) {
        const unsigned long sum = magnitudeSum(candidates[k], bytes);
        if (sum < bestSum) {
            best = k;
            bestSum = sum;
        }
    }
    out[0] = uchar(best);
    std::memcpy(out + 1, candidates[best], std::size_t(bytes));
}

// Room in front of a band's deflate data: the IDAT chunk's length and type,
// and for the first band the zlib header.
constexpr std::size_t kBandLead = 8 + 2;

// The work order and result of one encodeBand call. endRow is exclusive, adler starts at 1 as
// Adler-32 does, and ok stays false until the chunk is complete, so an early return counts as
// failure.
struct Band {
    int firstRow = 0;
    int endRow = 0;
    bool first = false;
    bool last = false;
    LargeImage::Buffer chunk;  // one whole IDAT chunk
    std::size_t used = 0;
    uLong adler = 1;
    qsizetype filteredBytes = 0;
    bool ok = false;
};

void putU32(unsigned char* at, quint32 v)
{
    at[0] = uchar(v >> 24);
    at[1] = uchar(v >> 16);
    at[2] = uchar(v >> 8);
    at[3] = uchar(v);
}

// Filters and deflates the band's rows into one IDAT chunk of its own.
void encodeBand(int width, const RowSource& rows, int level, Band& band, Buffers* buffers)
{
    const qsizetype rowBytes = qsizetype(width) * 3;
    std::vector<unsigned char> prior(static_cast<std::size_t>(rowBytes + kRowLead), 0);
    std::vector<unsigned char> row(static_cast<std::size_t>(rowBytes + kRowLead), 0);
    std::vector<unsigned char> filtered(static_cast<std::size_t>(rowBytes) + 1);
    std::vector<unsigned char> scratch;

    z_stream z{};
    // Raw deflate: the zlib header and checksum are written once for the whole picture.
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return;
    // One byte more per row for the filter number. encodeRows needs this total again to combine
    // the checksums.
    const qsizetype filteredTotal = (rowBytes + 1) * (band.endRow - band.firstRow);
    const std::size_t lead = band.first ? kBandLead : kBandLead - 2;
    // The bound, the sync flush's empty stored block, the CRC.
    const std::size_t bound = std::size_t(deflateBound(&z, uLong(filteredTotal))) + lead + 64;
    // A reused buffer may be larger than asked for; the output limit below is still derived from
    // bound.
    band.chunk = buffers ? buffers->take(bound) : LargeImage::Buffer(bound);
    if (band.chunk.isNull()) {
        deflateEnd(&z);
        return;
    }
    unsigned char* const start = band.chunk.data();
    z.next_out = start + lead;
    // The last four bytes of the bound are held back, so the CRC fits even when deflate fills the
    // rest.
    z.avail_out = uInt(bound - lead - 4);
    // Filtering reads the row above, also across the band's upper edge.
    if (band.firstRow > 0)
        rows(band.firstRow - 1, prior.data() + kRowLead);
    bool ok = true;
    for (int y = band.firstRow; y < band.endRow && ok; ++y) {
        rows(y, row.data() + kRowLead);
        filterRow(row.data(), prior.data(), rowBytes, filtered.data(), scratch);
        // The zlib checksum covers the data before compression, which here means the filtered
        // bytes with their filter number, not the pixels.
        band.adler = adler32(band.adler, filtered.data(), uInt(filtered.size()));
        z.next_in = filtered.data();
        z.avail_in = uInt(filtered.size());
        // Deflate may expand a row slightly; the pages ahead are backed in steps.
        band.chunk.prepare(std::size_t(z.next_out - start) + filtered.size() + 1024);
        const bool lastRow = y + 1 == band.endRow;
        // A band other than the last ends on a byte boundary (sync flush) so
        // the next band's blocks follow it directly.
        const int flush = lastRow ? (band.last ? Z_FINISH : Z_SYNC_FLUSH) : Z_NO_FLUSH;
        const int result = deflate(&z, flush);
        // Z_BUF_ERROR only says that no further progress was possible and is not fatal in zlib.
        // What counts is that the whole row was consumed; the last band must also have reached the
        // end of the stream.
        ok = (result == Z_OK || result == Z_STREAM_END || result == Z_BUF_ERROR) && z.avail_in == 0;
        if (lastRow && band.last)
            ok = ok && result == Z_STREAM_END;
        // The current row becomes the row above without a copy. Both vectors keep their zero lead,
        // since rows are written behind it.
        std::swap(prior, row);
    }
    // Counts from behind the length and type, so the first band's zlib header is included. If
    // deflate makes 1000 bytes there, dataBytes is 1002 and used becomes 1014; in a later band
    // they are 1000 and 1012.
    const std::size_t dataBytes = std::size_t(z.next_out - start) - 8;
    deflateEnd(&z);
    band.filteredBytes = filteredTotal;
    if (!ok)
        return;
    putU32(start, quint32(dataBytes));
    std::memcpy(start + 4, "IDAT", 4); // NOLINT(bugprone-not-null-terminated-result): a chunk type is four bytes, no NUL
    if (band.first) {
        // zlib header: deflate, 32 KiB window, the level class of the compressor.
        const int levelClass = level <= 1 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
        const int cmf = 0x78;
        int flg = levelClass << 6;
        // The two header bytes, read as one big-endian number, must be divisible by 31. At level
        // 1, 0x7800 leaves 30, so 1 is added and the header is 78 01. The addend is at most 31 and
        // stays below the class bits.
        flg += 31 - ((cmf * 256 + flg) % 31);
        start[8] = uchar(cmf);
        start[9] = uchar(flg);
    }
    putU32(start + 8 + dataBytes, quint32(crc32(0, start + 4, uInt(dataBytes + 4))));
    band.used = 8 + dataBytes + 4;
    band.ok = true;
}

// Builds the iCCP data: profile name, NUL, method byte, compressed profile. An empty result, for a
// missing profile or failed compression, makes encodeRows leave the chunk out. PNG allows 1 to 79
// bytes for the name, hence the cut and the substitute.
QByteArray iccChunkData(const QColorSpace& space)
{
    const QByteArray profile = space.iccProfile();
    if (profile.isEmpty())
        return {};
    QByteArray name = space.description().toLatin1().trimmed().left(79);
    if (name.isEmpty())
        name = QByteArrayLiteral("Custom");
    // The worst-case size goes in, and compress2 replaces it with the real one, to which the array
    // is then cut.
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

// The quality is rounded so that Qt's integer division returns the same level: level 1 gives
// quality 89, and 11 * 9 / 91 is 1 again.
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

// The lock covers only the search, so new memory is obtained without holding up other threads. A
// reused buffer keeps its count of prepared bytes, and prepare() does not back those pages again.
LargeImage::Buffer Buffers::take(std::size_t bytes)
{
    {
        std::lock_guard lock(m_mutex);
        // The smallest one that is large enough.
        auto best = m_free.end();
        for (auto it = m_free.begin(); it != m_free.end(); ++it) {
            if (it->size() >= bytes && (best == m_free.end() || it->size() < best->size()))
                best = it;
        }
        if (best != m_free.end()) {
            LargeImage::Buffer buffer = std::move(*best);
            m_free.erase(best);
            return buffer;
        }
    }
    return LargeImage::Buffer(bytes);
}

// Takes ownership. Null buffers, such as those of bands whose allocation failed, are dropped, so
// take() never finds one in the list.
void Buffers::give(LargeImage::Buffer buffer)
{
    if (buffer.isNull())
        return;
    std::lock_guard lock(m_mutex);
    m_free.push_back(std::move(buffer));
}

// A moved-from Encoded has an empty m_buffers and returns nothing, so the memory goes back once,
// from the object that holds it last.
Encoded::~Encoded()
{
    if (!m_buffers)
        return;
    for (Piece& piece : m_pieces)
        m_buffers->give(std::move(piece.buffer));
}

Encoded::Piece Encoded::piece(const QByteArray& bytes)
{
    Piece p;
    p.buffer = LargeImage::Buffer(std::size_t(bytes.size()));
    std::memcpy(p.buffer.data(), bytes.constData(), std::size_t(bytes.size()));
    p.used = std::size_t(bytes.size());
    return p;
}

// Adds the used bytes, not the buffer sizes, which for bands are worst-case bounds or larger.
qsizetype Encoded::size() const
{
    qsizetype total = 0;
    for (const Piece& piece : m_pieces)
        total += qsizetype(piece.used);
    return total;
}

// Stops at the first piece not fully taken; what was written before it stays in the device.
bool Encoded::writeTo(QIODevice& device) const
{
    for (const Piece& piece : m_pieces) {
        if (device.write(reinterpret_cast<const char*>(piece.buffer.data()), qint64(piece.used)) != qint64(piece.used))
            return false;
    }
    return true;
}

QByteArray Encoded::toByteArray() const
{
    QByteArray out(size(), Qt::Uninitialized);
    char* at = out.data();
    for (const Piece& piece : m_pieces) {
        std::memcpy(at, piece.buffer.data(), piece.used);
        at += piece.used;
    }
    return out;
}

Encoded encodeRows(QSize size, const RowSource& rows, const PictureInfo& info, int level, int bandThreads,
                   const std::shared_ptr<Buffers>& buffers)
{
    if (size.isEmpty() || !rows)
        return {};
    level = std::clamp(level, 0, 9);
    const int width = size.width();
    const int height = size.height();
    const qsizetype rowBytes = qsizetype(width) * 3 + 1;
    const int threads = bandThreads > 0 ? bandThreads : std::max(1, workerPool()->maxThreadCount());
    // At least 1 MiB of filtered rows per band, on average. For 4000 x 3000 pixels, 12001 * 3000
    // bytes allow 34 bands; with 8 threads the count is then min(16, 34) = 16.
    const int byBytes = int(std::clamp<qsizetype>(rowBytes * height / kMinBandBytes, 1, height));
    const int bandCount = std::clamp(std::min(threads * 2, byBytes), 1, height);
    std::vector<Band> bands(static_cast<std::size_t>(bandCount));
    for (int b = 0; b < bandCount; ++b) {
        // A band ends where the next begins, so no row is lost or doubled: 10 rows in 4 bands
        // split at 0, 2, 5, 7, 10. bandCount is at most height, so no band is empty. The 64-bit
        // product avoids overflow.
        bands[b].firstRow = int(qint64(height) * b / bandCount);
        bands[b].endRow = int(qint64(height) * (b + 1) / bandCount);
        bands[b].first = b == 0;
        bands[b].last = b + 1 == bandCount;
    }
    if (bandCount == 1 || bandThreads == 1) {
        for (Band& band : bands)
            encodeBand(width, rows, level, band, buffers.get());
    } else {
        // The lambda refers to locals and the bands are read right below, so the call must not
        // return before all bands are done.
        mapOnWorkers(bands,
                                  [width, &rows, level, &buffers](Band& band) { encodeBand(width, rows, level, band, buffers.get()); });
    }
    // Gives the checksum of the whole filtered stream without reading it again. The order of the
    // bands matters, as does the filtered length of each.
    uLong adler = 1;
    for (const Band& band : bands) {
        if (!band.ok) {
            // One failed band fails the picture, but the chunks of all bands go back for reuse.
            if (buffers) {
                for (Band& b : bands)
                    buffers->give(std::move(b.chunk));
            }
            return {};
        }
        adler = adler32_combine(adler, band.adler, z_off_t(band.filteredBytes));
    }

    QByteArray head;
    head.append("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    appendU32(header, quint32(width));
    appendU32(header, quint32(height));
    header.append(char(8));  // bit depth
    header.append(char(2));  // colour type: RGB
    header.append(char(0));  // deflate
    header.append(char(0));  // adaptive filtering
    header.append(char(0));  // no interlace
    putChunk(head, "IHDR", header.constData(), header.size());
    // PNG requires iCCP and pHYs to stand before the first IDAT chunk, so both belong in the head.
    if (info.colorSpace.isValid()) {
        const QByteArray icc = iccChunkData(info.colorSpace);
        if (!icc.isEmpty())
            putChunk(head, "iCCP", icc.constData(), icc.size());
    }
    if (info.dotsPerMeterX > 0 || info.dotsPerMeterY > 0) {
        QByteArray phys;
        appendU32(phys, quint32(std::max(0, info.dotsPerMeterX)));
        appendU32(phys, quint32(std::max(0, info.dotsPerMeterY)));
        phys.append(char(1)); // metres
        putChunk(head, "pHYs", phys.constData(), phys.size());
    }
    // The stream's checksum ends the image data in an IDAT chunk of its own.
    QByteArray tail;
    // Decoders join the data of consecutive IDAT chunks, so these four bytes still follow the last
    // band's blocks directly.
    QByteArray checksum;
    appendU32(checksum, quint32(adler));
    putChunk(tail, "IDAT", checksum.constData(), checksum.size());
    putChunk(tail, "IEND", nullptr, 0);

    // The order of the pieces is the order of the file, as writeTo() and toByteArray() simply walk
    // the list.
    Encoded out;
    out.m_buffers = buffers;
    out.m_pieces.push_back(Encoded::piece(head));
    for (Band& band : bands)
        out.m_pieces.push_back({std::move(band.chunk), band.used});
    out.m_pieces.push_back(Encoded::piece(tail));
    return out;
}

Encoded encodePieces(const QImage& source, int level, int bandThreads, const std::shared_ptr<Buffers>& buffers)
{
    if (source.isNull())
        return {};
    level = std::clamp(level, 0, 9);
    // On this path the file is a single piece, and bandThreads and buffers play no part. If Qt's
    // writer fails, the Encoded stays without pieces and so is null.
    if (source.hasAlphaChannel() || !source.textKeys().isEmpty()) {
        const QByteArray bytes = qtEncode(source, level);
        Encoded out;
        if (!bytes.isEmpty())
            out.m_pieces.push_back(Encoded::piece(bytes));
        return out;
    }
    const QImage image = source.format() == QImage::Format_RGB32 ? source : source.convertToFormat(QImage::Format_RGB32);
    if (image.isNull())
        return {};
    const PictureInfo info{image.colorSpace(), image.dotsPerMeterX(), image.dotsPerMeterY()};
    return encodeRows(image.size(), [&image](int y, unsigned char* rgb) { rgbRow(image, y, rgb); }, info, level,
                      bandThreads, buffers);
}

QByteArray encode(const QImage& source, int level, int bandThreads)
{
    if (source.isNull())
        return {};
    // The test from encodePieces is repeated so that Qt's byte array is returned directly instead
    // of being copied into a piece and back.
    if (source.hasAlphaChannel() || !source.textKeys().isEmpty())
        return qtEncode(source, std::clamp(level, 0, 9));
    return encodePieces(source, level, bandThreads).toByteArray();
}

} // namespace lunessa::PngWriter
