#pragma once

#include "search/CancelToken.h"
#include "search/KeywordRankScheduler.h"
#include "search/KeywordInsight.h"
#include "search/iTunesSearchService.h"

#include "ai/AIEndpoint.h"
#include "connect/ASCCredentials.h"
#include "connect/ASCRecords.h"
#include "store/SavedKeyword.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class ASCService;
class Defaults;
class ObjectStore;

// The screen model of keyword research: the search text and storefront, the
// insight of the last search, typing suggestions, English translations of the
// related terms, the manual rank refresh and the developer's own apps.
//
// A new search replaces the running one: its transfer is aborted and it
// publishes nothing, neither a result nor a message nor the loading flag.
// A failed search also ends the suggestion cycle still waiting for the store.
class KeywordResearchModel : public QObject {
    Q_OBJECT
public:
    struct Options {
        QUrl searchBase = iTunesSearchService::defaultSearchBase();
        QUrl hintsBase = iTunesSearchService::defaultHintsBase();
        std::optional<AIEndpoint> aiEndpoint;   // none: the endpoint of the settings
        Defaults *defaults = nullptr;           // none: Defaults::shared()
        KeywordRankScheduler *scheduler = nullptr;   // none: the shared one, which runs every rank pass
        QUrl ascBase;                           // empty: the App Store Connect API
        const Clock *clock = nullptr;           // none: the system clock (the App Store Connect client's waits)
        std::chrono::milliseconds suggestionDelay{250};
        // The longest the suggestions of one pause in typing may take, counted
        // from the change of text: the pause, hints and fallback together.
        std::chrono::milliseconds suggestionDeadline{iTunesSearchService::kRequestTimeout};
        NetworkReachability *reachability = nullptr;   // none: the system's word on the network
    };

    static const QString kSearchFailedMessage;
    static const QString kSuggestionsUnreachable;
    static const QString kSuggestionsTimedOut;

    explicit KeywordResearchModel(QObject *parent = nullptr);
    explicit KeywordResearchModel(Options options, QObject *parent = nullptr);
    ~KeywordResearchModel() override;

    QString seed() const { return m_seed; }
    void setSeed(const QString &seed);
    QString country() const { return m_country; }
    void setCountry(const QString &country);

    bool isLoading() const { return m_isLoading; }
    // The search waits for the network the system reports down (searchStateChanged when that changes).
    bool isWaitingForNetwork() const { return m_isLoading && m_service && m_service->waitingForNetwork() > 0; }
    // What a failed search says: kSearchFailedMessage, then on a line of its own why it failed.
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    static QString searchFailureText(const SearchError &error);
    const std::optional<KeywordInsight> &insight() const { return m_insight; }

    QStringList autocomplete() const { return m_autocomplete; }
    void setAutocomplete(const QStringList &terms);
    bool isLoadingAutocomplete() const { return m_isLoadingAutocomplete; }
    // Why the last suggestion cycle has nothing to show when it failed; none otherwise.
    std::optional<QString> autocompleteMessage() const { return m_autocompleteMessage; }

    QHash<QString, QString> translations() const { return m_translations; }
    bool isTranslating() const { return m_isTranslating; }

    bool isRefreshingRanks() const { return m_isRefreshingRanks; }
    std::optional<QString> rankRefreshStatus() const { return m_rankRefreshStatus; }

    QList<ASCApp> ascApps() const { return m_ascApps; }
    bool isLoadingApps() const { return m_isLoadingApps; }

    // Searches the trimmed seed in the current country, replacing a running search.
    void search();
    // The last search failed: its term and country can be asked for again.
    bool canRetrySearch() const { return m_failedSearch.has_value() && m_errorMessage.has_value(); }
    // Asks for the failed search's term and country again (the seed may have changed since).
    void retrySearch();
    // The shown failure is that of a Retry, which failed again.
    bool searchFailedAgain() const { return m_failedAgain; }
    // The suggestion handler: called after every change of the seed.
    void seedChanged();
    // Searching for a term: the seed becomes the term, suggestions are cleared, the search starts.
    void searchFor(const QString &term);
    // Fills translations for the terms (the related terms of the insight, in order).
    QCoro::Task<> translate(QStringList terms);
    // Ranks the tracked app once for each keyword and reports in rankRefreshStatus;
    // joins the pass that is running when there is one. While a pass runs the
    // status line tells its progress ("Checked 212 of 600").
    QCoro::Task<> refreshRanksNow(ObjectStore *store, QList<SavedKeyword> keywords);
    // Stops the running rank pass (the measured ranks are kept).
    void stopRankRefresh();
    // The line that ends a pass, from its outcome.
    static QString rankOutcomeText(const RankPassOutcome &outcome);
    // Fills ascApps with the developer's apps (nothing happens without complete credentials).
    QCoro::Task<> loadApps(ASCCredentials credentials);
    // The credentials were cleared or replaced: the old account's apps go, and
    // a load still under way for it publishes nothing.
    void clearApps();

    // Ranked one- and two-word phrases of app titles that contain the query.
    static QStringList suggestionsFromTitles(const QStringList &titles, const QString &query);
    // Why a suggestion cycle that found nothing has nothing: `failure` is how
    // its requests ended (none: they were answered), `timedOut` whether its
    // deadline ended it. A store never reached is named as such even when the
    // deadline came first (the cycle was waiting for the network).
    static std::optional<QString> suggestionsMessage(std::optional<SearchError::Reason> failure, bool timedOut);

    // Made on first use: a screen that opens and searches nothing sets up no network.
    iTunesSearchService &service();

Q_SIGNALS:
    void seedUpdated();
    void countryUpdated();
    void searchStateChanged();   // isLoading, errorMessage, insight
    void autocompleteChanged();  // autocomplete, isLoadingAutocomplete, autocompleteMessage
    void translationsChanged();  // translations, isTranslating
    void rankRefreshChanged();   // isRefreshingRanks, rankRefreshStatus
    void appsChanged();          // ascApps, isLoadingApps

private:
    void startSearch(const QString &text, const QString &country, bool retry);
    QCoro::Task<> runSearch(QString text, QString country, quint64 generation, CancelToken cancel, bool retry);
    QCoro::Task<> runSuggestions(QString query, QString country, quint64 generation, CancelToken cancel);
    // Stops a pending suggestion cycle after the search failed: its spinner
    // stops and, with nothing to show, it says why (the row stays).
    void endSuggestions(std::optional<SearchError::Reason> failure);
    KeywordRankScheduler &scheduler() const;
    // Follows the pass the scheduler runs (a screen opened while it runs shows it too).
    QCoro::Task<> followPass(QCoro::Task<RankPassOutcome> pass);
    void showPassProgress();
    void followRunningPass();
    Defaults &defaults() const;
    ASCService &ascService();

    Options m_options;
    QString m_seed;
    QString m_country = QStringLiteral("us");
    bool m_isLoading = false;
    std::optional<QString> m_errorMessage;
    std::optional<KeywordInsight> m_insight;
    struct FailedSearch {
        QString text;
        QString country;
    };
    std::optional<FailedSearch> m_failedSearch;
    bool m_failedAgain = false;
    QStringList m_autocomplete;
    bool m_isLoadingAutocomplete = false;
    std::optional<QString> m_autocompleteMessage;
    QHash<QString, QString> m_translations;
    bool m_isTranslating = false;
    bool m_isRefreshingRanks = false;
    std::optional<QString> m_rankRefreshStatus;
    QList<ASCApp> m_ascApps;
    bool m_isLoadingApps = false;
    quint64 m_appsGeneration = 0;

    quint64 m_searchGeneration = 0;
    CancelToken m_searchCancel;
    quint64 m_suggestionGeneration = 0;
    CancelToken m_suggestionCancel;
    quint64 m_translationGeneration = 0;
    bool m_destroyed = false;
    // Declared last, so they go first: replies they abort find the rest still in place.
    std::unique_ptr<ASCService> m_ascService;
    std::unique_ptr<iTunesSearchService> m_service;
};
