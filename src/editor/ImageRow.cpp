#include "editor/ImageRow.h"

#include "platform/Translations.h"
#include "ui/AppIcon.h"
#include "ui/ContinuousRoundedRect.h"
#include "ui/CoolDarkPalette.h"
#include "ui/Typography.h"
#include "ui/HoverReader.h"
#include "ui/IconImage.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>

namespace lunessa {

ImageRow::ImageRow(QWidget* parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setMinimumHeight(52);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_hover = new HoverReader(this);
}

void ImageRow::setThumb(const std::optional<QImage>& thumb)
{
    m_thumb = thumb;
    m_thumbSmall = QImage();
    if (thumb && !thumb->isNull()) {
        // Fill-cropped into 56 x 36 at twice the resolution, made once.
        m_thumbSmall = thumb->scaled(QSize(112, 72), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    }
    update();
}

void ImageRow::setTexts(const QString& title, const QString& subtitle)
{
    m_title = title;
    m_subtitle = subtitle;
    update();
}

void ImageRow::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

void ImageRow::setDeletable(bool deletable)
{
    m_deletable = deletable;
}

QString ImageRow::shownTitle() const
{
    return m_title.isEmpty() ? lunessa::tr("Untitled") : m_title;
}

void ImageRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (isDown())
        p.setOpacity(0.75);
    const bool hovering = m_hover->isHovered();
    const QPainterPath shape = continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9);
    if (m_selected)
        p.fillPath(shape, CoolDarkPalette::withOpacity(CoolDarkPalette::accent, hovering ? 0.3 : 0.22));
    else if (hovering)
        p.fillPath(shape, CoolDarkPalette::white5);
    if (m_selected || hovering) {
        p.setPen(QPen(m_selected ? CoolDarkPalette::accent : CoolDarkPalette::border, 1));
        p.drawPath(shape);
    }

    const QRectF thumbRect(8, (height() - 36) / 2.0, 56, 36);
    const QPainterPath thumbShape = continuousRoundedRect(thumbRect, 5);
    if (!m_thumbSmall.isNull()) {
        p.save();
        p.setClipPath(thumbShape);
        const QSizeF s = m_thumbSmall.size();
        const QRectF source((s.width() - 112) / 2, (s.height() - 72) / 2, 112, 72);
        p.drawImage(thumbRect, m_thumbSmall, source);
        p.restore();
    } else {
        p.fillPath(thumbShape, CoolDarkPalette::fieldBackground);
        QPen dashed(CoolDarkPalette::border, 1);
        dashed.setDashPattern({3, 2});
        p.setPen(dashed);
        p.drawPath(continuousRoundedRect(thumbRect.adjusted(0.5, 0.5, -0.5, -0.5), 5));
        iconImage(AppIcon::plus).paint(p, QRectF(thumbRect.center() - QPointF(6, 6), QSizeF(12, 12)),
                                       CoolDarkPalette::textTertiary);
    }

    const qreal textLeft = thumbRect.right() + 12;
    const qreal textWidth = width() - textLeft - 8;
    const QFont titleFont = Typography::font(TextStyle::body, QFont::Medium);
    const QFont subtitleFont = Typography::font(TextStyle::subheadline);
    const QFontMetricsF tm(titleFont), sm(subtitleFont);
    const qreal total = tm.height() + 2 + sm.height();
    const qreal top = (height() - total) / 2;
    p.setFont(titleFont);
    p.setPen(CoolDarkPalette::textPrimary);
    p.drawText(QRectF(textLeft, top, textWidth, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               tm.elidedText(shownTitle(), Qt::ElideRight, textWidth));
    p.setFont(subtitleFont);
    p.setPen(CoolDarkPalette::textTertiary);
    p.drawText(QRectF(textLeft, top + tm.height() + 2, textWidth, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               sm.elidedText(m_subtitle, Qt::ElideRight, textWidth));
}

void ImageRow::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_deletable)
        return;
    QMenu menu(this);
    // Its only item removes the image: drawn in the colour of destructive actions.
    menu.setStyleSheet(QStringLiteral("QMenu::item { color: %1; }").arg(CoolDarkPalette::danger.name()));
    QAction* remove = menu.addAction(lunessa::tr("Remove"));
    if (menu.exec(event->globalPos()) == remove)
        Q_EMIT removeRequested();
}

} // namespace lunessa
