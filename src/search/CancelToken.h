#pragma once

#include <QObject>

#include <memory>

// A handle that lets the starter of a request stop it. Copies share one state:
// cancel() on any copy marks all of them and aborts every transfer that was
// started with one of them. A default-constructed token is never cancelled
// unless cancel() is called on it (or on a copy).
class CancelSignal : public QObject {
    Q_OBJECT
public:
    bool cancelled = false;
Q_SIGNALS:
    void triggered();
};

class CancelToken {
public:
    CancelToken() : m_state(std::make_shared<CancelSignal>()) {}

    void cancel() const {
        if (m_state->cancelled) return;
        m_state->cancelled = true;
        Q_EMIT m_state->triggered();
    }
    bool isCancelled() const { return m_state->cancelled; }
    // The object whose triggered() signal fires once, on the first cancel().
    CancelSignal *signal() const { return m_state.get(); }

private:
    std::shared_ptr<CancelSignal> m_state;
};
