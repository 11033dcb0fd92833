/*
 * Runs a live test of the display arrangement, with one window on each display and the keyboard
 * moving the selected one. start() records the original origins, builds the windows through
 * reloadScreens() and then filters the whole application's events. Those pass from eventFilter()
 * to handleEvent(), which selects, moves or finishes. A move goes to the display configuration and
 * not into the stored screen list; frames change on screen only when the screen source signals and
 * reloadScreens() reads it again. finish() stores or undoes the moves, takes everything down and
 * reports the result last.
 */
#include "settings/ArrangementTest.h"

#include "displays/DisplayConfigurator.h"
#include "platform/system/Log.h"
#include "settings/ArrangementPatternView.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QScreen>
#include <QSet>
#include <QWindow>

namespace lunessa {

namespace {

// The screen's rectangle in the platform's own y-down space. Screen lists made
// by hand may leave it empty; it then follows from the frame, with the main
// display's upper-left corner at (0, 0).
QRectF nativeRectOf(const ScreenInfo& info, const QRectF& mainNative, const QRectF& mainFrame)
{
    if (!info.nativeRect.isEmpty())
        return QRectF(info.nativeRect);
    // Frames have y pointing up, so the distance between the upper edges gives the native y. With
    // a main display of 1920 by 1080 at (0, 0) and a frame at (1920, 200) sized 1280 by 720, the
    // upper edges are at 1080 and 920, which gives a native position of (1920, 160).
    return QRectF(mainNative.x() + info.frame.x() - mainFrame.x(),
                  mainNative.y() + mainFrame.bottom() - info.frame.bottom(), info.frame.width(),
                  info.frame.height());
}

// The Qt screen showing this display, if Qt has one for it.
QScreen* qtScreenFor(const ScreenInfo& info, const QRectF& nativeRect)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    // The connector name is the surer match and is tried first. If no Qt screen carries it, the
    // search goes on by geometry.
    if (!info.connectorName.isEmpty()) {
        for (QScreen* screen : screens)
            if (screen->name() == info.connectorName)
                return screen;
    }
    for (QScreen* screen : screens) {
        // Compares the corner as it is but the size in pixels, since Qt divides a screen's size by
        // its scale: 1920 by 1080 at a ratio of 2 matches a native size of 3840 by 2160. Rounding
        // both sizes absorbs fractions from uneven ratios.
        const QRect g = screen->geometry();
        const QSizeF pixels = QSizeF(g.size()) * screen->devicePixelRatio();
        if (QPointF(g.topLeft()) == nativeRect.topLeft() && pixels.toSize() == nativeRect.size().toSize())
            return screen;
    }
    return nullptr;
}

// The keys the test acts on; the step is taken from the modifiers.
enum class KeyAction { None, Keep, Cancel, Next, Left, Right, Down, Up };

KeyAction keyAction(int key)
{
    // Both the shortcut check and the key handling use this table, so a key added here is also
    // kept away from the shortcuts of other windows.
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: // keypad
        return KeyAction::Keep;
    case Qt::Key_Escape:
        return KeyAction::Cancel;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: // Tab with Shift; modifiers only change the step
        return KeyAction::Next;
    case Qt::Key_Left:
        return KeyAction::Left;
    case Qt::Key_Right:
        return KeyAction::Right;
    case Qt::Key_Down:
        return KeyAction::Down;
    case Qt::Key_Up:
        return KeyAction::Up;
    default:
        return KeyAction::None;
    }
}

} // namespace

std::optional<ArrangementTest::Screen> ArrangementTest::Screen::fromScreenInfo(const ScreenInfo& info,
                                                                             DisplayID mainDisplayID)
{
    // An id of 0 stands for no display and never enters the screen list through here;
    // selectNextDisplay() relies on that when it uses 0 for "nothing selected".
    if (info.displayID == 0)
        return std::nullopt;
    return Screen{info.displayID, info.localizedName, info.frame, info.displayID == mainDisplayID};
}

ArrangementTest::ArrangementTest(ScreenSource& screenSource, DisplayServices& displayServices, QObject* parent)
    : QObject(parent), m_screenSource(screenSource), m_displayServices(displayServices)
{
}

ArrangementTest::~ArrangementTest()
{
    if (m_isMonitoringEvents)
        qApp->removeEventFilter(this);
    disconnect(m_screenWatch);
    // The windows refer to this controller; they go with it.
    const auto windows = m_windows;
    // The map is emptied before the windows go, so nothing that runs during their destruction can
    // find a half-deleted one in it. They are deleted directly and not through closeWindow(),
    // whose deferred deletion would let them outlive the controller they refer to.
    m_windows.clear();
    for (ArrangementPatternView* window : windows)
        delete window;
}

// ---- Observed state ----

void ArrangementTest::setScreens(const QList<Screen>& value)
{
    // The setters that compare first keep repeated reloads and pointer reads from causing needless
    // repaints. The value is stored before the signal goes out, so a slot that reads it back gets
    // the new one.
    if (m_screens == value)
        return;
    m_screens = value;
    Q_EMIT screensChanged();
}

void ArrangementTest::setPointer(QPointF value)
{
    if (m_pointer == value)
        return;
    m_pointer = value;
    Q_EMIT pointerChanged(value);
}

void ArrangementTest::setSelectedID(std::optional<DisplayID> value)
{
    if (m_selectedID == value)
        return;
    m_selectedID = value;
    Q_EMIT selectedIDChanged();
}

void ArrangementTest::setIsRunning(bool value)
{
    if (m_isRunning == value)
        return;
    m_isRunning = value;
    Q_EMIT isRunningChanged(value);
}

void ArrangementTest::setHasMoved(bool value)
{
    if (m_hasMoved == value)
        return;
    m_hasMoved = value;
    Q_EMIT hasMovedChanged(value);
}

void ArrangementTest::setOnFinish(FinishHandler handler)
{
    // Signals on each call, as there is no comparison with the previous handler.
    m_onFinish = std::move(handler);
    Q_EMIT onFinishChanged();
}

void ArrangementTest::setOriginalOrigins(const QMap<DisplayID, QPointF>& value)
{
    if (m_originalOrigins == value)
        return;
    m_originalOrigins = value;
    Q_EMIT originalOriginsChanged();
}

void ArrangementTest::setPointerSource(PointerSource source)
{
    // An empty source brings back the real cursor position, see currentPointer().
    m_pointerSource = std::move(source);
}

QPointF ArrangementTest::currentPointer() const
{
    QPointF p = m_pointerSource ? m_pointerSource() : QPointF(QCursor::pos());
    // On X11 the screen list is in the root window's pixels, while Qt scales
    // each screen about its upper-left corner.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        // Undoes Qt's scaling about the screen's corner. With the corner at (1920, 0) and a ratio
        // of 2, a position of (2020, 50) becomes (2120, 100) in root window pixels.
        if (QScreen* screen = QGuiApplication::screenAt(p.toPoint()); screen && screen->devicePixelRatio() != 1) {
            const QPointF corner = screen->geometry().topLeft();
            p = corner + (p - corner) * screen->devicePixelRatio();
        }
    }
    // Turns native coordinates into ones measured from the main display's lower-left corner with y
    // up: for a main display of 1920 by 1080 at (0, 0), (2120, 100) becomes (2120, 980). The main
    // display's native rectangle must therefore be up to date before this is called.
    return QPointF(p.x() - m_mainNativeRect.x(), m_mainNativeRect.bottom() - p.y());
}

std::optional<DisplayID> ArrangementTest::firstSelectableDisplay() const
{
    // The main display cannot be selected, so with a single display there is no selection at all.
    for (const Screen& screen : m_screens)
        if (!screen.isMain)
            return screen.id;
    return std::nullopt;
}

// ---- Windows ----

ArrangementPatternView* ArrangementTest::createWindow(DisplayID id)
{
    // The window has no parent; m_windows holds it until closeWindow() or the destructor disposes
    // of it.
    auto* window = new ArrangementPatternView(*this, id);
    window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Closing a window must not delete it, or m_windows would be left with a dangling pointer.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setAttribute(Qt::WA_OpaquePaintEvent);
    window->setMouseTracking(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, Qt::black);
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    return window;
}

void ArrangementTest::placeWindow(ArrangementPatternView* window, const ScreenInfo& info)
{
    const QRectF native = nativeRectOf(info, m_mainNativeRect, m_mainFrame);
    QScreen* screen = qtScreenFor(info, native);
    // showWindow() reads this flag to choose between full screen and a plain window, so a window
    // has to be placed before it is shown.
    window->setCoversQtScreen(screen != nullptr);
    if (screen) {
        window->setScreen(screen);
        window->setGeometry(screen->geometry());
    } else {
        // Without a Qt screen there is no scaled geometry to use, so the native rectangle serves
        // as it is.
        window->setGeometry(native.toRect());
    }
    window->update();
}

void ArrangementTest::showWindow(ArrangementPatternView* window)
{
    // A window shown for the first time comes up in front of the others.
    const bool wasVisible = window->isVisible();
    if (window->coversQtScreen())
        window->showFullScreen();
    else
        window->show();
    // A window that was already visible is brought to the front again on each reload.
    if (wasVisible)
        window->raise();
}

void ArrangementTest::closeWindow(ArrangementPatternView* window)
{
    // The window may be the one whose button ended the run: it goes once the
    // event that ended it has been handled.
    window->hide();
    window->deleteLater();
}

// ---- Operations ----

void ArrangementTest::reloadScreens()
{
    const QList<ScreenInfo> infos = m_screenSource.screens();
    // The first entry of the source's list counts as the main display.
    const DisplayID mainID = infos.isEmpty() ? 0 : infos.first().displayID;

    QList<Screen> screens;
    QList<ScreenInfo> shown;
    for (const ScreenInfo& info : infos) {
        if (auto screen = Screen::fromScreenInfo(info, mainID)) {
            screens.append(*screen);
            shown.append(info);
        }
    }
    // With an empty list the last known main rectangles stay, while the windows below are closed
    // and the selection is cleared. They are set before the pointer is read and the windows are
    // placed, because both calculations use them.
    if (!infos.isEmpty()) {
        const ScreenInfo& main = infos.first();
        m_mainFrame = main.frame;
        m_mainNativeRect = main.nativeRect.isEmpty() ? QRectF(QPointF(0, 0), main.frame.size()) : QRectF(main.nativeRect);
    }
    // The list is stored before any window is made, since a new window looks up its own entry in
    // its constructor.
    setScreens(screens);
    setPointer(currentPointer());

    QSet<DisplayID> live;
    for (const Screen& screen : screens)
        live.insert(screen.id);

    bool windowsChanged = false;
    // Windows of displays that have gone are closed first. erase() returns the next valid
    // iterator, so the loop advances by itself only when nothing was removed.
    for (auto it = m_windows.begin(); it != m_windows.end();) {
        if (!live.contains(it.key())) {
            closeWindow(it.value());
            it = m_windows.erase(it);
            windowsChanged = true;
        } else {
            ++it;
        }
    }
    // Entries without a display id were left out of both lists alike, so screens[i] and shown[i]
    // describe the same display.
    for (qsizetype i = 0; i < screens.size(); ++i) {
        const DisplayID id = screens[i].id;
        ArrangementPatternView* window = m_windows.value(id);
        if (!window) {
            window = createWindow(id);
            m_windows.insert(id, window);
            windowsChanged = true;
        }
        placeWindow(window, shown[i]);
        if (m_isRunning)
            showWindow(window);
    }
    // The local flag has the same name as the signal, hence the explicit this.
    if (windowsChanged)
        Q_EMIT this->windowsChanged();

    // A selection whose display has gone falls to the first display that is not the main one, or
    // to none.
    if (m_selectedID && !live.contains(*m_selectedID))
        setSelectedID(firstSelectableDisplay());
}

void ArrangementTest::start()
{
    if (m_isRunning)
        return;
    // Must come before reloadScreens(), which shows the windows only while the test is running.
    setIsRunning(true);
    setHasMoved(false);
    // Taken before any move is possible; finish(false) puts the displays back to these origins.
    setOriginalOrigins(DisplayConfigurator::currentDisplayOrigins(m_displayServices));
    reloadScreens(); // also reads the pointer, and shows every window in front
    setSelectedID(firstSelectableDisplay());

    // Gives the keyboard to the selected display's window, or to the first display's window when
    // nothing can be selected, so Return and Escape still arrive with a single display.
    ArrangementPatternView* key = nullptr;
    if (m_selectedID)
        key = m_windows.value(*m_selectedID);
    else if (!m_screens.isEmpty())
        key = m_windows.value(m_screens.first().id);
    if (key) {
        key->activateWindow();
        key->setFocus(Qt::ActiveWindowFocusReason);
    }

    qApp->installEventFilter(this);
    m_isMonitoringEvents = true;
    // Connected only now, after the direct call above, so later changes to the screens rebuild the
    // windows.
    m_screenWatch = connect(&m_screenSource, &ScreenSource::screensChanged, this, &ArrangementTest::reloadScreens);
}

void ArrangementTest::finish(bool keep)
{
    if (!m_isRunning)
        return;

    // Without a successful move there is nothing to store or undo, and the configuration is left
    // alone.
    bool stored = false;
    if (m_hasMoved) {
        if (keep) {
            // Keeping reads the origins as they are now and writes those, not the sum of the steps
            // taken, since the system may have placed a display elsewhere than asked.
            const DisplayConfigurator::Origins live = DisplayConfigurator::currentDisplayOrigins(m_displayServices);
            if (live.isEmpty())
                qCWarning(lcDisplays) << "The display arrangement could not be read, so it was not stored";
            else
                stored = DisplayConfigurator::setDisplayOrigins(m_displayServices, live, true);
        } else {
            // Only displays still connected can go back: one that has gone
            // would make the whole transaction fail.
            DisplayConfigurator::Origins restore;
            const QList<DisplayID> active = DisplayConfigurator::activeDisplayIDs(m_displayServices);
            // If displays 1 and 2 were recorded and only 1 is still active, only 1 is put back.
            for (auto it = m_originalOrigins.constBegin(); it != m_originalOrigins.constEnd(); ++it)
                if (active.contains(it.key()))
                    restore.insert(it.key(), it.value());
            if (!restore.isEmpty() && !DisplayConfigurator::setDisplayOrigins(m_displayServices, restore, false))
                qCWarning(lcDisplays) << "The displays could not be put back where they stood";
        }
    }
    // The handler hears true only if something moved and was stored. Choosing to keep an
    // arrangement that was not changed reports false.
    const bool kept = keep && m_hasMoved && stored;

    // The event filter and the screen watch go before the windows do; a late screen change could
    // otherwise make new windows for a test that is ending.
    if (m_isMonitoringEvents) {
        qApp->removeEventFilter(this);
        m_isMonitoringEvents = false;
    }
    disconnect(m_screenWatch);
    m_screenWatch = {};

    if (!m_windows.isEmpty()) {
        for (ArrangementPatternView* window : std::as_const(m_windows))
            closeWindow(window);
        m_windows.clear();
        Q_EMIT windowsChanged();
    }
    setIsRunning(false);

    // Called last, when the windows are gone from the map and the test no longer counts as
    // running, so the handler can start another run.
    if (m_onFinish) {
        const FinishHandler handler = m_onFinish; // the handler may replace itself
        handler(kept);
    }
}

bool ArrangementTest::handleEvent(QEvent* event)
{
    // Returns true when the event should travel on to its widget and false when the test has used
    // it up. Mouse events are passed on, otherwise the panel's buttons would get no clicks.
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return true;
        setPointer(currentPointer());
        for (const Screen& screen : std::as_const(m_screens)) {
            // The right and bottom() edges are left out, so a point on a common border belongs to
            // one display: with frames from 0 to 1920 and from 1920 to 3200, x 1920 selects the
            // second.
            const QRectF& f = screen.frame;
            if (m_pointer.x() >= f.left() && m_pointer.x() < f.right() && m_pointer.y() >= f.top()
                && m_pointer.y() < f.bottom()) {
                selectDisplay(screen.id);
                break;
            }
        }
        return true;
    }
    case QEvent::MouseMove:
        setPointer(currentPointer());
        return true;
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // A held arrow key arrives as repeated presses, and each of them moves the display by one
        // step.
        const double step = key->modifiers().testFlag(Qt::ShiftModifier) ? 10 : 1;
        switch (keyAction(key->key())) {
        case KeyAction::None:
            return true;
        case KeyAction::Keep:
            finish(true);
            break;
        case KeyAction::Cancel:
            finish(false);
            break;
        case KeyAction::Next:
            selectNextDisplay();
            break;
        // Directions are given with y up here, as in the frames; moveSelected() turns them round.
        case KeyAction::Left:
            moveSelected(-step, 0);
            break;
        case KeyAction::Right:
            moveSelected(step, 0);
            break;
        case KeyAction::Down:
            moveSelected(0, -step);
            break;
        case KeyAction::Up:
            moveSelected(0, step);
            break;
        }
        return false;
    }
    default:
        return true;
    }
}

bool ArrangementTest::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_isRunning)
        return false;
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // The test's keys are not shortcuts of any other window while it runs.
        if (keyAction(static_cast<QKeyEvent*>(event)->key()) != KeyAction::None) {
            event->accept();
            return true;
        }
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
        // An application filter sees an input event once for the window and
        // again for each widget it is passed to; act on the window's copy.
        if (!qobject_cast<QWindow*>(watched))
            return false;
        // The two results have opposite meanings: handleEvent() says whether to pass the event on,
        // while a filter returns true to stop it.
        return !handleEvent(event);
    default:
        return false;
    }
}

void ArrangementTest::moveSelected(double dx, double dy)
{
    // Shift with Up comes in as (0, 10) and goes to the configuration as (0, -10). Only a nudge
    // that reports success marks the arrangement as moved, which decides whether finish() has any
    // work to do.
    if (!m_selectedID)
        return;
    // The configuration space points down: up is towards smaller y.
    if (DisplayConfigurator::nudgeDisplay(m_displayServices, *m_selectedID, dx, -dy))
        setHasMoved(true);
}

void ArrangementTest::selectDisplay(DisplayID id)
{
    // A click on the main display keeps the current selection, and an id that is not in the list
    // is ignored.
    for (const Screen& screen : std::as_const(m_screens)) {
        if (screen.id == id) {
            if (!screen.isMain)
                setSelectedID(id);
            return;
        }
    }
}

void ArrangementTest::selectNextDisplay()
{
    QList<DisplayID> candidates;
    for (const Screen& screen : std::as_const(m_screens))
        if (!screen.isMain)
            candidates.append(screen.id);
    if (candidates.isEmpty())
        return;
    // Goes round the displays in list order. With candidates 2 and 3, selection 2 leads to 3, and
    // 3 leads to index (1 + 1) % 2 = 0, which is 2 again. With no selection, 0 is not found and
    // the first candidate is taken.
    const qsizetype i = candidates.indexOf(m_selectedID.value_or(0));
    setSelectedID(i < 0 ? candidates.first() : candidates[(i + 1) % candidates.size()]);
}

} // namespace lunessa
