/*
 * Draws one clickable row with a small picture, a title and a subtitle, and fades its highlight as
 * the pointer comes and goes. The setters for visible state store it and ask for a repaint, and
 * paintEvent draws from what they stored. Hover changes start m_hoverAnimation, whose steps land
 * in m_hoverProgress between 0 and 1, and painting scales the highlight by that number. Choosing
 * the menu item only emits removeRequested; the row removes nothing itself.
 */
#include "editor/ImageRow.h"

#include "platform/system/Translations.h"
#include "ui/ActionMenu.h"
#include "ui/AppIcon.h"
#include "ui/ContinuousRoundedRect.h"
#include "ui/CoolDarkPalette.h"
#include "ui/Typography.h"
#include "ui/HoverReader.h"
#include "ui/Easing.h"
#include "ui/IconImage.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QVariantAnimation>

namespace lunessa {

ImageRow::ImageRow(QWidget* parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setMinimumHeight(52);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_hover = new HoverReader(this);
    // The hover look cross-fades (ease-in-out, 0.12 s).
    m_hoverAnimation = new QVariantAnimation(this);
    m_hoverAnimation->setDuration(120);
    m_hoverAnimation->setEasingCurve(Easing::easeInOut());
    connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_hoverProgress = v.toReal();
        update();
    });
    connect(m_hover, &HoverReader::hoveredChanged, this, [this](bool hovered) {
        // Each fade starts from the progress reached so far, so a pointer that leaves at 0.4 fades
        // from 0.4 to 0 without a jump.
        m_hoverAnimation->stop();
        m_hoverAnimation->setStartValue(m_hoverProgress);
        m_hoverAnimation->setEndValue(hovered ? 1.0 : 0.0);
        m_hoverAnimation->start();
    });
}

void ImageRow::setThumb(const std::optional<QImage>& thumb)
{
    m_thumb = thumb;
    // Cleared first, so that an absent or null image brings back the placeholder. A null image
    // that is present still counts for hasThumb().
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
    // No repaint is needed, since only contextMenuEvent reads this.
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
    const qreal h = m_hoverProgress;
    // The half-point inset keeps the 1-wide outline inside the widget.
    const QPainterPath shape = continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9);
    if (m_selected) {
        // The fill goes from 0.22 opacity at rest to 0.30 when fully hovered.
        p.fillPath(shape, CoolDarkPalette::withOpacity(CoolDarkPalette::accent, 0.22 + 0.08 * h));
        p.setPen(QPen(CoolDarkPalette::accent, 1));
        p.drawPath(shape);
    } else if (h > 0) {
        p.fillPath(shape, CoolDarkPalette::withOpacity(CoolDarkPalette::white5, h));
        p.setPen(QPen(CoolDarkPalette::withOpacity(CoolDarkPalette::border, h), 1));
        p.drawPath(shape);
    }

    const QRectF thumbRect(8, (height() - 36) / 2.0, 56, 36);
    const QPainterPath thumbShape = continuousRoundedRect(thumbRect, 5);
    if (!m_thumbSmall.isNull()) {
        p.save();
        p.setClipPath(thumbShape);
        const QSizeF s = m_thumbSmall.size();
        // Takes the middle 112 x 72 of the scaled picture. A square source is scaled to 112 x 112,
        // so y starts at (112 - 72) / 2 = 20 and 20 rows are cut at top and bottom.
        const QRectF source((s.width() - 112) / 2, (s.height() - 72) / 2, 112, 72);
        p.drawImage(thumbRect, m_thumbSmall, source);
        // Drops the clip, which would otherwise hide the texts drawn next.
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
    // The text starts at 8 + 56 + 12 = 76, so a row 260 wide leaves 260 - 76 - 8 = 176 before the
    // texts are elided.
    const qreal textWidth = width() - textLeft - 8;
    const QFont titleFont = Typography::font(TextStyle::body, QFont::Medium);
    const QFont subtitleFont = Typography::font(TextStyle::subheadline);
    const QFontMetricsF tm(titleFont), sm(subtitleFont);
    const qreal total = tm.height() + 2 + sm.height();
    // Title, gap of 2 and subtitle are centred as one block, and an empty subtitle still keeps its
    // space.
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
    ActionMenu menu(this);
    // Its only item removes the image: drawn in the colour of destructive actions.
    QAction* remove = menu.addAction(lunessa::tr("Remove"));
    ActionMenu::markDestructive(remove);
    if (menu.exec(event->globalPos()) == remove)
        Q_EMIT removeRequested();
}

} // namespace lunessa
