/*
 * Maps each SystemSymbol to the name of a glyph in the icon set and wraps that name in an
 * IconImage. A new enumerator needs a case here and an entry in allSystemSymbols.
 */
#include "ui/SystemSymbol.h"

namespace lunessa {

IconImage symbolImage(SystemSymbol symbol)
{
    const char* name = "";
    // Without a default label, compilers that check enum switches can warn when an enumerator has
    // no case.
    switch (symbol) {
    case SystemSymbol::exclamationmarkTriangleFill: name = "ph-warning-fill"; break;
    case SystemSymbol::xmark: name = "ph-x"; break;
    case SystemSymbol::arrowUpArrowDown: name = "ph-arrows-down-up"; break;
    case SystemSymbol::squareGrid2x2: name = "ph-squares-four"; break;
    case SystemSymbol::photoFill: name = "ph-image-fill"; break;
    case SystemSymbol::clock: name = "ph-clock"; break;
    case SystemSymbol::circleLefthalfFilled: name = "ph-circle-half-fill"; break;
    case SystemSymbol::checkmark: name = "ph-check"; break;
    case SystemSymbol::pencil: name = "ph-pencil-simple"; break;
    case SystemSymbol::ellipsis: name = "ph-dots-three"; break;
    case SystemSymbol::squareAndArrowDown: name = "ph-download-simple"; break;
    case SystemSymbol::display2: name = "ph-monitor"; break;
    }
    return IconImage(QString::fromLatin1(name));
}

} // namespace lunessa
