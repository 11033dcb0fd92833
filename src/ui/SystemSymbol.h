#pragma once

#include "ui/IconImage.h"

#include <array>

namespace lunessa {

// The few glyphs the interface shows beside the line icons (warning, close,
// checkmark, ...), drawn from the same icon set.
enum class SystemSymbol {
    exclamationmarkTriangleFill,
    xmark,
    arrowUpArrowDown,
    squareGrid2x2,
    photoFill,
    clock,
    circleLefthalfFilled,
    checkmark,
    pencil,
    ellipsis,
    squareAndArrowDown,
    display2,
};

inline constexpr std::array allSystemSymbols{
    SystemSymbol::exclamationmarkTriangleFill, SystemSymbol::xmark,     SystemSymbol::arrowUpArrowDown,
    SystemSymbol::squareGrid2x2,               SystemSymbol::photoFill, SystemSymbol::clock,
    SystemSymbol::circleLefthalfFilled,        SystemSymbol::checkmark, SystemSymbol::pencil,
    SystemSymbol::ellipsis,                    SystemSymbol::squareAndArrowDown, SystemSymbol::display2,
};

IconImage symbolImage(SystemSymbol symbol);

} // namespace lunessa
