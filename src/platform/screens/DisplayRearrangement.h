#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

namespace lunessa {

// Where the displays go when some of them change size (a new mode or scale),
// the same for every display system: the layout stays one piece, as the
// desktops' own display settings keep it. Mutter refuses displays that do not
// touch, while KWin, sway and RandR take a gap silently and the pointer can no
// longer cross it, so a plan is never sent with one.
//
// Rectangles are in one integer layout space (y down). Two displays touch
// when an edge of one lies on an edge of the other and they share a stretch
// of it longer than 0.
//
// The rule, when at least one size changes:
// - displays given an origin stay there; the anchor (the main display) keeps
//   its top-left corner unless it was given one;
// - every other display follows the neighbour it shared the longest edge
//   with (reached from the displays already placed): it stays on the same
//   side of it, touching, and keeps its alignment along that edge: flush at
//   the start stays flush at the start, flush at the end stays at the end,
//   centred stays centred (to the point), and any other offset is kept as
//   long as the displays still share a stretch;
// - when that alignment would make it overlap a display placed before it
//   (the arm of an L or a T beside a shrinking corner), it slides along the
//   same edge to the nearest place that overlaps nothing;
// - a display that overlapped another one before (a mirror) keeps its offset
//   to it;
// - when that leaves two displays overlapping that did not before, a display
//   without a neighbour that had one, or a piece of touching displays in two,
//   every display beyond a changed display's right or bottom edge is moved by
//   the change of its width or height instead (which keeps rows and grids
//   together);
// - when neither keeps the layout together, there is no layout (nullopt).
// With no size change, or when every display is given an origin (a whole
// layout put back), displays go where they are told and the others stay.
struct DisplayPlacement {
    QRect before;                 // where the display stands
    QSize size;                   // its size after the change
    std::optional<QPoint> origin; // its new top-left corner, when the change places it
};

std::optional<QList<QRect>> rearrangeDisplays(const QList<DisplayPlacement>& displays, qsizetype anchor);

// Whether a and b touch along an edge (a common stretch longer than 0).
bool displaysTouch(const QRect& a, const QRect& b);

} // namespace lunessa
