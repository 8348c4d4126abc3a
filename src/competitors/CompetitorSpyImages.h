#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSet>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

// The icons and screenshot thumbnails of one Competitor Spy screen, each
// address fetched once. At most four downloads run at once (the rest wait in
// line), each ends after 30 s and past 16 MB, and a picture is decoded at
// most 1024 pixels on its longer side. Only https addresses are fetched
// (tests may allow plain http on this computer); a failed load stays failed
// and the views keep their placeholders.
class CompetitorSpyImages final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CompetitorSpyImages)
public:
    static constexpr int maxConcurrent = 4;
    static constexpr std::chrono::milliseconds deadline{30'000};
    static constexpr qint64 maxBytes = 16ll << 20;
    static constexpr int maxSide = 1024;

    explicit CompetitorSpyImages(bool loopbackHttpAllowed = false, QObject *parent = nullptr);
    ~CompetitorSpyImages() override;

    // The picture when it has arrived; otherwise queues it (once) and says nothing.
    std::optional<QImage> image(const QUrl &url);
    bool isFetchable(const QUrl &url) const;
    int running() const { return m_running; }

Q_SIGNALS:
    void loaded(const QUrl &url);

private:
    void pump();
    QCoro::Task<> fetch(QUrl url);

    QNetworkAccessManager m_network;
    QHash<QUrl, QImage> m_images;
    QSet<QUrl> m_known;   // queued, loading, loaded or failed
    QList<QUrl> m_queue;
    int m_running = 0;
    bool m_loopbackHttpAllowed;
    bool m_destroyed = false;
};
