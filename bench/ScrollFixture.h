#pragma once

// What the scrolling benchmarks share: credentials with a fresh key, a
// loopback App Store Connect that serves one paged list, and one wheel step.
#include "ThreadTime.h"

#include "connect/ASCCredentials.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QUrl>
#include <QWheelEvent>
#include <QWidget>

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>

namespace ScrollFixture {

inline ASCCredentials freshCredentials() {
    EVP_PKEY *key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char *data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    const QString pem = QString::fromLatin1(data, static_cast<qsizetype>(length));
    BIO_free(bio);
    EVP_PKEY_free(key);
    return ASCCredentials{QStringLiteral("69a6de7e-1111-47e3-e053-5b8c7c11a4d1"), QStringLiteral("2X9R4HXF34"), pem, {}};
}

// Serves GET `path` on 127.0.0.1: `page` gets the cursor (0 for the first
// page) and this server's address and returns the JSON of that page.
class PagedServer {
public:
    using Page = std::function<std::string(int cursor, const QUrl &base)>;
    PagedServer(const std::string &path, Page page) : m_page(std::move(page)) {
        m_server.Get(path, [this](const httplib::Request &request, httplib::Response &response) {
            const int cursor = request.has_param("cursor") ? std::stoi(request.get_param_value("cursor")) : 0;
            response.set_content(m_page(cursor, url()), "application/json");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) std::this_thread::yield();
    }
    ~PagedServer() {
        m_server.stop();
        m_thread.join();
    }
    PagedServer(const PagedServer &) = delete;
    PagedServer &operator=(const PagedServer &) = delete;
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port)); }

private:
    Page m_page;
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

// One wheel notch (down for -1) over the middle of `viewport`, and every event
// it leads to, the frame it paints included.
inline void wheelStep(QWidget *viewport, int direction) {
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120 * direction), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    QApplication::processEvents();
}

// The slowest timed step of a run, which a mean over thousands of steps hides:
// wall time and the UI thread's CPU time, in milliseconds.
struct SlowestStep {
    double wallMs = 0;
    double cpuMs = 0;
    void report(benchmark::State &state) const {
        state.counters["step_max_ms"] = wallMs;
        state.counters["step_max_cpu_ms"] = cpuMs;
    }
};

// Steps through a list and back: returns the direction of the next step,
// turned at an end of the list (that step untimed through `pause`/`resume`).
// Every timed step counts towards `slowest`.
template <class Pause, class Resume>
int scrollStep(QWidget *viewport, const std::function<int()> &position, int direction, Pause pause, Resume resume,
               SlowestStep &slowest) {
    const int before = position();
    const double cpu = threadCpuMilliseconds();
    QElapsedTimer wall;
    wall.start();
    wheelStep(viewport, direction);
    slowest.wallMs = std::max(slowest.wallMs, wall.nsecsElapsed() / 1e6);
    slowest.cpuMs = std::max(slowest.cpuMs, threadCpuMilliseconds() - cpu);
    if (position() != before) return direction;
    pause();
    wheelStep(viewport, -direction);
    resume();
    return -direction;
}

}
