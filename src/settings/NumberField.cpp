#include "settings/NumberField.h"

#include "ui/Typography.h"

#include <QEvent>
#include <QLocale>

#include <cmath>

namespace lunessa {

NumberField::NumberField(int fractionDigits, int width, const QString& accessibleName, QWidget* parent)
    : QLineEdit(parent)
    , m_fractionDigits(fractionDigits)
{
    setAccessibleName(accessibleName);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setFont(Typography::font(TextStyle::body));
    setFixedWidth(width);
    setStyleSheet(QStringLiteral(
        "QLineEdit { background: rgb(22,22,26); color: rgb(232,232,237); border: 1px solid rgb(58,58,68);"
        " border-radius: 5px; padding: 2px 5px; selection-background-color: rgb(94,92,230); }"
        "QLineEdit:focus { border: 1px solid rgb(124,124,255); }"));
    connect(this, &QLineEdit::editingFinished, this, &NumberField::commit);
    showValue();
}

void NumberField::setValue(double value)
{
    m_value = value;
    if (!hasFocus() || !isModified())
        showValue();
}

QString NumberField::formatted(double value) const
{
    return QLocale().toString(value, 'f', m_fractionDigits);
}

std::optional<double> NumberField::parse(const QString& text) const
{
    bool ok = false;
    const double value = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

void NumberField::commit()
{
    // Leaving the field, or Return, without a change of the value shown hands
    // nothing on: the shown value is rounded, and committing it would store
    // the rounding as if the user had typed it.
    const auto value = parse(text());
    if (value && formatted(*value) != formatted(m_value))
        Q_EMIT committed(*value);
    showValue();
}

void NumberField::showValue()
{
    setText(formatted(m_value));
    setModified(false);
}

void NumberField::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LocaleChange)
        showValue();
    QLineEdit::changeEvent(event);
}

} // namespace lunessa
