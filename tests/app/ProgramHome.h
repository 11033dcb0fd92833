/*
 * Prepares a separate environment and starts the real program in it. The constructor makes the
 * folders and points the XDG variables at them; start() hands that environment to a process the
 * caller owns. The folders are removed with this object, so it must outlive the program.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace lunessa {

// A home of the real program's own (data, settings and the single-instance
// socket in temporary folders), on the offscreen platform.
struct ProgramHome {
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    ProgramHome()
    {
        for (const char* folder : {"data", "config", "runtime"}) {
            QDir(dir.path()).mkpath(QString::fromLatin1(folder));
            // The XDG rules require a runtime folder that only its owner can access, mode 0700.
            QFile::setPermissions(
                path(folder), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        env.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
        // Also makes Updates::isTestRun() true in the program.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }

    QString path(const char* relative) const { return dir.filePath(QString::fromUtf8(relative)); }

    void start(QProcess& program, const QStringList& arguments = {}) const
    {
        program.setProcessEnvironment(env);
        program.setProgram(QStringLiteral(LUNESSA_EXECUTABLE));
        program.setArguments(arguments);
        program.start();
        // A failed ASSERT leaves only start(); the calling test carries on unless it checks for a
        // fatal failure.
        ASSERT_TRUE(program.waitForStarted());
    }
};

} // namespace lunessa
