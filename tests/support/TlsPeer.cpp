#include "support/TlsPeer.h"

#include "support/TestKeys.h"

#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>

#include <sys/socket.h>

#include <stdexcept>

namespace {

class Listener final : public QTcpServer {
public:
    explicit Listener(std::function<void(qintptr)> accept) : m_accept(std::move(accept)) {}

protected:
    void incomingConnection(qintptr descriptor) override { m_accept(descriptor); }

private:
    std::function<void(qintptr)> m_accept;
};

// The length of the first request in `buffer` once it is all there (head and body), else 0.
qsizetype wholeRequest(const QByteArray &buffer) {
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) return 0;
    qsizetype bodyLength = 0;
    for (const QByteArray &line : buffer.left(headEnd).split('\n')) {
        const QByteArray field = line.trimmed();
        if (field.toLower().startsWith("content-length:")) bodyLength = field.mid(15).trimmed().toLongLong();
    }
    const qsizetype length = headEnd + 4 + bodyLength;
    return buffer.size() >= length ? length : 0;
}

void resetConnection(QAbstractSocket *socket) {
    const linger now{1, 0};
    ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
    socket->abort();
}

const QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\n\r\n{\"data\":[]}";

}

TlsPeer::TlsPeer(Conduct conduct)
    : m_conduct(conduct), m_previousDefault(QSslConfiguration::defaultConfiguration()),
      m_server(std::make_unique<Listener>([this](qintptr descriptor) { accept(descriptor); })) {
    if (conduct == Conduct::answers) {
        const auto made = TestKeys::generateLoopbackCertificate();
        const QSslCertificate certificate(made.certificatePem);
        m_own = m_previousDefault;
        m_own.setLocalCertificate(certificate);
        m_own.setPrivateKey(QSslKey(made.keyPem, QSsl::Ec));
        auto trusting = m_previousDefault;
        trusting.addCaCertificate(certificate);
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    if (!m_server->listen(QHostAddress::LocalHost)) throw std::runtime_error("the TLS peer can't listen");
}

TlsPeer::~TlsPeer() {
    m_server.reset();
    QSslConfiguration::setDefaultConfiguration(m_previousDefault);
}

QUrl TlsPeer::url() const { return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(m_server->serverPort())); }

int TlsPeer::connections() const { return m_connections; }

QList<QByteArray> TlsPeer::requests() const { return m_requests; }

void TlsPeer::holdHandshakes() { m_holdingHandshakes = true; }

void TlsPeer::letHandshakesGo() {
    m_holdingHandshakes = false;
    for (const auto &socket : std::exchange(m_heldHandshakes, {}))
        if (socket) socket->startServerEncryption();
}

void TlsPeer::answerWaiting() {
    for (const auto &socket : std::exchange(m_waiting, {}))
        if (socket) socket->write(answer);
}

void TlsPeer::accept(qintptr descriptor) {
    // Plain TCP until its encryption starts: the conducts that end a handshake never start it.
    auto *socket = new QSslSocket(m_server.get());
    if (!socket->setSocketDescriptor(descriptor)) {
        socket->deleteLater();
        return;
    }
    ++m_connections;
    if (m_conduct == Conduct::answers) {
        socket->setSslConfiguration(m_own);
        if (m_holdingHandshakes) m_heldHandshakes.append(socket);
        else socket->startServerEncryption();
    }
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QIODevice::readyRead, socket, [this, socket, buffer] { read(socket, *buffer); });
}

void TlsPeer::read(QSslSocket *socket, QByteArray &buffer) {
    // The client's hello is read first: closing with unread bytes would reset the connection.
    if (m_conduct != Conduct::answers) socket->readAll();
    switch (m_conduct) {
    case Conduct::closesHandshake: socket->close(); return;
    case Conduct::resetsHandshake: resetConnection(socket); return;
    case Conduct::silentInHandshake: return;
    case Conduct::answers: break;
    }
    if (!socket->isEncrypted()) return;   // a held handshake: the client's hello stays for it
    buffer += socket->readAll();
    while (const qsizetype length = wholeRequest(buffer)) {
        const QList<QByteArray> line = buffer.left(buffer.indexOf("\r\n")).split(' ');
        buffer.remove(0, length);
        const QByteArray path = line.value(1);
        m_requests.append(line.value(0) + ' ' + path);
        if (path.startsWith("/drop")) {
            socket->close();
            return;
        }
        if (path.startsWith("/hold")) return;
        if (path.startsWith("/wait")) m_waiting.append(socket);
        else socket->write(answer);
    }
}
