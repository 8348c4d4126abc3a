#pragma once

#include "connect/ASCService.h"

#include <QObject>
#include <QSet>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

// The distribution screen's state: the developer's apps, every App Store
// territory, and the chosen app's territory availability and price schedule,
// read from App Store Connect and never written. Main thread only; nothing
// throws to the caller: failures become the one status line (the error's
// description). A load that a later one superseded (another pick, another
// Refresh) publishes nothing and leaves the loading flags to the later one.
class DistributionModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DistributionModel)
public:
    enum class FilterMode { all, enabled, disabled };
    static QList<FilterMode> allFilterModes();
    static QString rawValue(FilterMode mode);        // "All", "Enabled", "Disabled": the segment titles

    static QString credentialsHint();                // "Add App Store Connect API credentials in Settings (Ctrl+,)."
    // The App Store Connect web site the two links open.
    static QUrl webBaseUrl();

    // clock: the service's "now" (a wait for App Store Connect's allowance is said in its zone).
    explicit DistributionModel(QUrl serviceUrl = ASCService::defaultBaseUrl(), const Clock &clock = Clock::system(),
                               QObject *parent = nullptr);
    ~DistributionModel() override;

    const QList<ASCApp> &apps() const { return m_apps; }
    std::optional<QString> selectedAppID() const { return m_selectedAppID; }
    const QList<ASCService::Territory> &territories() const { return m_territories; }
    const std::optional<ASCService::AppAvailabilityInfo> &availability() const { return m_availability; }
    const std::optional<ASCService::AppPriceInfo> &price() const { return m_price; }
    bool isLoadingApps() const { return m_loadingApps > 0; }
    bool isLoadingDetails() const { return m_loadingDetails > 0; }
    std::optional<QString> status() const { return m_status; }
    // The status is the failure of a load: the screen offers to try again.
    bool loadFailed() const { return m_loadFailed; }
    // The apps and territories of the account in use were read.
    bool listsLoaded() const { return m_listsLoaded; }
    // The app whose availability and price are both held, if any: after a pick
    // they stay the previous app's until the new app's have arrived.
    const std::optional<QString> &detailsAppID() const { return m_detailsAppID; }
    // What the screen's figures (tiles, pricing and territories) would show was
    // read: the lists, and the details of the selected app (or, while those
    // load, of the app picked before). Nothing of the figures is known otherwise.
    bool figuresLoaded() const;
    ASCService &service() { return *m_service; }

    // Apps and territories at once, then the details of the selected (or
    // first) app. The app list is one read a moment ago
    // (ASCService::listAppsReusing) unless `readAnew` (Refresh, Retry).
    QCoro::Task<> loadApps(ASCCredentials credentials, bool readAnew = false);
    // The availability, then the price schedule of one app.
    QCoro::Task<> loadDetails(QString appID, ASCCredentials credentials);
    // A pick in the app picker: selects the app and loads its details.
    QCoro::Task<> pick(QString appID, ASCCredentials credentials);
    // Forgets what the credentials in use brought (apps, territories, details,
    // status); loads under way publish nothing.
    void clear();

    QSet<QString> enabledTerritoryIDs() const;

    // Enabled territories first, each group by code; then the filter; then the
    // search (as typed, lower-cased) in the code or the currency. A search of
    // blanks only keeps everything.
    static QList<ASCService::Territory> filteredTerritories(const QList<ASCService::Territory> &territories,
                                                            const QSet<QString> &enabled, FilterMode mode, const QString &search);
    // "Base territory: USA · 2 manual prices", "No pricing schedule — distributed for free." or nothing.
    static std::optional<QString> scheduleLine(const ASCService::AppPriceInfo &price);
    // "Paid", "Free" or "Unknown" (today's price wasn't read): the Pricing tile.
    static QString pricingTileText(const ASCService::AppPriceInfo &price);
    // "Paid app", "Free app" or "Price unknown": the pricing card's headline.
    static QString pricingKindText(const ASCService::AppPriceInfo &price);
    // Why the price is unknown, under the schedule line; nothing when it is known.
    static std::optional<QString> unknownPriceLine(const ASCService::AppPriceInfo &price);
    // The App Store Connect page of the app's "pricing" or "availability"; nothing without an app.
    static std::optional<QUrl> webLink(const std::optional<QString> &appID, const QString &page);

Q_SIGNALS:
    void changed();

private:
    void setStatus(std::optional<QString> status);
    void setFailure(QString description);
    QCoro::Task<> runDetails(QString appID, ASCCredentials credentials, int generation);
    void followApps(const QList<ASCApp> &apps);

    std::unique_ptr<ASCService> m_service;
    QList<ASCApp> m_apps;
    // The account whose list m_apps is: a newer read of it is followed.
    std::optional<ASCCredentials> m_listedFor;
    std::optional<QString> m_selectedAppID;
    QList<ASCService::Territory> m_territories;
    std::optional<ASCService::AppAvailabilityInfo> m_availability;
    std::optional<ASCService::AppPriceInfo> m_price;
    int m_loadingApps = 0;
    int m_loadingDetails = 0;
    std::optional<QString> m_status;
    bool m_loadFailed = false;
    bool m_listsLoaded = false;
    std::optional<QString> m_detailsAppID;
    int m_appsGeneration = 0;
    int m_detailsGeneration = 0;
};
