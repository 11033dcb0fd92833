/*
 * Changes the display arrangement in two steps. Planning only computes: from a snapshot, the
 * displays made from it and a request, it works out the new rectangles, screen size and primary
 * display, or a reason why they cannot be had. Applying sends that plan to the X server while
 * holding a server grab, after checking that the configuration still equals the snapshot the plan
 * was made from. If a request fails, the snapshot serves a second time, as the state to go back
 * to.
 */
#include "platform/x11/RandrPlan.h"

#include "platform/screens/DisplayRearrangement.h"
#include "platform/system/Log.h"
#include "platform/x11/X11Connection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cmath>
#include <memory>

namespace lunessa {

namespace {

// Returns false so that a caller can store the reason and leave in one statement; a null `whyNot`
// drops the reason.
bool fail(QString* whyNot, const QString& why)
{
    if (whyNot)
        *whyNot = why;
    return false;
}

QSize sizeOfMode(const RandrSnapshot::Mode& mode, int rotation)
{
    const DisplayMode m = displayModeOf(mode, rotation);
    return QSize(m.width, m.height);
}

// Keeps the root window's physical size in step with its pixels, so the
// DPI the server reports does not change with the arrangement.
QSize millimetresFor(const RandrSnapshot& s, QSize pixels)
{
    // Each axis is scaled by its own present ratio: a screen 1920 pixels and 508 mm wide becomes
    // 1016 mm at 3840 pixels. When the present size is unknown, 96 DPI is assumed, which also
    // makes 1920 pixels 508 mm. The result is at least 1 mm.
    auto scale = [](int px, int curPx, int curMm) {
        const double mmPerPx = (curPx > 0 && curMm > 0) ? double(curMm) / curPx : 25.4 / 96.0;
        return qMax(1, int(std::lround(px * mmPerPx)));
    };
    return QSize(scale(pixels.width(), s.screenSize.width(), s.screenSizeMM.width()),
                 scale(pixels.height(), s.screenSize.height(), s.screenSizeMM.height()));
}

// One thing to be placed, either a lit CRTC or a user's monitor. `isCrtc` tells which snapshot
// list `index` points into, and `mode` stays 0 for a monitor. Positions in `cg` are relative to
// the main display's top left corner, while `oldRect` is in root pixels.
struct Item {
    bool isCrtc = false;
    qsizetype index = 0; // into snapshot.crtcs or snapshot.monitors
    QRect oldRect;       // root pixels
    QPoint cg;           // new position, configuration space
    QSize size;          // new size
    RandrSnapshot::XId mode = 0;
    bool placed = false; // given an origin by the request
};

} // namespace

// Works without a server connection and changes nothing but its out parameters. The displays must
// come from the same snapshot, main display first, because items are matched to them by CRTC id or
// monitor name.
std::optional<RandrPlan> planRandrChanges(const RandrSnapshot& s, const QList<RandrDisplay>& displays,
                                          const RandrRequest& request, QString* whyNot, bool* noLayout)
{
    // Set to true only when no arrangement holds the displays together, so a caller can tell that
    // case from a bad request or a screen that is too large.
    if (noLayout)
        *noLayout = false;
    if (displays.isEmpty()) {
        fail(whyNot, QStringLiteral("no display is connected"));
        return std::nullopt;
    }
    // The origin of configuration space. With the main display at (1920, 0) in the root window, a
    // display at root (0, 0) has the position (-1920, 0).
    const QPoint mainRoot = displays.first().rect.topLeft();

    // Everything that has a place on the root window: lit CRTCs (automatic
    // monitors follow them) and monitors set up by the user.
    QList<Item> items;
    for (qsizetype i = 0; i < s.crtcs.size(); ++i) {
        const auto& c = s.crtcs[i];
        if (c.mode != 0)
            items.append({true, i, c.rect, c.rect.topLeft() - mainRoot, c.rect.size(), c.mode, false});
    }
    for (qsizetype i = 0; i < s.monitors.size(); ++i) {
        const auto& m = s.monitors[i];
        if (!m.automatic)
            items.append({false, i, m.rect, m.rect.topLeft() - mainRoot, m.rect.size(), 0, false});
    }
    // The pointer returned leads into `items`, which must therefore not grow or shrink once this
    // is in use. Null for a display that has neither a lit CRTC nor a monitor set by the user.
    auto itemOf = [&](const RandrDisplay& d) -> Item* {
        for (Item& item : items) {
            if (d.automatic && item.isCrtc && s.crtcs[item.index].id == d.crtc)
                return &item;
            if (!d.automatic && !item.isCrtc && s.monitors[item.index].name == d.monitorName)
                return &item;
        }
        return nullptr;
    };
    auto displayOf = [&](DisplayID id) -> const RandrDisplay* {
        for (const RandrDisplay& d : displays)
            if (d.id == id)
                return &d;
        return nullptr;
    };

    for (auto it = request.modes.begin(); it != request.modes.end(); ++it) {
        const RandrDisplay* d = displayOf(it.key());
        Item* item = d ? itemOf(*d) : nullptr;
        const RandrSnapshot::Mode* mode = s.mode(it.value());
        // The mode must be in the display's own list, not just known to the server. A user's
        // monitor has an empty list, so a mode request for one is turned down. The id is stored
        // signed in DisplayMode and goes through quint32 here to get its unsigned value back.
        const bool offered = d && std::any_of(d->modes.begin(), d->modes.end(), [&](const DisplayMode& m) {
                                 return RandrSnapshot::XId(quint32(m.modeID)) == it.value();
                             });
        if (!item || !item->isCrtc || !mode || !offered) {
            fail(whyNot, QStringLiteral("display %1 does not offer mode %2").arg(it.key()).arg(it.value()));
            return std::nullopt;
        }
        item->mode = mode->id;
        // The CRTC keeps its rotation, so on a sideways display a 1920x1080 mode takes up
        // 1080x1920.
        item->size = sizeOfMode(*mode, s.crtcs[item->index].rotation);
    }
    DisplayID newMain = 0;
    for (auto it = request.origins.begin(); it != request.origins.end(); ++it) {
        const RandrDisplay* d = displayOf(it.key());
        Item* item = d ? itemOf(*d) : nullptr;
        if (!item) {
            fail(whyNot, QStringLiteral("display %1 cannot be moved").arg(it.key()));
            return std::nullopt;
        }
        item->cg = it.value();
        item->placed = true;
        // A mirror goes where the display it mirrors goes.
        for (const RandrDisplay& mirror : displays)
            if (mirror.mirrorOf == d->id && !request.origins.contains(mirror.id))
                if (Item* mirrorItem = itemOf(mirror)) {
                    mirrorItem->cg = it.value();
                    mirrorItem->placed = true;
                }
        // Placing a display at the origin is how a request makes it the main one. For the display
        // that is main already, this changes nothing.
        if (it.value() == QPoint(0, 0) && d != &displays.first())
            newMain = d->id;
    }

    // A new mode keeps the displays together, as on every other display system.
    {
        QList<DisplayPlacement> placements;
        const Item* anchor = itemOf(displays.first());
        qsizetype anchorIndex = -1;
        // Placements are appended in the order of `items`, so the anchor's index and the
        // rectangles that come back can be matched by position. Items the request did not place
        // pass no origin and leave theirs to rearrangeDisplays.
        for (const Item& item : std::as_const(items)) {
            if (&item == anchor)
                anchorIndex = placements.size();
            placements.append({QRect(item.oldRect.topLeft() - mainRoot, item.oldRect.size()), item.size,
                               item.placed ? std::optional<QPoint>(item.cg) : std::nullopt});
        }
        const std::optional<QList<QRect>> arranged = rearrangeDisplays(placements, anchorIndex);
        if (!arranged) {
            fail(whyNot, QStringLiteral("no arrangement keeps the displays together with these modes"));
            if (noLayout)
                *noLayout = true;
            return std::nullopt;
        }
        for (qsizetype i = 0; i < items.size(); ++i)
            items[i].cg = (*arranged)[i].topLeft();
    }

    // Back to root coordinates, which cannot be negative.
    int minX = 0, minY = 0;
    // The minimum starts at 0, so the shift only ever makes up for negative positions. With the
    // main display at root (0, 0) and another placed at (-1920, 0), the minimum is -1920 and
    // `toRoot` becomes (1920, 0): the other display lands at 0 and the main one at 1920. Where
    // nothing is negative, the main display's old root corner is kept as the offset.
    for (const Item& item : std::as_const(items)) {
        minX = qMin(minX, item.cg.x() + mainRoot.x());
        minY = qMin(minY, item.cg.y() + mainRoot.y());
    }
    const QPoint toRoot = mainRoot - QPoint(minX, minY);
    int width = 0, height = 0;
    for (const Item& item : std::as_const(items)) {
        const QRect r(item.cg + toRoot, item.size);
        // Uses x + width because QRect::right() is one less than the edge needed here.
        width = qMax(width, r.x() + r.width());
        height = qMax(height, r.y() + r.height());
    }
    width = qMax(width, s.minScreenSize.width());
    height = qMax(height, s.minScreenSize.height());
    // An invalid maximum size means that no limit is checked.
    if (s.maxScreenSize.isValid() && (width > s.maxScreenSize.width() || height > s.maxScreenSize.height())) {
        fail(whyNot, QStringLiteral("the arrangement needs a %1x%2 screen, the largest possible is %3x%4")
                         .arg(width).arg(height).arg(s.maxScreenSize.width()).arg(s.maxScreenSize.height()));
        return std::nullopt;
    }

    RandrPlan plan;
    plan.screenSize = QSize(width, height);
    // An unchanged pixel size keeps the reported millimetres exactly, free of rounding.
    plan.screenSizeMM = plan.screenSize == s.screenSize ? s.screenSizeMM : millimetresFor(s, plan.screenSize);
    // A main display missing from the request reads as (1, 1) in the test below, so it is not
    // mistaken for one placed at the origin.
    plan.primaryOutput = s.primaryOutput;
    // The main display stays unless another one was placed where it is.
    if (request.origins.value(displays.first().id, QPoint(1, 1)) == QPoint(0, 0))
        newMain = 0;
    // Once set, every user monitor's primary flag is decided anew by comparing its name with
    // `newPrimaryMonitor`. If the new main display is reached through an output instead, that name
    // stays empty and the user monitors give the flag up.
    bool reassignPrimary = false;
    QString newPrimaryMonitor; // empty: no user monitor is the primary one
    if (const RandrDisplay* main = newMain ? displayOf(newMain) : nullptr) {
        reassignPrimary = true;
        if (main->automatic && !main->outputs.isEmpty()) {
            plan.primaryOutput = main->outputs.first();
            plan.changesPrimaryOutput = plan.primaryOutput != s.primaryOutput;
        } else {
            newPrimaryMonitor = main->monitorName;
        }
    }
    for (const Item& item : std::as_const(items)) {
        const QRect r(item.cg + toRoot, item.size);
        if (item.isCrtc) {
            RandrSnapshot::Crtc c = s.crtcs[item.index];
            // Only what differs goes into the plan. A shift of the root origin alters the
            // rectangle of every CRTC, so displays that nobody asked to move can appear here too.
            if (r == c.rect && item.mode == c.mode)
                continue;
            c.rect = r;
            c.mode = item.mode;
            plan.crtcs.append(c);
        } else {
            RandrSnapshot::Monitor m = s.monitors[item.index];
            // A monitor that merely loses the primary flag counts as changed as well.
            const bool primary = reassignPrimary ? m.name == newPrimaryMonitor : m.primary;
            if (r == m.rect && primary == m.primary)
                continue;
            m.rect = r;
            m.primary = primary;
            plan.monitors.append(m);
        }
    }
    // The computed size may differ from the present one even when nothing moves, for example when
    // the root window is larger than the displays. Taking the present size back keeps such a plan
    // from resizing the screen.
    if (plan.crtcs.isEmpty() && plan.monitors.isEmpty() && !plan.changesPrimaryOutput) {
        plan.screenSize = s.screenSize;
        plan.screenSizeMM = s.screenSizeMM;
    }
    return plan;
}

namespace {

// Lets a unique_ptr free the resources on each return path of the functions below.
struct ResourcesDeleter {
    void operator()(XRRScreenResources* p) const
    {
        if (p)
            XRRFreeScreenResources(p);
    }
};

// With `off` set, only the CRTC's id matters: no mode and no outputs make it dark. Otherwise
// rectangle origin, mode, rotation and outputs all come from `c`. Any status other than success
// counts as a refusal.
bool setCrtc(Display* dpy, XRRScreenResources* res, const RandrSnapshot::Crtc& c, bool off)
{
    QList<RROutput> outputs;
    for (const auto o : c.outputs)
        outputs.append(RROutput(o));
    const Status status =
        off ? XRRSetCrtcConfig(dpy, res, c.id, CurrentTime, 0, 0, None, RR_Rotate_0, nullptr, 0)
            : XRRSetCrtcConfig(dpy, res, c.id, CurrentTime, c.rect.x(), c.rect.y(), c.mode, Rotation(c.rotation),
                               outputs.data(), int(outputs.size()));
    return status == RRSetConfigSuccess;
}

void deleteMonitor(Display* dpy, const RandrSnapshot::Monitor& m)
{
    XRRDeleteMonitor(dpy, DefaultRootWindow(dpy), Atom(m.nameAtom));
}

// The request has no reply, so a refusal shows only as an X error at the caller's next sync. The
// outputs live in the block XRRAllocateMonitor made, which XRRFreeMonitors frees whole.
void setMonitor(Display* dpy, const RandrSnapshot::Monitor& m)
{
    XRRMonitorInfo* info = XRRAllocateMonitor(dpy, int(m.outputs.size()));
    if (!info)
        return;
    info->name = Atom(m.nameAtom);
    info->primary = m.primary;
    info->automatic = False;
    info->x = m.rect.x();
    info->y = m.rect.y();
    info->width = m.rect.width();
    info->height = m.rect.height();
    info->mwidth = m.mm.width();
    info->mheight = m.mm.height();
    for (qsizetype i = 0; i < m.outputs.size(); ++i)
        info->outputs[i] = RROutput(m.outputs[i]);
    XRRSetMonitor(dpy, DefaultRootWindow(dpy), info);
    XRRFreeMonitors(info);
}

QList<RandrSnapshot::Monitor> userMonitors(const QList<RandrSnapshot::Monitor>& monitors)
{
    QList<RandrSnapshot::Monitor> list;
    for (const auto& m : monitors)
        if (!m.automatic)
            list.append(m);
    return list;
}

// The server lists monitors in the order they were set and can only replace
// one by deleting it and setting it anew, which puts it last. To keep the
// order (and so the order of the screens), every user monitor from the first
// one that changes onwards is set again, in order.
void setUserMonitors(Display* dpy, const QList<RandrSnapshot::Monitor>& current,
                     const QList<RandrSnapshot::Monitor>& wanted)
{
    // With A, B, C now and A, B', C wanted, `same` ends at 1: B and C are deleted, then B' and C
    // are set. Equal lists send nothing.
    qsizetype same = 0;
    while (same < current.size() && same < wanted.size() && current[same] == wanted[same])
        ++same;
    // All deletions come before the first set. Monitors are deleted by name and a changed one
    // keeps its name, so deleting afterwards would remove the new one.
    for (qsizetype i = same; i < current.size(); ++i)
        deleteMonitor(dpy, current[i]);
    for (qsizetype i = same; i < wanted.size(); ++i)
        setMonitor(dpy, wanted[i]);
}

// Sends the requests that make the configuration `target` again, touching
// only what differs from `now`. Returns false when the server refused one.
bool restore(Display* dpy, const RandrSnapshot& now, const RandrSnapshot& target)
{
    // Fetched anew because XRRSetCrtcConfig sends along the configuration timestamp kept in these
    // resources.
    std::unique_ptr<XRRScreenResources, ResourcesDeleter> res(
        XRRGetScreenResourcesCurrent(dpy, DefaultRootWindow(dpy)));
    if (!res)
        return false;
    // Follows CRTC replies only. Errors from the requests without a reply, for the screen size,
    // the monitors and the primary output, are left to the caller's trap.
    bool ok = true;
    QList<RandrSnapshot::Crtc> differing;
    for (const auto& c : target.crtcs) {
        const RandrSnapshot::Crtc* current = now.crtc(c.id);
        if (current && *current == c)
            continue;
        differing.append(c);
        // Every differing lit CRTC goes dark before the resize, so none can stand in the way of a
        // smaller screen. They are lit again afterwards, when the target size has room for them.
        if (current && current->mode != 0)
            ok &= setCrtc(dpy, res.get(), c, true);
    }
    if (now.screenSize != target.screenSize)
        XRRSetScreenSize(dpy, DefaultRootWindow(dpy), target.screenSize.width(), target.screenSize.height(),
                         target.screenSizeMM.width(), target.screenSizeMM.height());
    for (const auto& c : std::as_const(differing))
        if (c.mode != 0)
            ok &= setCrtc(dpy, res.get(), c, false);
    setUserMonitors(dpy, userMonitors(now.monitors), userMonitors(target.monitors));
    if (now.primaryOutput != target.primaryOutput)
        XRRSetOutputPrimary(dpy, DefaultRootWindow(dpy), target.primaryOutput);
    return ok;
}

} // namespace

// Either the whole plan takes effect or the function tries to bring `before` back and returns
// false with the reason. An empty plan succeeds without a request.
bool applyRandrPlan(Display* dpy, const RandrSnapshot& before, const RandrPlan& plan, QString* whyNot)
{
    if (!dpy)
        return fail(whyNot, QStringLiteral("no connection to the X server"));
    if (plan.isEmpty(before))
        return true;

    // The order of these objects matters. `ungrab` is destroyed before `trap`, so the server is
    // released and synced on every return while errors are still being caught. The grab keeps
    // other clients from changing anything between the comparison below and the last request.
    X11ErrorTrap trap(dpy);
    XGrabServer(dpy);
    struct Ungrab {
        Display* dpy;
        ~Ungrab()
        {
            XUngrabServer(dpy);
            XSync(dpy, False);
        }
    } ungrab{dpy};

    // Nobody may have changed the configuration since the plan was made.
    const std::optional<RandrSnapshot> current = RandrSnapshot::read(dpy);
    if (!current)
        return fail(whyNot, QStringLiteral("the display configuration cannot be read"));
    if (*current != before)
        return fail(whyNot, QStringLiteral("the display configuration changed while the change was being prepared"));

    std::unique_ptr<XRRScreenResources, ResourcesDeleter> res(
        XRRGetScreenResourcesCurrent(dpy, DefaultRootWindow(dpy)));
    if (!res)
        return fail(whyNot, QStringLiteral("the display configuration cannot be read"));

    QString why;
    bool ok = true;
    // A CRTC that would stick out of the root window while it is resized goes
    // dark first, as the server refuses any screen smaller than a lit CRTC.
    const QRect newScreen(QPoint(0, 0), plan.screenSize);
    // Shrinking from 3840x1080 to 1920x1080 darkens a CRTC at (1920, 0), as its old rectangle lies
    // outside the new screen. One that is new or already dark counts as fitting. CRTCs not in the
    // plan need no look here, since planning counted their rectangles into the screen size.
    for (const auto& c : plan.crtcs) {
        const RandrSnapshot::Crtc* old = before.crtc(c.id);
        const bool oldFits = !old || old->mode == 0 || newScreen.contains(old->rect);
        if ((!oldFits || !newScreen.contains(c.rect)) && ok && !setCrtc(dpy, res.get(), c, true)) {
            ok = false;
            why = QStringLiteral("switching off CRTC %1 was refused").arg(c.id);
        }
    }
    // Comes after the darkening, so that the screen can shrink, and before the CRTCs are set, so
    // that a larger one has room for them. The request has no reply; only the sync brings an error
    // to light.
    if (ok && plan.screenSize != before.screenSize) {
        XRRSetScreenSize(dpy, DefaultRootWindow(dpy), plan.screenSize.width(), plan.screenSize.height(),
                         plan.screenSizeMM.width(), plan.screenSizeMM.height());
        if (!trap.sync()) {
            ok = false;
            why = QStringLiteral("resizing the screen to %1x%2 failed: %3")
                      .arg(plan.screenSize.width()).arg(plan.screenSize.height()).arg(trap.description());
        }
    }
    for (const auto& c : plan.crtcs) {
        if (!ok)
            break;
        // A refusal can come as a status in the reply or as an X error, so both are checked. The
        // error text is added to the reason only if there is one.
        if (!setCrtc(dpy, res.get(), c, false) || !trap.sync()) {
            ok = false;
            why = QStringLiteral("setting CRTC %1 to %2x%3+%4+%5 was refused%6")
                      .arg(c.id).arg(c.rect.width()).arg(c.rect.height()).arg(c.rect.x()).arg(c.rect.y())
                      .arg(trap.hasError() ? QStringLiteral(": ") + trap.description() : QString());
        }
    }
    if (ok && !plan.monitors.isEmpty()) {
        const QList<RandrSnapshot::Monitor> currentMonitors = userMonitors(before.monitors);
        // Starts from the full present list, not just the changed monitors, because
        // setUserMonitors deletes whatever is missing from the list it is given.
        QList<RandrSnapshot::Monitor> wanted = currentMonitors;
        for (auto& m : wanted) {
            for (const auto& changed : plan.monitors)
                if (changed.name == m.name)
                    m = changed;
            // Only one monitor can be the primary one.
            if (std::any_of(plan.monitors.begin(), plan.monitors.end(),
                            [&](const RandrSnapshot::Monitor& c) { return c.primary && c.name != m.name; }))
                m.primary = false;
        }
        setUserMonitors(dpy, currentMonitors, wanted);
        if (!trap.sync()) {
            ok = false;
            why = QStringLiteral("setting the monitors failed: %1").arg(trap.description());
        }
    }
    if (ok && plan.changesPrimaryOutput) {
        XRRSetOutputPrimary(dpy, DefaultRootWindow(dpy), plan.primaryOutput);
        if (!trap.sync()) {
            ok = false;
            why = QStringLiteral("making output %1 the primary one failed: %2").arg(plan.primaryOutput).arg(trap.description());
        }
    }
    if (ok)
        return true;

    // Put everything back as it was before the first request.
    trap.clear();
    // Read afresh because the failure may have come after any number of requests; restoring then
    // touches only what really differs from `before`.
    const std::optional<RandrSnapshot> now = RandrSnapshot::read(dpy);
    const bool restored = now && restore(dpy, *now, before) && trap.sync();
    // A failed restore is only logged. The caller still gets the reason of the first failure, the
    // one that stopped the change.
    if (!restored)
        qCWarning(lcDisplays) << "Restoring the display configuration after a failed change failed:"
                              << trap.description();
    return fail(whyNot, why);
}

} // namespace lunessa
