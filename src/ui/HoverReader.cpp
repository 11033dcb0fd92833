/*
 * Combines three inputs into one hover flag: whether the pointer is inside, whether the control is
 * enabled and whether the application is active. The event filter and setApplicationState() feed
 * them in, and publish() repaints and signals only when the combined result changes. A static set
 * of live readers lets pointerMayHaveMoved() reach every one of them.
 */
#include "ui/HoverReader.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QSet>
#include <QTimer>
#include <QWidget>

namespace lunessa {

namespace {

QSet<HoverReader*>& liveReaders()
{
    static QSet<HoverReader*> readers;
    return readers;
}

} // namespace

HoverReader::HoverReader(QWidget* control)
    : QObject(control)
    , m_control(control)
    , m_applicationActive(QGuiApplication::applicationState() == Qt::ApplicationActive)
{
    control->setAttribute(Qt::WA_Hover);
    control->installEventFilter(this);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &HoverReader::setApplicationState);
    liveReaders().insert(this);
}

HoverReader::~HoverReader()
{
    liveReaders().remove(this);
}

// A child widget under the cursor counts as inside; a hidden control counts as outside without
// asking for the cursor.
void HoverReader::recheckPointer()
{
    if (!m_control || !m_control->isVisible()) {
        setPointerInside(false);
        return;
    }
    QWidget* under = QApplication::widgetAt(QCursor::pos());
    setPointerInside(under && (under == m_control || m_control->isAncestorOf(under)));
}

void HoverReader::pointerMayHaveMoved()
{
    QTimer::singleShot(0, qApp, [] {
        // The set is copied first because a slot on hoveredChanged() may create or delete readers
        // during the loop; contains() skips those already gone.
        const QList<HoverReader*> readers = liveReaders().values();
        for (HoverReader* reader : readers) {
            if (liveReaders().contains(reader))
                reader->recheckPointer();
        }
    });
}

bool HoverReader::isHovered() const
{
    return m_pointerInside && m_control && m_control->isEnabled() && m_applicationActive;
}

void HoverReader::setApplicationState(Qt::ApplicationState state)
{
    const bool active = state == Qt::ApplicationActive;
    if (active == m_applicationActive)
        return;
    m_applicationActive = active;
    publish();
}

void HoverReader::setPointerInside(bool inside)
{
    if (inside == m_pointerInside)
        return;
    m_pointerInside = inside;
    publish();
}

// The result may stay the same though an input changed: the pointer entering a disabled control
// sends nothing.
void HoverReader::publish()
{
    const bool hovered = isHovered();
    if (hovered == m_lastHovered)
        return;
    m_lastHovered = hovered;
    if (m_control)
        m_control->update();
    Q_EMIT hoveredChanged(hovered);
}

bool HoverReader::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_control) {
        switch (event->type()) {
        case QEvent::Enter:
        case QEvent::HoverEnter:
            setPointerInside(true);
            break;
        case QEvent::Leave:
        case QEvent::HoverLeave:
        case QEvent::Hide:
            setPointerInside(false);
            break;
        // With no active window in this application the pointer flag is kept, and
        // setApplicationState() is what hides the look.
        case QEvent::WindowDeactivate:
            // Another window of ours took over (a file panel, a dialog opened
            // from the control): the pointer went there, and no Leave follows
            // when that window closes with the pointer somewhere else.
            if (QApplication::activeWindow() && QApplication::activeWindow() != m_control->window())
                setPointerInside(false);
            break;
        case QEvent::EnabledChange:
            // A disabled control may have missed the pointer's leaving.
            recheckPointer();
            // recheckPointer() publishes only if the pointer flag changed, so the new enabled
            // state needs its own call.
            publish();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace lunessa
