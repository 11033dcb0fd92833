/*
 * Gives the test process one temporary folder and points the XDG variables at subfolders of it.
 * isolateUserFolders() fills the holder that isolatedRoot() reads, which yields an empty string
 * before that.
 */
#include "support/TestEnvironment.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace lunessa::test {

namespace {
std::unique_ptr<QTemporaryDir>& rootDir()
{
    // Destroyed at program exit, which also removes the folder.
    static std::unique_ptr<QTemporaryDir> dir;
    return dir;
}
} // namespace

void isolateUserFolders()
{
    auto& dir = rootDir();
    // Later calls keep the first folder.
    if (dir)
        return;
    dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/lunessa-test-XXXXXX"));
    const QString root = dir->path();
    const char* names[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"};
    for (const char* name : names) {
        const QString sub = root + QLatin1Char('/') + QString::fromLatin1(name).toLower();
        QDir().mkpath(sub);
        // The XDG rules demand owner-only access for the runtime folder.
        QFile::setPermissions(sub, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(name, sub.toLocal8Bit());
    }
}

QString isolatedRoot()
{
    return rootDir() ? rootDir()->path() : QString();
}

} // namespace lunessa::test
