#include "app/RootView.h"

#include "app/ClockSettings.h"
#include "engine/WallpaperManager.h"
#include "model/AppNavigation.h"
#include "model/AppSettings.h"
#include "platform/system/Log.h"
#include "ui/CoolDarkPalette.h"
#include "ui/Easing.h"
#include "ui/FirstFrame.h"

#include <QPainter>
#include <QPixmap>
#include <QShowEvent>
#include <QTimer>
#include <QVariantAnimation>

namespace lunessa {

namespace {

// The screen that was replaced, drawn as it last looked and fading out over
// the new one: an animated change of screen cross-fades.
class ScreenFade : public QWidget {
public:
    ScreenFade(const QPixmap& snapshot, QWidget* parent)
        : QWidget(parent)
        , m_snapshot(snapshot)
    {
        setObjectName(QStringLiteral("screenFade"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* fade = new QVariantAnimation(this);
        fade->setDuration(AppNavigation::routeAnimationMs);
        fade->setEasingCurve(Easing::easeInOut());
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_opacity = value.toReal();
            update();
        });
        connect(fade, &QVariantAnimation::finished, this, &QObject::deleteLater);
        fade->start();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setOpacity(m_opacity);
        painter.drawPixmap(rect(), m_snapshot);
    }

private:
    QPixmap m_snapshot;
    qreal m_opacity = 1;
};

} // namespace

RootView::RootView(WallpaperManager& manager, AppNavigation& navigation, AppSettings& settings, ShellScreens screens,
                   bool firstRunOpensWizard, QWidget* parent)
    : QWidget(parent)
    , m_manager(manager)
    , m_navigation(navigation)
    , m_settings(settings)
    , m_screens(std::move(screens))
    , m_firstRunOpensWizard(firstRunOpensWizard)
{
    setMinimumSize(minimumWidth, minimumHeight);
    m_screenTimer = new QTimer(this);
    m_screenTimer->setSingleShot(true);
    m_screenTimer->setInterval(0);
    connect(m_screenTimer, &QTimer::timeout, this, &RootView::makeDueScreen);
    m_clockSettings = watchesClockSettings(this);
    connect(&m_navigation, &AppNavigation::routeChanged, this, &RootView::updateScreen);
    connect(&m_manager, &WallpaperManager::presetsChanged, this, &RootView::updateScreen);
    connect(&m_navigation, &AppNavigation::showCreationModalChanged, this, &RootView::updateCreationModal);
    updateCreationModal();
}

std::optional<RouteScreen> RootView::currentScreen() const
{
    const_cast<RootView*>(this)->ensureScreen();
    return m_current;
}

QWidget* RootView::screenWidget() const
{
    const_cast<RootView*>(this)->ensureScreen();
    return m_screen;
}

void RootView::ensureScreen()
{
    if (!m_current)
        updateScreen();
    else if (m_screenDue)
        makeScreen();
}

void RootView::openURLs(const QList<QUrl>& urls)
{
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) {
            qCWarning(lcSharing).noquote() << "Only local documents can be opened; ignored" << url.toString();
            continue;
        }
        m_manager.openDocument(url.toLocalFile());
    }
}

void RootView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        onAppear();
    ensureScreen();
}

void RootView::onAppear()
{
    if (m_firstRunOpensWizard && !m_settings.hasCompletedWizard())
        m_navigation.setRoute(AppRoute::wizard());
    // On the next turn of the event loop, as its own task; the engine starts
    // its watch once and ignores later calls.
    QTimer::singleShot(0, &m_manager, [manager = &m_manager] {
        manager->startDisplayWatch();
        manager->startPictureSwitching();
    });
    // The session bus and the gsettings processes wait until the window is on screen.
    afterFirstFrame(this, &m_manager, [manager = &m_manager] {
        manager->startColorSchemeWatch();
        manager->startLeftoverRemoval();
    });
}

void RootView::updateScreen()
{
    const RouteScreen next = RouteScreen::resolve(m_navigation.route(), m_manager.presets());
    if (m_current && (m_screen || m_screenDue) && m_current->isSameScreen(next))
        return;
    m_current = next;
    QPixmap snapshot;
    if (m_screen) {
        if (m_navigation.isAnimating() && m_screen->isVisible())
            snapshot = m_screen->grab();
        m_screen->hide();
        // Deleted from the event loop: the screen may be the one whose handler
        // changed the route. Asked for through a queued call, because a
        // deleteLater() posted before the event loop first runs (the first-run
        // switch to the wizard) would wait until the application ends, and the
        // hidden screen would stay connected to the engine all that time.
        QMetaObject::invokeMethod(m_screen.data(), &QObject::deleteLater, Qt::QueuedConnection);
        m_screen = nullptr;
    }
    if (snapshot.isNull()) {
        makeScreen();
        return;
    }
    auto* fade = new ScreenFade(snapshot, this);
    fade->setGeometry(rect());
    fade->show();
    fade->raise();
    // Under the fade, the new screen is made on a later turn of the event
    // loop: drawing the old screen for the fade, building the new one (the
    // editor with its pictures, the gallery with its cards) and painting it
    // would otherwise hold the window in one step. A timer, not a posted
    // call: posted events (the fade's first paint among them) are handled
    // together, and the new screen would be built and painted in that batch.
    m_screenDue = true;
    m_screenTimer->start();
    if (m_modal)
        m_modal->raise();
}

void RootView::makeDueScreen()
{
    if (m_screenDue)
        makeScreen();
}

void RootView::makeScreen()
{
    m_screenDue = false;
    m_screenTimer->stop();
    m_screen = m_screens.makeScreen && m_current ? m_screens.makeScreen(*m_current, this) : nullptr;
    if (m_screen) {
        m_screen->setParent(this);
        m_screen->setGeometry(rect());
        m_screen->show();
        m_screen->lower();
    }
    if (m_modal)
        m_modal->raise();
}

void RootView::updateCreationModal()
{
    const bool wanted = m_navigation.showCreationModal();
    if (wanted == bool(m_modal))
        return;
    if (!wanted) {
        m_modal->hide();
        m_modal->deleteLater();
        m_modal = nullptr;
        return;
    }
    m_modal = m_screens.makeCreationModal ? m_screens.makeCreationModal(this) : nullptr;
    if (m_modal) {
        m_modal->setParent(this);
        m_modal->setGeometry(rect());
        m_modal->show();
        m_modal->raise();
    }
}

void RootView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_screen)
        m_screen->setGeometry(rect());
    if (m_modal)
        m_modal->setGeometry(rect());
}

void RootView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), CoolDarkPalette::fieldBackground);
}

} // namespace lunessa
