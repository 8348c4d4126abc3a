#pragma once

#include <QHash>
#include <QImage>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QUrl>

#include <memory>

// Loads app icons for the cards of one screen, each address once. A failed
// load is remembered as failed; cards keep their placeholder.
class ArtworkLoader : public QObject {
    Q_OBJECT
public:
    explicit ArtworkLoader(QObject *parent = nullptr);

    // The image when it has arrived; starts loading it otherwise.
    std::optional<QImage> image(const QUrl &url);

    // A square icon of `side` points with rounded corners: the image filling
    // it (cropped to the square), or the placeholder colour without one.
    static QPixmap roundedIcon(const std::optional<QImage> &image, int side, qreal radius, const QColor &placeholder, qreal ratio);

Q_SIGNALS:
    void loaded(const QUrl &url);

private:
    std::unique_ptr<QNetworkAccessManager> m_network;   // made with the first load
    QHash<QUrl, QImage> m_images;
    QSet<QUrl> m_pending;
    QSet<QUrl> m_failed;
};
