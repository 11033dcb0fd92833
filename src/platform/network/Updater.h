#pragma once

#include "platform/network/FeedFetcher.h"
#include "platform/system/Clock.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVersionNumber>

#include <functional>
#include <memory>
#include <optional>

namespace lunessa {

class UserDefaults;

// The newest release as the maker's update feed describes it.
//
// The feed is a small JSON object:
//   {"version": "1.2.0", "downloadPage": "https://example.org/lunessa/download"}
// "version" is one to four dot-separated decimal numbers; "downloadPage" is an
// https address. Anything else in the object is ignored.
struct UpdateFeedEntry {
    QVersionNumber version;
    QUrl downloadPage;
    bool operator==(const UpdateFeedEntry&) const = default;
};

namespace UpdateFeed {

// The largest feed accepted, in bytes; a longer response is refused unread.
inline constexpr qint64 maxFeedBytes = qint64(64) * 1024;

// Reads a feed document strictly; on failure returns none and, when asked,
// an English description for the log.
std::optional<UpdateFeedEntry> parse(const QByteArray& document, QString* error = nullptr);

// A version text of one to four dot-separated decimal numbers, nothing else.
std::optional<QVersionNumber> parseVersion(const QString& text);

// Feeds are fetched over https only; plain http is allowed for the loopback
// address alone (local testing).
bool isAcceptableFeedUrl(const QUrl& url);

// The feed URL this build was configured with (empty when none was set).
QUrl configuredFeedUrl();

} // namespace UpdateFeed

// Checks the maker's update feed and says whether a newer version exists. It
// never downloads or installs anything: a found update is offered as its
// download page.
//
// A check can start only after start(), with an acceptable feed URL, and
// while no other check runs (canCheckForUpdates). Background checks run once a
// day while automaticallyChecksForUpdates is on (stored in the user defaults).
class Updater : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
    Q_PROPERTY(bool automaticallyChecksForUpdates READ automaticallyChecksForUpdates WRITE
                   setAutomaticallyChecksForUpdates NOTIFY automaticallyChecksForUpdatesChanged)

public:
    struct Result {
        enum class Kind { upToDate, updateAvailable, failed };
        Kind kind = Kind::failed;
        bool userInitiated = false;
        QVersionNumber currentVersion;
        std::optional<UpdateFeedEntry> latest; // set for upToDate and updateAvailable
        QString errorDescription;               // English, for the log (failed only)
    };

    // User-defaults keys.
    static inline const QString automaticChecksKey = QStringLiteral("automaticallyChecksForUpdates");
    static inline const QString lastCheckKey = QStringLiteral("lastUpdateCheckTime");
    // Time between background checks.
    static constexpr qint64 checkIntervalMs = 24LL * 60 * 60 * 1000;
    // Delay of the first background check after start-up.
    static constexpr int firstCheckDelayMs = 60 * 1000;
    // A feed request that takes longer fails.
    static constexpr int transferTimeoutMs = 30 * 1000;

    // Makes the fetcher of the first check; none and a description for the log when it cannot.
    using FetcherSource = std::function<std::unique_ptr<FeedFetcher>(QString* error)>;

    Updater(QUrl feedUrl, QVersionNumber currentVersion, std::shared_ptr<UserDefaults> defaults,
            Clock& clock = systemClock(), QObject* parent = nullptr);
    ~Updater() override;

    // By default the network module is loaded from FeedFetcherModule::searchFolders().
    void setFetcherSource(FetcherSource source) { m_fetcherSource = std::move(source); }

    QUrl feedUrl() const { return m_feedUrl; }
    QVersionNumber currentVersion() const { return m_currentVersion; }

    bool isStarted() const { return m_started; }
    // Enables checks and schedules the background checks; repeated calls do nothing.
    void start();

    bool canCheckForUpdates() const;
    // A check the user asked for; does nothing while no check can start.
    void checkForUpdates();
    // A check of the background schedule; does nothing while no check can start.
    void checkForUpdatesInBackground();

    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool on);

Q_SIGNALS:
    void canCheckForUpdatesChanged();
    void automaticallyChecksForUpdatesChanged();
    void checkFinished(const lunessa::Updater::Result& result);

private:
    void beginCheck(bool userInitiated);
    void finishCheck(Result result);
    void onFetchFinished(int status, const QString& errorText);
    void scheduleBackgroundCheck();
    void announceCanCheck(bool before);

    QUrl m_feedUrl;
    QVersionNumber m_currentVersion;
    std::shared_ptr<UserDefaults> m_defaults;
    Clock& m_clock;
    FetcherSource m_fetcherSource;
    std::unique_ptr<FeedFetcher> m_fetcher;
    FeedFetch* m_fetch = nullptr;
    QByteArray m_received;
    bool m_replyTooLarge = false;
    bool m_userInitiated = false;
    bool m_started = false;
    QTimer m_schedule;
};

} // namespace lunessa

Q_DECLARE_METATYPE(lunessa::Updater::Result)
