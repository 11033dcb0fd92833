#include "settings/SettingsForm.h"

#include "settings/FormSection.h"
#include "settings/FormStyle.h"
#include "ui/CoolDarkPalette.h"

#include <QScrollBar>
#include <QVBoxLayout>

namespace lunessa {

SettingsForm::SettingsForm(QWidget* parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, CoolDarkPalette::canvasBackground);
    pal.setColor(QPalette::Base, CoolDarkPalette::canvasBackground);
    setPalette(pal);
    setAutoFillBackground(true);
    viewport()->setAutoFillBackground(true);
    viewport()->setPalette(pal);

    verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px 2px 2px 0; }"
        "QScrollBar::handle:vertical { background: rgba(255,255,255,38); border-radius: 3px; min-height: 24px; }"
        "QScrollBar::handle:vertical:hover { background: rgba(255,255,255,70); }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));

    m_content = new QWidget;
    m_content->setAutoFillBackground(false);
    m_layout = new QVBoxLayout(m_content);
    m_layout->setContentsMargins(FormStyle::formMargin, FormStyle::formMargin, FormStyle::formMargin,
                                 FormStyle::formMargin);
    m_layout->setSpacing(FormStyle::sectionSpacing);
    m_layout->addStretch(1);
    setWidget(m_content);
}

void SettingsForm::addSection(FormSection* section)
{
    insertSection(int(sections().size()), section);
}

void SettingsForm::insertSection(int index, FormSection* section)
{
    // The stretch stays last.
    m_layout->insertWidget(std::clamp(index, 0, m_layout->count() - 1), section);
}

QList<FormSection*> SettingsForm::sections() const
{
    QList<FormSection*> result;
    for (int i = 0; i < m_layout->count(); ++i) {
        if (auto* section = qobject_cast<FormSection*>(m_layout->itemAt(i)->widget()))
            result.append(section);
    }
    return result;
}

QList<FormSection*> SettingsForm::visibleSections() const
{
    QList<FormSection*> result;
    for (FormSection* section : sections()) {
        if (!section->isHidden())
            result.append(section);
    }
    return result;
}

} // namespace lunessa
