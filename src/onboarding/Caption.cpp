/*
 * Lays out and paints a two-coloured caption through a text document. rebuild() fills the document
 * from m_type, and measuring and painting then share it. Since a height query leaves its own wrap
 * width behind, code that measures or draws sets the width first.
 */
#include "onboarding/Caption.h"

#include "ui/CoolDarkPalette.h"
#include "ui/Typography.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace lunessa {

Caption::Caption(WallpaperType type, QWidget* parent)
    : QWidget(parent)
    , m_type(type)
    , m_document(new QTextDocument(this))
{
    // Without a margin the document's height is that of the text alone.
    m_document->setDocumentMargin(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    rebuild();
}

void Caption::setType(WallpaperType type)
{
    if (type == m_type)
        return;
    m_type = type;
    rebuild();
    // The new text may wrap to another number of lines, so the layout has to ask for the height
    // again.
    updateGeometry();
    update();
}

QString Caption::text() const
{
    return m_document->toPlainText();
}

void Caption::rebuild()
{
    m_document->clear();
    QTextCursor cursor(m_document);
    QTextBlockFormat block;
    block.setAlignment(Qt::AlignHCenter);
    block.setLineHeight(7, QTextBlockFormat::LineDistanceHeight);
    cursor.setBlockFormat(block);
    QTextCharFormat head;
    head.setFont(Typography::font(TextStyle::body, QFont::DemiBold));
    head.setForeground(CoolDarkPalette::textPrimary);
    cursor.insertText(label(m_type) + QLatin1Char('.'), head);
    QTextCharFormat rest;
    rest.setFont(Typography::font(TextStyle::body));
    rest.setForeground(CoolDarkPalette::textSecondary);
    cursor.insertText(QLatin1Char(' ') + summary(m_type), rest);
    m_document->setTextWidth(std::max(1, width()));
}

int Caption::heightForWidth(int width) const
{
    m_document->setTextWidth(std::max(1, width));
    return std::max(minimumCaptionHeight, int(std::ceil(m_document->size().height())));
}

QSize Caption::sizeHint() const
{
    // Measured at 400 or wider, so a still narrow widget does not ask for a very tall caption.
    return QSize(400, heightForWidth(std::max(width(), 400)));
}

void Caption::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_document->setTextWidth(std::max(1, width()));
}

void Caption::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    m_document->setTextWidth(std::max(1, width()));
    const qreal h = m_document->size().height();
    // Centres the text vertically: 20 high in 52 starts at 16. Text taller than the widget starts
    // at the top, so its beginning stays visible.
    p.translate(0, std::max<qreal>(0, (height() - h) / 2));
    m_document->drawContents(&p);
}

} // namespace lunessa
