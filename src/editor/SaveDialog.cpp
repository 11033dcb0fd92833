/*
 * Fills a NameSheet with the wording for saving a wallpaper and passes its confirmation on as
 * saved().
 */
#include "editor/SaveDialog.h"

#include "platform/system/Translations.h"

namespace lunessa {

namespace {

// Only the confirming button's text depends on the flag.
NameSheet::Texts saveTexts(bool applyOnSave)
{
    return {lunessa::tr("Save wallpaper"), lunessa::tr("Give this wallpaper a name so you can find it later."),
            lunessa::tr("Name"), lunessa::tr("Wallpaper name"),
            applyOnSave ? lunessa::tr("Save & Apply") : lunessa::tr("Save")};
}

} // namespace

SaveDialog::SaveDialog(bool applyOnSave, const QString& initialName, QWidget* parent)
    : NameSheet(saveTexts(applyOnSave), initialName, parent)
    , m_applyOnSave(applyOnSave)
{
    // Signal to signal: the confirmed name arrives unchanged as the argument of saved().
    connect(this, &NameSheet::confirmed, this, &SaveDialog::saved);
}

} // namespace lunessa
