#include "platform/images/HeifReader.h"

#include "platform/images/HeifLibrary.h"
#include "platform/system/ReadProgress.h"
#include "platform/system/RegularFile.h"

#include <QColorSpace>
#include <QFile>

#include <libheif/heif.h>

#include <cstddef>
#include <memory>

#include <unistd.h>

namespace lunessa::HeifReader {

namespace {

struct ContextDeleter {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleDeleter {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};

using ContextPtr = std::unique_ptr<heif_context, ContextDeleter>;
using HandlePtr = std::unique_ptr<heif_image_handle, HandleDeleter>;

// libheif refuses images wider or taller than this; our own pixel-count bound
// below is the tighter check for ordinary shapes.
constexpr int kMaximumSide = 65535;

ContextPtr openContext(const QString& path)
{
    ensureHeifInitialized();
    ContextPtr ctx(heif_context_alloc());
    if (!ctx)
        return {};
    heif_context_set_maximum_image_size_limit(ctx.get(), kMaximumSide);
    // libheif opens the path itself; it is given the regular file opened here,
    // through its descriptor, so that it never waits on a FIFO.
    struct stat info {};
    const int fd = RegularFile::openDescriptor(path, info);
    if (fd < 0)
        return {};
    const QByteArray native = QByteArray("/proc/self/fd/") + QByteArray::number(fd);
    const heif_error err = heif_context_read_from_file(ctx.get(), native.constData(), nullptr);
    ::close(fd);
    if (err.code != heif_error_Ok)
        return {};
    return ctx;
}

HandlePtr primaryHandle(heif_context* ctx)
{
    heif_image_handle* handle = nullptr;
    if (heif_context_get_primary_image_handle(ctx, &handle).code != heif_error_Ok)
        return {};
    return HandlePtr(handle);
}

QColorSpace iccColorSpace(const heif_image_handle* handle)
{
    if (heif_image_handle_get_color_profile_type(handle) == heif_color_profile_type_not_present)
        return {};
    const size_t size = heif_image_handle_get_raw_color_profile_size(handle);
    if (size == 0 || size > size_t(4) * 1024 * 1024)
        return {};
    const auto type = heif_image_handle_get_color_profile_type(handle);
    if (type != heif_color_profile_type_prof && type != heif_color_profile_type_rICC)
        return {};
    QByteArray icc(qsizetype(size), Qt::Uninitialized);
    if (heif_image_handle_get_raw_color_profile(handle, icc.data()).code != heif_error_Ok)
        return {};
    return QColorSpace::fromIccProfile(icc);
}

void releaseHeifImage(void* image)
{
    heif_image_release(static_cast<heif_image*>(image));
}

} // namespace

bool isHeifFile(const QString& path)
{
    QFile file;
    if (!RegularFile::open(file, path))
        return false;
    const QByteArray head = file.read(32);
    if (head.size() < 12)
        return false;
    ensureHeifInitialized();
    return heif_check_filetype(reinterpret_cast<const uint8_t*>(head.constData()), int(head.size()))
        == heif_filetype_yes_supported;
}

std::optional<QSize> primaryImageSize(const QString& path)
{
    const ContextPtr ctx = openContext(path);
    if (!ctx)
        return std::nullopt;
    const HandlePtr handle = primaryHandle(ctx.get());
    if (!handle)
        return std::nullopt;
    const int w = heif_image_handle_get_width(handle.get());
    const int h = heif_image_handle_get_height(handle.get());
    if (w <= 0 || h <= 0)
        return std::nullopt;
    return QSize(w, h);
}

QImage readPrimaryImage(const QString& path, std::int64_t maxPixels, QSize scaledTo)
{
    const ContextPtr ctx = openContext(path);
    if (!ctx)
        return {};
    const HandlePtr handle = primaryHandle(ctx.get());
    if (!handle)
        return {};
    const int w = heif_image_handle_get_width(handle.get());
    const int h = heif_image_handle_get_height(handle.get());
    if (w <= 0 || h <= 0 || std::int64_t(w) * std::int64_t(h) > maxPixels)
        return {};

    const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    // A preview is scaled from the decode as it lies in libheif's plane: four
    // bytes a pixel, a layout Qt's smooth scaling reads as it is, so the
    // whole picture is held once and never converted into a copy. A picture
    // kept whole (for the engine) stays at three bytes a pixel.
    const bool scaling = scaledTo.isValid() && scaledTo != QSize(w, h);
    const bool fourBytes = alpha || scaling;
    heif_decoding_options* options = heif_decoding_options_alloc();
    options->convert_hdr_to_8bit = 1;
    // A large picture is a grid of tiles: each one decoded tells whoever
    // watches this read that it moves.
    options->on_progress = [](heif_progress_step, int, void*) { noteReadProgress(); };
    heif_image* decoded = nullptr;
    const heif_error err = heif_decode_image(handle.get(), &decoded, heif_colorspace_RGB,
                                             fourBytes ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                                             options);
    heif_decoding_options_free(options);
    // A picture of one piece reports nothing while it is decoded: its end is
    // the progress.
    noteReadProgress();
    if (err.code != heif_error_Ok || !decoded)
        return {};

    int stride = 0;
    uint8_t* data = heif_image_get_plane(decoded, heif_channel_interleaved, &stride);
    const int dw = heif_image_get_width(decoded, heif_channel_interleaved);
    const int dh = heif_image_get_height(decoded, heif_channel_interleaved);
    if (!data || dw <= 0 || dh <= 0 || stride <= 0) {
        heif_image_release(decoded);
        return {};
    }
    QImage::Format format = QImage::Format_RGB888;
    if (alpha && scaling) {
        // Scaling averages premultiplied pixels; done in place, row by row.
        for (int y = 0; y < dh; ++y) {
            uint8_t* p = data + std::ptrdiff_t(y) * stride;
            for (int x = 0; x < dw; ++x, p += 4) {
                const unsigned a = p[3];
                for (int c = 0; c < 3; ++c)
                    p[c] = uint8_t((p[c] * a + 127) / 255);
            }
        }
        format = QImage::Format_RGBA8888_Premultiplied;
    } else if (alpha) {
        format = QImage::Format_RGBA8888;
    } else if (fourBytes) {
        format = QImage::Format_RGBX8888; // libheif gives the fourth byte as opaque
    }
    // The QImage borrows libheif's plane and releases it with the last copy.
    QImage image(data, dw, dh, stride, format, releaseHeifImage, decoded);
    const QColorSpace space = iccColorSpace(handle.get());
    if (space.isValid())
        image.setColorSpace(space);
    if (scaling && scaledTo != image.size()) {
        QImage scaled = image.scaled(scaledTo, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        image = QImage(); // the decode goes before the caller works on the preview
        return scaled;
    }
    return image;
}

} // namespace lunessa::HeifReader
