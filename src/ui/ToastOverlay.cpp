/*
 * Drives a toast card from a single number, m_presence, which layoutToast() turns into position,
 * opacity and visibility. setMessage() stores the text, starts the transition towards 1 or 0, and
 * for a new text launches a coroutine that clears it later. An event filter on the host keeps the
 * overlay's size and stacking order in step with it.
 */
#include "ui/ToastOverlay.h"

#include "ui/Easing.h"
#include "ui/ToastView.h"

#include <QEvent>
#include <QVariantAnimation>

#include <cmath>

namespace lunessa {

namespace {
// The card never touches the host's sides.
constexpr int kSideMargin = 16;
} // namespace

ToastOverlay::ToastOverlay(QWidget* host, qreal topPadding, std::optional<QString> initialMessage, Clock& clock)
    : QWidget(host)
    , m_host(host)
    , m_topPadding(topPadding)
    , m_clock(clock)
    , m_message(std::move(initialMessage))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);

    m_view = new ToastView(m_message.value_or(QString()), this);
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(transitionMs);
    m_animation->setEasingCurve(Easing::easeInOut());
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_presence = value.toReal();
        layoutToast();
    });

    // An initial message is shown at once and never timed.
    m_presence = m_message ? 1.0 : 0.0;
    host->installEventFilter(this);
    setGeometry(host->rect());
    raise();
    layoutToast();
}

void ToastOverlay::setMessage(std::optional<QString> message)
{
    if (message == m_message)
        return;
    // m_message changes before the signal is emitted, so receivers that call message() already see
    // the new value.
    m_message = std::move(message);
    if (m_message) {
        m_view->setMessage(*m_message);
        animateTo(1.0);
        dismissLater(QPointer<ToastOverlay>(this), m_clock, *m_message);
    } else {
        // The card keeps its last text while it slides out.
        animateTo(0.0);
    }
    Q_EMIT messageChanged(m_message);
}

QCoro::Task<void> ToastOverlay::dismissLater(QPointer<ToastOverlay> overlay, Clock& clock, QString text)
{
    // The sleep is not cancelled when the message changes or the overlay goes away. The QPointer
    // detects a destroyed overlay, and the text comparison leaves a different message standing.
    // The clock is held by reference and must outlive the wait.
    co_await clock.sleep(autoDismissDelay);
    if (overlay && overlay->m_message == text)
        overlay->setMessage(std::nullopt);
}

void ToastOverlay::animateTo(qreal presence)
{
    m_animation->stop();
    if (!isVisible() && !m_host->isVisible()) {
        // Nothing on screen to animate.
        m_presence = presence;
        layoutToast();
        return;
    }
    // Starting from the current presence lets a transition interrupted halfway turn round without
    // a jump.
    m_animation->setStartValue(m_presence);
    m_animation->setEndValue(presence);
    m_animation->start();
}

void ToastOverlay::layoutToast()
{
    if (m_presence <= 0) {
        // Nothing shows: measuring the card would load a font the window may not show yet.
        m_view->setPresentationOpacity(0);
        m_view->setVisible(false);
        return;
    }
    // A host 400 wide leaves 368 for the card; the floor of 1 keeps the width positive on a host
    // of 32 or less.
    const int available = std::max(1, width() - 2 * kSideMargin);
    const int w = std::min(m_view->sizeHint().width(), available);
    const int h = m_view->heightForWidth(w);
    // Sliding from the top edge: fully hidden the card sits above the host.
    const qreal hiddenShift = m_topPadding + h + 12;
    // With padding 20 and a card 32 high the shift is 64: presence 1 puts the card at y 20,
    // presence 0.5 at y -12.
    const int y = int(std::lround(m_topPadding - (1.0 - m_presence) * hiddenShift));
    m_view->setGeometry((width() - w) / 2, y, w, h);
    m_view->setPresentationOpacity(m_presence);
    m_view->setVisible(m_presence > 0);
}

bool ToastOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_host) {
        if (event->type() == QEvent::Resize) {
            setGeometry(m_host->rect());
            layoutToast();
        } else if (event->type() == QEvent::ChildAdded) {
            raise();
        }
    }
    return QWidget::eventFilter(watched, event);
}

ToastOverlay* toastOverlay(QWidget* host, qreal topPadding, std::optional<QString> message, Clock& clock)
{
    // The host owns the overlay as its child widget and deletes it along with itself.
    return new ToastOverlay(host, topPadding, std::move(message), clock);
}

} // namespace lunessa
