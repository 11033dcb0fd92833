/*
 * Wraps and elides text through linesFor, which both heightForWidth and paintEvent call, so the
 * measured height and the drawn lines agree. Lines are laid out anew on each call from the
 * widget's current font and text.
 */
#include "gallery/ElidedText.h"

#include <QPainter>
#include <QTextLayout>

namespace lunessa {

ElidedText::ElidedText(const QFont& font, QColor colour, int maxLines, QWidget* parent)
    : QWidget(parent)
    , m_colour(colour)
    , m_maxLines(maxLines)
{
    setFont(font);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ElidedText::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    // The new text may need another number of lines, so the layout has to ask for the height
    // again; update repaints even when the size stays the same.
    updateGeometry();
    update();
}

QStringList ElidedText::linesFor(qreal width) const
{
    QStringList lines;
    if (m_text.isEmpty() || width <= 0)
        return lines;
    QTextLayout layout(m_text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // With a limit of 2, the first line is kept as wrapped and the second gets all the
        // remaining text. simplified turns line breaks into spaces so that it fits on one line,
        // and elidedText leaves it whole if it fits.
        if (lines.size() == m_maxLines - 1) {
            // The last allowed line takes everything left, elided.
            const QString rest = m_text.mid(line.textStart()).simplified();
            lines.append(QFontMetricsF(font()).elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.append(m_text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

int ElidedText::heightForWidth(int width) const
{
    // Empty text still counts as one line, so the widget keeps its height.
    const qsizetype count = std::max<qsizetype>(1, linesFor(width).size());
    return qCeil(QFontMetricsF(font()).lineSpacing() * count);
}

QSize ElidedText::sizeHint() const
{
    // The extra point keeps rounding from wrapping text that should fit on one line. Wider text is
    // capped at 480 and gets the height of its wrapped lines.
    const int width = qCeil(QFontMetricsF(font()).horizontalAdvance(m_text)) + 1;
    return QSize(std::min(width, 480), heightForWidth(std::min(width, 480)));
}

QSize ElidedText::minimumSizeHint() const
{
    return QSize(40, qCeil(QFontMetricsF(font()).lineSpacing()));
}

void ElidedText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(m_colour);
    const qreal lineHeight = QFontMetricsF(font()).lineSpacing();
    // The lines sit in the middle of the height the layout gave, so they line
    // up with the icon and buttons beside them in a row.
    const QStringList lines = linesFor(width());
    // Two lines of 18 in a height of 60 start at 12. When the lines are taller than the widget,
    // they start at 0 and the overflow is cut at the bottom.
    qreal y = std::max<qreal>(0, (height() - lineHeight * lines.size()) / 2);
    for (const QString& line : lines) {
        painter.drawText(QRectF(0, y, width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lineHeight;
    }
}

} // namespace lunessa
