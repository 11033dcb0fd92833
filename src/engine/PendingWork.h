#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <map>

namespace lunessa {

// The engine's work that the user was told is under way and that has to
// reach the disk before the process ends: a confirmed save with its copies,
// a presets write, an import or an export. Each piece holds a Hold while it
// runs; the application waits at quit until none is left. GUI thread only.
class PendingWork : public QObject {
    Q_OBJECT
public:
    explicit PendingWork(QObject* parent = nullptr);
    ~PendingWork() override;

    // Released when it goes out of scope; a Hold outliving its PendingWork
    // releases nothing.
    class Hold {
    public:
        Hold() = default;
        Hold(Hold&& other) noexcept;
        Hold& operator=(Hold&& other) noexcept;
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold();

    private:
        friend class PendingWork;
        Hold(PendingWork* owner, quint64 id) : m_owner(owner), m_id(id) {}
        void release();

        QPointer<PendingWork> m_owner;
        quint64 m_id = 0;
    };

    // `what` names the work in the log line of a quit that could not wait for it.
    [[nodiscard]] Hold hold(const QString& what);
    bool isEmpty() const { return m_running.empty(); }
    // What still runs, oldest first.
    QStringList unfinished() const;

Q_SIGNALS:
    void changed();

private:
    void release(quint64 id);

    std::map<quint64, QString> m_running;
    quint64 m_next = 0;
};

} // namespace lunessa
