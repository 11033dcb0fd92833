#pragma once

#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace lunessa {

// The desktop's file services: the Trash and showing files in the file manager.
class Workspace {
public:
    struct TrashResult {
        QString pathInTrash;  // where the item now lies
        QString error;        // empty: moved
        bool ok() const { return error.isEmpty(); }
    };
    enum class RevealedBy {
        FileManager,   // the file manager shows the items selected
        FolderOpened,  // no file manager answered; the folder was opened instead
        Nothing,       // neither worked
    };
    using RevealDone = std::function<void(RevealedBy)>;

    virtual ~Workspace() = default;

    // Moves a file or folder to the user's Trash.
    virtual TrashResult moveToTrash(const QString& path) = 0;

    // Shows the items in the file manager, selected. Returns at once; `done`
    // (optional) is called on this thread once the outcome is known.
    virtual void revealInFileManager(const QStringList& paths, RevealDone done = {}) = 0;
};

// The real workspace: QFile::moveToTrash, and org.freedesktop.FileManager1
// ShowItems on the session bus with opening the folder as the fallback.
class SystemWorkspace : public Workspace {
public:
    using UrlOpener = std::function<bool(const QUrl&)>;

    // Over the session bus, connected when the file manager is first asked:
    // the application's start does not wait for the bus.
    SystemWorkspace();
    // `openUrl` defaults to QDesktopServices::openUrl.
    explicit SystemWorkspace(QDBusConnection bus, UrlOpener openUrl = {});

    TrashResult moveToTrash(const QString& path) override;
    void revealInFileManager(const QStringList& paths, RevealDone done = {}) override;

private:
    std::function<QDBusConnection()> m_connectBus;
    std::optional<QDBusConnection> m_bus;
    UrlOpener m_openUrl;
};

} // namespace lunessa
