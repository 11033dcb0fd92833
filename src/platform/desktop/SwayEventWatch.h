#pragma once

#include "platform/desktop/DesktopPictureWatch.h"
#include "platform/system/FileDescriptor.h"

#include <QByteArray>
#include <QString>

#include <optional>

class QSocketNotifier;

namespace lunessa {

// sway drops every picture set over IPC when its configuration is reloaded
// (`swaymsg reload`). This watch subscribes to sway's workspace events on its
// IPC socket ($SWAYSOCK) and reports the "reload" event sway sends once the
// new configuration is in place.
class SwayEventWatch : public DesktopPictureWatch {
    Q_OBJECT
public:
    explicit SwayEventWatch(QString socketPath, QObject* parent = nullptr);
    ~SwayEventWatch() override;
    // True while the watch is connected to sway.
    bool isConnected() const { return m_socket.has_value(); }
    void start() override;

    // One message of sway's IPC protocol: "i3-ipc", payload length and type
    // (host byte order), payload.
    static QByteArray message(quint32 type, const QByteArray& payload);
    struct Message {
        quint32 type = 0;
        QByteArray payload;
    };
    // Takes one whole message off the front of `buffer`; none while it is incomplete.
    static std::optional<Message> takeMessage(QByteArray& buffer);

    static constexpr quint32 subscribeType = 2;
    static constexpr quint32 workspaceEvent = 0x80000000u;

private:
    void readMessages();

    QString m_socketPath;
    bool m_started = false;
    std::optional<FileDescriptor> m_socket;
    QSocketNotifier* m_events = nullptr;
    QByteArray m_buffer;
};

} // namespace lunessa
