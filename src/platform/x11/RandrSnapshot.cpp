/*
 * Reads the server's RandR state into plain value types and looks entries up by XID. A read first
 * drains pending events so that Xlib's cached screen size is current, then copies modes, CRTCs and
 * outputs. Monitors come last, because on servers older than 1.5 they are derived from the CRTCs
 * and outputs already copied. Xrandr replies are held in unique_ptr aliases, so early returns free
 * them. An error trap spans the reading, and any X error it catches discards the result instead of
 * yielding a partial snapshot.
 */
#include "platform/x11/RandrSnapshot.h"

#include "platform/x11/X11Connection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <memory>

namespace lunessa {

namespace {

// Deleter with the Xrandr free function as a template argument, so the smart pointers below need
// no stored function pointer.
template<typename T, void (*Free)(T*)>
struct XFreeer {
    void operator()(T* p) const
    {
        if (p)
            Free(p);
    }
};
using ResourcesPtr = std::unique_ptr<XRRScreenResources, XFreeer<XRRScreenResources, XRRFreeScreenResources>>;
using CrtcInfoPtr = std::unique_ptr<XRRCrtcInfo, XFreeer<XRRCrtcInfo, XRRFreeCrtcInfo>>;
using OutputInfoPtr = std::unique_ptr<XRROutputInfo, XFreeer<XRROutputInfo, XRRFreeOutputInfo>>;
using MonitorsPtr = std::unique_ptr<XRRMonitorInfo, XFreeer<XRRMonitorInfo, XRRFreeMonitors>>;

// The rate is the dot clock divided by the pixels of a whole frame, blanking included: 148500000 /
// (2200 * 1125) = 60. Converting the totals to double first keeps their product from overflowing.
double refreshRateOf(const XRRModeInfo& m)
{
    // Either total being zero would divide by zero, so the rate is reported as unknown.
    if (m.hTotal == 0 || m.vTotal == 0)
        return 0.0;
    double rate = double(m.dotClock) / (double(m.hTotal) * double(m.vTotal));
    // An interlaced frame is sent as two fields, and the field rate is what counts: 74250000 /
    // (2200 * 1125) = 30 becomes 60.
    if (m.modeFlags & RR_Interlace)
        rate *= 2;
    // Double scan sends every line twice, so a frame takes twice as long as the totals suggest.
    if (m.modeFlags & RR_DoubleScan)
        rate /= 2;
    return rate;
}

// Returns format 8 data as raw bytes and format 32 data as the first item in decimal, so a 32-bit
// property holding 1 gives "1". An unknown name, a failed request or another format gives an empty
// array.
QByteArray outputProperty(Display* dpy, RROutput output, const char* name, Atom* typeOut = nullptr, int* formatOut = nullptr)
{
    // True means the atom is only looked up, not created. If no client has interned the name, no
    // output can carry the property.
    const Atom atom = XInternAtom(dpy, name, True);
    if (atom == None)
        return {};
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so 8192 allows up to 32768 bytes.
    if (XRRGetOutputProperty(dpy, output, atom, 0, 8192, False, False, AnyPropertyType, &type, &format, &count,
                             &after, &data) != Success) {
        return {};
    }
    QByteArray bytes;
    // Xlib delivers 32-bit items as an array of long, even where long has 64 bits, which is why
    // the first item is read as a long.
    if (data && format == 8)
        bytes = QByteArray(reinterpret_cast<const char*>(data), qsizetype(count));
    else if (data && format == 32 && count > 0)
        bytes = QByteArray::number(qlonglong(reinterpret_cast<long*>(data)[0]));
    if (data)
        XFree(data);
    if (typeOut)
        *typeOut = type;
    if (formatOut)
        *formatOut = format;
    return bytes;
}

QString atomName(Display* dpy, Atom atom)
{
    char* text = XGetAtomName(dpy, atom);
    if (!text)
        return {};
    // The text belongs to the caller and must be copied before XFree().
    QString name = QString::fromLatin1(text);
    XFree(text);
    return name;
}

} // namespace

std::optional<RandrSnapshot> RandrSnapshot::read(Display* dpy)
{
    if (!dpy)
        return std::nullopt;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XRRQueryExtension(dpy, &eventBase, &errorBase) || !XRRQueryVersion(dpy, &major, &minor))
        return std::nullopt;
    // CRTCs and outputs arrived with RandR 1.2; 1.1 is turned away, 1.2 and 2.0 pass.
    if (major < 1 || (major == 1 && minor < 2))
        return std::nullopt;

    const Window root = DefaultRootWindow(dpy);
    const int screen = DefaultScreen(dpy);
    // Xlib keeps the root window's size from when the connection was made and
    // updates it only from screen-change events (X11Connection asks for
    // them): take in every one that has arrived by now, including those our
    // own changes caused, so DisplayWidth() and friends are current.
    X11ErrorTrap trap(dpy); // syncs
    // XNextEvent() blocks on an empty queue, so it runs only while XPending() reports something.
    // The events are consumed here and reach no other reader of this connection.
    while (XPending(dpy) > 0) {
        XEvent event;
        XNextEvent(dpy, &event);
        XRRUpdateConfiguration(&event);
    }
    RandrSnapshot s;
    s.screenSize = QSize(DisplayWidth(dpy, screen), DisplayHeight(dpy, screen));
    s.screenSizeMM = QSize(DisplayWidthMM(dpy, screen), DisplayHeightMM(dpy, screen));
    int minW = 0, minH = 0, maxW = 0, maxH = 0;
    // If the range is unavailable, both sizes stay invalid and the read goes on.
    if (XRRGetScreenSizeRange(dpy, root, &minW, &minH, &maxW, &maxH)) {
        s.minScreenSize = QSize(minW, minH);
        s.maxScreenSize = QSize(maxW, maxH);
    }
    // The "Current" variant returns what the server already knows, without the slow probing of
    // outputs that XRRGetScreenResources() may cause.
    ResourcesPtr res(XRRGetScreenResourcesCurrent(dpy, root));
    if (!res)
        return std::nullopt;
    s.configTimestamp = res->configTimestamp;
    s.primaryOutput = XRRGetOutputPrimary(dpy, root);

    for (int i = 0; i < res->nmode; ++i) {
        const XRRModeInfo& m = res->modes[i];
        s.modes.append({m.id, QString::fromLatin1(m.name, int(m.nameLength)), int(m.width), int(m.height),
                        refreshRateOf(m), (m.modeFlags & RR_Interlace) != 0, (m.modeFlags & RR_DoubleScan) != 0});
    }
    for (int i = 0; i < res->ncrtc; ++i) {
        // One unreadable CRTC fails the whole read, since a snapshot lacking it could not be
        // restored faithfully.
        CrtcInfoPtr info(XRRGetCrtcInfo(dpy, res.get(), res->crtcs[i]));
        if (!info)
            return std::nullopt;
        Crtc c;
        c.id = res->crtcs[i];
        c.mode = info->mode;
        c.rotation = info->rotation;
        // A CRTC that is off keeps the default empty rectangle, whatever position the server
        // reports.
        if (info->mode != None)
            c.rect = QRect(info->x, info->y, int(info->width), int(info->height));
        for (int o = 0; o < info->noutput; ++o)
            c.outputs.append(info->outputs[o]);
        s.crtcs.append(c);
    }
    for (int i = 0; i < res->noutput; ++i) {
        OutputInfoPtr info(XRRGetOutputInfo(dpy, res.get(), res->outputs[i]));
        if (!info)
            return std::nullopt;
        Output o;
        o.id = res->outputs[i];
        o.name = QString::fromLocal8Bit(info->name, info->nameLen);
        // An unknown connection state counts as not connected.
        o.connected = info->connection == RR_Connected;
        o.crtc = info->crtc;
        o.mm = QSize(int(info->mm_width), int(info->mm_height));
        for (int m = 0; m < info->nmode; ++m)
            o.modes.append(info->modes[m]);
        o.edid = outputProperty(dpy, o.id, "EDID");
        // The comparison relies on outputProperty() turning the 32-bit value into decimal text.
        o.nonDesktop = outputProperty(dpy, o.id, "non-desktop") == "1";
        s.outputs.append(o);
    }

    if (major > 1 || minor >= 5) {
        int count = 0;
        // True asks for active monitors only. Without a reply the loop condition stops at once and
        // the list stays empty.
        MonitorsPtr monitors(XRRGetMonitors(dpy, root, True, &count));
        for (int i = 0; monitors && i < count; ++i) {
            const XRRMonitorInfo& m = monitors.get()[i];
            Monitor mon;
            mon.nameAtom = m.name;
            mon.name = atomName(dpy, m.name);
            mon.primary = m.primary;
            mon.automatic = m.automatic;
            mon.rect = QRect(m.x, m.y, m.width, m.height);
            mon.mm = QSize(m.mwidth, m.mheight);
            for (int o = 0; o < m.noutput; ++o)
                mon.outputs.append(m.outputs[o]);
            s.monitors.append(mon);
        }
    } else {
        // Outputs sharing a CRTC become one monitor, named and measured after the first of them.
        // nameAtom stays 0, as no atom stands behind such a monitor.
        for (const Crtc& c : std::as_const(s.crtcs)) {
            if (c.mode == 0 || c.outputs.isEmpty())
                continue;
            const Output* first = s.output(c.outputs.first());
            Monitor mon;
            mon.name = first ? first->name : QString();
            mon.automatic = true;
            mon.primary = c.outputs.contains(s.primaryOutput);
            mon.rect = c.rect;
            mon.mm = first ? first->mm : QSize();
            mon.outputs = c.outputs;
            s.monitors.append(mon);
        }
    }
    // The final round trip brings in errors of requests still on their way; only then is the
    // snapshot known to be complete.
    if (!trap.sync())
        return std::nullopt;
    return s;
}

// Linear search; null when the id is absent. The pointer refers into this snapshot's list and dies
// with it or with a change to the list.
const RandrSnapshot::Mode* RandrSnapshot::mode(XId id) const
{
    for (const Mode& m : modes)
        if (m.id == id)
            return &m;
    return nullptr;
}

const RandrSnapshot::Crtc* RandrSnapshot::crtc(XId id) const
{
    for (const Crtc& c : crtcs)
        if (c.id == id)
            return &c;
    return nullptr;
}

// Also used by read() while the snapshot is being built, so the outputs must be filled before the
// fallback monitors are made.
const RandrSnapshot::Output* RandrSnapshot::output(XId id) const
{
    for (const Output& o : outputs)
        if (o.id == id)
            return &o;
    return nullptr;
}

} // namespace lunessa
