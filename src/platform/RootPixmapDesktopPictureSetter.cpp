/*
 * Sets desktop pictures on X11 by composing all monitors in one screen-sized image and making it
 * the root window's background pixmap. applyPictures opens a connection for each call, starts from
 * the picture already shown so that monitors without a request can keep theirs, draws the
 * requested files over their monitors, uploads the result and publishes the pixmap's id in two
 * root properties. Those properties link one run to the next, which reads them to find the old
 * pixmap and free it. X errors arrive late, so failures are looked for after a sync under an
 * XErrorTrap.
 */
#include "platform/RootPixmapDesktopPictureSetter.h"

#include "platform/Log.h"
#include "platform/PictureCanvas.h"

#include <QImage>
#include <QPainter>
#include <QRect>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <cstring>
#include <memory>

namespace lunessa {

namespace {

// Xlib's default error handler ends the process; while one of these lives,
// errors are counted instead. Xlib keeps one handler per process.
struct XErrorTrap {
    // Static because Xlib calls a plain function without any context pointer. Errors of every
    // connection in the process land here while a trap is installed.
    static inline int s_errors = 0;
    static inline unsigned char s_lastCode = 0;
    XErrorHandler previous;

    XErrorTrap()
    {
        s_errors = 0;
        previous = XSetErrorHandler(&XErrorTrap::handle);
    }
    // An error that arrives after this reaches the previous handler, even when its request was
    // sent under the trap.
    ~XErrorTrap() { XSetErrorHandler(previous); }
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

    static int handle(Display*, XErrorEvent* event)
    {
        ++s_errors;
        s_lastCode = event->error_code;
        return 0;
    }
    // Waits for the server to have handled every request sent so far and
    // returns the number of errors since the last call.
    static int sync(Display* display)
    {
        XSync(display, False);
        const int n = s_errors;
        s_errors = 0;
        return n;
    }
};

// The rectangle is in root window coordinates, which are also the canvas's, since the canvas
// covers the whole screen from 0,0.
struct Monitor {
    QString name;
    QStringList outputs;
    QRect rect;
};

// Without RandR or its monitor list the result is empty, and each request then fails as naming no
// known monitor. Without the screen resources only the output names are lacking, so matching by
// the monitor's own name still works.
QList<Monitor> monitorsOf(Display* display, Window root)
{
    QList<Monitor> monitors;
    int eventBase = 0, errorBase = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase))
        return monitors;
    int count = 0;
    XRRMonitorInfo* info = XRRGetMonitors(display, root, True, &count);
    if (!info)
        return monitors;
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
    for (int i = 0; i < count; ++i) {
        Monitor m;
        if (char* name = XGetAtomName(display, info[i].name)) {
            m.name = QString::fromUtf8(name);
            XFree(name);
        }
        for (int o = 0; resources && o < info[i].noutput; ++o) {
            if (XRROutputInfo* output = XRRGetOutputInfo(display, resources, info[i].outputs[o])) {
                m.outputs << QString::fromUtf8(output->name, output->nameLen);
                XRRFreeOutputInfo(output);
            }
        }
        m.rect = QRect(info[i].x, info[i].y, info[i].width, info[i].height);
        monitors.append(m);
    }
    if (resources)
        XRRFreeScreenResources(resources);
    XRRFreeMonitors(info);
    return monitors;
}

// Returns 0 when the property is absent or is not exactly one pixmap id. Xlib hands out format 32
// data as an array of longs, 8 bytes each on 64-bit Linux, hence the cast to unsigned long rather
// than to a 32-bit type.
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
    // The property may name a pixmap that has since been freed; the trap turns that error into an
    // unchanged canvas.
    XErrorTrap trap;
    Window ignoredRoot = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    const bool known = XGetGeometry(display, current, &ignoredRoot, &x, &y, &width, &height, &border, &depth);
    if (XErrorTrap::sync(display) || !known)
        return;
    // XGetImage fails when the area reaches outside the pixmap, so only the common part is read. A
    // 5120 x 1440 pixmap on a 3840 x 2160 canvas gives 3840 x 1440, and the lower 720 rows stay
    // black.
    width = std::min<unsigned int>(width, canvas.width());
    height = std::min<unsigned int>(height, canvas.height());
    if (width == 0 || height == 0)
        return;
    XImage* image = XGetImage(display, current, 0, 0, width, height, AllPlanes, ZPixmap);
    if (XErrorTrap::sync(display) || !image) {
        if (image)
            XDestroyImage(image);
        return;
    }
    // Rows can be taken as whole 32-bit words only if the layout equals QRgb in memory; otherwise
    // XGetPixel sorts out byte order and pixel size. Both ways force the alpha byte to 0xff.
    const bool hostOrder = image->byte_order == (Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? LSBFirst : MSBFirst);
    const bool xrgb = image->bits_per_pixel == 32 && hostOrder && image->red_mask == 0xff0000
                      && image->green_mask == 0xff00 && image->blue_mask == 0xff;
    for (unsigned int row = 0; row < height; ++row) {
        auto* line = reinterpret_cast<QRgb*>(canvas.scanLine(int(row)));
        if (xrgb) {
            const auto* source = reinterpret_cast<const quint32*>(image->data + qsizetype(row) * image->bytes_per_line);
            for (unsigned int col = 0; col < width; ++col)
                line[col] = 0xff000000u | source[col];
            continue;
        }
        for (unsigned int col = 0; col < width; ++col) {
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

QList<DesktopPictureOutcome> RootPixmapDesktopPictureSetter::applyPictures(const QList<DesktopPictureRequest>& requests)
{
    QList<DesktopPictureOutcome> outcomes = pendingOutcomes(requests);
    auto failAll = [&](const QString& reason) { return failRemaining(outcomes, reason); };

    const QByteArray name = m_displayName.toLocal8Bit();
    Display* display = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
    if (!display)
        return failAll(QStringLiteral("cannot connect to the X server %1")
                           .arg(m_displayName.isEmpty() ? qEnvironmentVariable("DISPLAY") : m_displayName));
    // Closes the connection on every return below. The trap made later is destroyed first, so the
    // former handler is back before the close.
    std::unique_ptr<Display, int (*)(Display*)> connection(display, XCloseDisplay);

    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    const int depth = DefaultDepth(display, screen);
    const Visual* visual = DefaultVisual(display, screen);
    // The canvas pixels are sent without converting colours, so the visual must have red, green
    // and blue in the same bits as the canvas.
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
    drawCurrentPicture(display, root, rootPixmapAtom, canvas);

    const QList<Monitor> monitors = monitorsOf(display, root);
    bool anyDrawn = false;
    {
        // The inner block ends the painter before the canvas's pixels are handed to Xlib.
        QPainter painter(&canvas);
        for (qsizetype i = 0; i < requests.size(); ++i) {
            const DesktopPictureRequest& r = requests[i];
            const Monitor* monitor = nullptr;
            for (const Monitor& m : monitors) {
                // A RandR monitor can have a name other than its outputs', so both are compared.
                // An empty connector name matches nothing.
                if (!r.screen.connectorName.isEmpty()
                    && (m.name == r.screen.connectorName || m.outputs.contains(r.screen.connectorName))) {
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
            if (picture.isNull()) {
                outcomes[i].error = error;
                continue;
            }
            PictureCanvas::drawPicture(painter, picture, monitor->rect, r.options.scaling);
            anyDrawn = true;
        }
    }
    // With nothing new to show, the root window and its properties stay untouched.
    if (!anyDrawn)
        return outcomes;

    XErrorTrap trap;
    // Xlib picks the id itself without waiting for the server, so a failed creation shows up only
    // at the sync after the upload.
    const Pixmap pixmap = XCreatePixmap(display, root, unsigned(width), unsigned(height), unsigned(depth));
    // The canvas is 32-bit xRGB in host order; Xlib converts to the server's order.
    XImage* image = XCreateImage(display, const_cast<Visual*>(visual), unsigned(depth), ZPixmap, 0,
                                 reinterpret_cast<char*>(canvas.bits()), unsigned(width), unsigned(height), 32,
                                 int(canvas.bytesPerLine()));
    if (!image) {
        XFreePixmap(display, pixmap);
        return failAll(QStringLiteral("cannot make an X image of %1 x %2 pixels").arg(width).arg(height));
    }
    // XCreateImage fills in the server's byte order, so the field is set before XPutImage reads
    // the pixels.
    image->byte_order = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? LSBFirst : MSBFirst;
    GC gc = XCreateGC(display, pixmap, 0, nullptr);
    XPutImage(display, pixmap, gc, image, 0, 0, 0, 0, unsigned(width), unsigned(height));
    XFreeGC(display, gc);
    // XDestroyImage would otherwise free this memory too.
    image->data = nullptr;  // the canvas owns the pixels
    XDestroyImage(image);
    // Checked before the root window is touched, so a refused upload leaves the old picture in
    // place.
    if (XErrorTrap::sync(display)) {
        XFreePixmap(display, pixmap);
        XErrorTrap::sync(display);
        return failAll(QStringLiteral("the X server refused the picture (X error %1)").arg(int(XErrorTrap::s_lastCode)));
    }

    // Keeps other clients from changing the properties between reading the old id and storing the
    // new one. No return may come before the ungrab.
    XGrabServer(display);
    // Free the previous picture when its setter left it for the next one to free.
    const Pixmap previous = pixmapProperty(display, root, rootPixmapAtom);
    const Pixmap previousEsetroot = pixmapProperty(display, root, esetrootAtom);
    // Equal ids in both properties are the convention for a pixmap left behind by its setter.
    // XKillClient takes any resource id and destroys everything its creator still holds on the
    // server, so a pixmap without that mark is left alone.
    if (previous && previous == previousEsetroot) {
        XKillClient(display, previous);
        XErrorTrap::sync(display);  // an owner that is already gone is no failure
    }
    XChangeProperty(display, root, rootPixmapAtom, XA_PIXMAP, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pixmap), 1);
    XChangeProperty(display, root, esetrootAtom, XA_PIXMAP, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pixmap), 1);
    // Setting the background repaints nothing by itself; clearing the window shows it.
    XSetWindowBackgroundPixmap(display, root, pixmap);
    XClearWindow(display, root);
    XUngrabServer(display);
    if (XErrorTrap::sync(display)) {
        XFreePixmap(display, pixmap);
        XErrorTrap::sync(display);
        return failAll(QStringLiteral("the X server refused the root window's picture (X error %1)")
                           .arg(int(XErrorTrap::s_lastCode)));
    }
    // Keep the pixmap after this connection closes; the next setter frees it.
    XSetCloseDownMode(display, RetainPermanent);
    qCInfo(lcWallpaper) << "Set the root window picture" << Qt::hex << pixmap;
    return outcomes;
}

} // namespace lunessa
