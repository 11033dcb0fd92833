#include "app/RootView.h"

#include "app/ClockSettings.h"
#include "engine/WallpaperManager.h"
#include "model/AppNavigation.h"
#include "model/AppSettings.h"
#include "platform/Log.h"
#include "ui/CoolDarkPalette.h"

#include <QPainter>
#include <QShowEvent>
#include <QTimer>

namespace lunessa {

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
    m_clockSettings = watchesClockSettings(this);
    connect(&m_navigation, &AppNavigation::routeChanged, this, &RootView::updateScreen);
    connect(&m_manager, &WallpaperManager::presetsChanged, this, &RootView::updateScreen);
    connect(&m_navigation, &AppNavigation::showCreationModalChanged, this, &RootView::updateCreationModal);
    updateScreen();
    updateCreationModal();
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
}

void RootView::updateScreen()
{
    const RouteScreen next = RouteScreen::resolve(m_navigation.route(), m_manager.presets());
    if (m_current && m_screen && m_current->isSameScreen(next))
        return;
    m_current = next;
    if (m_screen) {
        m_screen->hide();
        m_screen->deleteLater();
    }
    m_screen = m_screens.makeScreen ? m_screens.makeScreen(next, this) : nullptr;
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
