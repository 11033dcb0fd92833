#include "platform/images/HeicWriter.h"

#include "platform/images/HeifLibrary.h"

#include <QColorSpace>
#include <QDir>

#include <libheif/heif.h>

#include <cstring>

#include <malloc.h>

namespace lunessa {

namespace {

// What the encoders freed stays in the heap for the next ones up to this
// much; beyond it the freed memory goes back to the system. Three encoders
// at once free up to ~400 MiB between them; keeping all of that would let
// the heap, and with it the peak, creep up over a long render.
constexpr std::size_t kKeptFreeBytes = std::size_t(384) << 20;

void boundFreedMemory()
{
#ifndef __SANITIZE_ADDRESS__
    if (mallinfo2().fordblks > kKeptFreeBytes)
        malloc_trim(0);
#endif
}

} // namespace

struct HeicWriter::Private {
    Options options;
    bool valid = false;
    std::unique_ptr<HeifAssembler> file;
    QString error;
};

namespace {

// 8-bit RGB copy of the image in the sRGB colour space, alpha composited over
// black (premultiplied), written straight into a libheif image.
heif_image* toHeifImage(QImage image, heif_error* err)
{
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

namespace {

// A context and an encoder of the options; null and `error` set when libheif
// or its HEVC encoder cannot be set up.
struct Encoder {
    heif_context* context = nullptr;
    heif_encoder* encoder = nullptr;
    QString error;

    explicit Encoder(const HeicWriter::Options& options)
    {
        ensureHeifInitialized();
        context = heif_context_alloc();
        if (!context) {
            error = QStringLiteral("Could not create a HEIF context");
            return;
        }
        heif_error err = heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder);
        if (err.code != heif_error_Ok) {
            encoder = nullptr;
            fail(QStringLiteral("No HEVC encoder"), err);
            return;
        }
        heif_encoder_set_lossy_quality(encoder, options.quality);
        heif_encoder_set_lossless(encoder, 0);
        if (options.threads > 0)
            heif_encoder_set_parameter_string(encoder, "x265:pools", QByteArray::number(options.threads).constData());
        err = heif_encoder_set_parameter_string(encoder, "preset", options.preset.constData());
        if (err.code != heif_error_Ok) {
            fail(QStringLiteral("Unknown encoder preset"), err);
            heif_encoder_release(encoder);
            encoder = nullptr;
        }
    }
    ~Encoder()
    {
        if (encoder)
            heif_encoder_release(encoder);
        if (context)
            heif_context_free(context);
    }
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    bool valid() const { return context && encoder; }
    bool fail(const QString& what, const heif_error& err)
    {
        error = what + QStringLiteral(": ") + QString::fromUtf8(err.message ? err.message : "");
        return false;
    }

    // Codes the image into this context (its only image) and returns the file.
    QByteArray code(QImage image, const QByteArray& xmp)
    {
        heif_error err{};
        heif_image* pixels = toHeifImage(std::move(image), &err);
        if (!pixels) {
            fail(QStringLiteral("Could not convert the image"), err);
            return {};
        }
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
        // libheif leaves the colour description out by default; every image,
        // the primary one included, carries it.
        options->macOS_compatibility_workaround_no_nclx_profile = 0;
        heif_image_handle* handle = nullptr;
        err = heif_context_encode_image(context, pixels, encoder, options, &handle);
        heif_encoding_options_free(options);
        heif_nclx_color_profile_free(nclx);
        heif_image_release(pixels);
        if (err.code != heif_error_Ok) {
            fail(QStringLiteral("Encoding the image failed"), err);
            return {};
        }
        if (!xmp.isEmpty()) {
            err = heif_context_add_XMP_metadata(context, handle, xmp.constData(), int(xmp.size()));
            if (err.code != heif_error_Ok) {
                heif_image_handle_release(handle);
                fail(QStringLiteral("Adding the XMP packet failed"), err);
                return {};
            }
        }
        heif_context_set_primary_image(context, handle);
        heif_image_handle_release(handle);

        QByteArray bytes;
        heif_writer writer{};
        writer.writer_api_version = 1;
        writer.write = [](heif_context*, const void* data, size_t size, void* userdata) -> heif_error {
            static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), qsizetype(size));
            return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
        };
        err = heif_context_write(context, &writer, &bytes);
        if (err.code != heif_error_Ok) {
            fail(QStringLiteral("Writing the coded image failed"), err);
            return {};
        }
        return bytes;
    }
};

} // namespace

HeicWriter::Coded HeicWriter::encode(QImage image, const Options& options, const QByteArray& xmp)
{
    // Every image gets an encoder of its own, which allocates over a hundred
    // megabytes in blocks of one to some tens of megabytes, touches them and
    // frees them again. Blocks that are mappings of their own are paid for
    // page by page on every image; those page faults (dear under a
    // hypervisor) took a quarter of a render's CPU time. So blocks up to
    // 32 MiB, the most glibc allows, come from the heap, where the next
    // image's encoder finds them backed already. And no new heaps: the
    // encoder starts its threads anew for each image, and each would
    // otherwise get a heap of its own that keeps what was freed in it, so the
    // peak would grow image after image; with the heaps there are (one when
    // nothing else made more) what one encoder frees the next one takes. Set
    // once for the process; the bitmaps of an apply are mapped on their own
    // (LargeImage).
    static const bool heapSettings = [] {
        return mallopt(M_ARENA_MAX, 1) == 1 && mallopt(M_MMAP_THRESHOLD, 32 << 20) == 1;
    }();
    Q_UNUSED(heapSettings);
    Coded coded;
    if (image.isNull()) {
        coded.m_error = QStringLiteral("Empty image");
        return coded;
    }
    QByteArray file;
    {
        Encoder encoder(options);
        if (encoder.valid())
            file = encoder.code(std::move(image), xmp);
        if (file.isEmpty()) {
            coded.m_error = encoder.error;
            return coded;
        }
    }  // the encoder's memory goes before the file is taken apart
    coded.m_part = HeifAssembler::parse(file, &coded.m_error);
    file = QByteArray();
    boundFreedMemory();
    return coded;
}

HeicWriter::HeicWriter() : HeicWriter(Options{}) {}

HeicWriter::HeicWriter(const Options& options, const QString& folder) : d(std::make_unique<Private>())
{
    d->options = options;
    const Encoder probe(options);
    d->valid = probe.valid();
    d->error = probe.error;
    d->file = std::make_unique<HeifAssembler>(folder.isEmpty() ? QDir::tempPath() : folder);
}

HeicWriter::~HeicWriter() = default;

bool HeicWriter::isValid() const
{
    return d->valid;
}

bool HeicWriter::addImage(const QImage& image, const QByteArray& xmp)
{
    if (!isValid())
        return false;
    return add(encode(image, d->options, xmp));
}

bool HeicWriter::add(const Coded& coded)
{
    if (!isValid())
        return false;
    if (coded.isNull()) {
        d->error = QStringLiteral("Encoding image %1 failed: %2").arg(d->file->imageCount()).arg(coded.errorString());
        return false;
    }
    if (!d->file->add(*coded.m_part)) {
        d->error = d->file->errorString();
        return false;
    }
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
    return d->file->imageCount();
}

bool HeicWriter::writeToFile(const QString& path)
{
    if (!isValid())
        return false;
    if (!d->file->writeTo(path)) {
        d->error = d->file->errorString();
        return false;
    }
    return true;
}

QString HeicWriter::errorString() const
{
    return d->error;
}

} // namespace lunessa
