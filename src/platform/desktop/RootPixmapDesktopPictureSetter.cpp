/*
 * Sets the X11 desktop picture by composing one pixmap of the root window's size and installing it
 * as the root background. applyPictures() starts from the picture already there, draws the
 * requested monitors over it, uploads the canvas and swaps the root properties while the server is
 * grabbed. Errors of single requests go into their outcomes, while a failed shared step goes
 * through failAll(). X errors arrive asynchronously, so the code calls the trap's sync() before
 * relying on what the server did. pictureSession() separately keeps a token on the root window, so
 * that later starts on the same server find the same one.
 */
#include "platform/desktop/RootPixmapDesktopPictureSetter.h"

#include "platform/desktop/PictureCanvas.h"
#include "platform/system/Log.h"
#include "platform/x11/RandrSnapshot.h"
#include "platform/x11/X11Connection.h"

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QUuid>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

namespace lunessa {

namespace {

// Returns 0 unless the property holds exactly one 32-bit item of type PIXMAP, so an absent or
// malformed property reads as no picture.
Pixmap pixmapProperty(Display* display, Window root, Atom property)
{
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    Pixmap pixmap = 0;
    if (XGetWindowProperty(display, root, property, 0, 1, False, XA_PIXMAP, &type, &format, &items, &after, &data)
            == Success
        && type == XA_PIXMAP && format == 32 && items == 1 && data)
        pixmap = Pixmap(*reinterpret_cast<unsigned long*>(data));
    // The buffer belongs to the caller even when type or format did not match.
    if (data)
        XFree(data);
    return pixmap;
}

// The current root pixmap drawn into `canvas` (which keeps its size), when there is one.
void drawCurrentPicture(Display* display, Window root, Atom property, QImage& canvas)
{
    const Pixmap current = pixmapProperty(display, root, property);
    if (!current)
        return;
    // The property may name a pixmap that its owner has already freed, and Xlib's default error
    // handler would end the process over it.
    X11ErrorTrap trap(display);
    Window ignoredRoot = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    const bool known = XGetGeometry(display, current, &ignoredRoot, &x, &y, &width, &height, &border, &depth);
    if (!trap.sync() || !known)
        return;
    // Only the overlap is fetched, because XGetImage() fails for an area reaching outside the
    // pixmap. With a smaller pixmap the rest of the canvas keeps its content.
    width = std::min<unsigned int>(width, canvas.width());
    height = std::min<unsigned int>(height, canvas.height());
    if (width == 0 || height == 0)
        return;
    XImage* image = XGetImage(display, current, 0, 0, width, height, AllPlanes, ZPixmap);
    if (!trap.sync() || !image) {
        if (image)
            XDestroyImage(image);
        return;
    }
    // A picture whose layout equals QRgb can be copied as whole 32-bit values; the byte order
    // reported here is the image's, which may differ from the host's.
    const bool hostOrder = image->byte_order == (Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? LSBFirst : MSBFirst);
    const bool xrgb = image->bits_per_pixel == 32 && hostOrder && image->red_mask == 0xff0000
                      && image->green_mask == 0xff00 && image->blue_mask == 0xff;
    for (unsigned int row = 0; row < height; ++row) {
        auto* line = reinterpret_cast<QRgb*>(canvas.scanLine(int(row)));
        if (xrgb) {
            const auto* source = reinterpret_cast<const quint32*>(image->data + qsizetype(row) * image->bytes_per_line);
            // The top byte of an xRGB pixel is undefined, so it is set to opaque.
            for (unsigned int col = 0; col < width; ++col)
                line[col] = 0xff000000u | source[col];
            continue;
        }
        for (unsigned int col = 0; col < width; ++col) {
            // XGetPixel() takes care of byte order and pixel size. The fixed shifts rely on the
            // colour masks that applyPictures() checks before it calls this.
            const unsigned long pixel = XGetPixel(image, int(col), int(row));
            line[col] = qRgb(int((pixel >> 16) & 0xff), int((pixel >> 8) & 0xff), int(pixel & 0xff));
        }
    }
    XDestroyImage(image);
}

} // namespace

RootPixmapDesktopPictureSetter::RootPixmapDesktopPictureSetter(QString displayName)
    : m_displayName(std::move(displayName))
{
}

std::optional<QString> RootPixmapDesktopPictureSetter::pictureSession() const
{
    X11Connection connection(m_displayName);
    // Without a server there is nowhere to share a token, so each call gives a new one and no two
    // calls appear to be the same session.
    if (!connection.isOpen())
        return QUuid::createUuid().toString(QUuid::WithoutBraces);
    Display* display = connection.display();
    X11ErrorTrap trap(display);
    const Window root = DefaultRootWindow(display);
    const Atom atom = XInternAtom(display, "_LUNESSA_PICTURE_SESSION", False);
    const auto read = [&] {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        QString token;
        // The length is counted in 32-bit units, so 64 allows 256 bytes; a UUID without braces
        // takes 36.
        if (XGetWindowProperty(display, root, atom, 0, 64, False, XA_STRING, &type, &format, &items, &after, &data)
                == Success
            && type == XA_STRING && format == 8 && data)
            token = QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(items));
        if (data)
            XFree(data);
        return token;
    };
    QString token = read();
    if (!token.isEmpty())
        return token;
    // Two starts at once agree on one token.
    XGrabServer(display);
    // Read again under the grab: another client may have stored its token since the first read,
    // and replacing it would leave two starts with different tokens.
    token = read();
    if (token.isEmpty()) {
        token = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QByteArray bytes = token.toLatin1();
        XChangeProperty(display, root, atom, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(bytes.constData()), int(bytes.size()));
    }
    XUngrabServer(display);
    // Where the server keeps no token, every start counts as a new session.
    return trap.sync() ? token : QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QList<DesktopPictureOutcome> RootPixmapDesktopPictureSetter::applyPictures(const QList<DesktopPictureRequest>& requests)
{
    QList<DesktopPictureOutcome> outcomes = pendingOutcomes(requests);
    auto failAll = [&](const QString& reason) { return failRemaining(outcomes, reason); };

    X11Connection connection(m_displayName);
    if (!connection.isOpen())
        return failAll(QStringLiteral("cannot connect to the X server %1")
                           .arg(m_displayName.isEmpty() ? qEnvironmentVariable("DISPLAY") : m_displayName));
    Display* display = connection.display();

    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    const int depth = DefaultDepth(display, screen);
    const Visual* visual = DefaultVisual(display, screen);
    // The canvas is uploaded without colour conversion, so the visual must have red, green and
    // blue in the same bits as the canvas's 0xRRGGBB pixels.
    if ((depth != 24 && depth != 32) || visual->red_mask != 0xff0000 || visual->green_mask != 0xff00
        || visual->blue_mask != 0xff)
        return failAll(QStringLiteral("the X server's root window has a colour format this program does not draw (depth %1)")
                           .arg(depth));
    const int width = DisplayWidth(display, screen);
    const int height = DisplayHeight(display, screen);

    const Atom rootPixmapAtom = XInternAtom(display, "_XROOTPMAP_ID", False);
    const Atom esetrootAtom = XInternAtom(display, "ESETROOT_PMAP_ID", False);

    QImage canvas(width, height, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    // Starting from the present picture lets monitors that are not requested, or whose file fails
    // to load, keep what they show.
    drawCurrentPicture(display, root, rootPixmapAtom, canvas);

    // No RandR means no monitors to find the requested displays on.
    const RandrSnapshot layout = RandrSnapshot::read(display).value_or(RandrSnapshot{});
    bool anyDrawn = false;
    {
        // The painter's scope must end before canvas.bits() is taken for the upload.
        QPainter painter(&canvas);
        for (qsizetype i = 0; i < requests.size(); ++i) {
            const DesktopPictureRequest& r = requests[i];
            const RandrSnapshot::Monitor* monitor = nullptr;
            for (const RandrSnapshot::Monitor& m : layout.monitors) {
                // A monitor may carry a name of its own or span several outputs, so its outputs
                // are searched as well. A request for DP-2 matches a monitor "wall" made of DP-1
                // and DP-2, and the picture then covers that whole monitor.
                const bool named = m.name == r.screen.connectorName
                                   || std::any_of(m.outputs.cbegin(), m.outputs.cend(), [&](RandrSnapshot::XId id) {
                                          const RandrSnapshot::Output* o = layout.output(id);
                                          return o && o->name == r.screen.connectorName;
                                      });
                // An empty connector name matches nothing, not even a monitor whose name is empty.
                if (!r.screen.connectorName.isEmpty() && named) {
                    monitor = &m;
                    break;
                }
            }
            if (!monitor) {
                outcomes[i].error = QStringLiteral("the X server has no monitor named \"%1\"").arg(r.screen.connectorName);
                continue;
            }
            QString error;
            const QImage picture = PictureCanvas::loadPicture(r.file, &error);
            // A file that cannot be loaded fails only its own request; the loop goes on with the
            // others.
            if (picture.isNull()) {
                outcomes[i].error = error;
                continue;
            }
            // The target is the monitor's rectangle as the server reports it, not the frame in the
            // request, since the canvas uses root window coordinates.
            PictureCanvas::drawPicture(painter, picture, monitor->rect, r.options.scaling);
            anyDrawn = true;
        }
    }
    // Every request has its own error by now, so the root window is left as it was.
    if (!anyDrawn)
        return outcomes;

    X11ErrorTrap trap(display);
    const Pixmap pixmap = XCreatePixmap(display, root, unsigned(width), unsigned(height), unsigned(depth));
    // The canvas is 32-bit xRGB in host order; Xlib converts to the server's order.
    XImage* image = XCreateImage(display, const_cast<Visual*>(visual), unsigned(depth), ZPixmap, 0,
                                 reinterpret_cast<char*>(canvas.bits()), unsigned(width), unsigned(height), 32,
                                 int(canvas.bytesPerLine()));
    if (!image) {
        XFreePixmap(display, pixmap);
        return failAll(QStringLiteral("cannot make an X image of %1 x %2 pixels").arg(width).arg(height));
    }
    image->byte_order = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? LSBFirst : MSBFirst;
    GC gc = XCreateGC(display, pixmap, 0, nullptr);
    XPutImage(display, pixmap, gc, image, 0, 0, 0, 0, unsigned(width), unsigned(height));
    XFreeGC(display, gc);
    image->data = nullptr;  // the canvas owns the pixels
    XDestroyImage(image);
    // Waits until the server has processed the creation and the upload, so that the old picture is
    // not given up for a pixmap that failed.
    if (!trap.sync()) {
        XFreePixmap(display, pixmap);
        // If the creation itself failed, freeing the ID raises another error; this collects it
        // while the trap is still in place.
        trap.sync();
        return failAll(QStringLiteral("the X server refused the picture (%1)").arg(trap.description()));
    }

    // The grab makes reading the old IDs, freeing the old picture and storing the new ID one step
    // for other clients. Otherwise two setters could read the same old pixmap and both try to free
    // it.
    XGrabServer(display);
    // Free the previous picture when its setter left it for the next one to free.
    const Pixmap previous = pixmapProperty(display, root, rootPixmapAtom);
    const Pixmap previousEsetroot = pixmapProperty(display, root, esetrootAtom);
    if (previous && previous == previousEsetroot) {
        // XKillClient() accepts any resource ID and acts on the client that created it. For a
        // setter that exited with its resources retained, this releases them.
        XKillClient(display, previous);
        // The sync must come before the clear: it brings in an error of the kill, so that clear()
        // drops that one and the check further down sees only errors of the installation.
        trap.sync();  // an owner that is already gone is no failure
        trap.clear();
    }
    // Both properties get the same ID, which is the condition tested above when the next setter
    // decides whether it may free this pixmap.
    XChangeProperty(display, root, rootPixmapAtom, XA_PIXMAP, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pixmap), 1);
    XChangeProperty(display, root, esetrootAtom, XA_PIXMAP, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pixmap), 1);
    XSetWindowBackgroundPixmap(display, root, pixmap);
    // Changing the background does not repaint the window; clearing it makes the new picture
    // visible.
    XClearWindow(display, root);
    XUngrabServer(display);
    // Checked before the close-down mode is changed below, so that after a failure nothing of this
    // connection is retained on the server.
    if (!trap.sync()) {
        XFreePixmap(display, pixmap);
        trap.sync();
        return failAll(QStringLiteral("the X server refused the root window's picture (%1)")
                           .arg(trap.description()));
    }
    // Keep the pixmap after this connection closes; the next setter frees it.
    XSetCloseDownMode(display, RetainPermanent);
    qCInfo(lcWallpaper) << "Set the root window picture" << Qt::hex << pixmap;
    // Requests that failed on their own still carry their error here, although the root picture
    // was changed for the others.
    return outcomes;
}

} // namespace lunessa
