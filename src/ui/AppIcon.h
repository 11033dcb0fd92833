#pragma once

#include "ui/IconImage.h"

#include <array>

namespace lunessa {

// The line icons of the interface, in declaration order.
enum class AppIcon {
    arrowDown,
    arrowsLeftRight,
    arrowsOutSimple,
    caretDown,
    caretLeft,
    eye,
    fileArrowDown,
    gear,
    image,
    magnifyingGlass,
    minus,
    plus,
};

inline constexpr std::array allAppIcons{
    AppIcon::arrowDown, AppIcon::arrowsLeftRight, AppIcon::arrowsOutSimple, AppIcon::caretDown,
    AppIcon::caretLeft, AppIcon::eye,             AppIcon::fileArrowDown,   AppIcon::gear,
    AppIcon::image,     AppIcon::magnifyingGlass, AppIcon::minus,           AppIcon::plus,
};

// The kebab-case asset name ("magnifying-glass" for magnifyingGlass).
QString assetName(AppIcon icon);

// The regular ("ph-" + asset name) and bold ("ph-" + asset name + "-bold")
// weights of an icon. Callers size and tint them.
IconImage iconImage(AppIcon icon);
IconImage boldIconImage(AppIcon icon);

} // namespace lunessa
