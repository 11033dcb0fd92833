#pragma once

#include <QObject>

#include <memory>
#include <mutex>

namespace lunessa {

// Lets one thumbnail reading pass run at a time in the whole application. A
// producer that hangs in a read keeps the gate until the read returns; a run
// asked for meanwhile is remembered (isHolding) and the gallery starts it
// when outstanding falls back to 0.
//
// The application owns the one gate and hands it to every gallery screen, so
// a gallery that closes mid-run never leaves it shut: the producer itself
// releases it when it ends. Lives on the GUI thread.
class ThumbnailPassGate : public QObject {
    Q_OBJECT
    Q_PROPERTY(int outstanding READ outstanding NOTIFY outstandingChanged)
    Q_PROPERTY(bool isHolding READ isHolding WRITE setHolding NOTIFY isHoldingChanged)

public:
    explicit ThumbnailPassGate(QObject* parent = nullptr);
    ~ThumbnailPassGate() override;

    // Producers let in whose task has not ended yet: 0 or 1.
    int outstanding() const { return m_outstanding; }
    // A start was refused while a producer was still reading.
    bool isHolding() const { return m_isHolding; }
    void setHolding(bool holding);

    // Lets a producer in when none is reading; otherwise refuses and
    // remembers the wish in isHolding.
    bool tryEnter();
    // A producer task has ended.
    void leave();

    // Lets a producer on another thread call leave() on the GUI thread, even
    // when it outlives the gate (the call is then dropped). Thread-safe.
    class Releaser;
    std::shared_ptr<Releaser> releaser() const { return m_releaser; }

Q_SIGNALS:
    void outstandingChanged(int outstanding);
    void isHoldingChanged(bool isHolding);

private:
    void setOutstanding(int outstanding);

    std::shared_ptr<Releaser> m_releaser;
    int m_outstanding = 0;
    bool m_isHolding = false;
};

class ThumbnailPassGate::Releaser {
public:
    explicit Releaser(ThumbnailPassGate* gate) : m_gate(gate) {}
    // Posts leave() to the gate's thread.
    void release();
    void forget();

private:
    std::mutex m_mutex;
    ThumbnailPassGate* m_gate;
};

} // namespace lunessa
