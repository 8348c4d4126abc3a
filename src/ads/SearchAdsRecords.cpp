/*
 * Turns the JSON answers of the Search Ads API into plain records. The public decoders run inside
 * guarded(), which hands the parsed root to a lambda and translates failures; the lambdas walk the
 * members and fill in fallbacks for optional ones. Amounts arrive as text inside small objects, so
 * money() picks them up and amount() parses them, while wholeNumber() serves identifiers written
 * as text. No state is kept between calls, so the decoders can run on whichever thread holds the
 * body.
 */
#include "ads/SearchAdsRecords.h"

#include "ads/SearchAdsError.h"
#include "connect/ASCError.h"
#include "connect/JsonApi.h"
#include "platform/Http.h"

#include <QJsonArray>

#include <charconv>
#include <cmath>

namespace SearchAdsDecoding {

namespace {

using JsonApi::Object;

// JsonApi reports a failure as the App Store Connect client's error; here it
// becomes this client's own.
template <class F> auto guarded(const QByteArray &body, F &&decode) {
    // Only ASCError is translated. Its detail text is carried over, so the member it names still
    // reaches the screen.
    try {
        return JsonApi::decode(body, decode);
    } catch (const ASCError &error) {
        throw SearchAdsError::parseFailed(error.detail());
    }
}

QStringList stringList(const Object &object, const char *key) {
    // Read as raw JSON to tell three cases apart: missing or null gives an empty list, an array is
    // read, and another type fails the answer.
    const QJsonValue value = object.json().value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) return {};
    if (!value.isArray()) object.fail(key, -1, QStringLiteral("should be an array"));
    QStringList out;
    const QJsonArray items = value.toArray();
    out.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        // The index goes along so that the failure points at the element; -1 is passed where the
        // member as a whole is wrong.
        if (!items.at(i).isString()) object.fail(key, i, QStringLiteral("should be a string"));
        out.append(items.at(i).toString());
    }
    return out;
}

// An amount still in its text form, with its currency. Either may be missing without the other.
struct Money {
    std::optional<QString> amount;
    std::optional<QString> currency;
};

std::optional<Money> money(const Object &object, const char *key) {
    return object.optionalObject(key, [](const Object &m) { return Money{m.optionalString("amount"), m.optionalString("currency")}; });
}

// For report figures, where no object, no amount and an unreadable amount all count as 0. Campaign
// budgets don't go through here, so they can stay absent.
double amountOrZero(const std::optional<Money> &value) {
    if (!value || !value->amount) return 0;
    return amount(*value->amount).value_or(0);
}

SearchAdsOrganization organization(const Object &acl) {
    SearchAdsOrganization org;
    // orgId is a number; a text of digits is taken too. parentOrgId is not read.
    const QJsonValue id = acl.json().value(QStringLiteral("orgId"));
    // A text that isn't a whole number leaves orgId empty and the answer still decodes, so one odd
    // entry doesn't lose the list.
    if (id.isString()) org.orgId = wholeNumber(id.toString());
    else org.orgId = acl.optionalInteger("orgId");
    org.orgName = acl.optionalString("orgName");
    org.displayName = acl.optionalString("displayName");
    return org;
}

SearchAdsCampaignReport reportRow(const Object &row) {
    SearchAdsCampaignReport report;
    // The lambdas write into the captured report. They return 0 only because the object readers
    // pass a lambda's result back, as money() relies on, and a void one would leave nothing to
    // pass.
    row.object("metadata", [&](const Object &metadata) {
        report.campaignID = metadata.optionalInteger("campaignId").value_or(0);
        report.campaignName = metadata.optionalString("campaignName").value_or(QStringLiteral("\u2014"));
        return 0;
    });
    // A row without a total keeps the zeros that the struct starts with.
    row.optionalObject("total", [&](const Object &total) {
        // The older name is read only when the current one is absent, so a real zero wins:
        // tapInstalls 0 with installs 7 gives 0, while installs 7 alone gives 7.
        const auto count = [&](const char *current, const char *older) {
            const auto value = total.optionalInteger(current);
            return value ? *value : total.optionalInteger(older).value_or(0);
        };
        report.impressions = total.optionalInteger("impressions").value_or(0);
        report.taps = total.optionalInteger("taps").value_or(0);
        report.installs = count("tapInstalls", "installs");
        report.newDownloads = count("tapNewDownloads", "newDownloads");
        report.redownloads = count("tapRedownloads", "redownloads");
        const auto spend = money(total, "localSpend");
        report.spend = amountOrZero(spend);
        report.currency = spend ? spend->currency : std::nullopt;
        report.avgCPT = amountOrZero(money(total, "avgCPT"));
        const auto cpi = money(total, "tapInstallCPI");
        // The choice is made on the object, not on its amount: a tapInstallCPI that is present but
        // unreadable gives 0 and avgCPA isn't consulted.
        report.avgCPA = amountOrZero(cpi ? cpi : money(total, "avgCPA"));
        report.ttr = total.optionalNumber("ttr").value_or(0);
        const auto rate = total.optionalNumber("tapInstallRate");
        report.conversionRate = rate ? *rate : total.optionalNumber("conversionRate").value_or(0);
        return 0;
    });
    return report;
}

QList<SearchAdsCampaignReport> rows(const Object &reporting) { return reporting.array("row", reportRow); }

}

TokenReply token(const QByteArray &body) {
    // Members are read before their values are judged, so a missing expires_in is reported ahead
    // of a wrong token_type. The reply is returned only when all checks have passed.
    return guarded(body, [](const Object &root) {
        TokenReply reply;
        reply.accessToken = root.string("access_token");
        reply.expiresIn = root.integer("expires_in");
        // Only a bearer token goes into the "Authorization: Bearer …" header (the type is case-insensitive).
        if (root.string("token_type").compare(QStringLiteral("Bearer"), Qt::CaseInsensitive) != 0)
            root.fail("token_type", -1, QStringLiteral("should be \"Bearer\""));
        // A token that is empty or already expired would be sent as it is and refused by every call; one
        // with a line break or a space would end the header early and add text of the answer's choosing.
        if (reply.accessToken.isEmpty()) root.fail("access_token", -1, QStringLiteral("is empty"));
        if (!Http::isHeaderValue(reply.accessToken) || reply.accessToken.contains(QLatin1Char(' ')))
            root.fail("access_token", -1, QStringLiteral("isn't a token"));
        // A longer one would be kept and sent whole with every request, and refused by the API's servers.
        if (reply.accessToken.size() > tokenLimit)
            root.fail("access_token", -1, QStringLiteral("is longer than %1 characters, more than a request may carry").arg(tokenLimit));
        if (reply.expiresIn <= 0) root.fail("expires_in", -1, QStringLiteral("should be a positive number of seconds"));
        return reply;
    });
}

QList<SearchAdsOrganization> organizations(const QByteArray &body) {
    return guarded(body, [](const Object &root) {
        // A single organisation is wrapped in a list of one, so callers handle one shape. Other
        // values, a missing member included, go to the array reader.
        if (root.json().value(QStringLiteral("data")).isObject()) return QList<SearchAdsOrganization>{root.object("data", organization)};
        return root.array("data", organization);
    });
}

QList<SearchAdsCampaign> campaigns(const QByteArray &body) {
    return guarded(body, [](const Object &root) {
        return root.array("data", [](const Object &item) {
            SearchAdsCampaign campaign;
            // The id has no fallback, unlike the texts below: an item without one fails the whole
            // list.
            campaign.id = item.integer("id");
            campaign.name = item.optionalString("name").value_or(QStringLiteral("Untitled"));
            campaign.status = item.optionalString("status").value_or(QStringLiteral("\u2014"));
            campaign.displayStatus = item.optionalString("displayStatus").value_or(QStringLiteral("\u2014"));
            if (const auto budget = money(item, "dailyBudgetAmount")) {
                campaign.budgetCurrency = budget->currency;
                // An unreadable amount leaves the budget absent while its currency is kept, so it
                // can't be mistaken for a budget of 0.
                if (budget->amount) campaign.dailyBudgetAmount = amount(*budget->amount);
            }
            campaign.countriesOrRegions = stringList(item, "countriesOrRegions");
            campaign.supplySources = stringList(item, "supplySources");
            return campaign;
        });
    });
}

QList<SearchAdsCampaignReport> campaignReports(const QByteArray &body) {
    return guarded(body, [](const Object &root) {
        // The top-level form is used only when there is no "data" at all. With neither member
        // present this branch is taken as well, so the failure is about the usual layout.
        if (root.json().contains(QStringLiteral("data")) || !root.json().contains(QStringLiteral("reportingDataResponse"))) {
            return root.object("data", [](const Object &data) { return data.object("reportingDataResponse", rows); });
        }
        return root.object("reportingDataResponse", rows);
    });
}

std::optional<double> amount(const QString &text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        // Checked before the cast, which would cut U+0135 to 0x35 and so read it as the digit 5.
        if (c.unicode() > 0x7f) return std::nullopt;
        bytes.append(static_cast<char>(c.unicode()));
    }
    const char *begin = bytes.constData();
    const char *end = begin + bytes.size();
    // The C library's reader takes one plus sign; from_chars doesn't.
    if (begin != end && *begin == '+') {
        ++begin;
        // With the plus gone, from_chars would accept the minus, and "+-5" would pass as -5.
        if (begin != end && *begin == '-') return std::nullopt;
    }
    if (begin == end) return std::nullopt;
    double value = 0;
    // from_chars ignores the locale and stops at the first character it can't use, hence the test
    // of stop: "12.50" gives 12.5, but "1,000" stops at the comma and gives nothing. "1e400" fails
    // as out of range, and "inf" parses but isn't finite.
    const auto [stop, error] = std::from_chars(begin, end, value, std::chars_format::general);
    if (error != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<qint64> wholeNumber(const QString &text) {
    if (text.isEmpty()) return std::nullopt;
    // A sign alone is refused by the next line, since no digit follows it.
    qsizetype start = text.at(0) == QLatin1Char('+') || text.at(0) == QLatin1Char('-') ? 1 : 0;
    if (start == text.size()) return std::nullopt;
    for (qsizetype i = start; i < text.size(); ++i) {
        // toLongLong() skips surrounding blanks, so " 42" has to be refused here. After this loop
        // it can fail only on overflow, as with 9223372036854775808.
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9')) return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return value;
}

}
