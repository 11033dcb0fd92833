/*
 * Installs the translators once per process and looks up texts in them under a single context.
 */
#include "platform/system/Translations.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

namespace lunessa {

void installTranslations()
{
    static bool installed = false;
    // A call before the application exists leaves the flag unset, so a later one can still
    // install.
    if (installed || !QCoreApplication::instance())
        return;
    installed = true;
    // English first, so its plural forms apply whenever no better translation exists.
    auto* english = new QTranslator(QCoreApplication::instance());
    if (english->load(QStringLiteral(":/i18n/lunessa_en.qm")))
        QCoreApplication::installTranslator(english);
    auto* local = new QTranslator(QCoreApplication::instance());
    // Qt asks the translator installed last first, so this one outranks English. For en_US the
    // search can fall back to lunessa_en.qm, already loaded above, and the duplicate is deleted.
    if (local->load(QLocale(), QStringLiteral("lunessa"), QStringLiteral("_"), QStringLiteral(":/i18n"))
        && local->filePath() != english->filePath())
        QCoreApplication::installTranslator(local);
    else
        delete local;
}

} // namespace lunessa

namespace lunessa {

QString tr(const char* englishText, int n)
{
    return QCoreApplication::translate("Lunessa", englishText, nullptr, n);
}

} // namespace lunessa
