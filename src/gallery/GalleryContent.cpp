/*
 * Shows one of four stacked pages, chosen by the model's content state, and keeps the card widgets
 * of the grid page in step with the filtered list. Model signals enter through the sync methods;
 * list and phase changes, scrolling and a new grid layout end in placeCards, which makes, moves
 * and drops cards for the visible range. It then records their indices and has requestPixmaps ask
 * for their previews. m_cards, m_cardIndex and m_inView are the shared state: the index and the
 * range must be current before pixmaps are requested. User actions flow the other way, from card
 * and button signals straight into the model.
 */
#include "gallery/GalleryContent.h"

#include "gallery/AdaptiveGrid.h"
#include "gallery/CardPixmaps.h"
#include "gallery/GalleryEngine.h"
#include "gallery/GalleryCardView.h"
#include "gallery/PaintedButton.h"
#include "gallery/SkeletonBlock.h"
#include "platform/system/Translations.h"
#include "ui/AppIcon.h"
#include "ui/ContinuousRoundedRect.h"
#include "ui/CoolDarkPalette.h"
#include "ui/DecorationEffect.h"
#include "ui/ShadowPainter.h"
#include "ui/Typography.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace lunessa {

namespace P = CoolDarkPalette;

namespace {

// A placeholder card of the loading grid.
class SkeletonCard : public QWidget {
public:
    explicit SkeletonCard(QWidget* parent)
        : QWidget(parent)
        , m_picture(new SkeletonBlock(this))
        , m_bar(new SkeletonBlock(this))
    {
        m_picture->setCornerRadius(8);
        m_bar->setCornerRadius(7);
    }
    // Must agree with resizeEvent: a picture of width / 1.6, a gap of 8 and a bar of 14. A width
    // of 160 gives 100 + 8 + 14 = 122. It is static so that the grid's height callback can ask
    // without having a card.
    static int heightAt(int width) { return qRound(width / 1.6) + 8 + 14; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return heightAt(width); }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        const int pictureHeight = qRound(width() / 1.6);
        m_picture->setGeometry(0, 0, width(), pictureHeight);
        // The bar stops growing at 140 and shrinks with a narrower card, so it stays inside the
        // card.
        m_bar->setGeometry(0, pictureHeight + 8, std::min(140, width()), 14);
    }

private:
    SkeletonBlock* m_picture;
    SkeletonBlock* m_bar;
};

// A rounded tile with an icon in its middle (empty and no-match states).
class IconTile : public QWidget {
public:
    IconTile(int size, qreal radius, AppIcon icon, int iconSize, bool gradient, QWidget* parent)
        : QWidget(parent)
        , m_radius(radius)
        , m_icon(icon)
        , m_iconSize(iconSize)
        , m_gradient(gradient)
    {
        setFixedSize(size, size);
        if (gradient) {
            auto* effect = new DecorationEffect(this);
            // The extent is asked with the same radius and offset that the painting below uses.
            // Change the two together, or the room set aside by the outset no longer fits the
            // shadow that is drawn.
            const qreal reach = ShadowPainter::extent(18, {0, 6});
            effect->setOutset(QMarginsF(reach, reach, reach, reach));
            effect->setBehind([radius](QPainter& painter, const QRectF& rect) {
                ShadowPainter::paint(painter, continuousRoundedRect(rect, radius), P::black40, 18, {0, 6});
            });
            setGraphicsEffect(effect);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The inset by half a pixel puts the centre of the 1-pixel outline in the middle of a
        // pixel row, so the line stays crisp and inside the widget. A tile of 96 gets bounds from
        // 0.5 to 95.5 with the centre at 48, and an icon of 40 then spans 28 to 68.
        const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QPainterPath shape = continuousRoundedRect(bounds, m_radius);
        if (m_gradient) {
            QLinearGradient fill(bounds.topLeft(), bounds.bottomRight());
            fill.setColorAt(0, P::surface);
            fill.setColorAt(1, P::panel);
            painter.fillPath(shape, fill);
        } else {
            painter.fillPath(shape, P::surface);
        }
        painter.setPen(QPen(P::border, 1));
        painter.drawPath(shape);
        const QRectF icon(bounds.center().x() - m_iconSize / 2.0, bounds.center().y() - m_iconSize / 2.0, m_iconSize,
                          m_iconSize);
        iconImage(m_icon).paint(painter, icon, P::textTertiary);
    }

private:
    qreal m_radius;
    AppIcon m_icon;
    int m_iconSize;
    bool m_gradient;
};

// Plain text is set explicitly because a label's default format guesses, and could read a text
// with angle brackets as markup. The colour goes in through the WindowText role, which is the one
// QLabel draws its text with.
QLabel* makeText(const QString& text, const QFont& font, QColor colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

} // namespace

// Builds the pages first, then the pixmap source, then the model connections. syncList comes last
// because it runs through placeCards, which needs the scrollers, the grid and m_pixmaps to exist.
GalleryContent::GalleryContent(GalleryModel& model, QWidget* parent)
    : QStackedWidget(parent)
    , m_model(model)
{
    // The skeleton grid takes its height rule from SkeletonCard as the real grid does from
    // GalleryCardView. Its eight placeholders are handed over once with setItems, while the real
    // grid is given just a count and its cards are placed by placeCards.
    m_skeletonGrid = new AdaptiveGrid([](int width) { return SkeletonCard::heightAt(width); }, this);
    QList<QWidget*> placeholders;
    for (int i = 0; i < 8; ++i)
        placeholders.append(new SkeletonCard(m_skeletonGrid));
    m_skeletonGrid->setItems(placeholders);
    m_skeletonScroller = makeScroller(m_skeletonGrid);

    m_grid = new AdaptiveGrid([](int width) { return GalleryCardView::heightAt(width); }, this);
    connect(m_grid, &AdaptiveGrid::backgroundClicked, &m_model, &GalleryModel::tapBackground);
    connect(m_grid, &AdaptiveGrid::laidOut, this, &GalleryContent::placeCards);
    m_gridScroller = makeScroller(m_grid);
    // Scrolling changes which rows are in view without a new layout, so the scroll bar has to
    // trigger placeCards as well as laidOut.
    connect(m_gridScroller->verticalScrollBar(), &QScrollBar::valueChanged, this, &GalleryContent::placeCards);

    m_empty = makeEmptyState();
    m_noMatch = makeNoMatchState();
    addWidget(m_skeletonScroller);
    addWidget(m_empty);
    addWidget(m_noMatch);
    addWidget(m_gridScroller);

    m_pixmaps = new CardPixmaps(this);
    // The serial is passed to all existing cards, because no map from serial to card is kept here.
    // as_const keeps the loop from detaching the hash.
    connect(m_pixmaps, &CardPixmaps::decoded, this, [this](quint64 serial) {
        for (GalleryCardView* card : std::as_const(m_cards))
            card->previewDecoded(serial);
    });

    connect(&m_model, &GalleryModel::listChanged, this, &GalleryContent::syncList);
    // The page is settled first, since that decides which cards exist. syncCardStates then also
    // reaches a focused card kept outside the visible range, which placeCards moves but does not
    // give a new state.
    connect(&m_model, &GalleryModel::phaseChanged, this, [this] {
        syncState();
        syncCardStates();
    });
    connect(&m_model, &GalleryModel::cardsChanged, this, &GalleryContent::syncCardStates);
    connect(&m_model, &GalleryModel::previewChanged, this, &GalleryContent::syncPreview);
    syncList();
}

// The scroll area takes ownership of the grid. With a resizable widget the grid follows the
// viewport's width, so there is nothing to scroll sideways and the horizontal bar can stay off.
QScrollArea* GalleryContent::makeScroller(AdaptiveGrid* grid)
{
    auto* scroller = new QScrollArea(this);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setWidget(grid);
    QPalette palette = scroller->palette();
    palette.setColor(QPalette::Window, P::fieldBackground);
    scroller->setPalette(palette);
    scroller->viewport()->setAutoFillBackground(false);
    // This has to follow setWidget, which turns the widget's automatic background fill on.
    grid->setAutoFillBackground(false);
    return scroller;
}

// The stretches above and below the content share the spare height equally, which keeps the group
// vertically centred at any window size.
QWidget* GalleryContent::makeEmptyState()
{
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setSpacing(16);
    column->addStretch(1);
    column->addWidget(new IconTile(96, 24, AppIcon::image, 40, true, page), 0, Qt::AlignHCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(makeText(lunessa::tr("No wallpapers yet"), Typography::font(TextStyle::title2, QFont::DemiBold),
                              P::textPrimary, page));
    QLabel* body = makeText(lunessa::tr("Create your first wallpaper to spread an image across your monitors. "
                                        "Static, dynamic, and light/dark presets are all supported."),
                            Typography::font(TextStyle::body), P::textSecondary, page);
    body->setWordWrap(true);
    // Centred lines: a fixed width draws the same as "at most 360 wide"
    // and lets the label take the height its lines need.
    body->setFixedWidth(360);
    body->setFixedHeight(body->heightForWidth(360));
    texts->addWidget(body, 0, Qt::AlignHCenter);
    column->addLayout(texts);
    column->addSpacing(6);
    PaintedButton::Look look;
    look.fill = P::accent;
    look.cornerRadius = 8;
    look.shadow = P::withOpacity(P::accent, 0.32);
    look.shadowRadius = 12;
    look.shadowY = 4;
    look.icon = boldIconImage(AppIcon::plus);
    look.iconTint = P::textPrimary;
    look.font = Typography::font(TextStyle::body, QFont::DemiBold);
    look.textColour = P::textPrimary;
    look.horizontalPadding = 16;
    look.height = 34;
    m_emptyNewWallpaper = new PaintedButton(lunessa::tr("New Wallpaper"), look, page);
    column->addWidget(m_emptyNewWallpaper, 0, Qt::AlignHCenter);
    column->addStretch(1);
    connect(m_emptyNewWallpaper, &QAbstractButton::clicked, &m_model, &GalleryModel::newWallpaper);
    return page;
}

QWidget* GalleryContent::makeNoMatchState()
{
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setSpacing(12);
    column->addStretch(1);
    column->addWidget(new IconTile(64, 16, AppIcon::magnifyingGlass, 24, false, page), 0, Qt::AlignHCenter);
    column->addWidget(makeText(lunessa::tr("No matches"), Typography::font(TextStyle::title3, QFont::DemiBold),
                               P::textPrimary, page));
    // The text is not known yet, so just the width is fixed here. syncState sets the message and
    // the height that goes with it when the no-match page is shown.
    m_noMatchMessage = makeText(QString(), Typography::font(TextStyle::callout), P::textSecondary, page);
    m_noMatchMessage->setWordWrap(true);
    m_noMatchMessage->setFixedWidth(340);
    column->addWidget(m_noMatchMessage, 0, Qt::AlignHCenter);
    column->addSpacing(4);
    PaintedButton::Look look;
    look.fill = P::surface;
    look.border = P::border;
    look.cornerRadius = 7;
    look.font = Typography::font(TextStyle::callout, QFont::Medium);
    look.textColour = P::textPrimary;
    look.horizontalPadding = 14;
    look.height = 28;
    m_clearFilters = new PaintedButton(lunessa::tr("Clear filters"), look, page);
    column->addWidget(m_clearFilters, 0, Qt::AlignHCenter);
    column->addStretch(1);
    connect(m_clearFilters, &QAbstractButton::clicked, &m_model, &GalleryModel::clearFilters);
    return page;
}

// Makes a card as a child of the grid and registers it in m_cards. It is neither placed nor shown
// here: placeCards does both, and enters its index in m_cardIndex at the end of the pass.
GalleryCardView* GalleryContent::makeCard(const SavedPreset& preset)
{
    auto* card = new GalleryCardView(preset, m_model.cardState(preset), m_grid);
    card->setPixmapSource(m_pixmaps);
    // Each action works on the preset as the card shows it now.
    auto with = [this, card](void (GalleryModel::*action)(const SavedPreset&)) {
        // The card pointer is captured, not the preset, so a later setPreset is seen by the
        // handler. The connections belong to the card as sender and end when it is deleted, so the
        // pointer does not outlive it in them.
        return [this, card, action] { (m_model.*action)(card->preset()); };
    };
    connect(card, &GalleryCardView::tapped, this, with(&GalleryModel::tap));
    connect(card, &GalleryCardView::applyRequested, this, with(&GalleryModel::apply));
    connect(card, &GalleryCardView::editRequested, this, with(&GalleryModel::edit));
    connect(card, &GalleryCardView::duplicateRequested, this, with(&GalleryModel::duplicate));
    connect(card, &GalleryCardView::renameRequested, this, with(&GalleryModel::beginRename));
    connect(card, &GalleryCardView::revealRequested, this, with(&GalleryModel::revealInFileManager));
    connect(card, &GalleryCardView::exportRequested, this, with(&GalleryModel::requestExport));
    connect(card, &GalleryCardView::deleteRequested, this, with(&GalleryModel::requestDelete));
    m_cards.insert(preset.id, card);
    return card;
}

QList<GalleryCardView*> GalleryContent::cards() const
{
    // A QHash has no useful order, so the cards are paired with their placed indices and sorted by
    // them.
    QList<std::pair<int, GalleryCardView*>> placed;
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it)
        placed.append({m_cardIndex.value(it.key()), it.value()});
    std::sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<GalleryCardView*> list;
    for (const auto& [index, card] : placed)
        list.append(card);
    return list;
}

GalleryCardView* GalleryContent::cardFor(const QUuid& id) const
{
    // Gives a null pointer when the preset has no card, which is normal for rows far from the
    // view.
    return m_cards.value(id);
}

// Switches the page and then always runs placeCards. On a page other than the grid the range is
// empty, so this also drops the cards that are left, the focused one included.
void GalleryContent::syncState()
{
    m_shown = m_model.contentState();
    switch (m_shown) {
    case GalleryModel::ContentState::loading:
        setCurrentWidget(m_skeletonScroller);
        break;
    case GalleryModel::ContentState::empty:
        setCurrentWidget(m_empty);
        break;
    case GalleryModel::ContentState::noMatch:
        // The text must be set before the height is measured, since heightForWidth wraps the
        // current text. The label's width is already the fixed 340.
        m_noMatchMessage->setText(m_model.noMatchMessage());
        // The box layout would ask the height for its own width, not the label's.
        m_noMatchMessage->setFixedHeight(m_noMatchMessage->heightForWidth(m_noMatchMessage->width()));
        setCurrentWidget(m_noMatch);
        break;
    case GalleryModel::ContentState::grid:
        setCurrentWidget(m_gridScroller);
        break;
    }
    placeCards();
}

void GalleryContent::syncList()
{
    // The cards that stay keep their widgets; placeCards moves them to their new places.
    m_cardIndex.clear();
    m_grid->setCount(int(m_model.filteredPresets().size()));
    syncState();
}

// Refreshes the cards that exist; a preset without one gets its state when makeCard runs. The new
// states may carry other thumbnails, so the pixmaps are requested again afterwards.
void GalleryContent::syncCardStates()
{
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it)
        it.value()->setState(m_model.cardState(it.value()->preset()));
    requestPixmaps();
}

void GalleryContent::syncPreview(const QUuid& id)
{
    // A preview change for a preset without a card needs no work, because the card will read the
    // current state when it is made.
    if (GalleryCardView* card = m_cards.value(id)) {
        card->setState(m_model.cardState(card->preset()));
        requestPixmaps();
    }
}

void GalleryContent::requestPixmaps()
{
    // The cards in view first, then those of the rows around them.
    QList<GalleryThumbnail> wanted;
    wanted.reserve(m_cards.size());
    // Two passes over the same hash put the visible cards first. With m_inView at [4, 10), index 3
    // is skipped in the first pass and taken in the second, while index 4 is taken in the first.
    // Within a pass the order is that of the hash. Cards without a thumbnail are left out.
    for (bool inView : {true, false}) {
        for (auto it = m_cardIndex.cbegin(); it != m_cardIndex.cend(); ++it) {
            if ((it.value() >= m_inView.first && it.value() < m_inView.second) != inView)
                continue;
            if (GalleryCardView* card = m_cards.value(it.key()); card && !card->state().thumbnail.isNull())
                wanted.append(card->state().thumbnail);
        }
    }
    m_pixmaps->request(wanted);
}

// Works in three steps: find the index range, make or update the cards in it, then drop the
// others. The range stays empty while another page is current or the viewport has no height, so no
// cards are made then.
void GalleryContent::placeCards()
{
    const QList<SavedPreset>& shown = m_model.filteredPresets();
    std::pair<int, int> range{0, 0};
    m_inView = {0, 0};
    if (currentWidget() == m_gridScroller && m_gridScroller->viewport()->height() > 0) {
        const int top = m_gridScroller->verticalScrollBar()->value();
        // The last argument widens the range by two rows on both sides, so that cards are ready
        // before they scroll in; m_inView below is asked with 0 for the visible rows alone.
        range = m_grid->indicesIn(top, top + m_gridScroller->viewport()->height(), 2);
        // The grid's count may not match the list yet, for instance when the list has shrunk and
        // setCount has not run. A range of [0, 12) over 9 presets becomes [0, 9), which keeps
        // shown[i] within bounds.
        range.second = std::min(range.second, int(shown.size()));
        m_inView = m_grid->indicesIn(top, top + m_gridScroller->viewport()->height(), 0);
    }

    QHash<QUuid, int> placed;
    // The extra place is for the focused card, which may be kept from outside the range.
    placed.reserve(range.second - range.first + 1);
    for (int i = range.first; i < range.second; ++i) {
        const SavedPreset& preset = shown[i];
        GalleryCardView* card = m_cards.value(preset.id);
        if (!card) {
            card = makeCard(preset);
        } else {
            if (!(card->preset() == preset))
                card->setPreset(preset);
            card->setState(m_model.cardState(preset));
        }
        const QRect frame = m_grid->frameAt(i);
        if (card->geometry() != frame)
            card->setGeometry(frame);
        // A child added to a visible parent stays hidden until shown. Showing it after setGeometry
        // means it first appears in its proper place.
        if (card->isHidden())
            card->show();
        placed.insert(preset.id, i);
    }

    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (placed.contains(it.key())) {
            ++it;
            continue;
        }
        GalleryCardView* card = it.value();
        // The card with the keyboard focus stays, out of view, while its preset is shown.
        if (card->hasFocus() && currentWidget() == m_gridScroller) {
            // The index of the last pass is tried first and counts only if it still names this
            // preset. While scrolling it does, so the list is not searched; after syncList it is
            // missing and the search runs. A preset that was filtered out gives -1 and its card is
            // dropped.
            int index = m_cardIndex.value(it.key(), -1);
            if (index < 0 || index >= shown.size() || shown[index].id != it.key()) {
                const auto found = std::find_if(shown.cbegin(), shown.cend(),
                                                [&](const SavedPreset& preset) { return preset.id == it.key(); });
                index = found == shown.cend() ? -1 : int(found - shown.cbegin());
            }
            if (index >= 0) {
                card->setGeometry(m_grid->frameAt(index));
                placed.insert(it.key(), index);
                ++it;
                continue;
            }
        }
        // A card may be the sender of what led here: it goes once the event is done.
        card->hide();
        card->deleteLater();
        it = m_cards.erase(it);
    }
    // Replaced only now, because the loop above still reads the old indices. It must come before
    // requestPixmaps, which goes through the new ones.
    m_cardIndex = std::move(placed);
    requestPixmaps();
}

} // namespace lunessa
