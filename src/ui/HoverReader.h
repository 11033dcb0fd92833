#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace lunessa {

// Follows whether a control should show its hover look: true only while the
// pointer is inside the control, the control is enabled and the application
// is active (any of its windows is the active one). Disabling the control or
// deactivating the application hides the look at once but keeps track of the
// pointer, so the look returns when they come back with the pointer still
// inside. Hiding the control, or another window of the application becoming
// the active one (a panel opened from the control), forgets the pointer until
// the next enter.
//
// No enter or leave comes when something appears or goes between the pointer
// and the control (an in-window sheet, a control that was disabled while
// the pointer left): then the reader looks
// where the pointer is (recheckPointer()), which every reader does when an
// in-window sheet shows or hides (pointerMayHaveMoved()) and when its
// control is enabled or disabled.
//
// Attach one to a custom-painted control and read isHovered() in paintEvent;
// the control is repainted whenever the flag changes.
class HoverReader : public QObject {
    Q_OBJECT
public:
    explicit HoverReader(QWidget* control);
    ~HoverReader() override;

    bool isHovered() const;
    bool isPointerInside() const { return m_pointerInside; }

    // Takes the pointer's place from the cursor and the widget under it.
    void recheckPointer();
    // Every reader rechecks the pointer once the event loop has settled the
    // widgets (called when an in-window sheet shows or hides).
    static void pointerMayHaveMoved();

public Q_SLOTS:
    // Connected to the application's state; tests may drive it directly.
    void setApplicationState(Qt::ApplicationState state);

Q_SIGNALS:
    void hoveredChanged(bool hovered);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setPointerInside(bool inside);
    void publish();

    QPointer<QWidget> m_control;
    bool m_pointerInside = false;
    bool m_applicationActive = false;
    bool m_lastHovered = false;
};

} // namespace lunessa
