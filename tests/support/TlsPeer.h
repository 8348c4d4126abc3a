#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QSslConfiguration>
#include <QUrl>

#include <functional>
#include <memory>

class QSslSocket;
class QTcpServer;

// A peer on 127.0.0.1 reached over https, run by the test's own event loop
// (QCoro::waitFor, awaitSync, QTest::qWaitFor). It ends each connection in its
// handshake as the test asks, or it speaks HTTP/1.1 over TLS with a
// certificate made for it, which every session trusts while the peer lives
// (it is added to the default TLS configuration and taken away again).
class TlsPeer {
public:
    enum class Conduct {
        closesHandshake,     // reads the client's hello, then closes the connection
        resetsHandshake,     // reads the client's hello, then resets the connection (SO_LINGER 0)
        silentInHandshake,   // accepts the connection and never answers the hello
        // Completes the handshake and answers each request 200 {"data":[]},
        // keeping the connection, but a request whose path begins with /drop
        // (read whole, then the connection closes without a byte of answer),
        // /hold (read whole, never answered) or /wait (answered at
        // answerWaiting()).
        answers,
    };

    explicit TlsPeer(Conduct conduct);
    ~TlsPeer();
    TlsPeer(const TlsPeer &) = delete;
    TlsPeer &operator=(const TlsPeer &) = delete;

    QUrl url() const;                     // https://127.0.0.1:<port>
    int connections() const;              // connections accepted
    QList<QByteArray> requests() const;   // each request read whole, as "METHOD /path"

    // Handshakes of connections accepted from now on wait until they are let go.
    void holdHandshakes();
    void letHandshakesGo();
    void answerWaiting();

private:
    void accept(qintptr descriptor);
    void read(QSslSocket *socket, QByteArray &buffer);

    Conduct m_conduct;
    QSslConfiguration m_own;
    QSslConfiguration m_previousDefault;
    std::unique_ptr<QTcpServer> m_server;
    int m_connections = 0;
    QList<QByteArray> m_requests;
    bool m_holdingHandshakes = false;
    QList<QPointer<QSslSocket>> m_heldHandshakes;
    QList<QPointer<QSslSocket>> m_waiting;
};
