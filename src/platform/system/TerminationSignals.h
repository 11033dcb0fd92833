#pragma once

#include <QObject>

class QSocketNotifier;

namespace lunessa {

// Turns SIGTERM, SIGINT and SIGHUP (the session ending, Ctrl+C in a terminal,
// a closed terminal) into a signal on the GUI thread, so that the process
// quits the way the Quit command does, finishing its saves, instead of dying
// where it stands with its children left running. One per process.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    // Puts the default actions back.
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

Q_SIGNALS:
    void received(int signalNumber);

private:
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace lunessa
