/*
 * Builds a strip of icon, text and close button in one horizontal row and paints the fill and
 * bottom rule behind them. The constructor makes everything but the action button, which
 * addActionButton() slots in before the close button on request. A click on the close button is
 * merely passed on as closeClicked(): the banner does not hide itself, so that is left to whoever
 * listens.
 */
#include "gallery/GalleryBanner.h"

#include "gallery/ElidedText.h"
#include "gallery/PaintedButton.h"
#include "ui/CoolDarkPalette.h"
#include "ui/SystemSymbol.h"
#include "ui/Typography.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>

namespace lunessa {

namespace P = CoolDarkPalette;

namespace {

class IconView : public QWidget {
public:
    IconView(IconImage icon, QColor tint, QSizeF size, QWidget* parent)
        : QWidget(parent)
        , m_icon(std::move(icon))
        , m_tint(tint)
    {
        // A plain widget has no size hint, so the fixed size is what makes the row reserve room
        // for the icon.
        setFixedSize(size.toSize());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        m_icon.paint(painter, rect(), m_tint);
    }

private:
    IconImage m_icon;
    QColor m_tint;
};

} // namespace

GalleryBanner::GalleryBanner(IconImage icon, QColor iconTint, QSizeF iconSize, QColor fill,
                             const QString& closeLabel, QWidget* parent)
    : QWidget(parent)
    , m_fill(fill)
{
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(16, 8, 16, 9); // the last point is the rule
    m_row->setSpacing(10);
    m_row->addWidget(new IconView(std::move(icon), iconTint, iconSize, this));
    m_text = new ElidedText(Typography::font(TextStyle::callout), P::textPrimary, 2, this);
    // The stretch gives the text the spare width and so keeps the buttons at the right end.
    m_row->addWidget(m_text, 1);

    PaintedButton::Look closeLook;
    closeLook.icon = symbolImage(SystemSymbol::xmark);
    closeLook.iconSize = {11, 11};
    closeLook.iconTint = P::textSecondary;
    closeLook.font = Typography::font(TextStyle::subheadline, QFont::DemiBold);
    closeLook.horizontalPadding = 2;
    closeLook.height = 18;
    m_close = new PaintedButton(QString(), closeLook, this);
    m_close->setAccessibleName(closeLabel);
    m_close->setToolTip(QString());
    m_row->addWidget(m_close);
    connect(m_close, &QAbstractButton::clicked, this, &GalleryBanner::closeClicked);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void GalleryBanner::setText(const QString& text)
{
    m_text->setText(text);
    // New text may wrap to a different number of lines, so the parent's layout must ask for the
    // height again.
    updateGeometry();
}

QString GalleryBanner::text() const
{
    return m_text->text();
}

PaintedButton* GalleryBanner::addActionButton(const QString& text)
{
    PaintedButton::Look look;
    look.fill = P::surface;
    look.border = P::border;
    look.cornerRadius = 6;
    look.font = Typography::font(TextStyle::callout, QFont::Medium);
    look.textColour = P::textPrimary;
    look.horizontalPadding = 12;
    look.height = 24;
    m_action = new PaintedButton(text, look, this);
    m_row->insertWidget(m_row->indexOf(m_close), m_action);
    return m_action;
}

void GalleryBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_fill);
    // Painted after the fill, on the last point, which the bottom margin of 9 keeps free of
    // children.
    painter.fillRect(QRectF(0, height() - 1, width(), 1), P::border);
}

} // namespace lunessa
