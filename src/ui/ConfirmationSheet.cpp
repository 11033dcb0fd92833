/*
 * Asks a yes-or-no question on a sheet and can block until it is answered. The buttons and the
 * Return key end in one of two signals, confirmed() or cancelled(), and ask() turns these into a
 * bool. The destructive flag decides the action button's type, the meaning of Return and the first
 * focus.
 */
#include "ui/ConfirmationSheet.h"

#include "platform/system/Translations.h"
#include "ui/CoolDarkButton.h"
#include "ui/DestructiveButton.h"

#include <QEventLoop>
#include <QPointer>

namespace lunessa {

ConfirmationSheet::ConfirmationSheet(const Texts& texts, bool destructive, QWidget* host)
    : ModalSheet(cardWidth, host)
    , m_texts(texts)
    , m_destructive(destructive)
{
    setAccessibleName(texts.title);
    addTitle(texts.title, texts.message);
    m_cancel = makeButton(lunessa::tr("Cancel"), false);
    m_action = destructive ? new DestructiveButton(texts.action, card()) : makeButton(texts.action, true);
    addButtonRow({m_cancel, m_action});
    connect(m_cancel, &QAbstractButton::clicked, this, &ModalSheet::cancelled);
    connect(m_action, &QAbstractButton::clicked, this, &ConfirmationSheet::confirmed);
}

void ConfirmationSheet::returnPressed()
{
    if (m_destructive)
        Q_EMIT cancelled();
    else
        Q_EMIT confirmed();
}

// Matches returnPressed(): the button focused first is the one whose answer Return gives.
QWidget* ConfirmationSheet::initialFocus() const
{
    return m_destructive ? m_cancel : m_action;
}

bool ConfirmationSheet::ask(const Texts& texts, bool destructive, QWidget* host)
{
    // The pointer turns null if the sheet is destroyed while the loop runs, which the check after
    // the loop relies on.
    QPointer<ConfirmationSheet> sheet = new ConfirmationSheet(texts, destructive, host);
    QEventLoop loop;
    // Stays false unless confirmed() arrives, so each other way out counts as no.
    bool answer = false;
    connect(sheet, &ConfirmationSheet::confirmed, &loop, [&] {
        answer = true;
        loop.quit();
    });
    connect(sheet, &ModalSheet::cancelled, &loop, &QEventLoop::quit);
    // A host closed while the sheet waits ends the wait with no.
    connect(sheet, &QObject::destroyed, &loop, &QEventLoop::quit);
    sheet->show();
    sheet->raise();
    loop.exec(QEventLoop::DialogExec);
    if (sheet) {
        sheet->hide();
        sheet->deleteLater();
    }
    return answer;
}

} // namespace lunessa
