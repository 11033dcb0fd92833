/*
 * Lays out one form row as a horizontal box, with a column of labels that takes the spare width
 * and a control at the right edge, or with the content alone. The constructors all end in build(),
 * which decides between the two shapes once; the setters later change only the texts.
 */
#include "settings/FormRow.h"

#include "settings/FormStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace lunessa {

FormRow::FormRow(const QStringList& labelLines, QWidget* content, QWidget* parent)
    : QWidget(parent)
    , m_lines(labelLines)
{
    build(content, false);
}

FormRow::FormRow(const QString& title, QWidget* content, QWidget* parent)
    : FormRow(QStringList{title}, content, parent)
{
}

FormRow::FormRow(QWidget* content, QWidget* parent)
    : QWidget(parent)
{
    build(content, true);
}

void FormRow::build(QWidget* content, bool fullWidth)
{
    m_content = content;
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(FormStyle::rowHorizontalPadding, FormStyle::rowVerticalPadding,
                               FormStyle::rowHorizontalPadding, FormStyle::rowVerticalPadding);
    layout->setSpacing(12);
    setMinimumHeight(FormStyle::rowMinimumHeight);
    // Returns before a label column is made. The null m_labelColumn then marks a row without
    // labels, for which setLabelLines() does nothing.
    if (fullWidth) {
        if (content)
            layout->addWidget(content, 1);
        return;
    }
    m_labelColumn = new QVBoxLayout;
    m_labelColumn->setContentsMargins(0, 0, 0, 0);
    m_labelColumn->setSpacing(2);
    layout->addLayout(m_labelColumn, 1);
    setLabelLines(m_lines);
    if (content)
        layout->addWidget(content, 0, Qt::AlignRight | Qt::AlignVCenter);
}

void FormRow::setLabelLines(const QStringList& lines)
{
    if (!m_labelColumn)
        return;
    m_lines = lines;
    // Deleting a label also takes it out of the column's layout, so the new ones start from an
    // empty column.
    qDeleteAll(m_labels);
    m_labels.clear();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QLabel* label = FormStyle::makeLabel(lines.at(i), i > 0, this);
        label->setWordWrap(true);
        m_labelColumn->addWidget(label);
        m_labels.append(label);
    }
}

void FormRow::setLabelLine(qsizetype index, const QString& text)
{
    // An index without a label is ignored, which covers full-width rows too.
    if (index < 0 || index >= m_labels.size())
        return;
    m_lines[index] = text;
    m_labels.at(index)->setText(text);
}

} // namespace lunessa
