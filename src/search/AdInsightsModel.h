#pragma once

#include "search/AppResult.h"
#include "search/CancelToken.h"
#include "search/Tint.h"

#include <QObject>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class iTunesSearchService;

// The state of the Ad Insights screen: the typed term and storefront, the
// apps ranking for the last searched term, and one error message. A new
// search cancels the one still running; only the newest search publishes.
class AdInsightsModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AdInsightsModel)
public:
    using SearchResult = RankedSearchResult;

    struct Options {
        QUrl searchBase;   // empty: the public store search
        QUrl webBase;      // empty: the store's public web site
    };
    static QUrl defaultWebBase();   // https://apps.apple.com
    static constexpr int resultLimit = 15;

    explicit AdInsightsModel(QObject *parent = nullptr);
    explicit AdInsightsModel(Options options, QObject *parent = nullptr);
    ~AdInsightsModel() override;

    QString term() const { return m_term; }
    void setTerm(const QString &term);
    QString country() const { return m_country; }
    void setCountry(const QString &code);

    bool isLoading() const { return m_loading; }
    const QList<SearchResult> &results() const { return m_results; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    QString lastSearchedTerm() const { return m_lastSearchedTerm; }

    // Whether the term holds anything besides spaces and tabs.
    bool canSearch() const;
    // Searches the term trimmed of spaces and tabs; a running search is cancelled.
    QCoro::Task<> runSearch();

    // The store's web search page for the term as typed, in the storefront.
    std::optional<QUrl> appStoreSearchPageURL() const;
    QString openInAppStoreTooltip() const;

    // "Top 15 for 'term' in US" and "No matches for 'term' in US.".
    QString resultsHeading() const;
    QString noMatchesText() const;
    // After a search that answered with no apps; a failed search shows only its error.
    bool showsNoMatches() const {
        return m_results.isEmpty() && !m_lastSearchedTerm.isEmpty() && !m_loading && !m_errorMessage;
    }

    // The storefront menu: label and code.
    static const QList<std::pair<QString, QString>> &countries();
    // 999 → "999", 1,050 → "1.1K", 23,456,789 → "23.5M".
    static QString compactCount(qint64 count);
    static QString ratingText(double rating);   // "%.1f"
    struct RankHint {
        QString text;
        Tint hint;
        Tint rankNumber;
    };
    static RankHint rankHint(int rank);

Q_SIGNALS:
    void inputsChanged();   // term, country
    void stateChanged();    // loading, results, errorMessage, lastSearchedTerm

private:
    Options m_options;
    QString m_term;
    QString m_country = QStringLiteral("us");
    bool m_loading = false;
    QList<SearchResult> m_results;
    std::optional<QString> m_errorMessage;
    QString m_lastSearchedTerm;
    quint64 m_generation = 0;
    CancelToken m_cancel;
    std::unique_ptr<iTunesSearchService> m_service;
};
