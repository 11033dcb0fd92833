#pragma once

#include <QStringList>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace lunessa {

// One row of a grouped form section: a label of one or more lines on the
// leading side (the first line in the primary text colour, the others smaller
// and secondary) and the row's control on the trailing side. A row without
// label lines gives its content the whole width.
class FormRow : public QWidget {
    Q_OBJECT
public:
    FormRow(const QStringList& labelLines, QWidget* content, QWidget* parent = nullptr);
    FormRow(const QString& title, QWidget* content, QWidget* parent = nullptr);
    // A row that is only content, across the whole width.
    explicit FormRow(QWidget* content, QWidget* parent = nullptr);

    QStringList labelLines() const { return m_lines; }
    // Replaces the label's texts (the row keeps its content).
    void setLabelLines(const QStringList& lines);
    // Changes the text of one existing label line.
    void setLabelLine(qsizetype index, const QString& text);
    QWidget* content() const { return m_content; }

private:
    void build(QWidget* content, bool fullWidth);

    QStringList m_lines;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_labelColumn = nullptr;
    QList<QLabel*> m_labels;
};

} // namespace lunessa
