#pragma once

#include <QString>

#include <memory>

namespace lunessa {

// Whether the application starts with the user's desktop session: an XDG
// autostart entry, $XDG_CONFIG_HOME/autostart/<app id>.desktop (default
// ~/.config). Registering writes the entry atomically; unregistering removes
// it. An entry the desktop marked as switched off (Hidden=true or
// X-GNOME-Autostart-enabled=false) counts as disabled, not as enabled.
class LoginItem {
public:
    enum class Status {
        notRegistered, // no entry
        enabled,       // an entry that starts the application
        disabled,      // an entry that the desktop was told to skip
    };

    // appId names the entry file; execPath is the program the entry starts;
    // autostartFolder is where the entry lives.
    LoginItem(QString appId, QString execPath, QString autostartFolder);

    // The entry of this application ("lunessa", the running executable) in the
    // user's autostart folder, read from XDG_CONFIG_HOME when it is called.
    static std::shared_ptr<LoginItem> forApplication();
    // $XDG_CONFIG_HOME/autostart, or ~/.config/autostart when the variable is
    // unset, empty or not an absolute path.
    static QString userAutostartFolder();

    QString entryPath() const;
    Status status() const;

    // Write or remove the entry; false when the file system refused, with the
    // English reason in the "loginitem" log and in `error` when it is given.
    // Unregistering an absent entry succeeds.
    bool registerItem(QString* error = nullptr);
    bool unregisterItem(QString* error = nullptr);

    // The desktop entry that registerItem() writes.
    QByteArray entryContents() const;
    // One argument of an Exec line as the desktop entry format wants it: quoted
    // when it holds a reserved character, with '"', '`', '$' and '\' escaped
    // inside the quotes, '%' doubled, and the value's own escaping of '\' on top.
    static QString execArgument(const QString& argument);

private:
    QString m_appId;
    QString m_execPath;
    QString m_folder;
};

} // namespace lunessa
