#pragma once

#include "onboarding/Transition.h"

#include <QList>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QGraphicsOpacityEffect;

namespace lunessa {

class AppNavigation;
class AppSettings;
class Clock;
class DropZone;

// The first-run wizard, shown instead of the gallery until it is completed:
// a welcome step with a small two-monitor picture and the number of connected
// displays, then a step on which the user drops image files or picks them in
// a file dialog. Choosing images ends it: it is marked completed and the
// images go to the editor for a new wallpaper, Static for one image and
// Dynamic for more. There is no way to skip it.
class WizardView : public QWidget {
    Q_OBJECT
public:
    // Asks the user for image files; none when cancelled.
    using ImageChooser = std::function<std::optional<QList<QUrl>>(QWidget* parent)>;

    struct Options {
        // The number of displays shown on the welcome step; none: the screens
        // connected when the wizard is made (it is not updated later).
        std::optional<int> displayCount;
        Clock* clock = nullptr;       // nullptr: the system clock
        ImageChooser chooseImages;    // empty: a file dialog
    };

    WizardView(AppNavigation& navigation, AppSettings& settings, QWidget* parent = nullptr);
    WizardView(AppNavigation& navigation, AppSettings& settings, const Options& options, QWidget* parent = nullptr);

    int step() const { return m_step; }
    void setStep(int step);
    int displayCount() const { return m_displayCount; }

    // Hands the images over: nothing for an empty list; otherwise marks the
    // wizard completed and opens a new editor with them as pending images.
    void finish(const QList<QUrl>& urls);
    // The drop zone's click: the file dialog, then finish() with what was chosen.
    void openImagesPanel();
    // Takes a drop when at least one dropped file is an image.
    bool handleDrop(const QList<QUrl>& urls);

    QAbstractButton* continueButton() const { return m_continue; }
    QAbstractButton* backButton() const { return m_back; }
    DropZone* dropZone() const { return m_dropZone; }
    QString displayCountLabel() const;
    // The indicator bar's colour for step 1 or 2.
    QColor indicatorColour(int bar) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showStep();

    AppNavigation& m_navigation;
    AppSettings& m_settings;
    Clock& m_clock;
    ImageChooser m_chooseImages;
    int m_step = 1;
    int m_displayCount = 0;
    QWidget* m_welcome = nullptr;
    QWidget* m_images = nullptr;
    DropZone* m_dropZone = nullptr;
    QAbstractButton* m_continue = nullptr;
    QAbstractButton* m_back = nullptr;
    QGraphicsOpacityEffect* m_fade = nullptr;
    Transition m_fadeIn{1.0};
    QTimer m_frames;
};

} // namespace lunessa
