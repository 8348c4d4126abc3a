#include "search/views/ArtworkLoader.h"

#include <QNetworkReply>
#include <QNetworkRequest>

ArtworkLoader::ArtworkLoader(QObject *parent) : QObject(parent) { m_network.setTransferTimeout(15'000); }

std::optional<QImage> ArtworkLoader::image(const QUrl &url) {
    if (const auto it = m_images.constFind(url); it != m_images.constEnd()) return *it;
    if (m_pending.contains(url) || m_failed.contains(url) || !url.isValid()) return std::nullopt;
    const auto scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) {
        m_failed.insert(url);
        return std::nullopt;
    }
    m_pending.insert(url);
    auto *reply = m_network.get(QNetworkRequest(url));
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
        reply->deleteLater();
        m_pending.remove(url);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        QImage image;
        if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
            // Icons are small; refuse anything that claims to be huge before decoding it.
            const auto bytes = reply->read(8 * 1024 * 1024);
            image.loadFromData(bytes);
        }
        if (image.isNull()) {
            m_failed.insert(url);
            return;
        }
        m_images.insert(url, image);
        Q_EMIT loaded(url);
    });
    return std::nullopt;
}
