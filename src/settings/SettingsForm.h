#pragma once

#include <QScrollArea>

class QVBoxLayout;

namespace lunessa {

class FormSection;

// A grouped form: sections one under the other on the window's background,
// scrolling when they are taller than the form.
class SettingsForm : public QScrollArea {
    Q_OBJECT
public:
    explicit SettingsForm(QWidget* parent = nullptr);

    void addSection(FormSection* section);
    // Puts a section at a position among the sections.
    void insertSection(int index, FormSection* section);
    QList<FormSection*> sections() const;
    // The sections that are not hidden, in order.
    QList<FormSection*> visibleSections() const;

private:
    QWidget* m_content = nullptr;
    QVBoxLayout* m_layout = nullptr;
};

} // namespace lunessa
