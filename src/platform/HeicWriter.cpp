#include "platform/HeicWriter.h"

#include "platform/HeifLibrary.h"

#include <QColorSpace>
#include <QFile>

#include <libheif/heif.h>

#include <cstring>

namespace lunessa {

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
    if (space.isValid() && space != QColorSpace(QColorSpace::SRgb))
        image = image.convertedToColorSpace(QColorSpace::SRgb);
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
        heif_image_release(out);
        return nullptr;
    }
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(out, heif_channel_interleaved, &stride);
    for (int y = 0; y < h; ++y) {
        uint8_t* dst = plane + std::ptrdiff_t(y) * stride;
        if (image.format() == QImage::Format_RGB888) {
            std::memcpy(dst, image.constScanLine(y), size_t(w) * 3);
            continue;
        }
        const auto* src = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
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
        d->encoder = nullptr;
        d->fail(QStringLiteral("No HEVC encoder"), err);
        return;
    }
    heif_encoder_set_lossy_quality(d->encoder, options.quality);
    heif_encoder_set_lossless(d->encoder, 0);
    err = heif_encoder_set_parameter_string(d->encoder, "preset", options.preset.constData());
    if (err.code != heif_error_Ok) {
        d->fail(QStringLiteral("Unknown encoder preset"), err);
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
    options->output_nclx_profile = nclx;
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
    if (d->count == 0)
        heif_context_set_primary_image(d->context, handle);
    heif_image_handle_release(handle);
    ++d->count;
    return true;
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
    const QByteArray native = QFile::encodeName(path);
    const heif_error err = heif_context_write_to_file(d->context, native.constData());
    if (err.code != heif_error_Ok)
        return d->fail(QStringLiteral("Writing %1 failed").arg(path), err);
    return true;
}

QString HeicWriter::errorString() const
{
    return d->error;
}

} // namespace lunessa
