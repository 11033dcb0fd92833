#pragma once

#include "gallery/GalleryModel.h"

#include <QHash>
#include <QStackedWidget>
#include <QUuid>

class QLabel;
class QScrollArea;

namespace lunessa {

class AdaptiveGrid;
class GalleryCardView;
class PaintedButton;

// The gallery's content area: the loading grid of eight shimmering
// placeholders, the empty-library state, the no-match state or the grid of
// preset cards, whichever the model's state calls for. Cards are kept by
// preset id across changes of the list, so they keep their hover and focus.
class GalleryContent : public QStackedWidget {
    Q_OBJECT

public:
    explicit GalleryContent(GalleryModel& model, QWidget* parent = nullptr);

    GalleryModel::ContentState shownState() const { return m_shown; }
    // The cards now in the grid, in order (made now if they were put off).
    QList<GalleryCardView*> cards();
    GalleryCardView* cardFor(const QUuid& id);
    AdaptiveGrid* grid() const { return m_grid; }
    AdaptiveGrid* skeletonGrid() const { return m_skeletonGrid; }
    QLabel* noMatchMessageLabel() const { return m_noMatchMessage; }
    PaintedButton* clearFiltersButton() const { return m_clearFilters; }
    PaintedButton* emptyNewWallpaperButton() const { return m_emptyNewWallpaper; }
    void sync();

private:
    QScrollArea* makeScroller(AdaptiveGrid* grid);
    QWidget* makeEmptyState();
    QWidget* makeNoMatchState();
    GalleryCardView* makeCard(const SavedPreset& preset);
    void syncCards();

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
    QHash<QUuid, GalleryCardView*> m_cards;
    // While the loading grid shows the window's first frame, the cards wait
    // for that frame: it does not show them, and a large library has many.
    bool m_cardsMade = false;
    bool m_cardsScheduled = false;
};

} // namespace lunessa
