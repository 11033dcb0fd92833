/*
 * Lays out a message and a group of buttons that sit side by side or stacked, depending on the
 * width the banner is given. The width the wide form needs is computed in one place, and both the
 * layout switch on resize and the height calculation compare against it, so the reserved height
 * matches the form shown. Clicks are passed on as signals; the owner decides what happens and
 * reports a running import back through setImporting.
 */
#include "gallery/LegacyImportBanner.h"

#include "gallery/PaintedButton.h"
#include "platform/system/Translations.h"
#include "ui/BusyIndicator.h"
#include "ui/CoolDarkButton.h"
#include "ui/CoolDarkPalette.h"
#include "ui/SystemSymbol.h"
#include "ui/Typography.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>

namespace lunessa {

namespace P = CoolDarkPalette;

namespace {

constexpr int kMessageIdealWidth = 280;

// The text is fixed to plain format, so a translation containing markup characters is shown
// literally. The parent owns the returned label.
QLabel* makeLabel(const QString& text, const QFont& font, QColor colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

class SymbolView : public QWidget {
public:
    SymbolView(QWidget* parent)
        : QWidget(parent)
    {
        // The 15 by 15 symbol is painted 2 points down, which makes the height 2 + 15 = 17.
        setFixedSize(15, 17);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        symbolImage(SystemSymbol::squareAndArrowDown).paint(painter, QRectF(0, 2, 15, 15), P::accent);
    }
};

} // namespace

LegacyImportBanner::LegacyImportBanner(QWidget* parent)
    : QWidget(parent)
{
    m_message = new QWidget(this);
    auto* messageRow = new QHBoxLayout(m_message);
    messageRow->setContentsMargins(0, 0, 0, 0);
    messageRow->setSpacing(12);
    messageRow->addWidget(new SymbolView(m_message), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(makeLabel(lunessa::tr("Import your saved wallpapers"),
                               Typography::font(TextStyle::callout, QFont::DemiBold), P::textPrimary, m_message));
    QLabel* body = makeLabel(lunessa::tr("Wallpapers you saved in earlier versions won't show up until you import "
                                         "them. They're still on this computer."),
                             Typography::font(TextStyle::callout), P::textSecondary, m_message);
    body->setWordWrap(true);
    texts->addWidget(body);
    messageRow->addLayout(texts, 1);

    m_buttons = new QWidget(this);
    auto* buttonRow = new QHBoxLayout(m_buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(8);
    PaintedButton::Look plain;
    plain.font = Typography::font(TextStyle::callout, QFont::Medium);
    plain.textColour = P::textSecondary;
    plain.horizontalPadding = 8;
    plain.height = 30;
    plain.disabledOpacity = 0.5;
    m_suppress = new PaintedButton(lunessa::tr("Don't ask again"), plain, m_buttons);
    buttonRow->addWidget(m_suppress);
    buttonRow->addSpacing(12);
    m_dismiss = new CoolDarkButton(lunessa::tr("Not now"), {false, false, CoolDarkButtonStyle::Size::compact},
                                   m_buttons);
    buttonRow->addWidget(m_dismiss);
    m_import = new CoolDarkButton(lunessa::tr("Import"), {true, false, CoolDarkButtonStyle::Size::compact}, m_buttons);
    buttonRow->addWidget(m_import);
    // Shares the button row with Import, and hidden widgets take no room there, so swapping their
    // visibility puts one in the other's place.
    m_progress = new BusyIndicator(P::textSecondary, 16, m_buttons);
    m_progress->setFixedHeight(30);
    m_progress->hide();
    buttonRow->addWidget(m_progress);

    connect(m_suppress, &QAbstractButton::clicked, this, &LegacyImportBanner::suppressClicked);
    connect(m_dismiss, &QAbstractButton::clicked, this, &LegacyImportBanner::dismissClicked);
    connect(m_import, &QAbstractButton::clicked, this, &LegacyImportBanner::importClicked);

    m_spacer = new QWidget(this);
    m_spacer->setMinimumWidth(12);
    m_spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);

    m_layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_layout->setContentsMargins(16, 10, 16, 11); // the last point is the rule
    m_layout->addWidget(m_message, 1);
    m_layout->addWidget(m_spacer);
    m_layout->addWidget(m_buttons, 0, Qt::AlignVCenter);
    // Stops the layout from squeezing the wrapped text below the width that the wide form is
    // calculated with.
    m_message->setMinimumWidth(kMessageIdealWidth);
    chooseLayout(wideLayoutWidth());

    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The height depends on how the text wraps. This flag makes a parent layout ask heightForWidth
    // instead of relying on the fixed size hint.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void LegacyImportBanner::setImporting(bool importing)
{
    if (importing == m_isImporting)
        return;
    m_isImporting = importing;
    // Disabling the container disables every button in it at once, so no second import or
    // dismissal can be clicked during a run.
    m_buttons->setEnabled(!importing);
    m_import->setVisible(!importing);
    m_progress->setVisible(importing);
}

int LegacyImportBanner::wideLayoutWidth() const
{
    // Left padding, message, spacing, spacer, spacing, buttons, right padding: 356 plus the
    // buttons. With buttons 300 wide, the wide form starts at 656. These numbers must follow the
    // margins and spacings set on the layout.
    return 16 + kMessageIdealWidth + 16 + 12 + 16 + m_buttons->sizeHint().width() + 16;
}

void LegacyImportBanner::chooseLayout(int width)
{
    const bool wide = width >= wideLayoutWidth();
    if (wide == m_isWide && m_layout->direction() == (wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom))
        return;
    m_isWide = wide;
    m_layout->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_layout->setSpacing(wide ? 16 : 10);
    m_spacer->setVisible(wide);
    // When stacked, the minimum is lifted so that the message can wrap in a banner narrower than
    // its ideal width.
    m_message->setMinimumWidth(wide ? kMessageIdealWidth : 0);
    m_layout->setAlignment(m_buttons, wide ? Qt::AlignVCenter : Qt::AlignRight);
    // The other form has another height, so the parent layout must ask for it again.
    updateGeometry();
}

// Works out the height from the width alone, without touching the layout, because a parent may ask
// about widths the banner does not have yet. The margins of 10 and 11 and the stacked gap of 10
// repeat the layout's own values and must change with them.
int LegacyImportBanner::heightForWidth(int width) const
{
    const QSize buttons = m_buttons->sizeHint();
    if (width >= wideLayoutWidth()) {
        // Extra width goes to the message alone. If the wide form needs 656 and the banner has
        // 700, the message gets 700 - 376 = 324.
        const int messageWidth = width - (wideLayoutWidth() - kMessageIdealWidth);
        return 10 + std::max(m_message->heightForWidth(messageWidth), buttons.height()) + 11;
    }
    // The 32 is both side paddings. At width 200 the message wraps at 168; if it is then 60 high
    // and the buttons 30, the result is 10 + 60 + 10 + 30 + 11 = 121.
    return 10 + m_message->heightForWidth(width - 32) + 10 + buttons.height() + 11;
}

QSize LegacyImportBanner::sizeHint() const
{
    return QSize(wideLayoutWidth(), heightForWidth(wideLayoutWidth()));
}

QSize LegacyImportBanner::minimumSizeHint() const
{
    // The wide form needs at least 356, so this height is that of the stacked form.
    return QSize(200, heightForWidth(200));
}

void LegacyImportBanner::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    chooseLayout(width());
}

void LegacyImportBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), P::withOpacity(P::accent, 0.12));
    painter.fillRect(QRectF(0, height() - 1, width(), 1), P::border);
}

} // namespace lunessa
