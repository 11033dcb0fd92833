#pragma once

#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

namespace lunessa {

// Runs an external program with an argument list (never through a shell) and a
// time limit. Desktop backends talk to their desktop through this seam so tests
// can capture the exact commands and script the answers.
class CommandRunner {
public:
    struct Result {
        bool started = false;   // false: the program could not be run at all
        bool timedOut = false;  // killed after the time limit
        int exitCode = -1;
        QByteArray standardOutput;
        QByteArray standardError;

        bool succeeded() const { return started && !timedOut && exitCode == 0; }
        // One English sentence for the log and for error reasons; empty when it succeeded.
        QString failureReason(const QString& program) const;
    };

    virtual ~CommandRunner() = default;
    virtual Result run(const QString& program, const QStringList& arguments, int timeoutMs) = 0;
    // Whether the programs run here find a session bus. Without one, a
    // desktop whose settings live behind the bus cannot be reached at all.
    virtual bool sessionBusAnnounced() const = 0;
};

// The real runner, over QProcess. Extra environment variables (for example
// GSETTINGS_BACKEND) are added to the inherited environment. When that
// environment announces no session bus, the programs are given a bus address
// that never connects, so that none of them launches a bus of its own.
class ProcessCommandRunner : public CommandRunner {
public:
    ProcessCommandRunner() = default;
    explicit ProcessCommandRunner(const QProcessEnvironment& extraEnvironment) : m_extra(extraEnvironment) {}
    Result run(const QString& program, const QStringList& arguments, int timeoutMs) override;
    bool sessionBusAnnounced() const override;

    // The environment the programs get.
    QProcessEnvironment environment() const;

private:
    QProcessEnvironment m_extra;
};

// A runner for tests: records every command and answers from a script of
// results (matched by program and a prefix of the arguments), or with
// success and empty output.
class RecordingCommandRunner : public CommandRunner {
public:
    struct Command {
        QString program;
        QStringList arguments;
        bool operator==(const Command&) const = default;
    };
    Result run(const QString& program, const QStringList& arguments, int timeoutMs) override;
    bool sessionBusAnnounced() const override { return busAnnounced; }

    // Answers commands of `program` whose arguments start with `argumentPrefix`.
    // Later answers take precedence over earlier ones.
    void answer(const QString& program, const QStringList& argumentPrefix, Result result);
    static Result ok(const QByteArray& standardOutput = {});
    static Result failure(int exitCode, const QByteArray& standardError);

    QList<Command> commands;
    bool busAnnounced = true;

private:
    struct Answer {
        QString program;
        QStringList prefix;
        Result result;
    };
    QList<Answer> m_answers;
};

} // namespace lunessa
