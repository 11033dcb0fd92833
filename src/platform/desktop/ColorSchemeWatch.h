#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QProcess;

namespace lunessa {

// The desktop's colour scheme, read and followed: the XDG desktop portal's
// org.freedesktop.appearance color-scheme setting on the session bus (its
// Settings interface, SettingChanged signal), or, where no portal answers,
// GNOME's own key org.gnome.desktop.interface color-scheme through
// `gsettings get` and `gsettings monitor`. Until an answer arrives, and when
// neither source has one, the scheme is light. Without an announced session
// bus neither is asked (gsettings would launch a bus of its own): light.
class ColorSchemeWatch : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool prefersDark READ prefersDark NOTIFY prefersDarkChanged)

public:
    enum class Source { None, Portal, GnomeKey };

    // `gsettingsProgram` empty: no fallback to GNOME's key.
    explicit ColorSchemeWatch(QDBusConnection bus, QString gsettingsProgram = QStringLiteral("gsettings"),
                              QObject* parent = nullptr);
    // A watch that looks nothing up until start(), when it asks `bus` for its
    // connection: the application starts it once its window is on screen, so
    // neither the session bus nor the gsettings processes delay the first frame.
    struct StartLater {};
    ColorSchemeWatch(StartLater, std::function<QDBusConnection()> bus,
                     QString gsettingsProgram = QStringLiteral("gsettings"), QObject* parent = nullptr);
    ~ColorSchemeWatch() override;

    // Starts reading and following the scheme; nothing once started.
    void start();

    // start() was called: the scheme is being asked for.
    bool isStarted() const { return m_started; }
    bool prefersDark() const { return m_prefersDark; }
    Source source() const { return m_source; }
    // The first answer (or the lack of one) is in: ready() was emitted.
    bool isKnown() const { return m_known; }

    // The portal's color-scheme value (0 no preference, 1 dark, 2 light),
    // unwrapped from the variants the portal nests it in; none for anything else.
    static std::optional<uint> portalValue(const QVariant& value);
    // GNOME's key as gsettings prints it ("'prefer-dark'"); none when unreadable.
    static std::optional<bool> gnomeKeyPrefersDark(const QString& text);

Q_SIGNALS:
    void prefersDarkChanged();
    // start() began asking for the scheme.
    void started();
    // The first answer (or the lack of one) is known.
    void ready();

private Q_SLOTS:
    void onSettingChanged(const QDBusMessage& message);

private:
    void begin();
    void readPortal();
    void startGnomeFallback();
    void setPrefersDark(bool value);
    void announceReady();

    QDBusConnection m_bus;
    QString m_gsettings;
    Source m_source = Source::None;
    bool m_started = false;
    std::function<QDBusConnection()> m_connectBus; // asked by start()
    bool m_prefersDark = false;
    bool m_known = false;
    QProcess* m_monitor = nullptr;
};

} // namespace lunessa
