/*
 * Fetches a small JSON feed over the network and compares its version with the running one. A
 * check starts from the user or from a single-shot timer, passes through beginCheck,
 * onReplyFinished and finishCheck, and ends in one checkFinished signal carrying either the feed's
 * entry or an error text. A non-null m_reply marks a check in progress and blocks a second one.
 * Nothing runs before start, and without an acceptable feed address no check begins at all.
 */
#include "platform/Updater.h"

#include "platform/UserDefaults.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

#include <algorithm>

Q_LOGGING_CATEGORY(lcUpdates, "updates")

namespace lunessa {

namespace UpdateFeed {

// Accepts one to four numeric parts: "1.2.3" passes, "1.2-beta" and "1.2.3.4.5" do not. Nine
// digits at most keep each part within an int. The pattern is needed because fromString would read
// "1.2-beta" as 1.2.
std::optional<QVersionNumber> parseVersion(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{1,9}(\\.[0-9]{1,9}){0,3}$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    return QVersionNumber::fromString(text);
}

// Stops at the first rule the feed breaks and gives that as the reason; error may be null. Keys
// other than the two read here are ignored.
std::optional<UpdateFeedEntry> parse(const QByteArray& document, QString* error)
{
    auto fail = [&](const QString& why) -> std::optional<UpdateFeedEntry> {
        if (error)
            *error = why;
        return std::nullopt;
    };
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
    if (!pageUrl.isValid() || pageUrl.scheme() != QLatin1String("https") || pageUrl.host().isEmpty()
        || !pageUrl.userInfo().isEmpty())
        return fail(QStringLiteral("the feed's download page is not an https address"));
    return UpdateFeedEntry{*parsedVersion, pageUrl};
}

bool isAcceptableFeedUrl(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    // Plain http is meant for a server on the same machine. QHostAddress reads only numeric
    // addresses and looks up no names, so "localhost" gives a null address and is refused.
    if (url.scheme() == QLatin1String("http")) {
        const QHostAddress address(url.host());
        return !address.isNull() && address.isLoopback();
    }
    return false;
}

QUrl configuredFeedUrl()
{
#ifdef LUNESSA_UPDATE_FEED_URL
    return QUrl(QStringLiteral(LUNESSA_UPDATE_FEED_URL));
#else
    // An empty address is not acceptable, which turns off both manual and scheduled checks.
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
    // This only logs; canCheckForUpdates and scheduleBackgroundCheck test the address again. An
    // empty address means no feed was configured and is not worth a warning.
    if (!m_feedUrl.isEmpty() && !UpdateFeed::isAcceptableFeedUrl(m_feedUrl))
        qCWarning(lcUpdates) << "Update feed address refused (https only):" << m_feedUrl.toString();
}

Updater::~Updater()
{
    if (m_reply) {
        // Aborting emits finished, which would run onReplyFinished in an object being destroyed,
        // so the connections go first.
        m_reply->disconnect(this);
        m_reply->abort();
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
    return m_started && UpdateFeed::isAcceptableFeedUrl(m_feedUrl) && !m_reply;
}

void Updater::checkForUpdates()
{
    beginCheck(true);
}

void Updater::checkForUpdatesInBackground()
{
    beginCheck(false);
}

// A setting that is missing or not a boolean counts as on.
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
    // Read before the write, which would hide the change. The value is stored even when equal, so
    // a choice that matches the default becomes explicit.
    const bool before = automaticallyChecksForUpdates();
    m_defaults->set(automaticChecksKey, DefaultsValue(on));
    if (before == on)
        return;
    scheduleBackgroundCheck();
    Q_EMIT automaticallyChecksForUpdatesChanged();
}

// A call during a running check is dropped without a signal. The flag does not alter the request;
// it only travels to the Result.
void Updater::beginCheck(bool userInitiated)
{
    if (!canCheckForUpdates())
        return;
    const bool before = canCheckForUpdates();
    QNetworkRequest request(m_feedUrl);
    request.setTransferTimeout(transferTimeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("Lunessa/%1").arg(m_currentVersion.toString()));
    m_received.clear();
    m_replyTooLarge = false;
    m_userInitiated = userInitiated;
    if (!m_network) {
        // Made for the first check: the network stack's start-up is no part of the application's.
        m_network = new QNetworkAccessManager(this);
        // Redirects are followed, but never from https to http.
        m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, [this] {
        if (!m_reply || m_replyTooLarge)
            return;
        m_received += m_reply->readAll();
        if (m_received.size() > UpdateFeed::maxFeedBytes) {
            // The flag must be set before the abort, which emits finished and so enters
            // onReplyFinished; m_reply may be null afterwards.
            m_replyTooLarge = true;
            m_received.clear();
            m_reply->abort();
        }
    });
    connect(m_reply, &QNetworkReply::finished, this, &Updater::onReplyFinished);
    announceCanCheck(before);
}

void Updater::onReplyFinished()
{
    QNetworkReply* reply = m_reply;
    if (!reply)
        return;
    // The reply is still emitting its signal here, so it cannot be deleted at once.
    reply->deleteLater();
    Result result;
    result.userInitiated = m_userInitiated;
    result.currentVersion = m_currentVersion;
    // Picks up bytes that came in after the last readyRead.
    if (!m_replyTooLarge)
        m_received += reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Size is tested first because our own abort also sets a network error, whose text would hide
    // the real reason. The status is tested apart from errors, as a 204 answer is no network error
    // yet brings no feed.
    if (m_replyTooLarge || m_received.size() > UpdateFeed::maxFeedBytes) {
        result.errorDescription = QStringLiteral("the feed is larger than %1 bytes").arg(UpdateFeed::maxFeedBytes);
    } else if (reply->error() != QNetworkReply::NoError) {
        result.errorDescription = reply->errorString();
    } else if (status != 200) {
        result.errorDescription = QStringLiteral("the feed answered with status %1").arg(status);
    } else {
        QString error;
        if (auto entry = UpdateFeed::parse(m_received, &error)) {
            // Parts compare as numbers, so 1.10 is newer than 1.9; an equal or older feed version
            // counts as up to date. The entry is moved from only after this comparison.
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
    // Taken while m_reply is still set. Clearing it before the signals lets a receiver of
    // checkFinished start another check.
    const bool before = canCheckForUpdates();
    m_reply = nullptr;
    if (result.kind == Result::Kind::failed)
        qCWarning(lcUpdates).noquote() << "Update check failed:" << result.errorDescription;
    else
        qCInfo(lcUpdates).noquote() << "Update check: newest version" << result.latest->version.toString();
    // Only a check that read a valid feed counts as the last one.
    if (result.kind != Result::Kind::failed)
        m_defaults->set(lastCheckKey, DefaultsValue(m_clock.nowMs()));
    announceCanCheck(before);
    Q_EMIT checkFinished(result);
}

void Updater::scheduleBackgroundCheck()
{
    m_schedule.stop();
    if (!m_started || !automaticallyChecksForUpdates() || !UpdateFeed::isAcceptableFeedUrl(m_feedUrl))
        return;
    const qint64 last = qint64(m_defaults->number(lastCheckKey));
    // The clamp handles both ends: an overdue check waits firstCheckDelayMs instead of running at
    // once, and a last check stored two hours in the future, after the clock was set back, waits
    // one interval and not two hours more.
    const qint64 due = last + checkIntervalMs - m_clock.nowMs();
    // QTimer takes an int of milliseconds; a day fits.
    m_schedule.start(int(std::clamp<qint64>(due, firstCheckDelayMs, checkIntervalMs)));
}

// Callers read canCheckForUpdates before they change m_started or m_reply and pass it in, so the
// signal marks real changes only.
void Updater::announceCanCheck(bool before)
{
    if (before != canCheckForUpdates())
        Q_EMIT canCheckForUpdatesChanged();
}

} // namespace lunessa
