/*
 * Encodes images one at a time into a libheif context and writes them out as one file. The
 * constructor obtains the context and the encoder; if either is missing, addImage() and
 * writeToFile() return false. addImage() turns the pixels into interleaved RGB, encodes them,
 * attaches the XMP packet and raises the count. writeToFile() serialises the context into memory,
 * tidies the leading box there and only then touches the disk. A failure leaves its text in the
 * shared error string, which a later success does not clear.
 */
#include "platform/HeicWriter.h"

#include "platform/HeifLibrary.h"

#include <QColorSpace>
#include <QFile>

#include <libheif/heif.h>

#include <cstring>

#include <malloc.h>

namespace lunessa {

// Owns both libheif handles. Either may be null after a failed set-up, so the destructor checks
// each one; the encoder goes before the context.
struct HeicWriter::Private {
    heif_context* context = nullptr;
    heif_encoder* encoder = nullptr;
    int count = 0;
    QString error;

    ~Private()
    {
        if (encoder)
            heif_encoder_release(encoder);
        if (context)
            heif_context_free(context);
    }

    bool fail(const QString& what, const heif_error& err)
    {
        error = what + QStringLiteral(": ") + QString::fromUtf8(err.message ? err.message : "");
        return false;
    }
};

namespace {

// 8-bit RGB copy of the image in the sRGB colour space, alpha composited over
// black (premultiplied), written straight into a libheif image.
heif_image* toHeifImage(const QImage& source, heif_error* err)
{
    QImage image = source;
    const QColorSpace space = image.colorSpace();
    // An image without a valid colour space keeps its values and is treated as sRGB from here on.
    if (space.isValid() && space != QColorSpace(QColorSpace::SRgb))
        image = image.convertedToColorSpace(QColorSpace::SRgb);
    // The two 32-bit formats kept here can both be read as QRgb, and RGB888 already has the
    // target's byte order. In a premultiplied pixel, ignoring alpha equals blending over black:
    // red 255 at alpha 128 is stored as about 128.
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32_Premultiplied
        && image.format() != QImage::Format_RGB888)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);

    const int w = image.width();
    const int h = image.height();
    heif_image* out = nullptr;
    *err = heif_image_create(w, h, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &out);
    if (err->code != heif_error_Ok)
        return nullptr;
    *err = heif_image_add_plane(out, heif_channel_interleaved, w, h, 8);
    if (err->code != heif_error_Ok) {
        // Until it is returned the image belongs to this function; afterwards the caller has to
        // release it.
        heif_image_release(out);
        return nullptr;
    }
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(out, heif_channel_interleaved, &stride);
    for (int y = 0; y < h; ++y) {
        // The stride can be larger than 3 * w, so each row starts at a multiple of the stride,
        // computed in pointer width to avoid int overflow on large images.
        uint8_t* dst = plane + std::ptrdiff_t(y) * stride;
        if (image.format() == QImage::Format_RGB888) {
            std::memcpy(dst, image.constScanLine(y), size_t(w) * 3);
            continue;
        }
        const auto* src = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (qsizetype x = 0; x < w; ++x) {
            const QRgb p = src[x];
            dst[3 * x] = uint8_t(qRed(p));
            dst[3 * x + 1] = uint8_t(qGreen(p));
            dst[3 * x + 2] = uint8_t(qBlue(p));
        }
    }
    return out;
}

} // namespace

HeicWriter::HeicWriter() : HeicWriter(Options{}) {}

HeicWriter::HeicWriter(const Options& options) : d(std::make_unique<Private>())
{
    ensureHeifInitialized();
    d->context = heif_context_alloc();
    if (!d->context) {
        d->error = QStringLiteral("Could not create a HEIF context");
        return;
    }
    heif_error err = heif_context_get_encoder_for_format(d->context, heif_compression_HEVC, &d->encoder);
    if (err.code != heif_error_Ok) {
        // A null encoder is what makes isValid() false, and it keeps ~Private() from releasing
        // anything.
        d->encoder = nullptr;
        d->fail(QStringLiteral("No HEVC encoder"), err);
        return;
    }
    heif_encoder_set_lossy_quality(d->encoder, options.quality);
    heif_encoder_set_lossless(d->encoder, 0);
    err = heif_encoder_set_parameter_string(d->encoder, "preset", options.preset.constData());
    if (err.code != heif_error_Ok) {
        d->fail(QStringLiteral("Unknown encoder preset"), err);
        // A refused preset makes the whole writer invalid instead of falling back to another one.
        // The pointer is cleared so that ~Private() does not release the encoder a second time.
        heif_encoder_release(d->encoder);
        d->encoder = nullptr;
    }
}

HeicWriter::~HeicWriter() = default;

bool HeicWriter::isValid() const
{
    return d->context && d->encoder;
}

bool HeicWriter::addImage(const QImage& image, const QByteArray& xmp)
{
    if (!isValid())
        return false;
    if (image.isNull()) {
        d->error = QStringLiteral("Empty image");
        return false;
    }
    heif_error err{};
    heif_image* pixels = toHeifImage(image, &err);
    if (!pixels)
        return d->fail(QStringLiteral("Could not convert the image"), err);

    // Plain sRGB, BT.601 full-range YCbCr: what every reader assumes for
    // 8-bit still images.
    heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
    nclx->color_primaries = heif_color_primaries_ITU_R_BT_709_5;
    nclx->transfer_characteristics = heif_transfer_characteristic_IEC_61966_2_1;
    nclx->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_601_6;
    nclx->full_range_flag = 1;
    heif_image_set_nclx_color_profile(pixels, nclx);

    heif_encoding_options* options = heif_encoding_options_alloc();
    options->save_alpha_channel = 0;
    // The options only point at the profile, so it has to stay allocated until the encode call has
    // returned.
    options->output_nclx_profile = nclx;
    // libheif leaves the colour description out by default; every image,
    // the primary one included, carries it.
    options->macOS_compatibility_workaround_no_nclx_profile = 0;
    heif_image_handle* handle = nullptr;
    err = heif_context_encode_image(d->context, pixels, d->encoder, options, &handle);
    heif_encoding_options_free(options);
    heif_nclx_color_profile_free(nclx);
    heif_image_release(pixels);
    if (err.code != heif_error_Ok)
        return d->fail(QStringLiteral("Encoding image %1 failed").arg(d->count), err);

    if (!xmp.isEmpty()) {
        err = heif_context_add_XMP_metadata(d->context, handle, xmp.constData(), int(xmp.size()));
        if (err.code != heif_error_Ok) {
            heif_image_handle_release(handle);
            return d->fail(QStringLiteral("Adding the XMP packet failed"), err);
        }
    }
    // The count is still 0 only for the first image to get this far, which makes that one primary.
    if (d->count == 0)
        heif_context_set_primary_image(d->context, handle);
    heif_image_handle_release(handle);
    // Raised only after full success, so the number in an encoding error is the zero-based
    // position of the image that failed.
    ++d->count;
    return true;
}

void HeicWriter::releaseFreedMemory()
{
    // Under AddressSanitizer glibc's allocator is not the one in use, and
    // trimming its never-initialised arenas crashes.
#ifndef __SANITIZE_ADDRESS__
    malloc_trim(0);
#endif
}

int HeicWriter::imageCount() const
{
    return d->count;
}

bool HeicWriter::writeToFile(const QString& path)
{
    if (!isValid())
        return false;
    if (d->count == 0) {
        d->error = QStringLiteral("No image to write");
        return false;
    }
    QByteArray bytes;
    heif_writer writer{};
    writer.writer_api_version = 1;
    // A lambda without captures converts to the C callback libheif expects; the byte array travels
    // through userdata. Appending makes the result independent of how many pieces the data arrives
    // in.
    writer.write = [](heif_context*, const void* data, size_t size, void* userdata) -> heif_error {
        static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), qsizetype(size));
        return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
    };
    heif_error err = heif_context_write(d->context, &writer, &bytes);
    if (err.code != heif_error_Ok)
        return d->fail(QStringLiteral("Writing %1 failed").arg(path), err);
    // Has to happen before the bytes reach the disk, which is why the file is first built in
    // memory.
    removeRepeatedBrands(bytes);
    QFile file(path);
    // Unbuffered, so that write() itself reports a device error instead of just accepting the
    // bytes into a buffer.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)
        || file.write(bytes) != bytes.size()) {
        d->error = QStringLiteral("Writing %1 failed: %2").arg(path, file.errorString());
        return false;
    }
    file.close();
    if (file.error() != QFileDevice::NoError) {
        d->error = QStringLiteral("Writing %1 failed: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

void HeicWriter::removeRepeatedBrands(QByteArray& file)
{
    // libheif adds the compatible brands again for every image it encodes.
    // The list is cut to one of each; the bytes it gave up become a "free"
    // box right behind it, so every offset in the file stays as it was.
    const auto u32 = [&file](qsizetype at) {
        const auto* b = reinterpret_cast<const uchar*>(file.constData() + at);
        return quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | quint32(b[3]);
    };
    // The fixed part of the box takes 16 bytes: size, type, major brand and minor version. Data
    // that is shorter or starts with another box is left as it is.
    if (file.size() < 16 || file.mid(4, 4) != "ftyp")
        return;
    const quint32 size = u32(0);
    // This also leaves out the special sizes 0 (box runs to the end of the file) and 1 (a 64-bit
    // size follows), for which the arithmetic below would not hold.
    if (size < 16 || size > file.size() || size % 4 != 0)
        return;
    QList<QByteArray> brands;
    for (qsizetype at = 16; at < qsizetype(size); at += 4) {
        const QByteArray brand = file.mid(at, 4);
        if (!brands.contains(brand))
            brands.append(brand);
    }
    // A 40-byte box holds six brands; if three are distinct, 28 bytes are kept and 12 are freed,
    // giving a "free" box of 8 header bytes and 4 zeros. A single repeat frees only 4 bytes, too
    // few for a box header, so nothing changes then.
    const quint32 kept = 16 + 4 * quint32(brands.size());
    const quint32 freed = size - kept;
    if (freed < 8)
        return;
    QByteArray box;
    const auto put = [&box](quint32 v) {
        box.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
    };
    put(kept);
    box.append(file.mid(4, 12));  // "ftyp", major brand, minor version
    for (const QByteArray& brand : brands)
        box.append(brand);
    put(freed);
    box.append("free");
    box.append(QByteArray(qsizetype(freed - 8), '\0'));
    file.replace(0, qsizetype(size), box);
}

QString HeicWriter::errorString() const
{
    return d->error;
}

} // namespace lunessa
