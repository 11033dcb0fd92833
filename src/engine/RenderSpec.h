#pragma once

#include <QColorSpace>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>

namespace lunessa {

// Everything one slice needs besides the source bitmap.
struct RenderSpec {
    QRectF screenFrame;   // the display's pushed-apart frame, points, global space (y up)
    QRectF totalCanvas;   // the spread canvas the image is placed over
    // Preview units from the centred position: width right, height down. Zero
    // unless set (a default QSizeF is -1 x -1, a pixel off in each direction).
    QSizeF offset{0, 0};
    double imageScale = 1;    // canvas points per source pixel
    double previewScale = 1;  // preview units per canvas point
    bool isFlipped = false;   // mirror left to right
    double deviceScale = 1;   // pixels per point
    // The screen's own pixel size, which the slice takes when it is known: a
    // compositor rounds each side of its layout on its own, so no one factor
    // turns both sides of the frame into the screen's pixels. Empty: the
    // frame times the device scale.
    QSize screenPixelSize;
    QColorSpace colorSpace;   // the display's; invalid = sRGB
    // The pixel size the source stands for when it was decoded reduced (the
    // file's full size): the image is placed by this size and sampled from the
    // pixels it has. Empty: the source's own size.
    QSize sourcePixelSize;
    // When the source holds only part of its image: the size of the whole
    // decoded image and where the source lies in it. Empty: the whole image.
    QSize sourceWholeSize;
    QRect sourceRegion;

    // The slice's size in pixels: the screen's pixel size, else |frame| times
    // the device scale, truncated.
    // Products that are not finite or beyond the int range give 0, which the
    // renderer refuses.
    QSize slicePixelSize() const;

    bool operator==(const RenderSpec&) const = default;
};

} // namespace lunessa
