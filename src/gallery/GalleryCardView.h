#pragma once

#include "gallery/GalleryCardState.h"
#include "model/SavedPreset.h"

#include <QColor>
#include <QPixmap>
#include <QWidget>

class QLabel;
class QMenu;
class QToolButton;
class QGraphicsOpacityEffect;
class QVariantAnimation;
class QTimer;

namespace lunessa {

class CardPixmaps;
class CoolDarkButton;
class DecorationEffect;
class HoverReader;
class SkeletonBlock;

// One preset in the gallery's grid: a 1.6 : 1 preview with the picture, the
// "Applied" badge and, while hovered, selected or focused, a bar with Apply,
// Edit and a menu of more actions; below it the name and a type badge. The
// card owns no data: the grid hands it the preset and its state and carries
// out what the card's signals ask for.
class GalleryCardView : public QWidget {
    Q_OBJECT

public:
    using State = GalleryCardState;

    enum class PreviewContent { thumbnail, skeleton, placeholder };

    // Border and shadow of the preview in the card's current state.
    struct Look {
        QColor border;
        qreal borderWidth = 1;
        QColor shadow;
        qreal shadowRadius = 14;
        qreal shadowY = 4;
        bool operator==(const Look&) const = default;
    };
    static Look lookFor(bool isActive, bool isSelected, bool isFocused);

    explicit GalleryCardView(const SavedPreset& preset, const State& state = {}, QWidget* parent = nullptr);

    const SavedPreset& preset() const { return m_preset; }
    void setPreset(const SavedPreset& preset);
    const State& state() const { return m_state; }
    void setState(const State& state);

    bool isHovering() const;
    bool showsActions() const;
    PreviewContent previewContent() const;
    Look look() const { return lookFor(m_state.isActive, m_state.isSelected, hasFocus()); }
    // The bar's Apply button (the bar is made when first asked for or shown).
    CoolDarkButton* applyButton();
    // The "More actions" button; none until the bar was first shown.
    QToolButton* moreButton() const;
    // The card's action menu (context menu), built fresh each time.
    QMenu* makeActionMenu(QWidget* parent, bool withApplyAndEdit);
    // Where the card takes its preview's pixels from: decoded there, off the
    // GUI thread, and drawn once there (previewDecoded). Without one the card
    // decodes its preview itself when it first draws it.
    void setPixmapSource(CardPixmaps* source);
    void previewDecoded(quint64 serial);

    // The card's height at a width (the same for every card).
    static int heightAt(int width);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return heightAt(width); }
    QSize sizeHint() const override;

Q_SIGNALS:
    void tapped();
    void applyRequested();
    void editRequested();
    void duplicateRequested();
    void renameRequested();
    void revealRequested();
    void exportRequested();
    void deleteRequested();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Preview;
    class AppliedBadge;
    class TypeBadge;
    void sync();
    void syncApplyButton();
    void makeActionBar();
    void addActions(QMenu* menu, bool withApplyAndEdit);
    void layoutChildren();
    friend class Preview;
    friend class AppliedBadge;

    static QIcon spinnerIcon(int step);

    // The pixels of the state's thumbnail, made when the card is first drawn
    // with it.
    const QPixmap& thumbnailPixmap();
    // Whether the pixels of the state's thumbnail are at hand (made or
    // taken from the source now if they can be).
    bool hasCurrentPixels();

    SavedPreset m_preset;
    State m_state;
    QPixmap m_thumbnailPixmap;
    quint64 m_pixmapSerial = 0; // the preview m_thumbnailPixmap shows
    CardPixmaps* m_pixmapSource = nullptr;
    QGraphicsOpacityEffect* m_actionOpacity = nullptr;
    QVariantAnimation* m_actionFade = nullptr;
    QVariantAnimation* m_badgeAnimation = nullptr;
    QTimer* m_spinnerTimer = nullptr;
    bool m_actionsShown = false;
    qreal m_badgePresence = 0;
    int m_spinnerStep = 0;
    HoverReader* m_hover = nullptr;
    Preview* m_preview = nullptr;
    SkeletonBlock* m_skeleton = nullptr;
    AppliedBadge* m_appliedBadge = nullptr;
    QWidget* m_actionBar = nullptr;
    CoolDarkButton* m_applyButton = nullptr;
    CoolDarkButton* m_editButton = nullptr;
    QToolButton* m_moreButton = nullptr;
    QLabel* m_name = nullptr;
    TypeBadge* m_badge = nullptr;
};

} // namespace lunessa
