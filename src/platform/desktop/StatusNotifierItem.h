#pragma once

#include <QDBusConnection>
#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QString>

namespace lunessa {

// An icon in a StatusNotifier tray (the D-Bus tray that KDE Plasma, Xfce's
// panel, waybar and GNOME's AppIndicator extension host), registered with the
// session's StatusNotifierWatcher while the object lives. Qt's own tray icon
// picks its kind (D-Bus or XEmbed) once per process, so after an XEmbed tray
// it never reaches a StatusNotifier tray that appears later; this item does,
// whenever it is made. It offers no menu on the bus: the tray asks for the
// menu with ContextMenu (or Activate), and the application shows its own.
class StatusNotifierItem : public QObject {
    Q_OBJECT
public:
    // Registers at once; `iconName` is the icon theme's name, `icon` the
    // pixels for trays that do not find that name.
    StatusNotifierItem(
        QDBusConnection bus, QString iconName, const QIcon& icon, QString title, QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    // The bus name the item is served under ("" when the bus refused it).
    QString serviceName() const { return m_service; }

    static constexpr const char* objectPath = "/StatusNotifierItem";

Q_SIGNALS:
    // A click on the icon, at a point on the screen given by the tray.
    void activated(QPoint at);
    // The tray asks for the item's menu at that point.
    void contextMenuRequested(QPoint at);

private:
    friend class StatusNotifierItemAdaptor;
    void registerWithWatcher();

    QDBusConnection m_bus;
    QString m_service;
    QString m_iconName;
    QIcon m_icon;
    QString m_title;
};

} // namespace lunessa
