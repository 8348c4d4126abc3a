#pragma once

#include "connect/ASCRecords.h"

#include <QList>
#include <QString>
#include <QUrl>

// What the dashboard's downloads card shows besides the live figures.
namespace DownloadsCard {

constexpr qsizetype chartDays = 14;

// The newest chartDays entries of the cached sales (all when fewer), oldest first.
QList<SalesPoint> chartSlice(const QList<SalesPoint> &cachedSales);
// Shown while today's count (at least 1) reaches the stored record.
bool showsPersonalBest(qint64 todaysDownloads, qint64 storedBest);
// "vs <n> average / 7 days", the average's fraction cut off.
QString averageCaption(double average);
// The post intent carrying "🎉 New personal best: <n> downloads today. Tracking with Tolvaren.".
QUrl personalBestShareUrl(qint64 todaysDownloads);

}
