/*
 * Prepares a process for fuzzing and keeps its scratch files in one temporary folder. initialize()
 * must run first, because scratch() and writeScratchFile() dereference the folder pointer it
 * fills.
 */
#include "FuzzSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace lunessa::fuzz {

namespace {

std::unique_ptr<QTemporaryDir>& scratchDir()
{
    static std::unique_ptr<QTemporaryDir> dir;
    return dir;
}

void silent(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

void initialize()
{
    // QCoreApplication keeps references to argc and argv, so they must outlive this call.
    static int argc = 1;
    static char name[] = "lunessa-fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = nullptr;
    if (app)
        return;
    app = new QCoreApplication(argc, argv);
    if (qEnvironmentVariableIsEmpty("LUNESSA_FUZZ_LOG"))
        qInstallMessageHandler(silent);
    scratchDir() = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/lunessa-fuzz-XXXXXX"));
    // Set once the folder exists, so that XDG lookups from here on land inside it.
    qputenv("XDG_DATA_HOME", QFile::encodeName(scratch() + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch() + QStringLiteral("/config")));
}

QString scratch()
{
    return scratchDir()->path();
}

QString writeScratchFile(const QString& name, const QByteArray& bytes)
{
    // A repeated name replaces the earlier file, so each input reuses one path.
    const QString path = scratch() + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("fuzz: cannot write the scratch file");
    return path;
}

} // namespace lunessa::fuzz
