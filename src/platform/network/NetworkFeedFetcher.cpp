// The network module: fetches feeds with Qt Network. Built as a module of its
// own so that only an update check loads the network stack.
#include "platform/FeedFetcher.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace lunessa {
namespace {

class NetworkFeedFetch final : public FeedFetch {
public:
    explicit NetworkFeedFetch(QNetworkReply* reply)
        : m_reply(reply)
    {
        QObject::connect(m_reply, &QNetworkReply::readyRead, this, [this] { deliver(m_reply->readAll()); });
        QObject::connect(m_reply, &QNetworkReply::finished, this, [this] {
            deliver(m_reply->readAll());
            const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            QString errorText;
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
};

class NetworkFeedFetcher final : public FeedFetcher {
public:
    NetworkFeedFetcher() { m_network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy); }

    FeedFetch* fetch(const FeedRequest& feed) override
    {
        QNetworkRequest request(feed.url);
        request.setTransferTimeout(feed.transferTimeoutMs);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setHeader(QNetworkRequest::UserAgentHeader, feed.userAgent);
        return new NetworkFeedFetch(m_network.get(request));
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
