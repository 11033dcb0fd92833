/*
 * Turns a RandR snapshot into the list of displays that the application shows and that the change
 * planner takes as input. Each monitor is filled in on its own first. Then the list as a whole is
 * put in order, given ids and searched for mirrors, in that sequence, since ids are matched by
 * position and a mirror refers to the id of an earlier entry.
 */
#include "platform/x11/RandrDisplay.h"

#include "platform/screens/DisplayIds.h"
#include "platform/screens/Edid.h"
#include "platform/system/Translations.h"

namespace lunessa {

namespace {
constexpr int kRotate90 = 2;  // RR_Rotate_90
constexpr int kRotate270 = 8; // RR_Rotate_270
} // namespace

DisplayMode displayModeOf(const RandrSnapshot::Mode& mode, int rotation)
{
    // The rotation is a bit mask that can carry reflection bits too, so it is tested with & and
    // not compared. A 1920x1080 mode gives 1080x1920 for 2 or 8 and stays as it is for 1 or 4.
    const bool sideways = rotation & (kRotate90 | kRotate270);
    DisplayMode m;
    m.modeID = qint32(mode.id);
    m.width = sideways ? mode.height : mode.width;
    m.height = sideways ? mode.width : mode.height;
    m.pixelWidth = m.width;
    m.pixelHeight = m.height;
    m.refreshRate = mode.refreshRate;
    m.usableForDesktopGUI = !mode.interlaced && !mode.doubleScan;
    return m;
}

QList<RandrDisplay> randrDisplays(const RandrSnapshot& s)
{
    QList<RandrDisplay> list;
    for (const RandrSnapshot::Monitor& mon : s.monitors) {
        if (mon.rect.isEmpty())
            continue;
        RandrDisplay d;
        d.monitorName = mon.name;
        d.rect = mon.rect;
        d.mm = mon.mm;
        d.primary = mon.primary;
        d.outputs = mon.outputs;
        const RandrSnapshot::Output* first = mon.outputs.isEmpty() ? nullptr : s.output(mon.outputs.first());
        if (first && first->nonDesktop)
            continue;
        d.connector = first ? first->name : mon.name;
        if (first) {
            d.edid = first->edid;
            if (d.mm.isEmpty())
                d.mm = first->mm;
        }
        d.identity = edidIdentity(d.edid);
        if (d.identity)
            d.key = displayKeyText(*d.identity);
        d.builtin = isBuiltinConnector(d.connector);
        // The name the user knows the display by: its own, else what it is.
        d.localizedName = edidMonitorName(d.edid);
        if (d.localizedName.isEmpty())
            d.localizedName = d.builtin ? tr("Built-in Display") : d.connector;

        const RandrSnapshot::Crtc* crtc = first ? s.crtc(first->crtc) : nullptr;
        // Without a lit CRTC the display counts as not automatic and gets no modes. A CRTC found
        // here also implies that `first` is set, which the loop below relies on.
        d.automatic = mon.automatic && crtc && crtc->mode != 0;
        if (d.automatic) {
            d.crtc = crtc->id;
            for (const RandrSnapshot::XId modeId : first->modes)
                if (const RandrSnapshot::Mode* mode = s.mode(modeId))
                    d.modes.append(displayModeOf(*mode, crtc->rotation));
            if (const RandrSnapshot::Mode* mode = s.mode(crtc->mode))
                d.currentMode = displayModeOf(*mode, crtc->rotation);
        }
        list.append(d);
    }

    // The main display first: the primary monitor, else the first one.
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i].primary) {
            list.move(i, 0);
            break;
        }
    }
    // Holds even when the server names no primary monitor, so callers can take the first entry as
    // the main display.
    if (!list.isEmpty())
        list.first().primary = true;

    QList<DisplayIdSource> sources;
    for (const RandrDisplay& d : std::as_const(list))
        sources.append({d.key, d.connector});
    const QList<DisplayID> ids = assignDisplayIds(sources);
    for (qsizetype i = 0; i < list.size(); ++i)
        list[i].id = ids[i];

    // Two monitors showing the same area (outputs cloned on separate CRTCs)
    // are one picture: the later one mirrors the earlier one.
    for (qsizetype i = 0; i < list.size(); ++i) {
        // Only a display that is no mirror itself is named: of three with the same area, the
        // second and the third both refer to the first.
        for (qsizetype j = 0; j < i; ++j) {
            if (list[j].mirrorOf == 0 && list[j].rect == list[i].rect) {
                list[i].mirrorOf = list[j].id;
                break;
            }
        }
    }
    return list;
}

} // namespace lunessa
