#pragma once

namespace lunessa {

// Loads the English plural forms (and any translation for the current locale)
// into the application. The English text is the key of every user-visible text;
// texts with "%n" need the .ts entry for their plural forms.
void installTranslations();

} // namespace lunessa

#include <QString>

namespace lunessa {

// The user-visible text for an English key, in the one translation context
// "Lunessa". Pass n for texts with "%n" plural forms.
QString tr(const char* englishText, int n = -1);

} // namespace lunessa
