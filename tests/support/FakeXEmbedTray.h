#pragma once

#include <QString>

namespace lunessa::test {

// An XEmbed system tray on an X server, as far as a watch can see it: the
// owner of the _NET_SYSTEM_TRAY_S0 selection, announced to the root window
// with a MANAGER message when it starts, and gone with its window.
class FakeXEmbedTray {
public:
    explicit FakeXEmbedTray(const QString& display);
    ~FakeXEmbedTray();
    FakeXEmbedTray(const FakeXEmbedTray&) = delete;
    FakeXEmbedTray& operator=(const FakeXEmbedTray&) = delete;

    bool isConnected() const { return m_display != nullptr; }
    // Takes the selection and tells the root window.
    void start();
    // Destroys the tray's window, which ends its ownership.
    void stop();

private:
    void* m_display = nullptr; // Display*, kept out of the header with Xlib's macros
    unsigned long m_window = 0;
};

} // namespace lunessa::test
