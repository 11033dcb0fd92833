// The network module: fetches feeds with Qt Network. Built as a module of its
// own so that only an update check loads the network stack.
#include "platform/network/FeedFetcher.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace lunessa {
namespace {

// An address the request accepts and no less safe than the one before it.
bool mayFollow(const FeedRequest& request, const QUrl& from, const QUrl& to)
{
    if (from.scheme() == QLatin1String("https") && to.scheme() != QLatin1String("https"))
        return false;
    return !request.acceptsAddress || request.acceptsAddress(to);
}

class NetworkFeedFetch final : public FeedFetch {
public:
    NetworkFeedFetch(QNetworkReply* reply, FeedRequest request)
        : m_reply(reply)
        , m_request(std::move(request))
        , m_hop(m_request.url)
    {
        // Each hop is judged against the address of the one before it, kept
        // here: by the time a redirect is announced, the reply already gives
        // the target as its address.
        QObject::connect(m_reply, &QNetworkReply::redirected, this, [this](const QUrl& to) {
            const QUrl target = m_hop.resolved(to);
            if (!mayFollow(m_request, m_hop, target)) {
                m_refused = target;
                m_reply->abort();
                return;
            }
            m_hop = target;
            Q_EMIT m_reply->redirectAllowed();
        });
        QObject::connect(m_reply, &QNetworkReply::readyRead, this, [this] {
            if (m_refused.isEmpty())
                deliver(m_reply->readAll());
        });
        QObject::connect(m_reply, &QNetworkReply::finished, this, [this] {
            const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            QString errorText;
            if (m_refused.isEmpty() && m_request.acceptsAddress && !m_request.acceptsAddress(m_reply->url()))
                m_refused = m_reply->url();
            if (!m_refused.isEmpty()) {
                // Nothing of a refused address's answer reaches the caller.
                if (finished)
                    finished(status, QStringLiteral("the feed was redirected to %1, which is not an accepted address")
                                         .arg(m_refused.toString()));
                return;
            }
            deliver(m_reply->readAll());
            if (m_reply->error() != QNetworkReply::NoError) {
                errorText = m_reply->errorString();
                if (errorText.isEmpty())
                    errorText = QStringLiteral("network error %1").arg(int(m_reply->error()));
            }
            if (finished)
                finished(status, errorText);
        });
    }

    // The reply stays the manager's child, so that none outlives the manager.
    ~NetworkFeedFetch() override
    {
        if (m_reply)
            m_reply->deleteLater();
    }

    void abort() override
    {
        if (m_reply)
            m_reply->abort();
    }

private:
    void deliver(const QByteArray& bytes)
    {
        if (!bytes.isEmpty() && received)
            received(bytes);
    }

    QPointer<QNetworkReply> m_reply;
    FeedRequest m_request;
    QUrl m_hop; // the address of the latest request: the feed's, then each redirect's
    QUrl m_refused;
};

class NetworkFeedFetcher final : public FeedFetcher {
public:
    // Each redirect is checked by the fetch before it is followed.
    NetworkFeedFetcher() { m_network.setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy); }

    FeedFetch* fetch(const FeedRequest& feed) override
    {
        QNetworkRequest request(feed.url);
        request.setTransferTimeout(feed.transferTimeoutMs);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setHeader(QNetworkRequest::UserAgentHeader, feed.userAgent);
        return new NetworkFeedFetch(m_network.get(request), feed);
    }

private:
    QNetworkAccessManager m_network;
};

} // namespace
} // namespace lunessa

extern "C" Q_DECL_EXPORT lunessa::FeedFetcher* lunessa_make_feed_fetcher()
{
    return new lunessa::NetworkFeedFetcher;
}
