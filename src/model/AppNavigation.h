#pragma once

#include "model/AppRoute.h"
#include "model/WallpaperType.h"

#include <QList>
#include <QObject>
#include <QUrl>

#include <functional>

namespace lunessa {

// Which screen the main window shows, whether the creation modal is drawn
// above it, and the images chosen before a new editor opens. Screens move
// between each other only through this object. Lives on the GUI thread;
// nothing here is persisted.
//
// Setters store the value and notify only when it differs. A change can be
// marked as animated (animated()); observers ask isAnimating() while they
// handle the notification and then animate with routeAnimationMs, ease-in-out.
class AppNavigation : public QObject {
    Q_OBJECT
    Q_PROPERTY(lunessa::AppRoute route READ route WRITE setRoute NOTIFY routeChanged)
    Q_PROPERTY(bool showCreationModal READ showCreationModal WRITE setShowCreationModal NOTIFY
                   showCreationModalChanged)
    Q_PROPERTY(QList<QUrl> pendingImageURLs READ pendingImageURLs WRITE setPendingImageURLs NOTIFY
                   pendingImageURLsChanged)

public:
    // Length of the animated change of screen of beginCreation(), ease-in-out.
    static constexpr int routeAnimationMs = 200;

    explicit AppNavigation(QObject* parent = nullptr);

    AppRoute route() const { return m_route; }
    bool showCreationModal() const { return m_showCreationModal; }
    QList<QUrl> pendingImageURLs() const { return m_pendingImageURLs; }

    void setRoute(const AppRoute& route);
    void setShowCreationModal(bool show);
    void setPendingImageURLs(const QList<QUrl>& urls);

    // route = gallery.
    void showGallery();
    // route = editor of the saved preset with this id.
    void openEditor(const QUuid& presetId);
    // route = editor of a new wallpaper of this type.
    void openNewEditor(WallpaperType type);
    // Closes the creation modal, keeps the images as pending, then opens the
    // editor of a new wallpaper of the type, animated.
    void beginCreation(WallpaperType type, const QList<QUrl>& imageURLs);

    // Runs `change` as an animated change: notifications sent meanwhile find
    // isAnimating() true.
    void animated(const std::function<void()>& change);
    bool isAnimating() const { return m_animationDepth > 0; }

Q_SIGNALS:
    void routeChanged();
    void showCreationModalChanged();
    void pendingImageURLsChanged();

private:
    AppRoute m_route = AppRoute::gallery();
    bool m_showCreationModal = false;
    QList<QUrl> m_pendingImageURLs;
    int m_animationDepth = 0;
};

} // namespace lunessa
