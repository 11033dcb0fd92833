#pragma once

#include "platform/system/Clock.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <optional>

class QVariantAnimation;

namespace lunessa {

class ToastView;

// Shows a ToastView at the top centre of a host widget while a message is set,
// sliding it in from the top edge with a fade. Each change to a new text (not
// the initial message) clears the message two seconds later, unless it has
// been replaced or cleared by then. Setting the same text again is no change.
//
// The overlay covers its host, stays above the host's other children and lets
// every mouse event through.
class ToastOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds autoDismissDelay{2000};
    static constexpr int transitionMs = 200;

    ToastOverlay(QWidget* host, qreal topPadding, std::optional<QString> initialMessage = std::nullopt,
                 Clock& clock = systemClock());

    std::optional<QString> message() const { return m_message; }
    void setMessage(std::optional<QString> message);

    qreal topPadding() const { return m_topPadding; }
    ToastView* toastView() const { return m_view; }
    // 0 hidden .. 1 fully shown; animates over 0.2 s after each change.
    qreal presence() const { return m_presence; }

Q_SIGNALS:
    void messageChanged(const std::optional<QString>& message);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static QCoro::Task<void> dismissLater(QPointer<ToastOverlay> overlay, Clock& clock, QString text);
    void animateTo(qreal presence);
    void layoutToast();

    QWidget* m_host;
    qreal m_topPadding;
    Clock& m_clock;
    std::optional<QString> m_message;
    ToastView* m_view = nullptr;
    QVariantAnimation* m_animation = nullptr;
    qreal m_presence = 0;
};

// Attaches a toast overlay to a screen: the Qt form of toastOverlay(message:topPadding:).
ToastOverlay* toastOverlay(QWidget* host, qreal topPadding, std::optional<QString> message = std::nullopt,
                           Clock& clock = systemClock());

} // namespace lunessa
