/*
 * Runs update checks one at a time: a check fetches the feed, collects its body, parses it and
 * compares the version with the running one. Every outcome, even a network module that could not
 * be loaded, comes back through the fetch's finished callback to onFetchFinished and then
 * finishCheck, which emits checkFinished. A non-null m_fetch marks a running check, so the code
 * that sets or clears it also announces the change of canCheckForUpdates. A single-shot timer,
 * armed anew after each timeout, drives the background checks.
 */
#include "platform/network/Updater.h"

#include "platform/system/UserDefaults.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>

Q_LOGGING_CATEGORY(lcUpdates, "updates")

namespace lunessa {

namespace {

// Stands in for a fetch when no fetcher could be made: it fails from the
// event loop, as a fetch does.
class FailedFetch final : public FeedFetch {
public:
    // The failure is queued because the caller sets finished only after construction; a direct
    // call would find it empty. With this object as context, the queued call is dropped if the
    // fetch is deleted first.
    explicit FailedFetch(const QString& error)
    {
        QMetaObject::invokeMethod(
            this,
            [this, error] {
                if (finished)
                    finished(0, error);
            },
            Qt::QueuedConnection);
    }
    void abort() override { }
};

} // namespace

namespace UpdateFeed {

// Nine digits at most keep each number within an int. QVersionNumber alone would read the leading
// numbers of a text such as 1.2-beta and ignore the rest; the pattern turns it down.
std::optional<QVersionNumber> parseVersion(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{1,9}(\\.[0-9]{1,9}){0,3}$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    return QVersionNumber::fromString(text);
}

std::optional<UpdateFeedEntry> parse(const QByteArray& document, QString* error)
{
    auto fail = [&](const QString& why) -> std::optional<UpdateFeedEntry> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // Checked before parsing, so an oversized document costs no JSON work.
    if (document.size() > maxFeedBytes)
        return fail(QStringLiteral("the feed is larger than %1 bytes").arg(maxFeedBytes));
    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(document, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return fail(QStringLiteral("the feed is not JSON: %1").arg(parseError.errorString()));
    if (!json.isObject())
        return fail(QStringLiteral("the feed is not a JSON object"));
    const QJsonObject object = json.object();
    const QJsonValue version = object.value(QStringLiteral("version"));
    if (!version.isString())
        return fail(QStringLiteral("the feed has no version text"));
    const auto parsedVersion = parseVersion(version.toString());
    if (!parsedVersion)
        return fail(QStringLiteral("the feed's version \"%1\" is not a version number").arg(version.toString()));
    const QJsonValue page = object.value(QStringLiteral("downloadPage"));
    if (!page.isString())
        return fail(QStringLiteral("the feed has no download page"));
    const QUrl pageUrl(page.toString(), QUrl::StrictMode);
    // User info is refused because a name placed before the host can pass for the host itself.
    if (!pageUrl.isValid() || pageUrl.scheme() != QLatin1String("https") || pageUrl.host().isEmpty()
        || !pageUrl.userInfo().isEmpty())
        return fail(QStringLiteral("the feed's download page is not an https address"));
    return UpdateFeedEntry{*parsedVersion, pageUrl};
}

namespace {

// 127.0.0.0/8, ::1, or an IPv4 loopback address mapped into IPv6. QUrl has
// already written an IPv4 address in its four-number form.
bool isLoopbackAddress(const QString& host)
{
    const QByteArray text = host.toLatin1();
    in_addr v4{};
    if (inet_pton(AF_INET, text.constData(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.constData(), &v6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
    return false;
}

} // namespace

bool isAcceptableFeedUrl(const QUrl& url)
{
    // An empty address fails here, which keeps checks off in a build with no feed configured.
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() == QLatin1String("http"))
        return isLoopbackAddress(url.host());
    return false;
}

QUrl configuredFeedUrl()
{
#ifdef LUNESSA_UPDATE_FEED_URL
    return QUrl(QStringLiteral(LUNESSA_UPDATE_FEED_URL));
#else
    return {};
#endif
}

} // namespace UpdateFeed

Updater::Updater(QUrl feedUrl, QVersionNumber currentVersion, std::shared_ptr<UserDefaults> defaults, Clock& clock,
                 QObject* parent)
    : QObject(parent)
    , m_feedUrl(std::move(feedUrl))
    , m_currentVersion(std::move(currentVersion))
    , m_defaults(std::move(defaults))
    , m_clock(clock)
{
    qRegisterMetaType<Updater::Result>();
    m_schedule.setSingleShot(true);
    connect(&m_schedule, &QTimer::timeout, this, [this] {
        checkForUpdatesInBackground();
        scheduleBackgroundCheck();
    });
    if (!m_feedUrl.isEmpty() && !UpdateFeed::isAcceptableFeedUrl(m_feedUrl))
        qCWarning(lcUpdates) << "Update feed address refused (https only):" << m_feedUrl.toString();
}

// The callbacks are cleared first because abort() may call finished from within, which would run
// onFetchFinished on an object being destroyed. The fetch is deleted here and not left to QObject,
// which deletes children only after the members, m_fetcher among them, are gone.
Updater::~Updater()
{
    if (m_fetch) {
        m_fetch->received = nullptr;
        m_fetch->finished = nullptr;
        m_fetch->abort();
        delete m_fetch;
    }
}

void Updater::start()
{
    if (m_started)
        return;
    const bool before = canCheckForUpdates();
    m_started = true;
    announceCanCheck(before);
    scheduleBackgroundCheck();
}

bool Updater::canCheckForUpdates() const
{
    return m_started && UpdateFeed::isAcceptableFeedUrl(m_feedUrl) && !m_fetch;
}

void Updater::checkForUpdates()
{
    beginCheck(true);
}

void Updater::checkForUpdatesInBackground()
{
    beginCheck(false);
}

// Checks are on unless a stored value says otherwise; a value that does not read as a boolean
// counts as none.
bool Updater::automaticallyChecksForUpdates() const
{
    const auto stored = m_defaults->object(automaticChecksKey);
    if (stored) {
        if (const auto value = stored->toBoolean())
            return *value;
    }
    return true;
}

void Updater::setAutomaticallyChecksForUpdates(bool on)
{
    const bool before = automaticallyChecksForUpdates();
    m_defaults->set(automaticChecksKey, DefaultsValue(on));
    if (before == on)
        return;
    // This serves both directions: it arms the timer when checks were turned on and only stops it
    // when they were turned off.
    scheduleBackgroundCheck();
    Q_EMIT automaticallyChecksForUpdatesChanged();
}

void Updater::beginCheck(bool userInitiated)
{
    if (!canCheckForUpdates())
        return;
    const bool before = canCheckForUpdates();
    const FeedRequest request{m_feedUrl, QStringLiteral("Lunessa/%1").arg(m_currentVersion.toString()),
                              transferTimeoutMs, &UpdateFeed::isAcceptableFeedUrl};
    m_received.clear();
    m_replyTooLarge = false;
    m_userInitiated = userInitiated;
    QString loadError;
    // The fetcher is kept for later checks. When making it fails, m_fetcher stays null and the
    // next check tries again.
    if (!m_fetcher) {
        // Made for the first check: the network stack's start-up is no part of the application's.
        m_fetcher = m_fetcherSource ? m_fetcherSource(&loadError)
                                    : FeedFetcherModule::load(FeedFetcherModule::searchFolders(), &loadError);
    }
    m_fetch = m_fetcher ? m_fetcher->fetch(request) : new FailedFetch(loadError);
    m_fetch->setParent(this);
    // Setting the callbacks after the fetch has begun relies on its reporting from the event loop,
    // not from within fetch().
    m_fetch->received = [this](const QByteArray& bytes) {
        if (!m_fetch || m_replyTooLarge)
            return;
        m_received += bytes;
        if (m_received.size() > UpdateFeed::maxFeedBytes) {
            // The flag must be set before abort(), which may deliver more bytes and call finished
            // from within: it discards those bytes and makes the reported error the size, not the
            // abort. m_fetch may be null once abort() returns.
            m_replyTooLarge = true;
            m_received.clear();
            m_fetch->abort();
        }
    };
    m_fetch->finished = [this](int status, const QString& errorText) { onFetchFinished(status, errorText); };
    announceCanCheck(before);
}

void Updater::onFetchFinished(int status, const QString& errorText)
{
    // Deletion is deferred because this runs inside the fetch's own callback. m_fetch itself stays
    // set until finishCheck, so the check still counts as running.
    m_fetch->deleteLater();
    Result result;
    result.userInitiated = m_userInitiated;
    result.currentVersion = m_currentVersion;
    // Tested ahead of errorText, since an aborted fetch brings an error text of its own.
    if (m_replyTooLarge || m_received.size() > UpdateFeed::maxFeedBytes) {
        result.errorDescription = QStringLiteral("the feed is larger than %1 bytes").arg(UpdateFeed::maxFeedBytes);
    } else if (!errorText.isEmpty()) {
        result.errorDescription = errorText;
    } else if (status != 200) {
        result.errorDescription = QStringLiteral("the feed answered with status %1").arg(status);
    } else {
        QString error;
        if (auto entry = UpdateFeed::parse(m_received, &error)) {
            // Compared number by number, so 1.10.0 is newer than 1.9.3. A feed older than the
            // running version counts as up to date.
            result.kind = entry->version > m_currentVersion ? Result::Kind::updateAvailable : Result::Kind::upToDate;
            result.latest = std::move(entry);
        } else {
            result.errorDescription = error;
        }
    }
    m_received.clear();
    finishCheck(std::move(result));
}

void Updater::finishCheck(Result result)
{
    const bool before = canCheckForUpdates();
    // Cleared before the signals below, so a slot connected to either of them can start the next
    // check at once.
    m_fetch = nullptr;
    if (result.kind == Result::Kind::failed)
        qCWarning(lcUpdates).noquote() << "Update check failed:" << result.errorDescription;
    else
        qCInfo(lcUpdates).noquote() << "Update check: newest version" << result.latest->version.toString();
    // A failed check leaves the earlier time in place and so does not count as the day's check.
    if (result.kind != Result::Kind::failed)
        m_defaults->set(lastCheckKey, DefaultsValue(m_clock.nowMs()));
    announceCanCheck(before);
    Q_EMIT checkFinished(result);
}

void Updater::scheduleBackgroundCheck()
{
    // Stopping comes first so that the early return also cancels a check already scheduled.
    m_schedule.stop();
    if (!m_started || !automaticallyChecksForUpdates() || !UpdateFeed::isAcceptableFeedUrl(m_feedUrl))
        return;
    const qint64 last = qint64(m_defaults->number(lastCheckKey));
    // A check 20 hours ago makes the next due in 4 hours; one 3 days ago gives a negative time,
    // raised to the one-minute minimum. If the clock was set back, the wait is still a day at
    // most.
    const qint64 due = last + checkIntervalMs - m_clock.nowMs();
    // QTimer takes an int of milliseconds; a day fits.
    m_schedule.start(int(std::clamp<qint64>(due, firstCheckDelayMs, checkIntervalMs)));
}

// Callers pass the value from before their change, so the signal goes out only when the answer
// really differs.
void Updater::announceCanCheck(bool before)
{
    if (before != canCheckForUpdates())
        Q_EMIT canCheckForUpdatesChanged();
}

} // namespace lunessa
