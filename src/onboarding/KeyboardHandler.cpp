#include "onboarding/KeyboardHandler.h"

#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

namespace lunessa {

KeyboardHandler::KeyboardHandler(Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    requestFocus();
}

void KeyboardHandler::requestFocus()
{
    QTimer::singleShot(0, this, [self = QPointer<KeyboardHandler>(this)] {
        if (self && self->window() && self->isVisible())
            self->setFocus(Qt::OtherFocusReason);
    });
}

void KeyboardHandler::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    requestFocus();
}

bool KeyboardHandler::focusNextPrevChild(bool)
{
    // Tab is not the modal's business, but it must not carry the focus out to
    // the screen below either.
    return false;
}

void KeyboardHandler::keyPressEvent(QKeyEvent* event)
{
    const std::function<void()>* action = nullptr;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        action = &m_actions.onReturn;
        break;
    case Qt::Key_Escape:
        action = &m_actions.onEscape;
        break;
    case Qt::Key_Left:
        action = &m_actions.onLeft;
        break;
    case Qt::Key_Right:
        action = &m_actions.onRight;
        break;
    default:
        QWidget::keyPressEvent(event); // ignored: goes on to the parent
        return;
    }
    event->accept();
    if (*action) {
        const std::function<void()> run = *action; // the action may replace or destroy us
        run();
    }
}

} // namespace lunessa
