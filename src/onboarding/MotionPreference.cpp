/*
 * Answers from the first of two sources that has something to say, an environment variable and
 * then the desktop's gsettings tool, and keeps that answer for the life of the process.
 */
#include "onboarding/MotionPreference.h"

#include "platform/system/CommandRunner.h"

#include <QStandardPaths>
#include <QString>

namespace lunessa {

bool prefersReducedMotion()
{
    static const bool reduce = [] {
        const QByteArray forced = qgetenv("LUNESSA_REDUCE_MOTION");
        // An empty value counts as unset, and anything except exactly "0" means reduce.
        if (!forced.isEmpty())
            return forced != "0";
        if (QStandardPaths::findExecutable(QStringLiteral("gsettings")).isEmpty())
            return false;
        ProcessCommandRunner runner;
        const CommandRunner::Result result =
            runner.run(QStringLiteral("gsettings"),
                       {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"),
                        QStringLiteral("enable-animations")},
                       1000);
        // Trimmed because the tool ends its output with a newline.
        return result.succeeded() && result.standardOutput.trimmed() == "false";
    }();
    return reduce;
}

} // namespace lunessa
