#include "platform/network/FeedFetcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace lunessa::FeedFetcherModule {

QString fileName()
{
#ifdef LUNESSA_NETWORK_MODULE_NAME
    return QStringLiteral(LUNESSA_NETWORK_MODULE_NAME);
#else
    return QStringLiteral("liblunessa_network.so");
#endif
}

QStringList searchFolders()
{
    QStringList folders{QCoreApplication::applicationDirPath()};
#ifdef LUNESSA_NETWORK_MODULE_DIR
    folders.append(QStringLiteral(LUNESSA_NETWORK_MODULE_DIR));
#endif
    return folders;
}

std::unique_ptr<FeedFetcher> load(const QStringList& folders, QString* error)
{
    // The first module found is the one used: a broken one is reported, not
    // passed over for an older copy elsewhere.
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(fileName());
        if (!QFileInfo::exists(path))
            continue;
        // Never unloaded: the fetchers and fetches it makes run its code.
        QLibrary library(path);
        const auto factory = reinterpret_cast<Factory>(library.resolve(factoryName));
        if (!factory) {
            *error = QStringLiteral("the network module could not be loaded: %1").arg(library.errorString());
            return nullptr;
        }
        if (std::unique_ptr<FeedFetcher> fetcher{factory()})
            return fetcher;
        *error = QStringLiteral("the network module %1 made no fetcher").arg(path);
        return nullptr;
    }
    *error = QStringLiteral("the network module %1 was not found in %2")
                 .arg(fileName(), folders.join(QStringLiteral(", ")));
    return nullptr;
}

} // namespace lunessa::FeedFetcherModule
