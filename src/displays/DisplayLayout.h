#pragma once

#include "displays/Bezel.h"

#include <QList>
#include <QRectF>

namespace lunessa::DisplayLayout {

// Pushes the display frames apart so that every seam between displays is
// widened by the bezels of the displays that meet there. Frames are in the
// global screen space (y up); bezels[i] belongs to frames[i]. Every frame keeps
// its size and is only moved, each measured against the frames as passed in.
// The frames come back unchanged when there are fewer than two, when the two
// lists differ in length, or when every bezel is exactly zero.
QList<QRectF> applyingBezels(const QList<QRectF>& frames, const QList<Bezel>& bezels);

} // namespace lunessa::DisplayLayout
