/*
 * Prepares the downloads card's chart range, record badge, average caption and share link from
 * values passed in, keeping no state.
 */
#include "dashboard/DownloadsCard.h"

#include "platform/CountText.h"

#include <QUrlQuery>

#include <algorithm>
#include <cmath>

namespace DownloadsCard {

QList<SalesPoint> chartSlice(const QList<SalesPoint> &cachedSales) {
    // The start is held at 0 for short lists: 20 entries start at index 6, 10 at index 0.
    return cachedSales.mid(std::max<qsizetype>(0, cachedSales.size() - chartDays));
}

// A tie counts, so the badge stays once today's count has itself been stored as the best.
bool showsPersonalBest(qint64 todaysDownloads, qint64 storedBest) { return todaysDownloads >= 1 && storedBest <= todaysDownloads; }

QString averageCaption(double average) {
    // The clamp keeps the conversion within qint64; 12.9 gives 12, and NaN or infinity gives 0.
    const qint64 whole = std::isfinite(average) ? qint64(std::clamp(std::trunc(average), -9.0e15, 9.0e15)) : 0;
    return QStringLiteral("vs %1 average / 7 days").arg(CountText::of(whole));
}

QUrl personalBestShareUrl(qint64 todaysDownloads) {
    QUrl url(QStringLiteral("https://x.com/intent/post"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("text"),
                       QStringLiteral("🎉 New personal best: ") + QString::number(todaysDownloads) + (todaysDownloads == 1 ? QStringLiteral(" download") : QStringLiteral(" downloads")) +
                           QStringLiteral(" today. Tracking with Tolvaren."));
    url.setQuery(query);
    return url;
}

}
