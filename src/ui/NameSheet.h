#pragma once

#include "ui/ModalSheet.h"

namespace lunessa {

class CoolDarkButton;
class CoolDarkTextField;

// A modal sheet that asks for a name: a title, an optional detail line, a
// labelled text field and Cancel beside the confirming button. Return (in the
// field or anywhere in the sheet) confirms once; the confirming button is
// enabled only while the name is not blank.
class NameSheet : public ModalSheet {
    Q_OBJECT

public:
    static constexpr int cardWidth = 380;

    struct Texts {
        QString title;
        QString detail;       // none: no detail line
        QString fieldLabel;   // shown above the field
        QString fieldName;    // the field's accessible name
        QString confirm;      // the confirming button
        // A blank name confirms too (the receiver keeps the old name then).
        bool acceptsBlank = false;
    };

    NameSheet(const Texts& texts, const QString& initialName, QWidget* host);

    QString name() const;
    void setName(const QString& name);
    // The name trimmed of whitespace and newlines is not empty, or the sheet
    // accepts a blank name.
    bool canSave() const;
    // Confirms with the trimmed name when canSave(); otherwise nothing.
    void submit();

    CoolDarkTextField* nameField() const { return m_field; }
    CoolDarkButton* confirmButton() const { return m_confirm; }
    CoolDarkButton* cancelButton() const { return m_cancel; }

Q_SIGNALS:
    void confirmed(const QString& name);

protected:
    void returnPressed() override { submit(); }
    QWidget* initialFocus() const override;

private:
    void refreshConfirm();

    CoolDarkTextField* m_field = nullptr;
    CoolDarkButton* m_cancel = nullptr;
    CoolDarkButton* m_confirm = nullptr;
    bool m_acceptsBlank = false;
};

} // namespace lunessa
