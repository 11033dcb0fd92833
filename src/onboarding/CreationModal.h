#pragma once

#include "model/WallpaperType.h"
#include "onboarding/Transition.h"

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

class QLabel;

namespace lunessa {

class AppNavigation;
class CardEffect;
class CardRim;
class Caption;
class Clock;
class CloseButton;
class Footer;
class HeroView;
class KeyboardHandler;
class PillPicker;
class WallpaperManager;

// The first step of a new wallpaper: a card over the main window in which the
// user picks the wallpaper type over an animated illustration, then continues
// into the editor for a new, empty wallpaper of that type. It picks no images.
//
// Continue (button, Return, keypad Enter) hands the type to
// AppNavigation::beginCreation with no images; Cancel, Escape, the close
// button and a click on the dimmed backdrop only close it. Left and Right step
// through the types (wrapping). Every real change of type briefly shrinks the
// illustration's monitors to 96 % and eases them back, unless motion is
// reduced. The card fades, grows and rises into place over 0.34 s when shown.
//
// Made afresh for every showing: Dynamic selected. Covers its parent; the
// parent sizes it.
class CreationModal : public QWidget {
    Q_OBJECT
public:
    static constexpr int cardWidth = 600;
    static constexpr int heroHeight = 260;
    static constexpr int appearMs = 340;
    static constexpr int pulseDelayMs = 10;
    static constexpr int pulseMs = 260;
    static constexpr qreal pulseScale = 0.96;

    struct Options {
        Clock* clock = nullptr;                 // nullptr: the system clock
        std::optional<bool> reduceMotion;       // none: the desktop's setting
    };

    CreationModal(AppNavigation& navigation, WallpaperManager& manager, QWidget* parent = nullptr);
    CreationModal(AppNavigation& navigation, WallpaperManager& manager, Options options, QWidget* parent = nullptr);
    ~CreationModal() override;

    WallpaperType selectedType() const { return m_selectedType; }
    // The illustration's monitor scale now (1 at rest).
    qreal monitorScale() const;
    // 0 when the card starts to appear, 1 once it is in place.
    qreal appearProgress() const;
    bool reduceMotion() const { return m_reduceMotion; }

    // Selects the neighbouring type in the pill order (wrapping), animated, then pulses.
    void step(int delta);
    void pulseMonitors(WallpaperType from, WallpaperType to);
    // Continue: a new editor of the selected type, without images.
    void confirmType();
    // Closes the modal; nothing else changes.
    void dismissModal();

    QWidget* card() const { return m_card; }
    HeroView* hero() const { return m_hero; }
    PillPicker* pillPicker() const { return m_pills; }
    Caption* caption() const { return m_caption; }
    Footer* footer() const { return m_footer; }
    KeyboardHandler* keyboardHandler() const { return m_keys; }
    CloseButton* closeButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void setSelectedType(WallpaperType type);
    void layoutCard();
    void captureBackdrop();
    // Where the card's shadow reaches, in the modal's coordinates.
    QRect cardShadowRect() const;
    void tick();
    void startFrames();
    qint64 nowMs() const;

    AppNavigation& m_navigation;
    WallpaperManager& m_manager;
    Clock& m_clock;
    bool m_reduceMotion;
    WallpaperType m_selectedType = WallpaperType::dynamic;
    Transition m_monitorScale{1.0};
    Transition m_appear{0.0};
    bool m_hasAppeared = false;
    bool m_backdropPressed = false;
    QImage m_backdrop;
    QTimer m_frames;

    QWidget* m_card = nullptr;
    CardEffect* m_cardEffect = nullptr; // only while the card appears
    CardRim* m_rim = nullptr;
    HeroView* m_hero = nullptr;
    PillPicker* m_pills = nullptr;
    Caption* m_caption = nullptr;
    Footer* m_footer = nullptr;
    KeyboardHandler* m_keys = nullptr;
    CloseButton* m_close = nullptr;
};

} // namespace lunessa
