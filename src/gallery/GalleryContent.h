#pragma once

#include "gallery/GalleryModel.h"

#include <QHash>
#include <QStackedWidget>
#include <QUuid>

class QLabel;
class QScrollArea;

namespace lunessa {

class AdaptiveGrid;
class CardPixmaps;
class GalleryCardView;
class PaintedButton;

// The gallery's content area: the loading grid of eight shimmering
// placeholders, the empty-library state, the no-match state or the grid of
// preset cards, whichever the model's state calls for. The grid is lazy:
// cards exist only for the rows in view and a couple of rows around them,
// made as rows scroll into view and dropped (with their hover and focus) as
// they leave; a card keeps its widget across changes of the list while it
// stays in view, and the card with the keyboard focus stays while its preset
// is shown.
class GalleryContent : public QStackedWidget {
    Q_OBJECT

public:
    explicit GalleryContent(GalleryModel& model, QWidget* parent = nullptr);

    GalleryModel::ContentState shownState() const { return m_shown; }
    // The cards that exist now, in the grid's order.
    QList<GalleryCardView*> cards() const;
    // The card of a preset when it exists (its row is in view or near it).
    GalleryCardView* cardFor(const QUuid& id) const;
    QScrollArea* gridScroller() const { return m_gridScroller; }
    AdaptiveGrid* grid() const { return m_grid; }
    AdaptiveGrid* skeletonGrid() const { return m_skeletonGrid; }
    // Decodes the cards' previews.
    CardPixmaps* pixmaps() const { return m_pixmaps; }
    QLabel* noMatchMessageLabel() const { return m_noMatchMessage; }
    PaintedButton* clearFiltersButton() const { return m_clearFilters; }
    PaintedButton* emptyNewWallpaperButton() const { return m_emptyNewWallpaper; }
    void sync();

private:
    QScrollArea* makeScroller(AdaptiveGrid* grid);
    QWidget* makeEmptyState();
    QWidget* makeNoMatchState();
    GalleryCardView* makeCard(const SavedPreset& preset);
    void syncState();
    void syncList();
    void syncCardStates();
    void syncPreview(const QUuid& id);
    // Asks for the pixels of the cards' previews, those in view first.
    void requestPixmaps();
    // Makes, places and drops cards for the rows in view.
    void placeCards();

    GalleryModel& m_model;
    GalleryModel::ContentState m_shown = GalleryModel::ContentState::loading;
    AdaptiveGrid* m_grid = nullptr;
    AdaptiveGrid* m_skeletonGrid = nullptr;
    QScrollArea* m_gridScroller = nullptr;
    QScrollArea* m_skeletonScroller = nullptr;
    QWidget* m_empty = nullptr;
    QWidget* m_noMatch = nullptr;
    QLabel* m_noMatchMessage = nullptr;
    PaintedButton* m_clearFilters = nullptr;
    PaintedButton* m_emptyNewWallpaper = nullptr;
    // The cards that exist, by preset id, and the index each was placed at.
    QHash<QUuid, GalleryCardView*> m_cards;
    QHash<QUuid, int> m_cardIndex;
    // The indices [first, last) of the items in view.
    std::pair<int, int> m_inView{0, 0};
    CardPixmaps* m_pixmaps = nullptr;
};

} // namespace lunessa
