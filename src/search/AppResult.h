#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// One app as the store search lists it. Two results are equal only when every
// field is equal. `id` identifies list rows; a search item without a store
// identifier gets a random positive one that means nothing outside its list.
struct AppResult {
    qint64 id = 0;
    QString trackName;
    QString sellerName;
    QString primaryGenre;
    std::optional<QUrl> artworkURL;
    double averageRating = 0;
    qint64 ratingCount = 0;
    double price = 0;
    QString bundleId;
    std::optional<QUrl> appStoreURL;
    QString description;

    bool operator==(const AppResult &) const = default;
};

size_t qHash(const AppResult &result, size_t seed = 0);

// The full listing of one looked-up app.
struct AppDetail {
    AppResult base;
    QString version;
    QString releaseNotes;
    std::optional<QDateTime> currentVersionReleaseDate;
    std::optional<QDateTime> originalReleaseDate;
    QString contentRating;
    qint64 fileSizeBytes = 0;
    QString minimumOSVersion;
    QStringList supportedDevices;
    QStringList languages;
    QList<QUrl> screenshotURLs;
    QList<QUrl> ipadScreenshotURLs;
    std::optional<QUrl> artworkURL512;

    qint64 id() const { return base.id; }
    bool operator==(const AppDetail &) const = default;
};

// One app of a ranked search answer as the ad insights show it: the store's
// identifier, name and seller are required, the rest may be missing.
struct RankedSearchResult {
    qint64 trackId = 0;
    QString name;
    QString sellerName;
    std::optional<QUrl> iconURL;   // the large icon, else the small one
    std::optional<QUrl> appURL;    // the app's store page
    std::optional<double> averageRating;
    std::optional<qint64> ratingCount;

    bool operator==(const RankedSearchResult &) const = default;
};
