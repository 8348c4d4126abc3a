#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One campaign of the organisation, as GET /campaigns lists it.
struct SearchAdsCampaign {
    qint64 id = 0;
    QString name;                              // "Untitled" when absent
    QString status;                            // "—" when absent
    QString displayStatus;                     // "—" when absent
    std::optional<double> dailyBudgetAmount;   // absent when missing or not a number
    std::optional<QString> budgetCurrency;
    QStringList countriesOrRegions;
    QStringList supplySources;
    bool operator==(const SearchAdsCampaign &) const = default;
};

// One campaign's totals over the report range.
struct SearchAdsCampaignReport {
    qint64 campaignID = 0;
    QString campaignName;                      // "—" when absent
    qint64 impressions = 0;
    qint64 taps = 0;
    qint64 installs = 0;
    qint64 newDownloads = 0;
    qint64 redownloads = 0;
    double spend = 0;
    std::optional<QString> currency;
    double avgCPT = 0;
    double avgCPA = 0;
    double ttr = 0;
    double conversionRate = 0;
    bool operator==(const SearchAdsCampaignReport &) const = default;
};

// One organisation the API user can reach.
struct SearchAdsOrganization {
    std::optional<qint64> orgId;
    std::optional<QString> orgName;
    std::optional<QString> displayName;
};

// Decoding of the API's answers. Unlisted members are ignored; an optional
// member that is missing or null is absent; a member of the wrong JSON type
// fails the whole answer with SearchAdsError::parseFailed naming it.
namespace SearchAdsDecoding {

// Characters of a bearer token taken at most: it travels in a header of every
// request, whose lines servers cap at about 8 KB (a real one is under 1 KB).
inline constexpr qsizetype tokenLimit = 4 * 1024;

struct TokenReply {
    QString accessToken;
    qint64 expiresIn = 0;
};
// An empty access_token or an expires_in of zero or less (a token already
// expired) fails like a malformed answer.
TokenReply token(const QByteArray &body);
// GET /acls: `data` is a list of organisations, or a single one.
QList<SearchAdsOrganization> organizations(const QByteArray &body);
QList<SearchAdsCampaign> campaigns(const QByteArray &body);
// POST /reports/campaigns: `data.reportingDataResponse.row`, or a top-level
// `reportingDataResponse`. Counts read today's tap* names, the older names as fallback.
QList<SearchAdsCampaignReport> campaignReports(const QByteArray &body);

// An amount text read whole as a C-locale floating-point number; nothing for
// an empty text, surrounding blanks, trailing characters or a value that
// isn't finite.
std::optional<double> amount(const QString &text);
// A whole decimal integer with an optional sign that fits 64 bits.
std::optional<qint64> wholeNumber(const QString &text);

}
