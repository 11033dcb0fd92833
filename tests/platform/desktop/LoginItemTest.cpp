/*
 * Checks how a LoginItem writes, reads and removes an autostart entry, working on real files in a
 * temporary folder. The first test takes one item through its life: absent, registered, rewritten
 * by hand as a desktop would do it, registered again, removed. The status is read anew from the
 * file after each step, so the order of the steps matters. The remaining tests cover a folder that
 * cannot be made, the quoting of the Exec value and the choice of the user's folder.
 */
#include "platform/desktop/LoginItem.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace lunessa;

namespace {

TEST(LoginItem, RegistersUnregistersAndReadsTheDesktopsSwitch)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("config/autostart"));
    LoginItem item(QStringLiteral("lunessa"), QStringLiteral("/opt/Lunessa/bin/lunessa"), folder);
    EXPECT_EQ(item.entryPath(), folder + QStringLiteral("/lunessa.desktop"));
    EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);
    EXPECT_TRUE(item.unregisterItem()) << "nothing to remove is no failure";

    ASSERT_TRUE(item.registerItem());
    EXPECT_EQ(item.status(), LoginItem::Status::enabled);
    QFile file(item.entryPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray contents = file.readAll();
    EXPECT_TRUE(contents.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(contents.contains("\nType=Application\n"));
    EXPECT_TRUE(contents.contains("\nExec=/opt/Lunessa/bin/lunessa\n"));
    file.close();

    const struct {
        const char* line;
        LoginItem::Status status;
    } switches[] = {
        {"Hidden=true", LoginItem::Status::disabled},
        {"Hidden=false", LoginItem::Status::enabled},
        {"X-GNOME-Autostart-enabled=false", LoginItem::Status::disabled},
        {"X-GNOME-Autostart-enabled=true", LoginItem::Status::enabled},
    };
    for (const auto& s : switches) {
        SCOPED_TRACE(s.line);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The second group carries Hidden=true in all four cases, so the two cases expecting
        // enabled pass only if keys outside [Desktop Entry] are ignored.
        file.write(QByteArray("[Desktop Entry]\nExec=lunessa\n") + s.line + "\n[Desktop Action x]\nHidden=true\n");
        file.close();
        EXPECT_EQ(item.status(), s.status);
    }

    ASSERT_TRUE(item.registerItem()) << "a switched-off entry is replaced";
    EXPECT_EQ(item.status(), LoginItem::Status::enabled);
    ASSERT_TRUE(item.unregisterItem());
    EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);
}

TEST(LoginItem, ReportsAFolderThatCannotBeWritten)
{
    QTemporaryDir dir;
    const QString blocker = dir.filePath(QStringLiteral("file"));
    // The temporary QFile closes at the end of the statement and leaves an empty plain file, so no
    // folder can be created beneath it.
    ASSERT_TRUE(QFile(blocker).open(QIODevice::WriteOnly));
    LoginItem item(QStringLiteral("lunessa"), QStringLiteral("/usr/bin/lunessa"), blocker + QStringLiteral("/autostart"));
    QString error;
    EXPECT_FALSE(item.registerItem(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);
}

TEST(LoginItem, ExecArgumentsAreQuotedAndEscaped)
{
    EXPECT_EQ(LoginItem::execArgument(QStringLiteral("/usr/bin/lunessa")), QStringLiteral("/usr/bin/lunessa"));
    EXPECT_EQ(LoginItem::execArgument(QStringLiteral("/home/me/My Apps/lunessa")),
              QStringLiteral("\"/home/me/My Apps/lunessa\""));
    // Inside quotes '"', '`', '$' and '\' get a backslash, and the value's own
    // escaping doubles every backslash once more.
    EXPECT_EQ(LoginItem::execArgument(QStringLiteral("/a$b/c\"d/e\\f")),
              QStringLiteral("\"/a\\\\$b/c\\\\\"d/e\\\\\\\\f\""));
    // A percent sign starts a field code in Exec, so a literal one is doubled; it does not call
    // for quotes.
    EXPECT_EQ(LoginItem::execArgument(QStringLiteral("/100%/x")), QStringLiteral("/100%%/x"));
}

TEST(LoginItem, UserFolderFollowsXdgConfigHome)
{
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/tmp/somewhere");
    EXPECT_EQ(LoginItem::userAutostartFolder(), QStringLiteral("/tmp/somewhere/autostart"));
    // A relative XDG_CONFIG_HOME is ignored and the default under the home folder is used.
    qputenv("XDG_CONFIG_HOME", "relative/path");
    EXPECT_EQ(LoginItem::userAutostartFolder(), QDir::home().filePath(QStringLiteral(".config/autostart")));
    qputenv("XDG_CONFIG_HOME", saved);
}

} // namespace
