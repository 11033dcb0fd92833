/*
 * Draws one preset of the grid and turns pointer, key and menu input into signals, leaving the
 * work to the receiver. Nearly all changes meet in sync(): setState(), hover, focus and newly
 * decoded pixels lead there, and it compares what is shown with what the state asks for, then
 * starts fades, the skeleton or the spinner. The nested widgets keep no copy of the card's state
 * but read it back through their card pointer when they paint. Pixels are fetched late, by
 * hasCurrentPixels(), and matched to the state's thumbnail by serial. The action bar is also made
 * late, so its members are null until makeActionBar() has run.
 */
#include "gallery/GalleryCardView.h"

#include "gallery/CardPixmaps.h"
#include "gallery/GalleryModel.h"
#include "gallery/SkeletonBlock.h"
#include "model/GalleryFilter.h"
#include "model/WallpaperType.h"
#include "platform/system/Translations.h"
#include "ui/ActionMenu.h"
#include "ui/AppIcon.h"
#include "ui/ContinuousRoundedRect.h"
#include "ui/CoolDarkButton.h"
#include "ui/CoolDarkPalette.h"
#include "ui/DecorationEffect.h"
#include "ui/Easing.h"
#include "ui/HoverReader.h"
#include "ui/ShadowPainter.h"
#include "ui/SystemSymbol.h"
#include "ui/Typography.h"

#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QGraphicsOpacityEffect>
#include <QTimer>
#include <QVariantAnimation>

namespace lunessa {

namespace P = CoolDarkPalette;

namespace {

// These sizes are shared by heightAt() and layoutChildren() and must stay in step there. At width
// 240 the preview is 240 / 1.6 = 150 high, and with the gap of 9 and the name row of 20 the card
// is 179 high.
constexpr qreal kAspect = 1.6;
constexpr int kNameRowHeight = 20;
constexpr int kSpacing = 9;
constexpr qreal kCornerRadius = 8;

// Maps the preset's filter to the type its badge shows; any filter other than appearance and
// dynamic counts as standard.
WallpaperType typeOf(const SavedPreset& preset)
{
    switch (GalleryModel::filterOf(preset)) {
    case GalleryFilter::appearance:
        return WallpaperType::appearance;
    case GalleryFilter::dynamic:
        return WallpaperType::dynamic;
    default:
        return WallpaperType::standard;
    }
}

} // namespace

// The order of the tests is the precedence: an active card looks active even when it is also
// selected or focused. Focus alone gives the accent border without a shadow.
GalleryCardView::Look GalleryCardView::lookFor(bool isActive, bool isSelected, bool isFocused)
{
    const QColor accentShadow = P::withOpacity(P::accent, 0.22);
    if (isActive)
        return {P::accent, 2, accentShadow, 18, 6};
    if (isSelected)
        return {P::accent, 2, accentShadow, 14, 4};
    if (isFocused)
        return {P::accent, 2, Qt::transparent, 14, 4};
    return {P::border, 1, Qt::transparent, 14, 4};
}

// The picture area: thumbnail, skeleton or placeholder, the applied badge,
// the action bar, the border and the shadow.
class GalleryCardView::Preview : public QWidget {
public:
    explicit Preview(GalleryCardView* card)
        : QWidget(card)
        , m_card(card)
        , m_effect(new DecorationEffect(this))
    {
        // The room around the preview is sized for the largest shadow lookFor() returns, radius 18
        // and offset 6, plus 2 for the border. A larger shadow there needs the same numbers here,
        // or it would be cut off.
        const qreal reach = ShadowPainter::extent(18, {0, 6}) + 2;
        m_effect->setOutset(QMarginsF(reach, reach, reach, reach));
        m_effect->setBehind([this](QPainter& painter, const QRectF& rect) {
            // The look is read at paint time, so a change of state or focus needs no more than
            // refresh().
            const Look look = m_card->look();
            if (look.shadow.alpha() > 0)
                ShadowPainter::paint(painter, continuousRoundedRect(rect, kCornerRadius), look.shadow,
                                     look.shadowRadius, {0, look.shadowY});
        });
        m_effect->setAbove([this](QPainter& painter, const QRectF& rect) {
            const Look look = m_card->look();
            painter.setRenderHint(QPainter::Antialiasing);
            // The pen is centred on the outline, so half of its width falls outside the preview.
            // Drawn in paintEvent(), that half would be lost to the clip.
            painter.setPen(QPen(look.border, look.borderWidth));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(continuousRoundedRect(rect, kCornerRadius));
        });
        setGraphicsEffect(m_effect);
    }

    void refresh() { m_effect->refresh(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF bounds = rect();
        const QPainterPath clip = continuousRoundedRect(bounds, kCornerRadius);
        painter.setClipPath(clip);
        switch (m_card->previewContent()) {
        case PreviewContent::thumbnail: {
            // Scaled to fill, cropped about the centre.
            const QPixmap& pixmap = m_card->thumbnailPixmap();
            // Null while the pixels have yet to arrive and no earlier picture exists. Leaving here
            // also keeps the division below away from a zero size.
            if (pixmap.isNull())
                break;
            const QSizeF source = pixmap.deviceIndependentSize();
            // The larger factor fills both directions. A 200 x 100 picture in a 240 x 150 preview
            // has factors 1.2 and 1.5, so it is drawn 300 x 150 and loses 30 at the left and
            // right.
            const qreal factor = std::max(bounds.width() / source.width(), bounds.height() / source.height());
            const QSizeF drawn = source * factor;
            const QRectF target(bounds.center().x() - drawn.width() / 2, bounds.center().y() - drawn.height() / 2,
                                drawn.width(), drawn.height());
            // The source rectangle counts the pixmap's real pixels, unlike the device-independent
            // size used for the scaling above.
            painter.drawPixmap(target, pixmap, QRectF(QPointF(), pixmap.size()));
            break;
        }
        case PreviewContent::skeleton:
            break; // the SkeletonBlock child draws it
        case PreviewContent::placeholder: {
            painter.fillRect(bounds, P::surface);
            const QRectF icon(bounds.center().x() - 14, bounds.center().y() - 14, 28, 28);
            iconImage(AppIcon::image).paint(painter, icon, P::textTertiary);
            break;
        }
        }
    }

private:
    GalleryCardView* m_card;
    DecorationEffect* m_effect;
};

// The "Applied" pill in the preview's top-left corner. A widget of its own,
// above the loading shimmer, so the active card shows it while its preview is
// still being read.
class GalleryCardView::AppliedBadge : public QWidget {
public:
    explicit AppliedBadge(GalleryCardView* card, QWidget* parent)
        : QWidget(parent)
        , m_card(card)
    {
        // Clicks on the pill go through to the preview, so they still select the card.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Measured and shown once a card is first applied: most cards never
        // show the badge, and measuring it loads a font nothing else uses.
        hide();
    }

    void setPresent(bool present)
    {
        // Once shown, the widget is never hidden again: at presence 0 paintEvent() draws nothing.
        // isHidden() is asked rather than isVisible(), because it does not depend on whether the
        // card itself is on screen.
        if (!present || !isHidden())
            return;
        // toSize() rounds to the nearest integer and may round down, so one more point keeps the
        // pill's edge inside: a width of 60.4 becomes 60 + 1 = 61.
        setGeometry(QRect(QPoint(8, 8), pillSize().toSize() + QSize(1, 1)));
        show();
    }

    static QSizeF pillSize()
    {
        const QFont font = Typography::font(TextStyle::caption, QFont::DemiBold);
        const qreal textWidth = QFontMetricsF(font).horizontalAdvance(lunessa::tr("Applied"));
        // From the left: margin 6, dot 6, gap 5, text, margin 7. paintEvent() places the dot and
        // the text with the same numbers, so change both together.
        return QSizeF(6 + 6 + 5 + textWidth + 7, 3 + QFontMetricsF(font).height() + 3);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const qreal presence = m_card->m_badgePresence;
        if (presence <= 0)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Scales from 0.8 about its centre while it fades in.
        painter.setOpacity(presence);
        const QRectF pill(QPointF(), pillSize());
        painter.translate(pill.center());
        // The scale runs with the opacity: at presence 0.5 the pill is drawn at 0.9 of its size.
        painter.scale(0.8 + 0.2 * presence, 0.8 + 0.2 * presence);
        painter.translate(-pill.center());

        const QFont font = Typography::font(TextStyle::caption, QFont::DemiBold);
        const QString text = lunessa::tr("Applied");
        const qreal textWidth = QFontMetricsF(font).horizontalAdvance(text);
        const QPainterPath capsule = continuousRoundedRect(pill, pill.height() / 2);
        painter.fillPath(capsule, P::withOpacity(P::black, 0.3)); // stands in for the blurred material
        painter.fillPath(capsule, P::black55);
        const QRectF dot(pill.left() + 6, pill.center().y() - 3, 6, 6);
        QPainterPath dotPath;
        dotPath.addEllipse(dot);
        ShadowPainter::paint(painter, dotPath, P::withOpacity(P::success, 0.9), 3);
        painter.fillPath(dotPath, P::success);
        painter.setFont(font);
        painter.setPen(P::textPrimary);
        painter.drawText(QRectF(dot.right() + 5, pill.top(), textWidth + 1, pill.height()),
                         Qt::AlignVCenter | Qt::AlignLeft, text);
    }

private:
    GalleryCardView* m_card;
};

// The wallpaper type's symbol and label on a small outlined tile.
class GalleryCardView::TypeBadge : public QWidget {
public:
    explicit TypeBadge(QWidget* parent)
        : QWidget(parent)
    {
    }
    void setType(WallpaperType type)
    {
        m_type = type;
        updateGeometry();
        update();
    }
    QSize sizeHint() const override
    {
        // Measured with the widget's own font, so the font has to be set before the card lays out
        // its children. The symbol of 10 with its margins takes 21 to the left of the text, and
        // the height is at least 3 + 10 + 3 = 16.
        const QFontMetricsF metrics(font());
        return QSize(qCeil(7 + 10 + 4 + metrics.horizontalAdvance(label(m_type)) + 7),
                     qCeil(3 + std::max(metrics.height(), 10.0) + 3));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Inset by half a point so that the 1-point outline lies wholly inside the widget.
        const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QPainterPath shape = continuousRoundedRect(bounds, 4);
        painter.fillPath(shape, P::surface);
        painter.setPen(QPen(P::border, 1));
        painter.drawPath(shape);
        SystemSymbol symbol = SystemSymbol::photoFill;
        QColor tint = P::textTertiary;
        if (m_type == WallpaperType::dynamic) {
            symbol = SystemSymbol::clock;
            tint = P::warning;
        } else if (m_type == WallpaperType::appearance) {
            symbol = SystemSymbol::circleLefthalfFilled;
            tint = P::accentLight;
        }
        symbolImage(symbol).paint(painter, QRectF(7, (height() - 10) / 2.0, 10, 10), tint);
        painter.setFont(font());
        painter.setPen(P::textTertiary);
        // The 21 is the 7 + 10 + 4 to the left of the text; the right margin is left to the
        // drawing area, as the text is left-aligned.
        painter.drawText(QRectF(7 + 10 + 4, 0, width() - 21, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         label(m_type));
    }

private:
    WallpaperType m_type = WallpaperType::standard;
};

GalleryCardView::GalleryCardView(const SavedPreset& preset, const State& state, QWidget* parent)
    : QWidget(parent)
    , m_preset(preset)
    , m_state(state)
{
    // Focus comes by the Tab key and not by a click, so clicking a card does not bring up the
    // focus look.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    m_hover = new HoverReader(this);
    connect(m_hover, &HoverReader::hoveredChanged, this, [this] { sync(); });

    m_preview = new Preview(this);
    // The skeleton, and later the action bar, are children of the preview, so they move with it
    // when it lifts.
    m_skeleton = new SkeletonBlock(m_preview);
    m_skeleton->hide(); // shown by sync() while the preview is pending
    m_appliedBadge = new AppliedBadge(this, m_preview);

    m_name = new QLabel(this);
    m_name->setFont(Typography::font(TextStyle::body, QFont::DemiBold));
    m_name->setTextFormat(Qt::PlainText);
    QPalette namePalette = m_name->palette();
    namePalette.setColor(QPalette::WindowText, P::textPrimary);
    m_name->setPalette(namePalette);
    m_badge = new TypeBadge(this);
    m_badge->setFont(Typography::font(TextStyle::subheadline, QFont::Medium));

    m_badgeAnimation = new QVariantAnimation(this);
    m_badgeAnimation->setDuration(180);
    m_badgeAnimation->setEasingCurve(Easing::easeInOut());
    // The presence is stored before the badge is touched, since its paintEvent() reads it from the
    // card.
    connect(m_badgeAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_badgePresence = value.toReal();
        m_appliedBadge->setPresent(m_badgePresence > 0);
        m_appliedBadge->update();
    });
    // Starting at the final value makes sync() find nothing to animate, so a card built as active
    // has its badge at once.
    m_badgePresence = m_state.isActive ? 1 : 0;
    m_appliedBadge->setPresent(m_badgePresence > 0);
    // A card that shows its actions from the start shows them without a fade.
    if (showsActions()) {
        makeActionBar();
        // Marking the bar as shown keeps the sync() below from starting a fade for it.
        m_actionsShown = true;
        m_actionOpacity->setOpacity(1);
        m_actionBar->show();
    }

    // Fills in the name, the type badge and the geometry, which the members made above do not have
    // yet.
    setPreset(preset);
    sync();
}

// The bar of actions is made the first time the card shows it: most cards of
// a grid are never hovered, selected or focused.
void GalleryCardView::makeActionBar()
{
    // Several callers ask for the bar without checking. The first call makes it and later ones do
    // nothing, so the button, fade and timer members are set together.
    if (m_actionBar)
        return;
    m_actionBar = new QWidget(m_preview);
    auto* column = new QVBoxLayout(m_actionBar);
    column->setContentsMargins(10, 10, 10, 10);
    // The stretch pushes the row of buttons to the bottom of the preview.
    column->addStretch(1);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    column->addLayout(row);
    m_applyButton = new CoolDarkButton(lunessa::tr("Apply"), {true, false, CoolDarkButtonStyle::Size::compact}, m_actionBar);
    m_editButton = new CoolDarkButton(lunessa::tr("Edit"), {false, false, CoolDarkButtonStyle::Size::compact}, m_actionBar);
    m_editButton->setIcon(symbolImage(SystemSymbol::pencil).icon(P::textSecondary));
    m_moreButton = new QToolButton(m_actionBar);
    m_moreButton->setFixedSize(30, 30);
    m_moreButton->setIcon(symbolImage(SystemSymbol::ellipsis).icon(P::textPrimary));
    m_moreButton->setIconSize(QSize(16, 16));
    m_moreButton->setPopupMode(QToolButton::InstantPopup);
    m_moreButton->setAccessibleName(lunessa::tr("More actions"));
    m_moreButton->setStyleSheet(QStringLiteral(
        "QToolButton { background: rgba(0,0,0,115); border: 0.5px solid rgba(255,255,255,38); border-radius: 7px; }"
        "QToolButton::menu-indicator { image: none; width: 0; }"));
    // Its items are made when it opens.
    QMenu* more = new ActionMenu(m_moreButton);
    connect(more, &QMenu::aboutToShow, this, [this, more] {
        // Filled at the first opening and then kept; without the check each opening would add the
        // items again. Apply and Edit are left out because they sit beside this button.
        if (more->isEmpty())
            addActions(more, false);
    });
    m_moreButton->setMenu(more);
    row->addWidget(m_applyButton);
    row->addWidget(m_editButton);
    row->addStretch(1);
    row->addWidget(m_moreButton);
    connect(m_applyButton, &QPushButton::clicked, this, &GalleryCardView::applyRequested);
    connect(m_editButton, &QPushButton::clicked, this, &GalleryCardView::editRequested);
    // layoutChildren() skips a bar that does not exist, so a new one has to take the preview's
    // size here.
    m_actionBar->setGeometry(m_preview->rect());

    m_actionOpacity = new QGraphicsOpacityEffect(m_actionBar);
    // A new bar is hidden and fully transparent, which is where the first fade in sync() starts
    // from.
    m_actionOpacity->setOpacity(0);
    m_actionBar->setGraphicsEffect(m_actionOpacity);
    m_actionBar->hide();
    m_actionFade = new QVariantAnimation(this);
    m_actionFade->setDuration(140);
    m_actionFade->setEasingCurve(Easing::easeInOut());
    connect(m_actionFade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_actionOpacity->setOpacity(value.toReal());
    });
    connect(m_actionFade, &QVariantAnimation::finished, this, [this] {
        // This runs after fades in both directions. The bar is hidden only if it is still
        // unwanted, as after a fade in it has to stay.
        if (!showsActions())
            m_actionBar->hide();
    });
    m_spinnerTimer = new QTimer(this);
    // Eight steps of 100 ms make one turn of the spinner take 0.8 seconds.
    m_spinnerTimer->setInterval(100);
    connect(m_spinnerTimer, &QTimer::timeout, this, [this] {
        m_spinnerStep = (m_spinnerStep + 1) % 8;
        m_applyButton->setIcon(spinnerIcon(m_spinnerStep));
    });
    // The bar may be made while an apply is already running, so the button takes over the current
    // state at once.
    syncApplyButton();
}

CoolDarkButton* GalleryCardView::applyButton()
{
    // Makes the bar if needed, so the result is not null; the bar stays hidden until sync() or the
    // constructor shows it.
    makeActionBar();
    return m_applyButton;
}

QToolButton* GalleryCardView::moreButton() const
{
    return m_moreButton;
}

void GalleryCardView::setPixmapSource(CardPixmaps* source)
{
    m_pixmapSource = source;
    // The pixels and their serial are dropped together, so the next request goes to the new
    // source. Keeping the serial would make hasCurrentPixels() report the emptied pixmap as
    // current.
    m_thumbnailPixmap = QPixmap();
    m_pixmapSerial = 0;
    sync();
}

void GalleryCardView::previewDecoded(quint64 serial)
{
    // Acts only if the serial is that of the card's present thumbnail and its pixels are not held
    // yet, so news about other previews costs no sync.
    if (m_pixmapSerial != serial && !m_state.thumbnail.isNull() && m_state.thumbnail.preview.serial() == serial)
        sync();
}

QIcon GalleryCardView::spinnerIcon(int step)
{
    QPixmap pixmap(28, 28);
    // At ratio 2 the 28 pixels are 14 points, which puts the centre at 7, 7.
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(7, 7);
    for (int i = 0; i < 8; ++i) {
        QColor colour = P::textPrimary;
        // The brightest spoke is the one just before step, and adding 8 keeps the remainder from
        // going negative. At step 3, spoke 2 gives (2 - 3 + 8) % 8 = 7 and alpha 1, while spoke 3
        // gives 0 and alpha 0.25.
        colour.setAlphaF(0.25 + 0.75 * ((i - step + 8) % 8) / 7.0);
        painter.setPen(QPen(colour, 1.4, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -3), QPointF(0, -6));
        painter.rotate(45);
    }
    return QIcon(pixmap);
}

void GalleryCardView::setPreset(const SavedPreset& preset)
{
    m_preset = preset;
    // Assistive tools get the full name, even when the label shows it elided.
    setAccessibleName(preset.name);
    setAccessibleDescription(lunessa::tr("Return applies this wallpaper, Space selects it"));
    m_badge->setType(typeOf(preset));
    // Must follow setType(): another type label can change the badge's width, and the name gets
    // what the badge leaves.
    layoutChildren();
}

void GalleryCardView::setState(const State& state)
{
    if (state == m_state)
        return;
    // An apply starting or ending moves no pointer, but the grid may have
    // moved the cards under it: the bar follows where the pointer really is.
    const bool applyChanged = state.isApplying != m_state.isApplying || state.applyDisabled != m_state.applyDisabled;
    m_state = state;
    // Comes after the new state is stored, because a hover change reported from here runs sync(),
    // which reads it.
    if (applyChanged)
        m_hover->recheckPointer();
    sync();
}

bool GalleryCardView::isHovering() const
{
    return m_hover->isHovered();
}

bool GalleryCardView::showsActions() const
{
    return isHovering() || m_state.isSelected || hasFocus();
}

GalleryCardView::PreviewContent GalleryCardView::previewContent() const
{
    // A thumbnail at hand wins over a pending read, so a card whose preview is read again keeps
    // its picture instead of shimmering.
    if (!m_state.thumbnail.isNull())
        return PreviewContent::thumbnail;
    if (m_state.isThumbnailPending)
        return PreviewContent::skeleton;
    return PreviewContent::placeholder;
}

void GalleryCardView::sync()
{
    // A card that shimmered while its preview was read shimmers on until the
    // preview's pixels are there.
    const PreviewContent content = previewContent();
    // The tests run in this order on purpose: hasCurrentPixels() is reached only if the skeleton
    // is already showing. Otherwise a card without a source would decode its preview here instead
    // of when it is first drawn.
    m_skeleton->setVisible(content == PreviewContent::skeleton
                           || (content == PreviewContent::thumbnail && !m_skeleton->isHidden()
                               && !hasCurrentPixels()));
    const bool actions = showsActions();
    if (actions != m_actionsShown) {
        m_actionsShown = actions;
        makeActionBar();
        if (actions)
            m_actionBar->show();
        m_actionFade->stop();
        // Starts from the opacity reached so far, so a reversal does not jump: a fade out caught
        // at 0.4 goes from 0.4 back to 1. The bar is shown before this, or the fade in would not
        // be seen.
        m_actionFade->setStartValue(m_actionOpacity->opacity());
        m_actionFade->setEndValue(actions ? 1.0 : 0.0);
        m_actionFade->start();
    }
    const qreal badgeTarget = m_state.isActive ? 1.0 : 0.0;
    const bool badgeMoving = m_badgeAnimation->state() == QAbstractAnimation::Running;
    // sync() runs on every hover and focus change. A fade already heading for the right value is
    // left alone, as restarting it would draw it out; one heading the other way is turned round
    // from the present value.
    if (m_badgePresence != badgeTarget && !(badgeMoving && m_badgeAnimation->endValue().toReal() == badgeTarget)) {
        m_badgeAnimation->stop();
        m_badgeAnimation->setStartValue(m_badgePresence);
        m_badgeAnimation->setEndValue(badgeTarget);
        m_badgeAnimation->start();
    }
    syncApplyButton();
    // Under the pointer the preview lifts by one point.
    const int lift = isHovering() ? -1 : 0;
    // layoutChildren() uses the same offset, so a resize under the pointer does not drop the
    // preview back.
    if (m_preview->y() != lift)
        m_preview->move(0, lift);
    m_preview->setAccessibleName(previewContent() == PreviewContent::placeholder ? lunessa::tr("No preview") : QString());
    // Border and shadow are drawn by the effect, so a changed look shows only after it is
    // refreshed.
    m_preview->refresh();
    update();
}

void GalleryCardView::syncApplyButton()
{
    // Without a bar there is nothing to update; makeActionBar() calls this again once the button
    // exists.
    if (!m_applyButton)
        return;
    m_applyButton->setEnabled(!m_state.isApplying && !m_state.applyDisabled);
    m_applyButton->setText(m_state.isApplying ? lunessa::tr("Applying…") : lunessa::tr("Apply"));
    if (m_state.isApplying) {
        // Starting a running timer would begin its interval anew, so frequent syncs could hold the
        // spinner still.
        if (!m_spinnerTimer->isActive()) {
            m_applyButton->setIcon(spinnerIcon(m_spinnerStep));
            m_spinnerTimer->start();
        }
    } else {
        m_spinnerTimer->stop();
        m_applyButton->setIcon(symbolImage(SystemSymbol::checkmark).icon(P::textPrimary));
    }
}

QMenu* GalleryCardView::makeActionMenu(QWidget* parent, bool withApplyAndEdit)
{
    // The menu belongs to the given parent. A caller that needs it briefly has to see to its
    // deletion sooner, as contextMenuEvent() does.
    auto* menu = new ActionMenu(parent);
    addActions(menu, withApplyAndEdit);
    return menu;
}

void GalleryCardView::addActions(QMenu* menu, bool withApplyAndEdit)
{
    if (withApplyAndEdit) {
        menu->addAction(lunessa::tr("Apply"), this, &GalleryCardView::applyRequested);
        menu->addAction(lunessa::tr("Edit"), this, &GalleryCardView::editRequested);
    }
    // The items call the card's signals directly, so both menus act the same wherever they are
    // opened.
    menu->addAction(lunessa::tr("Rename…"), this, &GalleryCardView::renameRequested);
    menu->addAction(lunessa::tr("Duplicate"), this, &GalleryCardView::duplicateRequested);
    menu->addAction(lunessa::tr("Export…"), this, &GalleryCardView::exportRequested);
    menu->addAction(lunessa::tr("Show in File Manager"), this, &GalleryCardView::revealRequested);
    menu->addSeparator();
    QAction* remove = menu->addAction(lunessa::tr("Delete"), this, &GalleryCardView::deleteRequested);
    ActionMenu::markDestructive(remove);
}

int GalleryCardView::heightAt(int width)
{
    return qRound(width / kAspect) + kSpacing + kNameRowHeight;
}

const QPixmap& GalleryCardView::thumbnailPixmap()
{
    // The answer is ignored: on failure the previous picture is returned, or a null pixmap if
    // there was none.
    hasCurrentPixels();
    return m_thumbnailPixmap;
}

bool GalleryCardView::hasCurrentPixels()
{
    if (m_state.thumbnail.isNull())
        return false;
    const quint64 wanted = m_state.thumbnail.preview.serial();
    // The serial names the preview the pixmap was made from, so an unchanged thumbnail is neither
    // decoded nor looked up again.
    if (m_pixmapSerial == wanted)
        return true;
    // With a source the pixels come decoded from it; until they are there the
    // card draws the preview it drew before, if any.
    QPixmap fresh = m_pixmapSource ? m_pixmapSource->find(m_state.thumbnail) : m_state.thumbnail.toPixmap();
    // Nothing is stored on failure, so the old picture stays and the next paint or sync asks
    // again.
    if (fresh.isNull())
        return false;
    m_thumbnailPixmap = std::move(fresh);
    m_pixmapSerial = wanted;
    return true;
}

QSize GalleryCardView::sizeHint() const
{
    return QSize(240, heightForWidth(240));
}

void GalleryCardView::layoutChildren()
{
    const int w = width();
    const int previewHeight = qRound(w / kAspect);
    // With a width of 240 and a badge 60 wide, the preview is 150 high, the row starts at 159, the
    // badge sits at x = 180 and the name gets 240 - 60 - 8 = 172.
    m_preview->setGeometry(0, isHovering() ? -1 : 0, w, previewHeight);
    m_skeleton->setGeometry(m_preview->rect());
    if (m_actionBar)
        m_actionBar->setGeometry(m_preview->rect());
    const QSize badge = m_badge->sizeHint();
    const int rowTop = previewHeight + kSpacing;
    m_badge->setGeometry(w - badge.width(), rowTop + (kNameRowHeight - badge.height()) / 2, badge.width(),
                         badge.height());
    // On a card narrower than the badge and its gap the difference is negative, so the name
    // shrinks to nothing instead.
    const int nameWidth = std::max(0, w - badge.width() - 8);
    m_name->setGeometry(0, rowTop, nameWidth, kNameRowHeight);
    // Elided from the preset's name and not from the label's text, so a card that grows wider gets
    // the cut letters back.
    m_name->setText(m_name->fontMetrics().elidedText(m_preset.name, Qt::ElideRight, nameWidth));
}

void GalleryCardView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void GalleryCardView::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the card does not count as a tap, so a press can be called off by dragging
    // away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        Q_EMIT tapped();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void GalleryCardView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Handled in every case, so it never reaches the grid or the window.
        event->accept();
        // Return does not go through the Apply button, so the conditions that disable it are
        // tested again here.
        if (!m_state.isApplying && !m_state.applyDisabled)
            Q_EMIT applyRequested();
        return;
    case Qt::Key_Space:
        event->accept();
        Q_EMIT tapped();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void GalleryCardView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = makeActionMenu(this, true);
    // popup() returns while the menu is still open, so it deletes itself on closing. Otherwise
    // each right click would leave a menu behind until the card goes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

void GalleryCardView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // Focus counts in both showsActions() and look(), so gaining or losing it can change the bar
    // and the border.
    sync();
}

void GalleryCardView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    sync();
}

} // namespace lunessa
