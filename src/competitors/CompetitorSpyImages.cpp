/*
 * Loads pictures by URL and keeps them in memory. image() answers at once with what is there; the
 * first request for a URL queues it, pump() starts fetches up to maxConcurrent, and a fetch that
 * ends frees its place and pumps again. A decoded picture is announced by loaded(), after which
 * image() returns it.
 */
#include "competitors/CompetitorSpyImages.h"

#include "platform/Http.h"

#include <QBuffer>
#include <QHostAddress>
#include <QImageReader>
#include <QPointer>

namespace {

bool isLoopback(const QUrl &url) {
    const auto host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Decodes at most maxSide pixels on the longer side, so a huge picture costs no more than a thumbnail.
QImage decode(const QByteArray &bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // A picture twice maxSide wide and maxSide high is decoded at maxSide by half of that.
    if (size.isValid() && (size.width() > CompetitorSpyImages::maxSide || size.height() > CompetitorSpyImages::maxSide))
        reader.setScaledSize(size.scaled(CompetitorSpyImages::maxSide, CompetitorSpyImages::maxSide, Qt::KeepAspectRatio));
    return reader.read();
}

}

CompetitorSpyImages::CompetitorSpyImages(bool loopbackHttpAllowed, QObject *parent)
    : QObject(parent), m_loopbackHttpAllowed(loopbackHttpAllowed) {
    // Redirects may go from http to https, but not from https down to http.
    m_network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

// A QPointer is cleared only in ~QObject, after the members are destroyed. The flag tells a fetch
// that resumes in between to stop.
CompetitorSpyImages::~CompetitorSpyImages() { m_destroyed = true; }

bool CompetitorSpyImages::isFetchable(const QUrl &url) const {
    if (!url.isValid() || url.host().isEmpty()) return false;
    const auto scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || (m_loopbackHttpAllowed && scheme == QLatin1String("http") && isLoopback(url));
}

std::optional<QImage> CompetitorSpyImages::image(const QUrl &url) {
    if (const auto it = m_images.constFind(url); it != m_images.constEnd()) return *it;
    if (m_known.contains(url)) return std::nullopt;
    // Recorded before the check and the download, so a refused or failed URL isn't queued again
    // when it is next asked for.
    m_known.insert(url);
    if (!isFetchable(url)) return std::nullopt;
    m_queue.append(url);
    pump();
    return std::nullopt;
}

void CompetitorSpyImages::pump() {
    while (m_running < maxConcurrent && !m_queue.isEmpty()) {
        // Counted before the call, since fetch runs at once up to its first suspension.
        ++m_running;
        fetch(m_queue.takeFirst());
    }
}

QCoro::Task<> CompetitorSpyImages::fetch(QUrl url) {
    QPointer self(this);
    auto request = Http::makeRequest(url, deadline);
    const auto response = co_await Http::receive(m_network.get(request), {deadline, maxBytes});
    if (!self || m_destroyed) co_return;
    --m_running;
    QImage picture;
    if (response.isSuccess() && !response.tooLarge) picture = decode(response.body);
    if (!picture.isNull()) {
        m_images.insert(url, picture);
        Q_EMIT loaded(url);
    }
    pump();
}
