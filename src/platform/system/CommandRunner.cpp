/*
 * Runs external programs through QProcess, blocking the caller until each ends or its time is up,
 * or, for the recording runner, starts nothing and answers from a script. Both return a Result,
 * which failureReason() turns into one sentence. The child's environment is built in layers: the
 * inherited one, a bus address that never connects if no bus is announced, then the runner's extra
 * variables.
 */
#include "platform/system/CommandRunner.h"

#include "platform/system/ChildProcess.h"
#include "platform/system/SessionBus.h"

#include <QProcess>

namespace lunessa {

QString CommandRunner::Result::failureReason(const QString& program) const
{
    if (succeeded())
        return {};
    if (!started)
        return QStringLiteral("%1 could not be run").arg(program);
    // Checked before the exit code, which is still -1 after a timeout and would give a misleading
    // sentence.
    if (timedOut)
        return QStringLiteral("%1 did not finish in time").arg(program);
    QString detail = QString::fromLocal8Bit(standardError).trimmed();
    if (detail.isEmpty())
        detail = QString::fromLocal8Bit(standardOutput).trimmed();
    QString reason = QStringLiteral("%1 failed with exit code %2").arg(program).arg(exitCode);
    if (!detail.isEmpty())
        reason += QStringLiteral(": ") + detail.left(500);
    return reason;
}

CommandRunner::Result ProcessCommandRunner::run(const QString& program, const QStringList& arguments, int timeoutMs)
{
    Result result;
    QProcess process;
    process.setProcessEnvironment(environment());
    process.setStandardInputFile(QProcess::nullDevice());
    endsWithThisProcess(process);
    process.start(program, arguments);
    if (!process.waitForStarted(timeoutMs))
        return result;
    result.started = true;
    // The limit counts afresh here, so a call can block for about twice timeoutMs, plus the second
    // granted after the kill.
    if (!process.waitForFinished(timeoutMs)) {
        result.timedOut = true;
        process.kill();
        process.waitForFinished(1000);
        return result;
    }
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    // A crashed program gets -1, so succeeded() is false for it whatever exitCode() holds.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

QProcessEnvironment ProcessCommandRunner::environment() const
{
    QProcessEnvironment env = withoutBusAutolaunch(QProcessEnvironment::systemEnvironment());
    // Inserted last, so an extra variable wins over an inherited one, and over the bus address set
    // above.
    env.insert(m_extra);
    return env;
}

bool ProcessCommandRunner::sessionBusAnnounced() const
{
    return lunessa::sessionBusAnnounced(environment());
}

CommandRunner::Result RecordingCommandRunner::run(const QString& program, const QStringList& arguments, int)
{
    commands.append({program, arguments});
    // Searched from the newest answer back, so a later one overrides an earlier one. The prefix
    // {"get"} matches {"get", "x"}, an empty prefix matches any arguments, and arguments shorter
    // than the prefix never match.
    for (auto it = m_answers.crbegin(); it != m_answers.crend(); ++it) {
        if (it->program == program && arguments.mid(0, it->prefix.size()) == it->prefix)
            return it->result;
    }
    return ok();
}

void RecordingCommandRunner::answer(const QString& program, const QStringList& argumentPrefix, Result result)
{
    m_answers.append({program, argumentPrefix, std::move(result)});
}

CommandRunner::Result RecordingCommandRunner::ok(const QByteArray& standardOutput)
{
    Result r;
    r.started = true;
    r.exitCode = 0;
    r.standardOutput = standardOutput;
    return r;
}

CommandRunner::Result RecordingCommandRunner::failure(int exitCode, const QByteArray& standardError)
{
    Result r;
    r.started = true;
    r.exitCode = exitCode;
    r.standardError = standardError;
    return r;
}

} // namespace lunessa
