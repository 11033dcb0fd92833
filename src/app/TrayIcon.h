#pragma once

#include <QIcon>

namespace lunessa {

// The tray's icon: Lunessa's glyph of two displays as a symbolic icon. Where
// it is installed ("lunessa-symbolic" in the icon theme) the tray is given its
// name, so desktops that recolour symbolic icons draw it in the panel's own
// text colour; elsewhere the bundled copy shows in a mid grey that reads on
// light and dark panels.
QIcon trayIconImage();

// The name of the symbolic icon in the icon theme.
inline constexpr const char* trayIconName = "lunessa-symbolic";

} // namespace lunessa
