/*
 * Tests the two services of SystemWorkspace: moving items to the trash and revealing files to the
 * user. The trash tests point XDG_DATA_HOME into a temporary folder, so the real trash is
 * untouched. The reveal tests use a private session bus with one connection for a fake file
 * manager and one for the workspace, plus a function that records the URLs it is asked to open.
 * Revealing reports its outcome through a callback, so these tests run the event loop until it
 * arrives.
 */
#include "platform/desktop/Workspace.h"
#include "support/PrivateSessionBus.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace lunessa;

namespace {

// A failed ASSERT leaves only this helper; the calling test carries on with the failure recorded.
void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : m_name(name)
        , m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv() { qputenv(m_name, m_old); }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* m_name;
    QByteArray m_old;
};

} // namespace

TEST(Workspace, MovesToTheTrashCreatingTheDataFolderFirst)
{
    QTemporaryDir dir;
    // A data folder that does not exist yet: it is created, not replaced by the current folder.
    ScopedEnv data("XDG_DATA_HOME", dir.filePath("not/yet/there").toLocal8Bit());
    const QString file = dir.filePath("old library");
    ASSERT_TRUE(QDir().mkpath(file));
    touch(file + "/presets.json");

    SystemWorkspace workspace;
    const Workspace::TrashResult result = workspace.moveToTrash(file);
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(result.pathInTrash, dir.filePath("not/yet/there/Trash/files/old library"));
    EXPECT_TRUE(QFile::exists(result.pathInTrash + "/presets.json"));
    EXPECT_TRUE(QFile::exists(dir.filePath("not/yet/there/Trash/info/old library.trashinfo")));

    EXPECT_TRUE(workspace.moveToTrash(file).error.contains("nothing at"));
}

TEST(Workspace, RefusesWhenThereCanBeNoTrash)
{
    QTemporaryDir dir;
    touch(dir.filePath("a file"));
    ScopedEnv data("XDG_DATA_HOME", dir.filePath("a file/data").toLocal8Bit());  // under a plain file
    const QString item = dir.filePath("keep me");
    touch(item);
    const QString cwd = QDir::currentPath();
    // With the temporary folder as current folder, a trash path that wrongly came out relative
    // would create "files" there, which the last check looks for. The old folder is restored
    // before any check.
    QDir::setCurrent(dir.path());

    const Workspace::TrashResult result = SystemWorkspace().moveToTrash(item);
    QDir::setCurrent(cwd);
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.error.contains("no Trash")) << result.error.toStdString();
    EXPECT_TRUE(QFile::exists(item));
    EXPECT_FALSE(QFile::exists(dir.filePath("files")));
}

namespace {

class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;

public Q_SLOTS:
    void ShowItems(const QStringList& uris, const QString& startupId)
    {
        Q_UNUSED(startupId);
        // Each call replaces the list, so finding both URIs later proves that they came in a
        // single call.
        shown = uris;
    }
};

class PrivateBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString why;
        ASSERT_TRUE(bus.start(&why)) << why.toStdString();
        service = bus.connect("fake-file-manager");
        client = bus.connect("workspace-client");
        ASSERT_TRUE(service.isConnected() && client.isConnected());
    }

    lunessa::test::PrivateSessionBus bus;
    // QDBusConnection has no default constructor; the empty name gives an unconnected placeholder
    // until SetUp assigns the real connection.
    QDBusConnection service{QString()};
    QDBusConnection client{QString()};
};

} // namespace

TEST_F(PrivateBus, RevealsThroughTheFileManager)
{
    FakeFileManager fileManager;
    // The object is registered before the service name, so a caller that finds the name also finds
    // the object.
    ASSERT_TRUE(service.registerObject("/org/freedesktop/FileManager1", &fileManager, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService("org.freedesktop.FileManager1"));

    QStringList opened;
    SystemWorkspace workspace(client, [&](const QUrl& url) {
        opened << url.toString();
        return true;
    });
    std::optional<Workspace::RevealedBy> by;
    workspace.revealInFileManager({"/data/Lunessa/a b.png", "/data/Lunessa/c.png"}, [&](Workspace::RevealedBy b) { by = b; });
    // Waiting also processes events, which the fake needs to receive the call on this same thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return by.has_value(); }, 10000));
    EXPECT_EQ(*by, Workspace::RevealedBy::FileManager);
    EXPECT_EQ(fileManager.shown, (QStringList{"file:///data/Lunessa/a%20b.png", "file:///data/Lunessa/c.png"}));
    EXPECT_TRUE(opened.isEmpty());
}

// Nobody owns the file manager's name on this bus, so the workspace falls back to opening the
// parent folder: /data/Lunessa for /data/Lunessa/a.png.
TEST_F(PrivateBus, OpensTheFolderWhenNoFileManagerAnswers)
{
    QStringList opened;
    SystemWorkspace workspace(client, [&](const QUrl& url) {
        opened << url.toString();
        return true;
    });
    std::optional<Workspace::RevealedBy> by;
    workspace.revealInFileManager({"/data/Lunessa/a.png"}, [&](Workspace::RevealedBy b) { by = b; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return by.has_value(); }, 10000));
    EXPECT_EQ(*by, Workspace::RevealedBy::FolderOpened);
    EXPECT_EQ(opened, QStringList{"file:///data/Lunessa"});
}

#include "WorkspaceTest.moc"
