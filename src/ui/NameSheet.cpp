/*
 * Builds the name prompt inside the card that ModalSheet provides and turns input into one of two
 * signals, cancelled or confirmed. Each text change re-evaluates canSave(), which sets the
 * confirming button's enabled state. A click on that button and Return both go through submit(),
 * so they share one check and one trimming step.
 */
#include "ui/NameSheet.h"

#include "platform/system/Translations.h"
#include "ui/CoolDarkButton.h"
#include "ui/CoolDarkPalette.h"
#include "ui/CoolDarkTextField.h"
#include "ui/ModalCard.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace lunessa {

NameSheet::NameSheet(const Texts& texts, const QString& initialName, QWidget* host)
    : ModalSheet(cardWidth, host)
    , m_acceptsBlank(texts.acceptsBlank)
{
    addTitle(texts.title, texts.detail);

    auto* nameBlock = new QVBoxLayout;
    nameBlock->setSpacing(6);
    nameBlock->addWidget(modalCardLabel(texts.fieldLabel, TextStyle::callout, QFont::Medium,
                                        CoolDarkPalette::textSecondary, card()));
    m_field = new CoolDarkTextField(QString(), card());
    m_field->setText(initialName);
    m_field->lineEdit()->setAccessibleName(texts.fieldName);
    takeKeysOf(m_field->lineEdit());
    nameBlock->addWidget(m_field);
    column()->addLayout(nameBlock);

    m_cancel = makeButton(lunessa::tr("Cancel"), false);
    m_confirm = makeButton(texts.confirm, true);
    addButtonRow({m_cancel, m_confirm});

    connect(m_cancel, &QAbstractButton::clicked, this, &ModalSheet::cancelled);
    connect(m_confirm, &QAbstractButton::clicked, this, &NameSheet::submit);
    connect(m_field, &CoolDarkTextField::textChanged, this, &NameSheet::refreshConfirm);
    // The initial text was set before textChanged was connected, so the button's first state has
    // to be computed here.
    refreshConfirm();
}

QString NameSheet::name() const
{
    return m_field->text();
}

void NameSheet::setName(const QString& name)
{
    m_field->setText(name);
}

bool NameSheet::canSave() const
{
    return m_acceptsBlank || !name().trimmed().isEmpty();
}

void NameSheet::submit()
{
    // Return calls submit() directly and bypasses the button, so its disabled state alone would
    // not stop a blank name.
    if (!canSave())
        return;
    // " Ann " is sent as "Ann"; when blanks are accepted, spaces alone arrive as an empty string.
    Q_EMIT confirmed(name().trimmed());
}

QWidget* NameSheet::initialFocus() const
{
    return m_field->lineEdit();
}

void NameSheet::refreshConfirm()
{
    m_confirm->setEnabled(canSave());
}

} // namespace lunessa
