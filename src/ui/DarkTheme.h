#pragma once

class QApplication;
class QPalette;

namespace lunessa {

// The application's fixed dark look, whatever the system theme: the Fusion
// style with a palette made from CoolDarkPalette (so stock menus, message
// boxes, file dialogs and scroll bars match), and the Inter body font. The
// style is a proxy over Fusion that only delays making the icons of toolbar
// extension buttons until one is drawn (see DarkTheme.cpp).
void applyDarkTheme(QApplication& app);

// The palette applyDarkTheme installs.
QPalette darkPalette();

} // namespace lunessa
