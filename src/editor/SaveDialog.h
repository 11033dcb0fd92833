#pragma once

#include "ui/NameSheet.h"

namespace lunessa {

// The in-window modal that asks for a wallpaper's name before the editor
// saves it: a name sheet over the editor whose confirming button says whether
// the wallpaper is applied too. It never closes itself: the presenter removes
// it after cancelled() or saved().
//
// The card fades in, grows from 97 % and rises 6 points into place when shown.
// Return (in the field or anywhere in the dialog) confirms once, Escape, the
// Cancel button and a click on the backdrop cancel; a click on the card does
// nothing.
class SaveDialog : public NameSheet {
    Q_OBJECT

public:
    SaveDialog(bool applyOnSave, const QString& initialName, QWidget* parent);

    bool applyOnSave() const { return m_applyOnSave; }

Q_SIGNALS:
    void saved(const QString& name);

private:
    bool m_applyOnSave;
};

} // namespace lunessa
