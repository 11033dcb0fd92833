/*
 * Computes new rectangles for a set of displays from their old rectangles, new sizes and optional
 * fixed origins. rearrangeDisplays() answers directly when no size changes or every display has an
 * origin; otherwise it tries followNeighbours(), then pushBeyondEdges(), and returns the first
 * result that holdsTogether() accepts. Both strategies read who touches or overlaps whom from the
 * old rectangles, and the check then compares old with new. Every list runs parallel to the input,
 * so an index means the same display throughout, and no state survives a call.
 */
#include "platform/screens/DisplayRearrangement.h"

#include <limits>

#include <algorithm>
#include <cmath>

namespace lunessa {

namespace {

// One past the last column, unlike QRect::right(), which is x + width - 1. Touching displays
// therefore compare equal: a display at 0 with width 1920 ends at 1920, where its neighbour
// starts.
int endX(const QRect& r) { return r.x() + r.width(); }
int endY(const QRect& r) { return r.y() + r.height(); }

// Positive for a real overlap of the two ranges, 0 when they only meet, negative for a gap. Ranges
// 0..100 and 80..130 give min(100, 130) - max(0, 80) = 20.
int commonStretch(int startA, int lengthA, int startB, int lengthB)
{
    return std::min(startA + lengthA, startB + lengthB) - std::max(startA, startB);
}

// The length of the edge a and b share; 0 when they do not touch.
int sharedLength(const QRect& a, const QRect& b)
{
    // Returning here without trying the horizontal edges loses nothing: when these edges coincide,
    // the x ranges have no common stretch. Displays meeting only at a corner get 0.
    if (endX(a) == b.x() || endX(b) == a.x())
        return std::max(0, commonStretch(a.y(), a.height(), b.y(), b.height()));
    if (endY(a) == b.y() || endY(b) == a.y())
        return std::max(0, commonStretch(a.x(), a.width(), b.x(), b.width()));
    return 0;
}

bool overlap(const QRect& a, const QRect& b)
{
    // Both axes must share more than 0, so displays that merely lie edge to edge do not count as
    // overlapping.
    return commonStretch(a.x(), a.width(), b.x(), b.width()) > 0
           && commonStretch(a.y(), a.height(), b.y(), b.height()) > 0;
}

// The child's new start along the shared edge: the same alignment to the
// parent as before.
int alignedStart(int childStart, int childLength, int parentStart, int parentLength, int newParentStart,
                 int newParentLength, int newChildLength)
{
    // The tests run from strict to loose. A child as long as its parent and level with it passes
    // all three, and the flush start wins.
    if (childStart == parentStart)
        return newParentStart;
    if (childStart + childLength == parentStart + parentLength)
        return newParentStart + newParentLength - newChildLength;
    // Doubled centres avoid halves, and the tolerance of 1 accepts an odd difference in length.
    // Child 240 + 601 against parent 0 + 1080 compares 1081 with 1080, so it is centred; with a
    // new parent length of 1440 it starts at floor(839 / 2.0) = 419. The floor also rounds down
    // when the child is the longer one, where integer division would round towards zero.
    if (std::abs((2 * childStart + childLength) - (2 * parentStart + parentLength)) <= 1)
        return newParentStart + int(std::floor((newParentLength - newChildLength) / 2.0));
    const int start = newParentStart + (childStart - parentStart);
    // Leaves at least one unit in common with the parent. A 600 long child at offset 800 beside a
    // parent shrinking to 720 is pulled back to 719.
    return std::clamp(start, newParentStart - newChildLength + 1, newParentStart + newParentLength - 1);
}

// `child` placed against `parent`'s new rectangle as it stood against its old one.
QRect placedAgainst(const QRect& childBefore, QSize childSize, const QRect& parentBefore, const QRect& parentAfter)
{
    QRect r(QPoint(), childSize);
    const auto alongY = [&] {
        return alignedStart(childBefore.y(), childBefore.height(), parentBefore.y(), parentBefore.height(),
                            parentAfter.y(), parentAfter.height(), childSize.height());
    };
    const auto alongX = [&] {
        return alignedStart(childBefore.x(), childBefore.width(), parentBefore.x(), parentBefore.width(),
                            parentAfter.x(), parentAfter.width(), childSize.width());
    };
    // The last branch takes whatever is left as "above", so the two old rectangles must have
    // touched. followNeighbours() ensures this by pairing only displays with a shared length above
    // 0.
    if (childBefore.x() == endX(parentBefore))
        r.moveTopLeft(QPoint(endX(parentAfter), alongY()));
    else if (endX(childBefore) == parentBefore.x())
        r.moveTopLeft(QPoint(parentAfter.x() - childSize.width(), alongY()));
    else if (childBefore.y() == endY(parentBefore))
        r.moveTopLeft(QPoint(alongX(), endY(parentAfter)));
    else
        r.moveTopLeft(QPoint(alongX(), parentAfter.y() - childSize.height()));
    return r;
}

// Which piece each display belongs to: displays joined by shared edges, one
// after another, form one piece.
QList<qsizetype> pieces(const QList<QRect>& rects)
{
    QList<qsizetype> piece(rects.size(), -1);
    for (qsizetype start = 0; start < rects.size(); ++start) {
        if (piece[start] >= 0)
            continue;
        // The label is the lowest index in the piece. Labels can be compared within one result,
        // but not between the results for two layouts.
        piece[start] = start;
        QList<qsizetype> todo{start};
        while (!todo.isEmpty()) {
            const qsizetype i = todo.takeLast();
            for (qsizetype j = 0; j < rects.size(); ++j)
                if (piece[j] < 0 && displaysTouch(rects[i], rects[j])) {
                    // Labelled when queued rather than when taken out, so no display enters the
                    // list twice.
                    piece[j] = start;
                    todo.append(j);
                }
        }
    }
    return piece;
}

// No new overlaps, every display that touched another one still does, and
// displays that were one piece still are.
bool holdsTogether(const QList<DisplayPlacement>& displays, const QList<QRect>& after)
{
    QList<QRect> before;
    for (const DisplayPlacement& d : displays)
        before.append(d.before);
    const QList<qsizetype> piecesBefore = pieces(before), piecesAfter = pieces(after);
    for (qsizetype i = 0; i < displays.size(); ++i) {
        bool touchedBefore = false, touchesNow = false;
        for (qsizetype j = 0; j < displays.size(); ++j) {
            if (i == j)
                continue;
            // Each pair is tested once, and pairs that already overlapped, such as mirrors, are
            // exempt.
            if (j > i && overlap(after[i], after[j]) && !overlap(displays[i].before, displays[j].before))
                return false;
            // Only splitting is refused; pieces that were apart may join.
            if (piecesBefore[i] == piecesBefore[j] && piecesAfter[i] != piecesAfter[j])
                return false;
            touchedBefore = touchedBefore || displaysTouch(displays[i].before, displays[j].before);
            touchesNow = touchesNow || displaysTouch(after[i], after[j]);
        }
        if (touchedBefore && !touchesNow)
            return false;
    }
    return true;
}

// The first earlier display that `i` overlapped before (its mirror source); -1 for none.
qsizetype overlapped(const QList<DisplayPlacement>& displays, qsizetype i)
{
    // Looking only at lower indices means that of two overlapping displays the later follows the
    // earlier, so links cannot form a circle.
    for (qsizetype j = 0; j < i; ++j)
        if (overlap(displays[i].before, displays[j].before))
            return j;
    return -1;
}

// When `child`, placed against `parent`, overlaps a display placed before
// it (which a shrinking corner of an L or a T makes unavoidable), it slides
// along the parent's edge to the nearest place where it overlaps none and
// still shares a stretch with the parent. With no such place it stays, and
// the layout is refused later.
void slideClear(const QList<DisplayPlacement>& displays, QList<QRect>& after, const QList<bool>& placed,
                qsizetype child, qsizetype parent)
{
    const auto blocked = [&](const QRect& r) {
        // Displays not yet placed are ignored, since their entries in `after` hold no position
        // yet.
        for (qsizetype q = 0; q < displays.size(); ++q)
            if (placed[q] && q != child && overlap(r, after[q]) && !overlap(displays[child].before, displays[q].before))
                return true;
        return false;
    };
    const QRect aligned = after[child];
    if (!blocked(aligned))
        return;
    const QRect& p = after[parent];
    // Side by side with the parent means sliding vertically; otherwise the child is above or below
    // and slides horizontally.
    const bool alongY = aligned.x() == endX(p) || endX(aligned) == p.x();
    const auto start = [alongY](const QRect& r) { return alongY ? r.y() : r.x(); };
    const auto length = [alongY](const QRect& r) { return alongY ? r.height() : r.width(); };
    const auto movedTo = [&](int s) {
        return alongY ? aligned.translated(0, s - aligned.y()) : aligned.translated(s - aligned.x(), 0);
    };
    std::optional<int> best;
    for (qsizetype q = 0; q < displays.size(); ++q) {
        if (!placed[q] || q == child)
            continue;
        // The nearest free place is flush with some placed display, so only the spots just before
        // and just after each one are tried. With a 400 long child aligned at 500 and a display at
        // 800 of length 600, these are 400 and 1400, and 400 is nearer.
        for (const int s : {start(after[q]) - length(aligned), start(after[q]) + length(after[q])}) {
            const bool sharesWithParent = commonStretch(s, length(aligned), start(p), length(p)) > 0;
            // A tie keeps the candidate found first, so the result does not vary between runs.
            if (sharesWithParent && !blocked(movedTo(s))
                && (!best || std::abs(s - start(aligned)) < std::abs(*best - start(aligned))))
                best = s;
        }
    }
    if (best)
        after[child] = movedTo(*best);
}

QList<QRect> followNeighbours(const QList<DisplayPlacement>& displays, qsizetype anchor)
{
    const qsizetype n = displays.size();
    QList<QRect> after(n);
    QList<bool> placed(n, false);
    QList<qsizetype> followers(n, -1);
    for (qsizetype i = 0; i < n; ++i) {
        // Index of the display to copy the offset from, or -1. A given origin takes precedence
        // over mirroring.
        followers[i] = displays[i].origin ? -1 : overlapped(displays, i);
        if (displays[i].origin) {
            after[i] = QRect(*displays[i].origin, displays[i].size);
            placed[i] = true;
        }
    }
    // An anchor outside the list means there is none. Clearing its follower entry keeps a mirrored
    // anchor from being moved with its source at the end.
    if (anchor >= 0 && anchor < n && !placed[anchor]) {
        after[anchor] = QRect(displays[anchor].before.topLeft(), displays[anchor].size);
        placed[anchor] = true;
        followers[anchor] = -1;
    }
    // Each round places the one waiting display with the longest old edge to any placed one, so
    // the layout grows outwards from the fixed displays.
    for (;;) {
        qsizetype parent = -1, child = -1;
        int longest = 0;
        for (qsizetype c = 0; c < n; ++c) {
            // Mirrors are never marked as placed, so they serve neither as child nor as parent
            // here.
            if (placed[c] || followers[c] >= 0)
                continue;
            for (qsizetype p = 0; p < n; ++p) {
                if (!placed[p])
                    continue;
                const int length = sharedLength(displays[c].before, displays[p].before);
                // Strictly greater, so a length of 0 never pairs displays and a tie goes to the
                // lowest indices.
                if (length > longest) {
                    longest = length;
                    parent = p;
                    child = c;
                }
            }
        }
        if (child < 0)
            break;
        after[child] = placedAgainst(displays[child].before, displays[child].size, displays[parent].before,
                                     after[parent]);
        slideClear(displays, after, placed, child, parent);
        placed[child] = true;
    }
    // Displays that touched nothing keep their place.
    for (qsizetype i = 0; i < n; ++i)
        if (!placed[i] && followers[i] < 0)
            after[i] = QRect(displays[i].before.topLeft(), displays[i].size);
    // Ascending order matters: a source has a lower index than its follower, so its rectangle is
    // final even when it is a follower itself.
    for (qsizetype i = 0; i < n; ++i)
        if (followers[i] >= 0)
            after[i] = QRect(after[followers[i]].topLeft() + (displays[i].before.topLeft()
                                                               - displays[followers[i]].before.topLeft()),
                             displays[i].size);
    return after;
}

QList<QRect> pushBeyondEdges(const QList<DisplayPlacement>& displays, qsizetype anchor)
{
    const qsizetype n = displays.size();
    QList<QRect> after(n);
    for (qsizetype i = 0; i < n; ++i) {
        QPoint origin = displays[i].before.topLeft();
        for (qsizetype x = 0; x < n; ++x) {
            const QRect& changed = displays[x].before;
            if (x == i || displays[x].size == changed.size())
                continue;
            // Shifts add up over all resized displays, and the two axes are independent, so a
            // display diagonally beyond one gets both. If a display at 0 shrinks from 1920 to 1280
            // wide, its neighbour at 1920 moves to 1280.
            if (displays[i].before.x() >= endX(changed))
                origin.rx() += displays[x].size.width() - changed.width();
            if (displays[i].before.y() >= endY(changed))
                origin.ry() += displays[x].size.height() - changed.height();
        }
        after[i] = QRect(origin, displays[i].size);
    }
    // The anchor may have been pushed too. If a shrinking left neighbour moved it from 1920 to
    // 1280, the drift is -640, and subtracting it from every display without an origin brings the
    // anchor back to 1920.
    const QPoint drift = anchor >= 0 && anchor < n && !displays[anchor].origin
                             ? after[anchor].topLeft() - displays[anchor].before.topLeft()
                             : QPoint();
    for (qsizetype i = 0; i < n; ++i)
        after[i] = displays[i].origin ? QRect(*displays[i].origin, displays[i].size) : after[i].translated(-drift);
    return after;
}

} // namespace

bool displaysTouch(const QRect& a, const QRect& b) { return sharedLength(a, b) > 0; }

std::optional<QList<QRect>> rearrangeDisplays(const QList<DisplayPlacement>& displays, qsizetype anchor)
{
    const bool resized = std::any_of(displays.begin(), displays.end(),
                                     [](const DisplayPlacement& d) { return d.size != d.before.size(); });
    const bool allPlaced = std::all_of(displays.begin(), displays.end(),
                                       [](const DisplayPlacement& d) { return d.origin.has_value(); });
    // This result skips holdsTogether(), so gaps or overlaps in the requested positions are
    // returned as they are.
    if (!resized || allPlaced) {
        QList<QRect> after;
        for (const DisplayPlacement& d : displays)
        {
            // Clamped so an origin at the very end of int's range does not overflow QRect's far edge.
            const QPoint o = d.origin.value_or(d.before.topLeft());
            const auto farEdge = [](int start, int length) {
                return int(std::min<qint64>(qint64(start) + length - 1, std::numeric_limits<int>::max()));
            };
            // Built from two corners, the second inclusive: 1920 wide at 0 ends at 1919. The point
            // and size constructor would do the sum in int, past the clamp.
            after.append(QRect(o, QPoint(farEdge(o.x(), d.size.width()), farEdge(o.y(), d.size.height()))));
        }
        return after;
    }
    // Tried first because it keeps alignments; a rejected result is dropped whole, and the next
    // attempt starts again from the input.
    if (QList<QRect> after = followNeighbours(displays, anchor); holdsTogether(displays, after))
        return after;
    if (QList<QRect> after = pushBeyondEdges(displays, anchor); holdsTogether(displays, after))
        return after;
    return std::nullopt;
}

} // namespace lunessa
