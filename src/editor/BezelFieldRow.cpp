/*
 * Ties a slider and a number field to one value held elsewhere. The row keeps no copy: both
 * controls pass edits to the write function, and refresh() pulls the value back through the read
 * function into both. Code that changes the value by another route has to call refresh() for the
 * row to show it.
 */
#include "editor/BezelFieldRow.h"

#include "editor/NativeRange.h"
#include "ui/CoolDarkPalette.h"
#include "ui/Typography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>

namespace lunessa {

namespace {

QLabel* text(const QString& content, TextStyle style, const QColor& colour, QWidget* parent)
{
    auto* l = new QLabel(content, parent);
    l->setFont(Typography::font(style));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    return l;
}

} // namespace

BezelFieldRow::BezelFieldRow(const QString& label, std::function<double()> read, std::function<void(double)> write,
                             QWidget* parent)
    : QWidget(parent)
    , m_read(std::move(read))
    , m_write(std::move(write))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    QLabel* title = text(label, TextStyle::subheadline, CoolDarkPalette::textTertiary, this);
    title->setFixedWidth(62);
    row->addWidget(title);
    m_slider = new NativeRange(0, 150, 1, this);  // whole points, as the field rounds
    row->addWidget(m_slider, 1);
    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(QStringLiteral("0"));
    m_field->setFrame(false);
    m_field->setAlignment(Qt::AlignRight);
    m_field->setFixedWidth(34);
    m_field->setFont(Typography::font(TextStyle::callout, QFont::Medium));
    QPalette pal = m_field->palette();
    pal.setColor(QPalette::Text, CoolDarkPalette::textPrimary);
    pal.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(pal);
    row->addWidget(m_field);
    row->addWidget(text(QStringLiteral("pt"), TextStyle::callout, CoolDarkPalette::textTertiary, this));

    connect(m_slider, &NativeRange::valueEdited, this, [this](double v) { m_write(v); });
    connect(m_field, &QLineEdit::editingFinished, this, [this] {
        bool ok = false;
        // Parsed in the same locale refresh() formats with, so a decimal comma reads back. Text
        // that is no number, empty text included, is not written.
        const double v = QLocale().toDouble(m_field->text(), &ok);
        if (ok)
            m_write(v);
        refresh();
    });
    // Calls the read function during construction, so it must already work by then.
    refresh();
}

void BezelFieldRow::refresh()
{
    const double v = m_read();
    m_slider->setValue(v);
    // The slider gets the exact value, the field a rounded one: 12.6 shows as 13.
    if (!m_field->hasFocus())
        m_field->setText(QLocale().toString(v, 'f', 0));
}

} // namespace lunessa
