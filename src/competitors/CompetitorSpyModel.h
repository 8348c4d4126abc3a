#pragma once

#include "ai/AIEndpoint.h"
#include "ai/GenerationResults.h"
#include "search/AppResult.h"
#include "search/CancelToken.h"
#include "search/iTunesSearchService.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AIService;
class NetworkReachability;

// The screen model of the Competitor Spy: the search text and storefront, the
// apps of the last search, typing suggestions (terms and apps), the looked-up
// listing of the selected app and the on-device screenshot analyses of this
// screen's life. Nothing is stored; tracking is the screen's (CompetitorSpyTracking).
//
// A new search, lookup or suggestion cycle replaces the running one of its
// kind: the old transfer is aborted and the old run publishes nothing, not
// even its loading flag, which belongs to the newest run alone.
class CompetitorSpyModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CompetitorSpyModel)
public:
    // One app offered while typing.
    struct AppSuggestion {
        QString name;
        QString seller;
        qint64 trackID = 0;
        bool operator==(const AppSuggestion &) const = default;
    };

    // Reads the text of screenshots: (addresses, progress(number, count)) → text.
    using Recognizer = std::function<QCoro::Task<QString>(QList<QUrl>, std::function<void(int, int)>)>;

    struct Options {
        QUrl searchBase;                        // empty: the public store
        QUrl hintsBase;                         // empty: the public search-hints service
        std::optional<AIEndpoint> aiEndpoint;   // none: the endpoint of the settings
        std::chrono::milliseconds autocompleteDelay{250};
        // The longest the suggestions of one pause in typing may take, counted
        // from the change of text: the pause and both requests together.
        std::chrono::milliseconds autocompleteDeadline{iTunesSearchService::kRequestTimeout};
        Recognizer recognize;                   // none: the image helpers' text recognition
        NetworkReachability *reachability = nullptr;   // none: the system's word on the network
    };

    static constexpr int searchLimit = 50;
    static constexpr int autocompleteSearchLimit = 10;
    static constexpr int maxTerms = 6;
    static constexpr int maxAppSuggestions = 5;
    // Screenshots read per analysis; a listing has at most 10 per device kind.
    static constexpr int maxAnalyzedScreenshots = 40;

    static const QString searchFailedMessage;    // "Search failed. Try again."
    // The failed search's line: the fixed text, then what went wrong as a sentence.
    static QString searchFailedText(const QString &reason);
    static const QString detailFailedMessage;    // "Couldn't load app details."
    static const QString noScreenshotsMessage;
    static const QString analysisFailedPrefix;   // "Analysis failed: "
    static const QString downloadingProgress;    // "Downloading screenshots…"
    static const QString analyzingProgress;      // "Analyzing with the on-device model…"
    static QString recognizingProgress(int number, int count);   // "OCRing screenshot 2 / 5…"

    explicit CompetitorSpyModel(QObject *parent = nullptr);
    explicit CompetitorSpyModel(Options options, QObject *parent = nullptr);
    ~CompetitorSpyModel() override;

    QString query() const { return m_query; }
    void setQuery(const QString &query);
    QString country() const { return m_country; }
    void setCountry(const QString &country);

    const QList<AppResult> &results() const { return m_results; }
    bool isSearching() const { return m_isSearching; }
    std::optional<qint64> selectedID() const { return m_selectedID; }
    const std::optional<AppDetail> &detail() const { return m_detail; }
    // The storefront the shown detail was looked up in.
    QString detailCountry() const { return m_detailCountry; }
    bool isLoadingDetail() const { return m_isLoadingDetail; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }

    const QHash<qint64, CompetitorScreenshotInsights> &insights() const { return m_insights; }
    std::optional<CompetitorScreenshotInsights> insightsFor(qint64 trackID) const;
    bool isAnalyzingScreenshots() const { return m_isAnalyzingScreenshots; }
    std::optional<QString> analysisProgress() const { return m_analysisProgress; }

    QStringList autocomplete() const { return m_autocomplete; }
    void setAutocomplete(const QStringList &terms);
    QList<AppSuggestion> appSuggestions() const { return m_appSuggestions; }
    void setAppSuggestions(const QList<AppSuggestion> &apps);
    bool isLoadingAutocomplete() const { return m_isLoadingAutocomplete; }
    // Why the last suggestion cycle has nothing to show when its requests failed; none otherwise.
    std::optional<QString> autocompleteMessage() const { return m_autocompleteMessage; }

    AIService &ai() const { return *m_ai; }

    // Searches the trimmed query (50 apps) in the current storefront and
    // selects the first app found; a blank query does nothing. A failed search
    // says why and ends the suggestion cycle that is still waiting.
    void search();
    // Selects an app and looks its listing up in the current storefront, or in
    // `country` when given (a tracked competitor opens in its own storefront).
    void select(qint64 trackID, const QString &country = {});
    // Call after every change of the query: after 250 ms of quiet, asks for
    // terms and apps matching it (nothing below 2 characters).
    void updateAutocomplete();
    // Reads the text of the app's screenshots (iPhone, then iPad) and asks the
    // on-device model what they put forward; the result is kept under the
    // app's track id. Never throws; failures land in errorMessage.
    QCoro::Task<> analyzeScreenshots(AppDetail detail);

Q_SIGNALS:
    void queryChanged();
    void countryChanged();
    void searchChanged();         // results, isSearching
    void detailChanged();         // selectedID, detail, isLoadingDetail
    void errorChanged();          // errorMessage
    void insightsChanged();       // insights, isAnalyzingScreenshots, analysisProgress
    void autocompleteChanged();   // autocomplete, appSuggestions, isLoadingAutocomplete, autocompleteMessage

private:
    QCoro::Task<> runSearch(QString text, QString country, quint64 generation, CancelToken cancel);
    QCoro::Task<> runLookup(qint64 trackID, QString country, quint64 generation, CancelToken cancel);
    QCoro::Task<> runAutocomplete(QString text, QString country, quint64 generation, CancelToken cancel);
    // The apps found, or how the search failed.
    struct AppsAnswer {
        QList<AppResult> apps;
        std::optional<SearchError::Reason> failure;
    };
    QCoro::Task<AppsAnswer> searchApps(QString text, QString country, CancelToken cancel);
    // Stops a pending suggestion cycle: it publishes nothing and its spinner stops.
    void endAutocomplete();
    void setError(std::optional<QString> message);
    void setProgress(std::optional<QString> progress);

    Options m_options;
    QString m_query;
    QString m_country = QStringLiteral("us");
    QList<AppResult> m_results;
    std::optional<qint64> m_selectedID;
    std::optional<AppDetail> m_detail;
    QString m_detailCountry;
    bool m_isSearching = false;
    bool m_isLoadingDetail = false;
    std::optional<QString> m_errorMessage;
    QHash<qint64, CompetitorScreenshotInsights> m_insights;
    bool m_isAnalyzingScreenshots = false;
    std::optional<QString> m_analysisProgress;
    QStringList m_autocomplete;
    QList<AppSuggestion> m_appSuggestions;
    bool m_isLoadingAutocomplete = false;
    std::optional<QString> m_autocompleteMessage;

    quint64 m_searchGeneration = 0;
    quint64 m_detailGeneration = 0;
    quint64 m_autocompleteGeneration = 0;
    CancelToken m_searchCancel;
    CancelToken m_detailCancel;
    CancelToken m_autocompleteCancel;
    // Declared last, so they go first: the replies they abort find the model still whole.
    std::unique_ptr<AIService> m_ai;
    std::unique_ptr<iTunesSearchService> m_service;
};
