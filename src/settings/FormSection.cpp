/*
 * Stacks an optional header, a painted panel and an optional footer, and manages the rows inside
 * the panel. The panel's layout is the sole record of the rows: adding, removing, counting and
 * painting all work from it. Separators are drawn by the panel at paint time from the rows'
 * current geometry, so a change to the rows needs a repaint but no separator widgets.
 */
#include "settings/FormSection.h"

#include "settings/FormStyle.h"
#include "ui/ContinuousRoundedRect.h"
#include "ui/CoolDarkPalette.h"
#include "ui/SectionHeader.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace lunessa {

// The rounded panel that holds the rows and draws the lines between them.
class FormSection::Panel : public QWidget {
public:
    explicit Panel(QWidget* parent)
        : QWidget(parent)
    {
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(0);
    }

    QVBoxLayout* rowLayout() const { return m_layout; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The one-pixel border is centred on its path, so the path is moved in by half a pixel.
        // For a width of 200 it runs from 0.5 to 199.5, and the stroke stays within the widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QPainterPath shape = continuousRoundedRect(r, FormStyle::panelRadius);
        p.fillPath(shape, CoolDarkPalette::panel);
        p.setPen(QPen(CoolDarkPalette::border, 1));
        p.drawPath(shape);

        // With antialiasing, a one-pixel line at a whole coordinate would blur over two pixel
        // rows.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(CoolDarkPalette::border, 1));
        bool first = true;
        for (int i = 0; i < m_layout->count(); ++i) {
            QWidget* row = m_layout->itemAt(i)->widget();
            // isHidden() asks about the row itself, whether or not its parents are on screen. With
            // a hidden row between two shown ones, a single line is drawn, at the top of the lower
            // one.
            if (!row || row->isHidden())
                continue;
            if (!first) {
                const int y = row->geometry().top();
                // The extra 1 is there because the end pixel is drawn as well: at width 300 the
                // line covers 12 to 287, leaving 12 pixels on both sides.
                p.drawLine(FormStyle::rowHorizontalPadding, y, width() - FormStyle::rowHorizontalPadding - 1, y);
            }
            first = false;
        }
    }

    bool event(QEvent* event) override
    {
        // A row shown or hidden moves the separators.
        if (event->type() == QEvent::LayoutRequest)
            update();
        return QWidget::event(event);
    }

private:
    QVBoxLayout* m_layout = nullptr;
};

FormSection::FormSection(const QString& header, const QString& footer, QWidget* parent)
    : QWidget(parent)
    , m_header(header)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    if (!header.isEmpty()) {
        m_headerLabel = new SectionHeader(header, this);
        m_headerLabel->setContentsMargins(FormStyle::rowHorizontalPadding, 0, 0, 0);
        layout->addWidget(m_headerLabel);
    }
    m_panel = new Panel(this);
    layout->addWidget(m_panel);
    m_footerLabel = FormStyle::makeLabel(QString(), true, this);
    m_footerLabel->setWordWrap(true);
    m_footerLabel->setContentsMargins(FormStyle::rowHorizontalPadding, 0, FormStyle::rowHorizontalPadding, 0);
    m_footerLabel->hide();
    layout->addWidget(m_footerLabel);
    setFooter(footer);
}

// An empty text hides the label, so the layout gives it neither height nor spacing.
void FormSection::setFooter(const QString& footer)
{
    m_footer = footer;
    m_footerLabel->setText(footer);
    m_footerLabel->setVisible(!footer.isEmpty());
}

// The panel becomes the row's parent and owner. Changing the parent hides a widget, hence the
// show(); a row meant to be hidden has to be hidden after it is added.
void FormSection::addRow(QWidget* row)
{
    row->setParent(m_panel);
    m_panel->rowLayout()->addWidget(row);
    row->show();
    m_panel->update();
}

void FormSection::removeRows(int from)
{
    // The list is taken before anything is removed, since each removal shifts the layout's
    // indices. A negative start counts as 0, and one past the end removes nothing.
    const QList<QWidget*> all = rows();
    // A row may be removed from within one of its own signals (a button's
    // click, a field's commit), so it is deleted once control is back in the
    // event loop; it leaves the layout and the screen at once.
    for (int i = std::max(0, from); i < all.size(); ++i) {
        QWidget* row = all.at(i);
        m_panel->rowLayout()->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    m_panel->update();
}

// Hidden rows count as well, so indices do not depend on what is visible.
int FormSection::rowCount() const
{
    return m_panel->rowLayout()->count();
}

QWidget* FormSection::row(int index) const
{
    // itemAt() gives null for an index out of range, and so does this method.
    QLayoutItem* item = m_panel->rowLayout()->itemAt(index);
    return item ? item->widget() : nullptr;
}

QList<QWidget*> FormSection::rows() const
{
    QList<QWidget*> result;
    for (int i = 0; i < rowCount(); ++i)
        result.append(row(i));
    return result;
}

} // namespace lunessa
