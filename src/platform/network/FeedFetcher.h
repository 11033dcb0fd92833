#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

namespace lunessa {

// One GET of a feed. Everything here is inline so that the network module,
// which implements it, needs no symbol of the program that loads it.
struct FeedRequest {
    QUrl url;
    QString userAgent;
    int transferTimeoutMs = 0; // a transfer idle this long fails
    // Whether the feed may be read from an address: every redirect's target
    // and the address the body finally comes from must pass. Called on the
    // thread that made the fetch.
    std::function<bool(const QUrl&)> acceptsAddress;
};

// One running fetch. It calls received with each part of the body as it
// arrives, then finished once: the HTTP status (0 when none came) and, when
// the fetch failed, a description of the failure (empty on success). abort()
// ends the fetch at once and may call finished from within. A finished fetch
// is deleted with deleteLater(), as it may still be on the call stack.
class FeedFetch : public QObject {
public:
    std::function<void(const QByteArray& bytes)> received;
    std::function<void(int httpStatus, const QString& errorText)> finished;

    virtual void abort() = 0;
};

// Makes fetches. Every fetch follows a redirect only to an address the request
// accepts and at least as safe (never from https to http), fails when the body
// would come from an address it does not accept, and always asks the network,
// never a cache.
class FeedFetcher {
public:
    virtual ~FeedFetcher() = default;
    // The fetch is the caller's; it starts at once and reports from the event loop.
    virtual FeedFetch* fetch(const FeedRequest& request) = 0;
};

// The Qt Network implementation lives in a module of its own, loaded on the
// first update check: linking the network stack would cost every start.
namespace FeedFetcherModule {

// extern "C" FeedFetcher* lunessa_make_feed_fetcher(): a new fetcher, the caller's.
inline constexpr char factoryName[] = "lunessa_make_feed_fetcher";
using Factory = FeedFetcher* (*)();

// The module's file name.
QString fileName();
// Where the module is looked for: the program's own folder, then the folder
// it is installed to.
QStringList searchFolders();
// A fetcher from the module in the first of the folders that holds it; none
// and an English description for the log when the module is missing or
// cannot be loaded. The module stays loaded.
std::unique_ptr<FeedFetcher> load(const QStringList& folders, QString* error);

} // namespace FeedFetcherModule

} // namespace lunessa
