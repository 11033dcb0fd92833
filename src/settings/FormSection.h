#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace lunessa {

class SectionHeader;

// One section of a grouped form: an optional header above, the rows on a
// rounded panel with a hairline between neighbouring rows, and an optional
// footer text below. Hidden rows take no room and get no separator.
class FormSection : public QWidget {
    Q_OBJECT
public:
    explicit FormSection(const QString& header = {}, const QString& footer = {}, QWidget* parent = nullptr);

    QString header() const { return m_header; }
    QString footer() const { return m_footer; }
    void setFooter(const QString& footer);

    void addRow(QWidget* row);
    // Removes the rows from `from` on (they are deleted later, in the event loop).
    void removeRows(int from = 0);
    int rowCount() const;
    QWidget* row(int index) const;
    QList<QWidget*> rows() const;

private:
    class Panel;

    QString m_header;
    QString m_footer;
    SectionHeader* m_headerLabel = nullptr;
    Panel* m_panel = nullptr;
    QLabel* m_footerLabel = nullptr;
};

} // namespace lunessa
