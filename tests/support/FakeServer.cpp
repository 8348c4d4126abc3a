/*
 * Runs a cpp-httplib server on a thread of its own and leads each request through one function:
 * record it, choose an answer, let the filter change it, hold it back, then write it or drop the
 * connection. The test's thread scripts the answers and reads the record under one mutex. That
 * mutex is free while a handler, filter, delay or gate runs, so these may call the server's own
 * methods; the observer runs with it held and must not.
 */
#include "support/FakeServer.h"
#include "support/Patience.h"

// An answer written to a connection the server itself closed (Response::hangUp) fails with EPIPE, not a signal.
#define CPPHTTPLIB_SEND_FLAGS MSG_NOSIGNAL
#include <httplib.h>

#include <QDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <map>
#include <memory>

#include <thread>

namespace {

// Shuts the server's end of the connection from 127.0.0.1:remotePort to localPort, found among the process's sockets.
void hangUp(int localPort, int remotePort) {
    // QDir counts sockets among the system files, so without QDir::System the list would leave
    // them out.
    const auto fds = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : fds) {
        const int fd = name.toInt();
        sockaddr_in local{}, peer{};
        socklen_t localSize = sizeof local, peerSize = sizeof peer;
        // Descriptors that aren't sockets fail here; the listening socket, which shares the local
        // port, fails the next call for want of a peer.
        if (getsockname(fd, reinterpret_cast<sockaddr *>(&local), &localSize) != 0 || local.sin_family != AF_INET) continue;
        if (getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerSize) != 0) continue;
        // A client in this process has a socket with the two ports swapped, so both are compared:
        // with the server on 40000 and the client on 51000, only local 40000 with peer 51000
        // matches. It is shut down, not closed, because httplib still owns the descriptor.
        if (ntohs(local.sin_port) == localPort && ntohs(peer.sin_port) == remotePort) {
            ::shutdown(fd, SHUT_RDWR);
            return;
        }
    }
}

}

struct FakeServer::Impl {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    mutable std::mutex mutex;
    QList<Request> requests;
    int inHand = 0;   // requests whose answer isn't handed to its connection yet
    std::map<QByteArray, QList<Response>> queues;   // "METHOD path"
    std::map<QByteArray, Handler> handlers;
    Handler fallback;
    std::function<void(const Request &, Response &)> filter;
    std::function<void(const Request &)> observer;
    QList<std::shared_ptr<Gate>> gates;   // every gate a reply waited at, opened when the server stops
    bool stopping = false;

    void handle(const httplib::Request &req, httplib::Response &res) {
        Request recorded;
        recorded.method = QByteArray::fromStdString(req.method);
        recorded.path = QByteArray::fromStdString(req.path);
        recorded.target = QByteArray::fromStdString(req.target);
        const auto q = recorded.target.indexOf('?');
        recorded.query = q >= 0 ? recorded.target.mid(q + 1) : QByteArray();
        for (const auto &[key, value] : req.headers) {
            recorded.headers.append({QByteArray::fromStdString(key), QByteArray::fromStdString(value)});
        }
        recorded.body = QByteArray::fromStdString(req.body);

        Response response;
        bool routed = false;
        Handler handler;
        {
            std::lock_guard lock(mutex);
            // Counted and recorded under one lock, so a test that finds the request in requests()
            // can't read an answering() that has yet to count it.
            ++inHand;
            requests.append(recorded);
            if (observer) observer(recorded);
            const QByteArray key = recorded.method + ' ' + recorded.path;
            // A handler wins over a queue for the same key, and an empty queue falls to the
            // fallback. The function is copied so it can run after the unlock, even if the test
            // replaces it meanwhile.
            if (auto it = handlers.find(key); it != handlers.end()) {
                handler = it->second;
            } else if (auto qit = queues.find(key); qit != queues.end() && !qit->second.isEmpty()) {
                // With 503 and 200 queued, the first request takes the 503 and each later one gets
                // a copy of the 200.
                response = qit->second.size() > 1 ? qit->second.takeFirst() : qit->second.first();
                routed = true;
            } else if (fallback) {
                handler = fallback;
            }
        }
        if (handler) {
            response = handler(recorded);
            routed = true;
        }
        if (!routed) {
            response.status = 404;
            response.body.clear();
        }
        {
            std::function<void(const Request &, Response &)> change;
            {
                std::lock_guard lock(mutex);
                change = filter;
            }
            if (change) change(recorded, response);
        }
        if (response.delay.count() > 0) std::this_thread::sleep_for(response.delay);
        if (response.gate) {
            {
                // Noting the gate and checking stopping under one lock leaves no gap: either the
                // destructor finds the gate in its copy, or this reply opens it.
                std::lock_guard lock(mutex);
                if (!gates.contains(response.gate)) gates.append(response.gate);
                if (stopping) response.gate->open();
            }
            response.gate->pass();
        }
        if (response.hangUp) {
            hangUp(port, req.remote_port);
            res.status = 500;
            res.set_header("Connection", "close");
            std::lock_guard lock(mutex);
            --inHand;
            return;
        }
        res.status = response.status;
        for (const auto &[key, value] : response.headers) res.set_header(key.toStdString(), value.toStdString());
        // httplib calls the content providers after this function has returned, so each keeps the
        // body alive through its own shared pointer.
        const auto body = std::make_shared<std::string>(response.body.toStdString());
        if (response.trickle.count() > 0) {
            // A peer that keeps the connection busy: each byte resets the client's idle timer.
            res.set_content_provider(body->size(), response.contentType.toStdString(),
                                     [body, interval = response.trickle](size_t offset, size_t, httplib::DataSink &sink) {
                                         // One byte a call, after a pause: a body of 10 bytes with
                                         // 50 ms between takes at least 500 ms.
                                         std::this_thread::sleep_for(interval);
                                         return sink.write(body->data() + offset, 1);
                                     });
        } else if (response.cutAfter >= 0) {
            res.set_content_provider(body->size(), response.contentType.toStdString(),
                                     [body, cut = size_t(response.cutAfter)](size_t offset, size_t length, httplib::DataSink &sink) {
                                         // With a body of 10 bytes and cutAfter 4, the first call
                                         // writes at most 4 and the call at offset 4 ends the
                                         // connection; 0 sends the headers alone.
                                         if (offset >= cut) return false;   // the connection closes short of the length
                                         return sink.write(body->data() + offset, std::min(length, cut - offset));
                                     });
        } else if (!body->empty()) {
            // Sent as it is. Given whole, the server compresses a JSON or text answer for a client that
            // accepts it (brotli at its slowest setting): for a large answer, seconds of CPU before the
            // first byte, which a busy machine stretches past the client's idle timeout.
            res.set_content_provider(body->size(), response.contentType.toStdString(),
                                     [body](size_t offset, size_t length, httplib::DataSink &sink) {
                                         return sink.write(body->data() + offset, length);
                                     });
        } else {
            res.set_content(*body, response.contentType.toStdString());
        }
        std::lock_guard lock(mutex);
        --inHand;
    }
};

// The first match wins; an absent header and an empty one look the same here, and hasHeader()
// tells them apart.
QByteArray FakeServer::Request::header(const QByteArray &name) const {
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return {};
}

bool FakeServer::Request::hasHeader(const QByteArray &name) const {
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

QByteArray FakeServer::Request::bearerToken() const {
    const auto value = header("Authorization");
    // The scheme is matched with its case and its space: "Bearer abc" gives "abc", "Basic abc"
    // nothing.
    return value.startsWith("Bearer ") ? value.mid(7) : QByteArray();
}

FakeServer::FakeServer() : d(std::make_unique<Impl>()) {
    auto handler = [this](const httplib::Request &req, httplib::Response &res) { d->handle(req, res); };
    d->server.Get(".*", handler);
    d->server.Post(".*", handler);
    d->server.Put(".*", handler);
    d->server.Patch(".*", handler);
    d->server.Delete(".*", handler);
    d->server.Options(".*", handler);
    d->server.set_payload_max_length(512ull * 1024 * 1024);
    // The port is settled before the thread starts, so it is never written while a request reads
    // it.
    d->port = d->server.bind_to_any_port("127.0.0.1");
    // The constructor then waits until the server runs, since httplib's stop() does nothing to one
    // that isn't running yet.
    d->thread = std::thread([this] { d->server.listen_after_bind(); });
    while (!d->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeServer::~FakeServer() {
    QList<std::shared_ptr<Gate>> gates;
    {
        std::lock_guard lock(d->mutex);
        d->stopping = true;
        gates = d->gates;
    }
    // Opened before the stop, because the join waits for replies in progress and a closed gate
    // would hold it up for as long as patientMs.
    for (const auto &gate : gates) gate->open();
    d->server.stop();
    if (d->thread.joinable()) d->thread.join();
}

QUrl FakeServer::url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(d->port)); }
int FakeServer::port() const { return d->port; }

void FakeServer::on(const QByteArray &method, const QByteArray &path, Response response) {
    on(method, path, QList<Response>{std::move(response)});
}

// Replaces what was left of an earlier queue for the route; an empty list leaves it to the
// fallback or the 404.
void FakeServer::on(const QByteArray &method, const QByteArray &path, QList<Response> responses) {
    std::lock_guard lock(d->mutex);
    d->queues[method + ' ' + path] = std::move(responses);
}

// A later on() for the same route doesn't undo this, since handlers are looked up first.
void FakeServer::onHandler(const QByteArray &method, const QByteArray &path, Handler handler) {
    std::lock_guard lock(d->mutex);
    d->handlers[method + ' ' + path] = std::move(handler);
}

void FakeServer::setFallback(Handler handler) {
    std::lock_guard lock(d->mutex);
    d->fallback = std::move(handler);
}

void FakeServer::setAnswerFilter(std::function<void(const Request &, Response &)> filter) {
    std::lock_guard lock(d->mutex);
    d->filter = std::move(filter);
}

void FakeServer::setObserver(std::function<void(const Request &)> observer) {
    std::lock_guard lock(d->mutex);
    d->observer = std::move(observer);
}

QList<FakeServer::Request> FakeServer::requests() const {
    std::lock_guard lock(d->mutex);
    return d->requests;
}

FakeServer::Request FakeServer::last() const {
    std::lock_guard lock(d->mutex);
    return d->requests.isEmpty() ? Request{} : d->requests.last();
}

int FakeServer::answering() const {
    std::lock_guard lock(d->mutex);
    return d->inHand;
}

int FakeServer::count() const {
    std::lock_guard lock(d->mutex);
    return static_cast<int>(d->requests.size());
}

// Drops the record only: routes, handlers and the count of requests in hand stay.
void FakeServer::clear() {
    std::lock_guard lock(d->mutex);
    d->requests.clear();
}

void FakeServer::Gate::open() {
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
    }
    m_opened.notify_all();
}

bool FakeServer::Gate::isOpen() const {
    std::lock_guard lock(m_mutex);
    return m_open;
}

int FakeServer::Gate::waiting() const {
    std::lock_guard lock(m_mutex);
    return m_waiting;
}

// The condition is tested before the wait, so an open gate lets a reply straight through. Waiting
// gives the mutex up, which lets open() and waiting() in; a timeout passes the reply on as an
// opening would.
void FakeServer::Gate::pass() {
    std::unique_lock lock(m_mutex);
    ++m_waiting;
    m_opened.wait_for(lock, std::chrono::milliseconds(patientMs), [this] { return m_open; });
    --m_waiting;
}

FakeServer::Response FakeServer::json(const QByteArray &body, int status) {
    Response response;
    response.status = status;
    response.body = body;
    return response;
}

FakeServer::Response FakeServer::text(const QByteArray &body, int status, QByteArray contentType) {
    Response response;
    response.status = status;
    response.body = body;
    response.contentType = std::move(contentType);
    return response;
}

FakeServer::Response FakeServer::hungUp() {
    Response response;
    response.hangUp = true;
    return response;
}
