#pragma once

#include <QImage>
#include <QString>

// Reading still WebP files scaled while they are decoded: libwebp's own
// rescaler takes each decoded row into the smaller picture at once, so the
// full-size bitmap never exists. Qt's reader decodes the whole picture and
// scales it afterwards.
namespace lunessa::WebpReader {

// The file's picture decoded straight to `size` (any size up to the stored
// one), premultiplied RGBA with the file's ICC colour space when it has one.
// The file is fed to the decoder in pieces and each piece ticks the read's
// progress (ReadProgress). A null image when the file is no still WebP
// picture (an animation, say) or cannot be decoded: the caller falls back.
QImage readScaled(const QString& path, QSize size);

} // namespace lunessa::WebpReader
