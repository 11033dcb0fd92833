/*
 * Turns an icon value into its asset name and wraps that name, with a prefix and an optional
 * weight suffix, in an IconImage.
 */
#include "ui/AppIcon.h"

namespace lunessa {

QString assetName(AppIcon icon)
{
    // There is no default case, so compilers can warn when a new enumerator has no name here.
    switch (icon) {
    case AppIcon::arrowDown: return QStringLiteral("arrow-down");
    case AppIcon::arrowsLeftRight: return QStringLiteral("arrows-left-right");
    case AppIcon::arrowsOutSimple: return QStringLiteral("arrows-out-simple");
    case AppIcon::caretDown: return QStringLiteral("caret-down");
    case AppIcon::caretLeft: return QStringLiteral("caret-left");
    case AppIcon::eye: return QStringLiteral("eye");
    case AppIcon::fileArrowDown: return QStringLiteral("file-arrow-down");
    case AppIcon::gear: return QStringLiteral("gear");
    case AppIcon::image: return QStringLiteral("image");
    case AppIcon::magnifyingGlass: return QStringLiteral("magnifying-glass");
    case AppIcon::minus: return QStringLiteral("minus");
    case AppIcon::plus: return QStringLiteral("plus");
    }
    // Reached only by a value that matches no enumerator; iconImage() would then ask for just
    // "ph-".
    return {};
}

IconImage iconImage(AppIcon icon)
{
    return IconImage(QStringLiteral("ph-") + assetName(icon));
}

IconImage boldIconImage(AppIcon icon)
{
    return IconImage(QStringLiteral("ph-") + assetName(icon) + QStringLiteral("-bold"));
}

} // namespace lunessa
