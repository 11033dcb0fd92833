#pragma once

#include "ui/ModalSheet.h"

namespace lunessa {

class CoolDarkButton;

// A modal sheet that asks before an action: a title, a line on what happens,
// and Cancel beside the action's button. A destructive action is drawn in the
// danger colour and is never the default: Return then cancels, as Escape and a
// click on the backdrop do. A harmless action is the default: Return confirms.
class ConfirmationSheet : public ModalSheet {
    Q_OBJECT

public:
    static constexpr int cardWidth = 380;

    struct Texts {
        QString title;
        QString message;
        QString action; // the action's button
    };

    ConfirmationSheet(const Texts& texts, bool destructive, QWidget* host);

    bool isDestructive() const { return m_destructive; }
    QString title() const { return m_texts.title; }
    QString message() const { return m_texts.message; }
    CoolDarkButton* actionButton() const { return m_action; }
    CoolDarkButton* cancelButton() const { return m_cancel; }

    // Shows a sheet over `host` and waits (running the event loop) until it is
    // answered; true when the action was chosen. The sheet is gone afterwards.
    static bool ask(const Texts& texts, bool destructive, QWidget* host);

Q_SIGNALS:
    void confirmed();

protected:
    void returnPressed() override;
    QWidget* initialFocus() const override;

private:
    Texts m_texts;
    bool m_destructive;
    CoolDarkButton* m_cancel = nullptr;
    CoolDarkButton* m_action = nullptr;
};

} // namespace lunessa
