#pragma once

#include "platform/screens/DisplayServices.h"
#include "platform/screens/ScreenSource.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

class QEvent;
class QWidget;

namespace lunessa {

class ArrangementPatternView;

// The arrangement test: while it runs, every connected display is covered by a
// frameless full-screen window showing the test pattern for that display
// (ArrangementPatternView). The user selects a display with a click or Tab and
// moves it with the arrow keys (1 point, 10 with Shift); each move is applied
// to the live configuration for the session. Return ends the run and, when
// something moved, stores the arrangement permanently; Escape ends it and puts
// the displays back where they stood at the start.
//
// Two spaces meet here, both in points:
// - the screen-frame space of ScreenSource (y up, origin at the main display's
//   lower-left corner): Screen::frame and pointer();
// - the display-configuration space of DisplayServices (y down, origin at the
//   main display's upper-left corner): originalOrigins() and every origin or
//   offset handed to DisplayConfigurator.
// The main display is the first screen of the screen list.
//
// How to use it (the Displays tab owns one for its lifetime):
//     auto* test = new ArrangementTest(*manager.services().screens,
//                                      *manager.services().displayServices, this);
//     test->setOnFinish([](bool storedNewArrangement) { ... });
//     connect(test, &ArrangementTest::isRunningChanged, button, [=](bool running) { button->setDisabled(running); });
//     connect(button, &QPushButton::clicked, test, &ArrangementTest::start);
// onFinish is called once at the end of every run, after the windows are gone,
// with true only when the run was kept, a display moved and the new arrangement
// was stored. Both services must outlive the controller.
//
// GUI thread only. Destroying the controller closes its windows without
// calling onFinish and without touching the display configuration.
class ArrangementTest : public QObject {
    Q_OBJECT
public:
    // One display as the test sees it; compared field by field.
    struct Screen {
        DisplayID id = 0;
        QString name;   // the screen's name as the platform shows it
        QRectF frame;   // screen-frame space, y up
        bool isMain = false;

        bool operator==(const Screen&) const = default;

        // None for a screen that carries no display number.
        static std::optional<Screen> fromScreenInfo(const ScreenInfo& info, DisplayID mainDisplayID);
    };

    using FinishHandler = std::function<void(bool storedNewArrangement)>;
    // The pointer's position in Qt's global (logical, y down) coordinates.
    using PointerSource = std::function<QPointF()>;

private:
    Q_PROPERTY(QList<lunessa::ArrangementTest::Screen> screens READ screens NOTIFY screensChanged)
    Q_PROPERTY(QPointF pointer READ pointer NOTIFY pointerChanged)
    Q_PROPERTY(std::optional<lunessa::DisplayID> selectedID READ selectedID NOTIFY selectedIDChanged)
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(bool hasMoved READ hasMoved NOTIFY hasMovedChanged)

public:
    ArrangementTest(ScreenSource& screenSource, DisplayServices& displayServices, QObject* parent = nullptr);
    ~ArrangementTest() override;

    // ---- Observed state ----
    const QList<Screen>& screens() const { return m_screens; }
    // The last known pointer position, screen-frame space.
    QPointF pointer() const { return m_pointer; }
    // The display the arrow keys move; never the main display.
    std::optional<DisplayID> selectedID() const { return m_selectedID; }
    bool isRunning() const { return m_isRunning; }
    // True once a move of this run changed a display's origin.
    bool hasMoved() const { return m_hasMoved; }

    // Kept across runs; replacing it always announces onFinishChanged.
    void setOnFinish(FinishHandler handler);
    const FinishHandler& onFinish() const { return m_onFinish; }

    // ---- Run state ----
    // The window covering each display.
    QHash<DisplayID, ArrangementPatternView*> windows() const { return m_windows; }
    // The display-configuration origins when the run started.
    const QMap<DisplayID, QPointF>& originalOrigins() const { return m_originalOrigins; }
    // Whether keyboard and mouse events of the application reach handleEvent().
    bool isMonitoringEvents() const { return m_isMonitoringEvents; }
    // Whether screen changes reload the screens.
    bool isWatchingScreens() const { return bool(m_screenWatch); }

    // Replaces where the pointer position comes from (default: QCursor::pos()).
    void setPointerSource(PointerSource source);

    // ---- Operations ----
    // Begins a run; nothing while one is going on.
    void start();
    // Ends a run (keep: store the arrangement; otherwise put it back); nothing when idle.
    void finish(bool keep);
    // Reads the screens again and brings screens, pointer, windows and the selection up to date.
    void reloadScreens();
    // One keyboard or mouse event of the application; whether it passes on
    // (false: the test consumed it).
    bool handleEvent(QEvent* event);
    // Moves the selected display; dy > 0 moves it up.
    void moveSelected(double dx, double dy);
    // Selects a display other than the main display; anything else changes nothing.
    void selectDisplay(DisplayID id);
    // Selects the next display that is not the main display, in screen order.
    void selectNextDisplay();

Q_SIGNALS:
    void screensChanged();
    void pointerChanged(QPointF pointer);
    void selectedIDChanged();
    void isRunningChanged(bool isRunning);
    void hasMovedChanged(bool hasMoved);
    void onFinishChanged();
    void windowsChanged();
    void originalOriginsChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setScreens(const QList<Screen>& value);
    void setPointer(QPointF value);
    void setSelectedID(std::optional<DisplayID> value);
    void setIsRunning(bool value);
    void setHasMoved(bool value);
    void setOriginalOrigins(const QMap<DisplayID, QPointF>& value);

    // The pointer in screen-frame space, from the pointer source.
    QPointF currentPointer() const;
    std::optional<DisplayID> firstSelectableDisplay() const;
    ArrangementPatternView* createWindow(DisplayID id);
    void placeWindow(ArrangementPatternView* window, const ScreenInfo& info);
    void showWindow(ArrangementPatternView* window);
    void closeWindow(ArrangementPatternView* window);

    ScreenSource& m_screenSource;
    DisplayServices& m_displayServices;
    PointerSource m_pointerSource;

    QList<Screen> m_screens;
    QPointF m_pointer;
    std::optional<DisplayID> m_selectedID;
    bool m_isRunning = false;
    bool m_hasMoved = false;
    FinishHandler m_onFinish;
    QHash<DisplayID, ArrangementPatternView*> m_windows;
    QMap<DisplayID, QPointF> m_originalOrigins;
    bool m_isMonitoringEvents = false;
    QMetaObject::Connection m_screenWatch;
    // The main screen's rectangle in the platform's own y-down space, for
    // turning window-system positions into screen-frame positions.
    QRectF m_mainNativeRect;
    QRectF m_mainFrame;
};

} // namespace lunessa
