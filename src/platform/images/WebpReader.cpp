/*
 * Decodes a still WebP piece by piece into an image of the requested size, with libwebp writing
 * straight into the image's own memory. The first piece does double duty: it is inspected for the
 * picture's features and colour profile, then becomes the first input of the decoding loop. The
 * result is returned only when the decoder reports the picture complete.
 */
#include "platform/images/WebpReader.h"

#include "platform/system/ReadProgress.h"
#include "platform/system/RegularFile.h"

#include <QColorSpace>
#include <QFile>

#include <webp/decode.h>
#include <webp/demux.h>

#include <memory>

namespace lunessa::WebpReader {

namespace {

// Bytes handed to the decoder at a time.
constexpr qint64 kPiece = qint64(256) * 1024;

// The ICC profile of an extended-format file, from the bytes read so far
// (the profile comes before the picture).
QColorSpace iccColorSpace(const QByteArray& head)
{
    // This only points at the caller's bytes, so head must outlive the demuxer and the chunk taken
    // from it.
    WebPData data{reinterpret_cast<const uint8_t*>(head.constData()), size_t(head.size())};
    WebPDemuxState state = WEBP_DEMUX_PARSING_HEADER;
    std::unique_ptr<WebPDemuxer, decltype(&WebPDemuxDelete)> demux(WebPDemuxPartial(&data, &state), WebPDemuxDelete);
    if (!demux || !(WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG))
        return {};
    WebPChunkIterator chunk;
    if (!WebPDemuxGetChunk(demux.get(), "ICCP", 1, &chunk))
        return {};
    QColorSpace space = QColorSpace::fromIccProfile(
        QByteArray(reinterpret_cast<const char*>(chunk.chunk.bytes), qsizetype(chunk.chunk.size)));
    WebPDemuxReleaseChunkIterator(&chunk);
    return space;
}

} // namespace

QImage readScaled(const QString& path, QSize size)
{
    QFile file;
    if (size.isEmpty() || !RegularFile::open(file, path))
        return {};
    // The header, and with it the ICC profile of an extended file, lies in the
    // first piece.
    QByteArray piece = file.read(kPiece);
    WebPBitstreamFeatures features;
    // Only scaling down is offered: a size beyond the stored one on either side is refused.
    if (WebPGetFeatures(reinterpret_cast<const uint8_t*>(piece.constData()), size_t(piece.size()), &features)
            != VP8_STATUS_OK
        || features.has_animation || size.width() > features.width || size.height() > features.height)
        return {};
    // Taken now because the loop below replaces piece with later parts of the file.
    const QColorSpace space = iccColorSpace(piece);

    QImage image(size, QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull())
        return {};
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return {};
    config.options.use_scaling = 1;
    config.options.scaled_width = size.width();
    config.options.scaled_height = size.height();
    // Premultiplied RGBA in byte order, which must match the format the image was made with.
    config.output.colorspace = MODE_rgbA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image.bits();
    config.output.u.RGBA.stride = int(image.bytesPerLine());
    config.output.u.RGBA.size = size_t(image.sizeInBytes());
    // The decoder borrows config and the image's pixels instead of copying them; both are declared
    // earlier and so outlive it.
    std::unique_ptr<WebPIDecoder, decltype(&WebPIDelete)> decoder(WebPIDecode(nullptr, 0, &config), WebPIDelete);
    if (!decoder)
        return {};
    VP8StatusCode status = VP8_STATUS_SUSPENDED;
    // The decoder copies what it is given, so piece can be reused. An empty read ends the loop
    // with the status still suspended, and a truncated file thus yields a null image.
    while (status == VP8_STATUS_SUSPENDED && !piece.isEmpty()) {
        status = WebPIAppend(decoder.get(), reinterpret_cast<const uint8_t*>(piece.constData()), size_t(piece.size()));
        noteReadProgress();
        if (status == VP8_STATUS_SUSPENDED)
            piece = file.read(kPiece);
    }
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK)
        return {};
    if (space.isValid())
        image.setColorSpace(space);
    return image;
}

} // namespace lunessa::WebpReader
