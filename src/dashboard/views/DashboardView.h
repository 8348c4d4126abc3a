#pragma once

#include "dashboard/DailySuggestion.h"
#include "dashboard/DashboardStoreFacts.h"

#include <QDateTime>

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class AppPickerPopup;
class Clock;
class CredentialsStore;
class CredentialsWatch;
class DashboardLoader;
class DashboardModel;
class Defaults;
class DownloadsCardView;
class ForecastCard;
class LatestReviewsCard;
class LiveStatsModel;
class LiveStatsRefresher;
class NextStepsPanel;
class ObjectStore;
class ElidingLabel;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QuickActionsCard;
class SidebarSelectionStore;
class SinceVisitCard;
class StatusTilesGrid;
class SuggestionCard;
class WelcomeCard;
struct ScreenEnvironment;
template <typename T>
class QFutureWatcher;

// The home screen: the greeting with the focus-app picker, then either the
// welcome card (while the App Store Connect credentials are incomplete) or
// the signed-in column of cards. Each time the page comes into view with
// complete credentials (once the keyring has handed over the key: until then
// the cards say they are loading) it runs the dashboard's loading run, and
// again for other credentials, after the old account's figures are dropped;
// what the store holds is read on a worker thread, so the first frame never
// waits for the network, the keyring or the store, and the cards fill in as
// their loads finish.
class DashboardView final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        ObjectStore *store = nullptr;
        std::function<void()> openSettings;
        // The settings window on a named tab (next steps' "Open Settings"); none: openSettings.
        std::function<void(const QString &tab)> openSettingsTab;
        CredentialsStore *credentials = nullptr;        // nullptr: CredentialsStore::shared()
        SidebarSelectionStore *selection = nullptr;     // nullptr: SidebarSelectionStore::shared()
        LiveStatsModel *stats = nullptr;                // nullptr: LiveStatsModel::shared()
        LiveStatsRefresher *refresher = nullptr;        // nullptr: LiveStatsRefresher::shared()
        Defaults *defaults = nullptr;                   // nullptr: Defaults::shared()
        const Clock *clock = nullptr;                   // nullptr: the system clock
        QUrl ascBase;                                   // empty: App Store Connect itself
        QUrl lookupBase;                                // empty: the public store lookup (the apps grid's artwork)
        std::optional<QString> fullName;                // none: the account's full name
        std::function<void(const QUrl &)> openUrl;      // none: the default browser
        // The subscriptions card; none: SubscriptionsCard reading the shared credentials.
        std::function<QWidget *(QWidget *parent)> subscriptionsCard;
    };

    explicit DashboardView(const ScreenEnvironment &environment, QWidget *parent = nullptr);
    explicit DashboardView(Options options, QWidget *parent = nullptr);
    ~DashboardView() override;

    DashboardModel &model() const { return *m_model; }
    DashboardLoader &loader() const { return *m_loader; }

    // What the screen shows, for tests.
    QString greetingText() const;
    QString subtitleText() const;
    // The line under the subtitle that says which of the account's apps the
    // checks didn't read, why and when the rest are; empty when hidden.
    QString checksLineText() const;
    bool showsPicker() const;
    QString pickerText() const;
    QStringList pickerEntries() const;   // app names, the selected one marked "✓ "
    // The picker's list while it is open (showPickerMenu), else nullptr.
    AppPickerPopup *pickerPopup() const;
    void showPickerMenu();
    void chooseApp(const QString &appID);
    // The object names of the column's items that show, in order.
    QStringList shownItems() const;
    bool hasStoreFacts() const { return m_facts.has_value(); }
    WelcomeCard &welcomeCard() const { return *m_welcome; }
    DownloadsCardView &downloadsCard() const { return *m_downloads; }
    SinceVisitCard &sinceVisitCard() const { return *m_sinceVisit; }
    SuggestionCard &suggestionCard() const { return *m_suggestion; }
    ForecastCard &forecastCard() const { return *m_forecast; }
    StatusTilesGrid &statusTiles() const { return *m_tiles; }
    LatestReviewsCard &reviewsCard() const { return *m_reviews; }
    // Once panelsAdded() was sent; nullptr before.
    NextStepsPanel *nextStepsPanel() const { return m_nextSteps; }

Q_SIGNALS:
    // A loading run ended.
    void loaded();
    // The store's summary arrived.
    void storeFactsRead();
    // The apps grid and the next-steps panel joined the column.
    void panelsAdded();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildHeader(QWidget *parent);
    QWidget *buildSignedIn(QWidget *parent);
    void connectSources();
    void addPanels();

    void afterFirstFrame();
    void startLoad();
    void loadWhenPainted();
    void dropAccount();
    bool isLoadingAccount() const;
    // What the cards say while the account is on its way.
    QString loadingText() const;
    void retry();
    // A Retry's load runs while the account's last load failed.
    bool isRetrying() const;
    QString retriedNote() const;
    static QString retryingText();
    void syncNextSteps();
    void scheduleFactsRead();
    void readFacts();

    void syncCredentials();
    void syncHeader();
    // What the last refresh's checks didn't read, why and when the rest are,
    // or none (all read, or no refresh's checks have ended yet).
    std::optional<QString> partlyCheckedLine() const;
    // No refresh's checks have ended yet for the account in use, or a refresh runs.
    bool checksPending() const;
    // A refresh of the account runs: the live refresh, or the page's load.
    bool isRefreshing() const;
    bool checksWaitForTime() const;
    QString checksRetriedNote() const;
    void retryEnded(int load);
    void followNewerListing();
    void followFailedListing();
    void followNewerDetails(bool reuse);
    void followAfterLoad();
    // The last refresh's checks read the focus app themselves.
    bool refreshReadFocus() const;
    QString keptNote(const QDateTime &readAt) const;
    void endRetry();
    void boundPicker();
    void syncWelcome();
    void syncFigures();
    void syncDetails();
    // Why the account's figures are unknown (a list failed to load), or none;
    // `waits`: that failure is a wait App Store Connect asked for that isn't
    // over, so a Retry would send nothing (the reason says when Home tries again).
    struct Unreadable {
        QString reason;
        bool waits = false;
    };
    std::optional<Unreadable> unreadable() const;
    // A wait asked for ended: Home reads again what it named, unless a refresh does at once.
    void readAfterWait();
    static QString triesAgainNote(bool waits);
    void syncSuggestion();
    void syncSinceVisit();

    Options m_options;
    ObjectStore *m_store;
    CredentialsStore &m_credentials;
    SidebarSelectionStore &m_selection;
    LiveStatsModel &m_stats;
    LiveStatsRefresher &m_refresher;
    Defaults &m_defaults;
    const Clock &m_clock;
    DashboardModel *m_model;
    DashboardLoader *m_loader;
    CredentialsWatch *m_watch;

    bool m_panelsAdded = false;
    QWidget *m_header = nullptr;
    bool m_firstFramePainted = false;
    bool m_loadWanted = false;   // shown before the first frame: the load follows that frame
    std::optional<DashboardStoreFacts> m_facts;
    QFutureWatcher<DashboardStoreFacts> *m_factsWatcher = nullptr;
    int m_factsGeneration = 0;
    class QTimer *m_factsTimer;

    ElidingLabel *m_greeting = nullptr;
    QLabel *m_subtitle = nullptr;
    QLabel *m_checksLine = nullptr;
    QPushButton *m_picker = nullptr;
    ElidingLabel *m_pickerName = nullptr;
    QPointer<AppPickerPopup> m_pickerPopup;
    // A Retry press: its load is running, or it ended in a failure that says so.
    // Any other load (a visit, another app, another account) ends it.
    enum class Retry { none, running, failedAgain };
    Retry m_retry = Retry::none;
    // Counts the page's loads (a Retry's among them): a Retry's end counts only while no later load began.
    int m_loadCount = 0;
    bool m_retryLoading = false;   // a Retry's load of the whole page runs
    // When a Retry of the whole page whose checks read no app again ended; until another load or refresh starts.
    std::optional<QDateTime> m_checksRetriedAt;
    // The news counters as last seen, and whether news a check told is still to be read here.
    int m_newsSeen = 0;
    bool m_newsToRead = false;
    // Another screen read the focus app anew while the page loaded: followed once the load ends.
    bool m_newerToFollow = false;
    WelcomeCard *m_welcome = nullptr;
    QWidget *m_signedIn = nullptr;
    QVBoxLayout *m_column = nullptr;
    SinceVisitCard *m_sinceVisit = nullptr;
    DownloadsCardView *m_downloads = nullptr;
    SuggestionCard *m_suggestion = nullptr;
    ForecastCard *m_forecast = nullptr;
    StatusTilesGrid *m_tiles = nullptr;
    QuickActionsCard *m_quickActions = nullptr;
    LatestReviewsCard *m_reviews = nullptr;
    NextStepsPanel *m_nextSteps = nullptr;
};
