/*
 * Runs the updater end to end against small HTTP and HTTPS servers on this machine, and checks the
 * feed parser and address rule on their own. A test sets the server's status, headers and body,
 * runs a check, and spins the event loop until the updater reports its result. The servers count
 * the requests they get, which shows whether a refused address was contacted at all. Settings live
 * in an in-memory store, so tests share no stored state. An updater must be started before it can
 * check, and checks that reach a server also need the built network module, supplied by
 * withBuiltModule.
 */
#include "platform/system/UserDefaults.h"
#include "ui/Updates.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <memory>
#include <utility>
#include <vector>

namespace lunessa {
namespace {

// An HTTP server on 127.0.0.1 that answers every request with one response;
// HTTPS with the given server configuration.
class LoopbackFeed : public QObject {
public:
    // A null configuration, the default, gives plain HTTP; the same flag later picks the scheme in
    // url().
    explicit LoopbackFeed(const QSslConfiguration& tls = QSslConfiguration())
        : m_tls(!tls.isNull())
    {
        if (m_tls) {
            auto server = std::make_unique<QSslServer>();
            server->setSslConfiguration(tls);
            m_server = std::move(server);
        } else {
            m_server = std::make_unique<QTcpServer>();
        }
        // Port 0 lets the system choose a free port, so several feeds can run side by side; url()
        // reads the chosen port back.
        EXPECT_TRUE(m_server->listen(QHostAddress::LocalHost, 0));
        // A TLS connection is pending only once its handshake is done.
        connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
            // One signal may stand for several waiting connections, so the loop takes them until
            // none is left.
            while (QTcpSocket* socket = m_server->nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                // The request may have arrived before readyRead was connected, and no further
                // signal would then come. Serving at once covers that case; with nothing or only
                // part received, serve() returns and waits for more.
                serve(socket);
            }
        });
    }
    QUrl url() const
    {
        return QUrl(QStringLiteral("%1://127.0.0.1:%2/feed.json")
                        .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
                        .arg(m_server->serverPort()));
    }

    // The answer is put together when a request arrives, so a test can change these fields between
    // checks without a new server.
    QByteArray status = "200 OK";
    QByteArray headers; // more header lines, each ended by CR LF
    QByteArray body;
    int requests = 0;

private:
    // Gathers the request until the blank line that ends its header, as it may come in pieces. The
    // buffer is shared by all connections of this server, so requests have to come one after
    // another, as they do when runCheck waits for each result.
    void serve(QTcpSocket* socket)
    {
        m_request += socket->readAll();
        if (!m_request.contains("\r\n\r\n"))
            return;
        ++requests;
        socket->write("HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\n" + headers + "Connection: close\r\n\r\n" + body);
        // Closes after the pending bytes are written, so the whole answer still goes out, in line
        // with the Connection: close header.
        socket->disconnectFromHost();
        m_request.clear();
    }

    bool m_tls;
    std::unique_ptr<QTcpServer> m_server;
    QByteArray m_request;
};

// A certificate authority made for one test with openssl, and a certificate
// for 127.0.0.1 that it signs. While it lives, the authority is trusted by
// every TLS connection of the process, the network module's included.
class TestAuthority {
public:
    TestAuthority()
    {
        // Saved before the first early return, because the destructor restores it even when the
        // setup failed.
        m_previous = QSslConfiguration::defaultConfiguration();
        const QString config = m_folder.filePath(QStringLiteral("openssl.cnf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write("[req]\ndistinguished_name = dn\nprompt = no\n[dn]\nCN = Lunessa test authority\n"
                   "[ca]\nbasicConstraints = critical, CA:TRUE\nkeyUsage = critical, keyCertSign\n"
                   "subjectKeyIdentifier = hash\n"
                   "[server]\nbasicConstraints = CA:FALSE\nkeyUsage = critical, digitalSignature\n"
                   "extendedKeyUsage = serverAuth\nsubjectAltName = IP:127.0.0.1\n"
                   "authorityKeyIdentifier = keyid\n");
        file.close();
        const QStringList newKey = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
        // Three runs in a fixed order: the self-signed authority, then the server's key and
        // signing request, then the certificate signed with the authority's key. The chain stops
        // at the first failure, so m_error keeps the output of the step that failed.
        const bool made = openssl(QStringList{"req", "-x509", "-config", config, "-extensions", "ca", "-days", "2",
                                      "-keyout", "ca.key", "-out", "ca.pem"}
                              + newKey)
            && openssl(QStringList{"req", "-new", "-config", config, "-subj", "/CN=127.0.0.1", "-keyout", "server.key",
                           "-out", "server.csr"}
                + newKey)
            && openssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-set_serial", "2",
                "-days", "2", "-extfile", config, "-extensions", "server", "-out", "server.pem"});
        if (!made)
            return;
        const QList<QSslCertificate> authority = QSslCertificate::fromPath(m_folder.filePath("ca.pem"));
        const QList<QSslCertificate> server = QSslCertificate::fromPath(m_folder.filePath("server.pem"));
        QFile keyFile(m_folder.filePath(QStringLiteral("server.key")));
        // A return from here on leaves m_server null, so isValid() reports false and the
        // process-wide configuration stays unchanged.
        if (authority.size() != 1 || server.size() != 1 || !keyFile.open(QIODevice::ReadOnly))
            return;
        const QSslKey key(&keyFile, QSsl::Ec);
        if (key.isNull())
            return;
        // The authority is added to the saved configuration rather than replacing its list, then
        // made the default for connections created afterwards. The server's own configuration
        // starts as a copy of that and gains the certificate and key.
        QSslConfiguration trusting = m_previous;
        trusting.addCaCertificates(authority);
        QSslConfiguration::setDefaultConfiguration(trusting);
        m_server = QSslConfiguration::defaultConfiguration();
        m_server.setLocalCertificate(server.first());
        m_server.setPrivateKey(key);
        // The server asks its clients for no certificate; the client's check of the server is not
        // affected.
        m_server.setPeerVerifyMode(QSslSocket::VerifyNone);
    }
    ~TestAuthority() { QSslConfiguration::setDefaultConfiguration(m_previous); }

    bool isValid() const { return !m_server.isNull(); }
    // A server's configuration with the certificate for 127.0.0.1.
    QSslConfiguration server() const { return m_server; }
    QString error() const { return m_error; }

private:
    // Runs one command inside the temporary folder, so the relative file names in the arguments
    // land there. Success needs a normal exit with code 0 within 30 seconds; a program that cannot
    // be started fails the wait as well.
    bool openssl(const QStringList& arguments)
    {
        QProcess process;
        process.setWorkingDirectory(m_folder.path());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("openssl"), arguments);
        if (process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
            return true;
        // Both values go into one arg() call, so a percent sign in the arguments is not taken for
        // a placeholder.
        m_error = QStringLiteral("openssl %1: %2").arg(arguments.join(u' '), QString::fromUtf8(process.readAll()));
        return false;
    }

    QTemporaryDir m_folder;
    QSslConfiguration m_previous;
    QSslConfiguration m_server;
    QString m_error;
};

// Checks fetch through the network module as built, next to the program.
Updater& withBuiltModule(Updater& updater)
{
    // The source is a function that yields a fetcher or fills in the error, so loading happens
    // when the updater calls it, not here. The updater is handed back to allow a chained start().
    updater.setFetcherSource([](QString* error) {
        return FeedFetcherModule::load({QStringLiteral(LUNESSA_NETWORK_MODULE_BUILD_DIR)}, error);
    });
    return updater;
}

// Runs one check to its end and returns the result. The updater must be started and idle. The spy
// is set up before the check begins, and wait() counts only signals that arrive while it runs, so
// even a check that fails early has to report through the event loop. On a timeout the expectation
// fails and a default result comes back instead of a read from an empty list.
Updater::Result runCheck(Updater& updater, bool userInitiated = true)
{
    QSignalSpy finished(&updater, &Updater::checkFinished);
    if (userInitiated)
        updater.checkForUpdates();
    else
        updater.checkForUpdatesInBackground();
    EXPECT_FALSE(updater.canCheckForUpdates()) << "no second check while one runs";
    EXPECT_TRUE(finished.wait(10000));
    EXPECT_TRUE(updater.canCheckForUpdates());
    return finished.isEmpty() ? Updater::Result{} : finished.first().first().value<Updater::Result>();
}

TEST(UpdateFeed, ReadsOnlyWellFormedFeeds)
{
    // The unknown member "x" is ignored, so a feed may carry more fields than this parser reads.
    const auto entry = UpdateFeed::parse(R"({"version":"1.10.2","downloadPage":"https://example.org/get","x":1})");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->version, QVersionNumber(1, 10, 2));
    EXPECT_EQ(entry->downloadPage, QUrl(QStringLiteral("https://example.org/get")));

    // The cases go from no JSON object at all, through missing or malformed versions (a number
    // instead of a string, trailing letters, an empty part, five parts), to download pages that
    // are absent, not https, or carry a user name.
    const char* refused[] = {
        "",
        "[]",
        R"({"downloadPage":"https://example.org/get"})",
        R"({"version":2,"downloadPage":"https://example.org/get"})",
        R"({"version":"1.2beta","downloadPage":"https://example.org/get"})",
        R"({"version":"1..2","downloadPage":"https://example.org/get"})",
        R"({"version":"1.2.3.4.5","downloadPage":"https://example.org/get"})",
        R"({"version":"1.2"})",
        R"({"version":"1.2","downloadPage":"http://example.org/get"})",
        R"({"version":"1.2","downloadPage":"file:///etc/passwd"})",
        R"({"version":"1.2","downloadPage":"https://user@example.org/"})",
    };
    for (const char* document : refused) {
        QString error;
        EXPECT_FALSE(UpdateFeed::parse(document, &error)) << document;
        // A refusal has to come with a reason, since the updater has an error description to show.
        EXPECT_FALSE(error.isEmpty()) << document;
    }
}

TEST(UpdateFeed, FeedAddressesAreHttpsOrLoopback)
{
    EXPECT_TRUE(UpdateFeed::isAcceptableFeedUrl(QUrl(QStringLiteral("https://example.org/feed.json"))));
    EXPECT_TRUE(UpdateFeed::isAcceptableFeedUrl(QUrl(QStringLiteral("http://127.0.0.1:8080/feed.json"))));
    EXPECT_TRUE(UpdateFeed::isAcceptableFeedUrl(QUrl(QStringLiteral("http://[::1]/feed.json"))));
    EXPECT_TRUE(UpdateFeed::isAcceptableFeedUrl(QUrl(QStringLiteral("http://127.1/feed.json"))));
    EXPECT_TRUE(UpdateFeed::isAcceptableFeedUrl(QUrl(QStringLiteral("http://[::ffff:127.0.0.2]/feed.json"))));
    EXPECT_FALSE(UpdateFeed::isAcceptableFeedUrl(QUrl(QStringLiteral("http://128.0.0.1/feed.json"))));
    // A name is refused over plain http even when it usually means this machine, because what it
    // resolves to is not fixed.
    EXPECT_FALSE(UpdateFeed::isAcceptableFeedUrl(QUrl(QStringLiteral("http://localhost/feed.json"))));
    EXPECT_FALSE(UpdateFeed::isAcceptableFeedUrl(QUrl(QStringLiteral("http://example.org/feed.json"))));
    EXPECT_FALSE(UpdateFeed::isAcceptableFeedUrl(QUrl(QStringLiteral("ftp://example.org/feed.json"))));
    EXPECT_FALSE(UpdateFeed::isAcceptableFeedUrl(QUrl()));
}

TEST(Updater, NoCheckBeforeStartOrWithoutAFeed)
{
    LoopbackFeed feed;
    Updater updater(feed.url(), QVersionNumber(1, 0, 0), UserDefaults::inMemory());
    EXPECT_FALSE(updater.canCheckForUpdates());
    // A request made before start() is dropped without reaching the feed.
    updater.checkForUpdates();
    EXPECT_EQ(feed.requests, 0);
    QSignalSpy canCheck(&updater, &Updater::canCheckForUpdatesChanged);
    updater.start();
    EXPECT_TRUE(updater.canCheckForUpdates());
    EXPECT_EQ(canCheck.count(), 1);

    // Starting is not enough: with an empty address there is nothing to check, so the updater
    // stays unavailable.
    Updater noFeed(QUrl(), QVersionNumber(1, 0, 0), UserDefaults::inMemory());
    noFeed.start();
    EXPECT_FALSE(noFeed.canCheckForUpdates());
}

TEST(Updater, ComparesTheFeedWithThisVersion)
{
    LoopbackFeed feed;
    Updater updater(feed.url(), QVersionNumber(1, 2, 0), UserDefaults::inMemory());
    withBuiltModule(updater).start();

    struct Case {
        QByteArray body;
        Updater::Result::Kind kind;
    };
    // Versions compare part by part as numbers, so 1.10 is newer than 1.2.0, although it would
    // sort before it as text. 1.2 against 1.2.0 is no update, and neither is the older 0.9. The
    // last case has a newer version but no download page, which fails the check.
    const Case cases[] = {
        {R"({"version":"1.10","downloadPage":"https://example.org/get"})", Updater::Result::Kind::updateAvailable},
        {R"({"version":"1.2.0","downloadPage":"https://example.org/get"})", Updater::Result::Kind::upToDate},
        {R"({"version":"1.2","downloadPage":"https://example.org/get"})", Updater::Result::Kind::upToDate},
        {R"({"version":"0.9","downloadPage":"https://example.org/get"})", Updater::Result::Kind::upToDate},
        {R"({"version":"2.0"})", Updater::Result::Kind::failed},
    };
    for (const Case& c : cases) {
        feed.body = c.body;
        const Updater::Result result = runCheck(updater);
        EXPECT_EQ(result.kind, c.kind) << c.body.constData();
        EXPECT_TRUE(result.userInitiated);
    }
}

TEST(Updater, RefusesErrorsAndOversizedFeeds)
{
    LoopbackFeed feed;
    auto defaults = UserDefaults::inMemory();
    Updater updater(feed.url(), QVersionNumber(1, 0, 0), defaults);
    withBuiltModule(updater).start();

    feed.status = "404 Not Found";
    // The body is a valid feed with a newer version, so the 404 status alone can cause the
    // failure.
    feed.body = R"({"version":"9.0","downloadPage":"https://example.org/get"})";
    EXPECT_EQ(runCheck(updater).kind, Updater::Result::Kind::failed);
    // A failed check leaves no time of last check; the key appears after the successful one below.
    EXPECT_FALSE(defaults->contains(Updater::lastCheckKey));

    feed.status = "200 OK";
    // The padding alone is as long as the limit, so the surrounding JSON pushes the document over
    // it. It is still well formed, which leaves its size as the reason for refusal.
    feed.body = R"({"version":"9.0","downloadPage":"https://example.org/get","pad":")"
              + QByteArray(UpdateFeed::maxFeedBytes, 'x') + R"("})";
    const Updater::Result large = runCheck(updater, false);
    EXPECT_EQ(large.kind, Updater::Result::Kind::failed);
    EXPECT_FALSE(large.userInitiated);

    feed.body = R"({"version":"9.0","downloadPage":"https://example.org/get"})";
    EXPECT_EQ(runCheck(updater).kind, Updater::Result::Kind::updateAvailable);
    EXPECT_TRUE(defaults->contains(Updater::lastCheckKey));
}

// Checks through `feed`, which redirects each to the case's address; a
// refused redirect fails the check at that hop.
void checkRedirects(LoopbackFeed& feed, const std::vector<std::pair<QUrl, Updater::Result::Kind>>& cases)
{
    // One status serves all cases, while the Location header is replaced before each check, so a
    // single feed and updater go through the whole list.
    feed.status = "302 Found";
    Updater updater(feed.url(), QVersionNumber(1, 0, 0), UserDefaults::inMemory());
    withBuiltModule(updater).start();
    for (const auto& [to, kind] : cases) {
        SCOPED_TRACE(to.toString().toStdString());
        feed.headers = "Location: " + to.toEncoded() + "\r\n";
        const Updater::Result result = runCheck(updater);
        EXPECT_EQ(result.kind, kind) << result.errorDescription.toStdString();
        // Other faults, such as a network module that does not load, also give a failed result.
        // Looking for the redirect message keeps them from passing as a refused hop.
        if (kind == Updater::Result::Kind::failed) {
            EXPECT_TRUE(result.errorDescription.contains(QStringLiteral("was redirected to")))
                << result.errorDescription.toStdString();
        }
    }
}

// Every hop of a redirect is held to the feed address rule, not only the
// configured address: a loopback feed that sends the check on to plain http
// elsewhere (here "localhost", a name, not a loopback address) is not read.
TEST(Updater, RedirectsOnlyToAcceptableAddresses)
{
    // Its port is used in the localhost address below, so a hop that was wrongly followed could
    // arrive here and be counted.
    LoopbackFeed elsewhere;
    elsewhere.body = R"({"version":"9.0","downloadPage":"https://example.org/get"})";
    LoopbackFeed local;
    local.body = elsewhere.body;
    LoopbackFeed feed;
    checkRedirects(feed,
        {
            {QUrl(QStringLiteral("http://localhost:%1/feed.json").arg(elsewhere.url().port())),
                Updater::Result::Kind::failed},
            {local.url(), Updater::Result::Kind::updateAvailable},
        });
    // Zero requests show that the hop was refused before a connection, not after reading the
    // answer.
    EXPECT_EQ(elsewhere.requests, 0);
    EXPECT_EQ(local.requests, 1);
}

// A feed served over https never sends the check on to plain http, not even
// on this machine where plain http is accepted from the start: each hop is
// judged against the one before it. A hop to another https server is taken.
TEST(Updater, NeverRedirectsFromHttpsToHttp)
{
    // Declared first so that it is destroyed last and the authority stays trusted while the
    // servers exist. Both https servers can share one certificate because it is made out to the
    // address, not the port.
    const TestAuthority authority;
    ASSERT_TRUE(authority.isValid()) << authority.error().toStdString();
    const QByteArray body = R"({"version":"9.0","downloadPage":"https://example.org/get"})";
    LoopbackFeed plain;
    plain.body = body;
    LoopbackFeed secure(authority.server());
    secure.body = body;
    LoopbackFeed feed(authority.server());
    checkRedirects(feed,
        {
            {secure.url(), Updater::Result::Kind::updateAvailable},
            {plain.url(), Updater::Result::Kind::failed},
        });
    // Both checks reached the https feed, and the first was followed to another https server, so
    // the later failure is not one of certificates.
    EXPECT_EQ(feed.requests, 2);
    EXPECT_EQ(secure.requests, 1);
    EXPECT_EQ(plain.requests, 0);
}

TEST(Updater, AMissingOrBrokenNetworkModuleFailsTheCheck)
{
    LoopbackFeed feed;
    feed.body = R"({"version":"9.0","downloadPage":"https://example.org/get"})";
    // Declared before the updater because the fetcher source refers to it and must not outlive it.
    // The folder starts empty, which is the missing-module case.
    QTemporaryDir folder;
    Updater updater(feed.url(), QVersionNumber(1, 0, 0), UserDefaults::inMemory());
    updater.setFetcherSource([&](QString* error) { return FeedFetcherModule::load({folder.path()}, error); });
    updater.start();

    const Updater::Result missing = runCheck(updater);
    EXPECT_EQ(missing.kind, Updater::Result::Kind::failed);
    EXPECT_TRUE(missing.errorDescription.contains(QStringLiteral("was not found")))
        << missing.errorDescription.toStdString();

    // The file has the name the loader looks for but not the content of a library. The second
    // check gives a different error, so the first failure was not remembered and the source was
    // asked again.
    QFile broken(folder.filePath(FeedFetcherModule::fileName()));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a library");
    // Closing writes out the buffered text before the loader opens the file.
    broken.close();
    const Updater::Result unloadable = runCheck(updater);
    EXPECT_EQ(unloadable.kind, Updater::Result::Kind::failed);
    EXPECT_TRUE(unloadable.errorDescription.contains(QStringLiteral("could not be loaded")))
        << unloadable.errorDescription.toStdString();
    EXPECT_EQ(feed.requests, 0);
}

TEST(Updater, AutomaticChecksSettingIsStored)
{
    auto defaults = UserDefaults::inMemory();
    Updater updater(QUrl(), QVersionNumber(1, 0, 0), defaults);
    // With nothing stored the setting is on.
    EXPECT_TRUE(updater.automaticallyChecksForUpdates());
    QSignalSpy changed(&updater, &Updater::automaticallyChecksForUpdatesChanged);
    updater.setAutomaticallyChecksForUpdates(false);
    // Setting the same value again emits no second signal.
    updater.setAutomaticallyChecksForUpdates(false);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(defaults->object(Updater::automaticChecksKey), DefaultsValue(false));
    // A new updater on the same store reads the saved value, so the setting outlasts the object
    // that wrote it.
    EXPECT_FALSE(Updater(QUrl(), QVersionNumber(1, 0, 0), defaults).automaticallyChecksForUpdates());
}

TEST(Updates, CanCheckMirrorsTheUpdaterOneTurnLater)
{
    LoopbackFeed feed;
    feed.body = R"({"version":"1.0","downloadPage":"https://example.org/get"})";
    auto updater = std::make_unique<Updater>(feed.url(), QVersionNumber(1, 0, 0), UserDefaults::inMemory());
    // The module source has to be set before the updater is moved into the controller, which takes
    // over its ownership.
    withBuiltModule(*updater);
    auto controller = std::make_unique<UpdaterController>(std::move(updater), true);
    // Declared before updates, so the list the presenter writes to is still there while the
    // controller is destroyed.
    QList<Updater::Result> presented;
    controller->setPresenter([&](const Updater::Result& result) { presented.append(result); });
    Updates updates(std::move(controller));
    EXPECT_TRUE(updates.controller().updater().isStarted());
    EXPECT_FALSE(updates.canCheck()) << "false until the event loop delivers the first value";
    QSignalSpy changed(&updates, &Updates::canCheckChanged);
    ASSERT_TRUE(changed.wait(1000));
    EXPECT_TRUE(updates.canCheck());

    // A background check that finds nothing new says nothing; one the user asked for always answers.
    QSignalSpy finished(&updates.controller().updater(), &Updater::checkFinished);
    updates.controller().updater().checkForUpdatesInBackground();
    ASSERT_TRUE(finished.wait(10000));
    // The feed offers 1.0 to version 1.0.0, so there is no update to present; the same outcome is
    // presented after the user's request below.
    EXPECT_TRUE(presented.isEmpty());
    updates.controller().checkForUpdates();
    ASSERT_TRUE(finished.wait(10000));
    ASSERT_EQ(presented.size(), 1);
    EXPECT_EQ(presented[0].kind, Updater::Result::Kind::upToDate);
}

TEST(Updates, ATestRunCreatesTheUpdaterWithoutStartingIt)
{
    ASSERT_TRUE(Updates::isTestRun()) << "the tests run offscreen";
    Updates updates;
    EXPECT_FALSE(updates.controller().updater().isStarted());
    // Gives a queued first value its turn, so canCheck() is false because the updater was not
    // started, not because delivery is outstanding.
    QCoreApplication::processEvents();
    EXPECT_FALSE(updates.canCheck());
}

} // namespace
} // namespace lunessa
