#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

// An HTTP server on 127.0.0.1 (a random free port) for tests. It records every
// request as it arrived and answers from a script: routes keyed by method and
// path (query ignored), each with a queue of responses; the last response of a
// queue keeps answering. Unrouted requests get 404 with an empty body.
class FakeServer {
public:
    // Holds back the replies that name it until the test opens it: a slow peer
    // whose pace the test sets instead of a clock. A held reply waits at most
    // patientMs, and the server opens every gate it holds when it goes away.
    class Gate {
    public:
        void open();
        bool isOpen() const;
        int waiting() const;   // replies held right now

    private:
        friend class FakeServer;
        void pass();
        mutable std::mutex m_mutex;
        std::condition_variable m_opened;
        bool m_open = false;
        int m_waiting = 0;
    };

    struct Request {
        QByteArray method;
        QByteArray path;          // decoded path, no query
        QByteArray target;        // path and query exactly as sent
        QByteArray query;         // the raw query text after '?', in the order sent
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;

        QByteArray header(const QByteArray &name) const;   // case-insensitive; empty when absent
        bool hasHeader(const QByteArray &name) const;
        QByteArray pathAndQuery() const { return target; }
        QByteArray bearerToken() const;                      // from "Authorization: Bearer …"
    };

    struct Response {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        QList<QPair<QByteArray, QByteArray>> headers;
        std::chrono::milliseconds delay{0};                  // a slow reply
        std::chrono::milliseconds trickle{0};                // sends the body one byte at a time, this far apart
        qint64 cutAfter = -1;                                // announces the whole body, closes after this many bytes
        std::shared_ptr<Gate> gate;                          // held until the gate opens (after any delay)
        // Closes the connection without a byte of answer (after any delay and
        // gate): a peer that applied the request and then dropped the line.
        bool hangUp = false;
    };

    using Handler = std::function<Response(const Request &)>;

    FakeServer();
    ~FakeServer();
    FakeServer(const FakeServer &) = delete;
    FakeServer &operator=(const FakeServer &) = delete;

    QUrl url() const;                 // http://127.0.0.1:<port>
    int port() const;

    // Queues responses for method + path. Each request pops the first; the last one stays.
    void on(const QByteArray &method, const QByteArray &path, Response response);
    void on(const QByteArray &method, const QByteArray &path, QList<Response> responses);
    // Answers with a function instead (it runs on the server thread).
    void onHandler(const QByteArray &method, const QByteArray &path, Handler handler);
    // Answers every unrouted request.
    void setFallback(Handler handler);
    // Changes every answer before it goes, whatever made it (a route, a handler,
    // the fallback or the 404 of none): a peer that fails, drops its
    // connections or adds a header for a while. An empty function: answers as made.
    void setAnswerFilter(std::function<void(const Request &, Response &)> filter);
    // Called with every request as it arrives, before any answer (on the server
    // thread), so an observer sees requests that clear() later drops.
    void setObserver(std::function<void(const Request &)> observer);

    QList<Request> requests() const;
    Request last() const;
    int count() const;
    // Requests still being answered: in a handler, a delay or at a gate. Once it is 0,
    // every answer asked for so far is on its connection (a client that went gets none).
    int answering() const;
    void clear();

    static Response json(const QByteArray &body, int status = 200);
    static Response text(const QByteArray &body, int status, QByteArray contentType = "text/plain");
    static Response hungUp();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
