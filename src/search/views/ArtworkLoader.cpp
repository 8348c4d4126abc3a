/*
 * Fetches icons over HTTP and keeps them in memory by address, for as long as the loader lives. An
 * address is unknown, pending, loaded or failed; image() starts a load only for an unknown one, so
 * widgets may ask repeatedly. The finished handler moves a pending address to loaded or failed,
 * and emits loaded() on success only. A caller that got no image should wait for that signal and
 * ask again.
 */
#include "search/views/ArtworkLoader.h"

#include <QPainter>
#include <QPainterPath>

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <chrono>

namespace {
constexpr qint64 maxBytes = 8 * 1024 * 1024;
}

ArtworkLoader::ArtworkLoader(QObject *parent) : QObject(parent) {}

std::optional<QImage> ArtworkLoader::image(const QUrl &url) {
    if (const auto it = m_images.constFind(url); it != m_images.constEnd()) return *it;
    if (m_pending.contains(url) || m_failed.contains(url) || !url.isValid()) return std::nullopt;
    const auto scheme = url.scheme().toLower();
    // Other schemes are recorded as failed without a request being made.
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) {
        m_failed.insert(url);
        return std::nullopt;
    }
    // Marked before the request starts, so a second widget asking for the same icon waits for this
    // load.
    m_pending.insert(url);
    if (!m_network) {
        m_network = std::make_unique<QNetworkAccessManager>();
        m_network->setTransferTimeout(15'000);
    }
    auto *reply = m_network->get(QNetworkRequest(url));
    // Icons are small: a transfer that runs long or grows past the cap is aborted (and fails below).
    QTimer::singleShot(std::chrono::seconds(30), reply, [reply] {
        if (reply->isRunning()) reply->abort();
    });
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        // Checks the announced size too, so an oversized file can be stopped early. Aborting makes
        // the reply emit finished, and the handler below records the failure.
        if ((received > maxBytes || total > maxBytes) && reply->isRunning()) reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
        reply->deleteLater();
        m_pending.remove(url);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        QImage image;
        if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
            const auto bytes = reply->read(maxBytes);
            image.loadFromData(bytes);
        }
        // Covers network errors, statuses outside 200 to 299 and data that does not decode. No
        // signal is sent.
        if (image.isNull()) {
            m_failed.insert(url);
            return;
        }
        // Stored before the signal, because receivers call image() straight away.
        m_images.insert(url, image);
        Q_EMIT loaded(url);
    });
    return std::nullopt;
}

QPixmap ArtworkLoader::roundedIcon(const std::optional<QImage> &image, int side, qreal radius, const QColor &placeholder, qreal ratio) {
    // The pixmap is sized in device pixels, while its ratio lets the painter work in points: side
    // 56 at ratio 2 gives 112 pixels.
    QPixmap canvas(QSize(side, side) * ratio);
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, side, side), radius, radius);
    painter.setClipPath(clip);
    if (image && !image->isNull()) {
        // Fill the square, keeping the aspect ratio and cropping the overflow.
        const QImage scaled = image->scaled(QSize(side, side) * ratio, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        // Takes the centre square. For side 56 at ratio 2, a 200 by 100 image is scaled to 224 by
        // 112, and the crop starts at x = (224 - 112) / 2 = 56, y = 0.
        const QRect source((scaled.width() - side * ratio) / 2, (scaled.height() - side * ratio) / 2, side * ratio, side * ratio);
        painter.drawImage(QRectF(0, 0, side, side), scaled, source);
    } else {
        painter.fillRect(QRectF(0, 0, side, side), placeholder);
    }
    // Painting must end before the pixmap is returned.
    painter.end();
    return canvas;
}
