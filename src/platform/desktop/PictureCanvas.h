#pragma once

#include "platform/desktop/DesktopPictureSetter.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

class QPainter;

// Drawing helpers shared by the desktop backends that compose one picture of
// the whole layout themselves (GNOME's spanned picture, the X11 root window).
namespace lunessa::PictureCanvas {

// Reads a picture file: anything Qt reads (orientation applied), and the
// primary image of a HEIC/HEIF file. Returns a null image and the reason on failure.
QImage loadPicture(const QString& path, QString* error);

// Draws `picture` into `target` of the painter's device with the scaling mode.
// A picture of exactly the target's size is copied pixel for pixel.
void drawPicture(QPainter& painter, const QImage& picture, const QRect& target, PictureScaling scaling);

// A picture of the whole layout put together from parts without drawing it
// first: each row is made when the encoder asks for it. What drawPicture()
// would copy unchanged (see drawsAsCopy()) can be a part; the base holds
// everything else.
struct Composition {
    struct Part {
        QImage picture;  // opaque RGB32, exactly the size of rect
        QRect rect;
    };
    QSize size;
    QImage base;         // RGB32 of `size`; null: black
    QList<Part> parts;   // over the base, later ones over earlier ones
    // Row y as RGB bytes (size.width() x 3).
    void row(int y, unsigned char* rgb) const;
};

// True when drawPicture() would put the picture into the target pixel for
// pixel: an opaque RGB32 picture of exactly the target's size.
bool drawsAsCopy(const QImage& picture, const QRect& target);

// Where each screen lies on one canvas covering all of them: the union of the
// frames (global space, y up) turned y-down with its top-left at (0, 0), at
// the largest backing scale factor of the screens, so that screens of that
// scale land on whole device pixels.
struct Layout {
    QSize canvasSize;
    QList<QRect> rects;  // one per screen, in the order given
};
Layout layout(const QList<ScreenInfo>& screens);

// Index of the screen in `screens` that is the same display as `screen`:
// the same non-zero display ID, else (when either has no ID) the same
// connector name. -1 when none.
qsizetype indexOfScreen(const QList<ScreenInfo>& screens, const ScreenInfo& screen);

} // namespace lunessa::PictureCanvas
