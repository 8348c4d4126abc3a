#pragma once

#include "connect/ASCService.h"
#include "platform/Clock.h"
#include "store/PersistentId.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class CredentialsStore;
class ListingImporter;
class ObjectStore;

// The state and work of the listing import sheet: the developer's apps, the
// chosen app's live listing, the locales and extras to import, and the import
// itself (ListingImporter). Everything runs on the main thread; changed()
// follows every change of state.
//
// A listing fetch that the user has since superseded (another app chosen, a
// refresh) publishes nothing: only the newest fetch writes the listing, the
// status line and the loading flag.
class ASCPullSheetModel : public QObject {
    Q_OBJECT
public:
    using DraftCallback = std::function<void(const PersistentId &draft)>;

    ASCPullSheetModel(ObjectStore &store, CredentialsStore &credentials, DraftCallback onDraftCreated = {},
                      QUrl serviceUrl = ASCService::defaultBaseUrl(), const Clock &clock = Clock::system(),
                      QObject *parent = nullptr);
    ~ASCPullSheetModel() override;

    ASCService &service() const { return *m_service; }
    CredentialsStore &credentialsStore() const { return m_credentials; }
    bool hasCredentials() const;

    const QList<ASCApp> &apps() const { return m_apps; }
    std::optional<QString> selectedAppID() const { return m_selectedAppID; }
    std::optional<ASCApp> selectedApp() const;
    const std::optional<ASCService::PulledListing> &listing() const { return m_listing; }
    const QSet<QString> &selectedLocales() const { return m_selectedLocales; }
    bool includeIcon() const { return m_includeIcon; }
    bool includeScreenshots() const { return m_includeScreenshots; }
    bool includePreviews() const { return m_includePreviews; }
    bool createSiteProject() const { return m_createSiteProject; }
    std::optional<QString> previewFolder() const { return m_previewFolder; }
    bool isLoading() const { return m_loadingApps || m_fetching; }
    // The app list arrived (it may be empty), or its last request failed.
    bool appsLoaded() const { return m_appsLoaded; }
    bool appsFailed() const { return m_appsFailed; }
    bool isPulling() const { return m_isPulling; }
    std::optional<QString> pullProgress() const { return m_pullProgress; }
    std::optional<QString> statusMessage() const { return m_statusMessage; }
    bool didImport() const { return m_didImport; }
    // The last import left something out (named in its summary).
    bool importHadProblems() const { return m_importHadProblems; }

    // The import button's rule: a listing, no import running, a locale ticked.
    bool canImport() const;
    // Refresh: the chosen app's listing, or the app list again after it failed.
    bool canRefresh() const { return (m_selectedAppID.has_value() || m_appsFailed) && !isLoading(); }
    // The status line reports a failed load (the app list or the listing) that reload() retries.
    bool canRetry() const { return (m_appsFailed || m_listingFailed) && !isLoading(); }
    bool isPrimary(const ASCService::PulledLocale &locale) const;
    // A locale is filled when one of its six texts isn't empty.
    static bool isFilled(const ASCService::PulledLocale &locale);
    // "name · subtitle · desc · kw · promo · new", the filled ones in this order.
    static QString fieldTags(const ASCService::PulledLocale &locale);
    // "Found 3 locales. Choose which to import." and the summary row's count.
    static QString localeCount(int count);

    // Loads the apps, selects the first and fetches its listing. Once per
    // sheet and account.
    QCoro::Task<> loadApps();
    // The credentials were cleared or replaced: the old account's apps,
    // listing, choices and lines go, and its loads still under way publish
    // nothing (an import already running finishes into the local store).
    void clear();
    // "Refresh" and "Retry": the app list again when it failed, else the chosen app's listing.
    QCoro::Task<> reload();
    // Fetches the listing of the selected app.
    QCoro::Task<> fetchListing();
    // The picker: selects the app and fetches its listing.
    QCoro::Task<> chooseApp(QString appID);
    QCoro::Task<> importListing();

    void setIncludeIcon(bool on);
    void setIncludeScreenshots(bool on);
    void setIncludePreviews(bool on);
    void setCreateSiteProject(bool on);
    void setPreviewFolder(std::optional<QString> folder);
    void selectAllLocales();
    void clearLocales();
    void setLocaleSelected(const QString &code, bool selected);

Q_SIGNALS:
    void changed();

private:
    void followApps(const QList<ASCApp> &apps);
    QCoro::Task<> requestApps();

    ObjectStore &m_store;
    CredentialsStore &m_credentials;
    DraftCallback m_onDraftCreated;
    const Clock &m_clock;
    std::unique_ptr<ASCService> m_service;
    ListingImporter *m_importer;

    QList<ASCApp> m_apps;
    std::optional<QString> m_selectedAppID;
    std::optional<ASCService::PulledListing> m_listing;
    QSet<QString> m_selectedLocales;
    bool m_includeIcon = true;
    bool m_includeScreenshots = true;
    bool m_includePreviews = false;
    bool m_createSiteProject = true;
    std::optional<QString> m_previewFolder;
    bool m_loadingApps = false;
    bool m_fetching = false;
    bool m_isPulling = false;
    std::optional<QString> m_pullProgress;
    std::optional<QString> m_statusMessage;
    bool m_didImport = false;
    bool m_importHadProblems = false;
    bool m_appsRequested = false;
    bool m_appsFailed = false;
    bool m_appsLoaded = false;
    bool m_listingFailed = false;
    int m_fetchGeneration = 0;
    int m_accountGeneration = 0;   // bumped by clear()
};
