/*
 * Keeps the navigation state and announces its changes. Each setter stores the new value before it
 * emits, so a directly connected slot already reads it, and every change of screen passes through
 * setRoute().
 */
#include "model/AppNavigation.h"

namespace lunessa {

AppNavigation::AppNavigation(QObject* parent)
    : QObject(parent)
{
}

void AppNavigation::setRoute(const AppRoute& route)
{
    if (m_route == route)
        return;
    m_route = route;
    Q_EMIT routeChanged();
}

void AppNavigation::setShowCreationModal(bool show)
{
    if (m_showCreationModal == show)
        return;
    m_showCreationModal = show;
    Q_EMIT showCreationModalChanged();
}

void AppNavigation::setPendingImageURLs(const QList<QUrl>& urls)
{
    if (m_pendingImageURLs == urls)
        return;
    m_pendingImageURLs = urls;
    Q_EMIT pendingImageURLsChanged();
}

void AppNavigation::showGallery()
{
    setRoute(AppRoute::gallery());
}

void AppNavigation::openEditor(const QUuid& presetId)
{
    setRoute(AppRoute::editor(presetId));
}

void AppNavigation::openNewEditor(WallpaperType type)
{
    setRoute(AppRoute::editorNew(type));
}

void AppNavigation::beginCreation(WallpaperType type, const QList<QUrl>& imageURLs)
{
    // The route changes last, so that a slot of routeChanged() finds the modal closed and the
    // images pending.
    setShowCreationModal(false);
    setPendingImageURLs(imageURLs);
    animated([&] { openNewEditor(type); });
}

void AppNavigation::animated(const std::function<void()>& change)
{
    // A depth rather than a flag, so a nested call does not end the outer animation; the guard
    // lowers it even if the change throws.
    ++m_animationDepth;
    struct Leave {
        int& depth;
        ~Leave() { --depth; }
    } leave{m_animationDepth};
    change();
}

} // namespace lunessa
