/*
 * Runs a store search for a typed term and keeps what the screen shows: results, loading flag,
 * error text and last searched term. Setters only store input and emit inputsChanged. runSearch is
 * a coroutine that emits stateChanged once when it starts and again when it publishes its outcome.
 * A cancel token stops the request that is still running, and a generation number keeps a
 * superseded search from writing over newer state. The remaining methods derive text, links and
 * colour hints from that state or from their arguments.
 */
#include "search/AdInsightsModel.h"

#include "search/iTunesSearchService.h"

#include "platform/Http.h"

#include <QPointer>

#include <charconv>

namespace {

// One decimal with "." whatever the locale; an exact half goes to the even digit.
QString oneDecimal(double value) {
    char buffer[64];
    // to_chars writes no terminating zero, so the length comes from end.ptr. A value too long for
    // the buffer reports an error and reads as 0.0.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    if (end.ec != std::errc()) return QStringLiteral("0.0");
    return QString::fromLatin1(buffer, end.ptr - buffer);
}

QString trimSpacesAndTabs(const QString &text) {
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype start = 0, end = text.size();
    while (start < end && blank(text[start])) ++start;
    while (end > start && blank(text[end - 1])) --end;
    return text.mid(start, end - start);
}

}

QUrl AdInsightsModel::defaultWebBase() { return QUrl(QStringLiteral("https://apps.apple.com")); }

AdInsightsModel::AdInsightsModel(QObject *parent) : AdInsightsModel(Options{}, parent) {}

AdInsightsModel::AdInsightsModel(Options options, QObject *parent) : QObject(parent), m_options(std::move(options)) {
    // The defaults must be filled in before the service is built from searchBase.
    if (m_options.searchBase.isEmpty()) m_options.searchBase = iTunesSearchService::defaultSearchBase();
    if (m_options.webBase.isEmpty()) m_options.webBase = defaultWebBase();
    m_service = std::make_unique<iTunesSearchService>(m_options.searchBase);
}

// A search may still be suspended here. Cancelling stops its transfer, and its QPointer keeps the
// resumed coroutine away from the destroyed model.
AdInsightsModel::~AdInsightsModel() { m_cancel.cancel(); }

void AdInsightsModel::setTerm(const QString &term) {
    // Setting the same text again emits nothing, so a view that writes back on inputsChanged does
    // not loop.
    if (term == m_term) return;
    m_term = term;
    Q_EMIT inputsChanged();
}

void AdInsightsModel::setCountry(const QString &code) {
    if (code == m_country) return;
    m_country = code;
    Q_EMIT inputsChanged();
}

// Uses the same trimming as runSearch, so it is true exactly when runSearch would get past its
// empty check.
bool AdInsightsModel::canSearch() const { return !trimSpacesAndTabs(m_term).isEmpty(); }

QCoro::Task<> AdInsightsModel::runSearch() {
    const auto trimmed = trimSpacesAndTabs(m_term);
    if (trimmed.isEmpty()) co_return;
    m_cancel.cancel();
    // Copies of a token share one state and stay cancelled, so the new search needs a fresh token
    // or it would start out cancelled.
    m_cancel = CancelToken();
    const auto cancel = m_cancel;
    // Each search remembers its own number. Once a later call has raised m_generation, the older
    // coroutine no longer matches and leaves without publishing.
    const auto generation = ++m_generation;
    m_loading = true;
    m_errorMessage.reset();
    // The results of the previous search stay in place while this one loads; only the error is
    // cleared up front.
    m_lastSearchedTerm = trimmed;
    Q_EMIT stateChanged();

    QPointer self(this);
    std::optional<QString> failure;
    QList<SearchResult> mapped;
    try {
        auto task = m_service->searchItems(trimmed, m_country, resultLimit, cancel);
        const auto items = co_await std::move(task);
        // The store sends at most the limit asked for; a longer answer is cut there.
        for (const auto &item : items.mid(0, resultLimit)) mapped.append(iTunesSearchService::mapRankedItem(item));
    } catch (const SearchError &error) {
        // The error is only noted here, so that success and failure both pass the check for a
        // newer search before they touch any state.
        failure = error.detail();
    }
    // self has to be tested first, because reading m_generation of a destroyed model would be
    // invalid.
    if (!self || generation != m_generation) co_return;   // a newer search took over
    m_loading = false;
    if (failure) {
        m_errorMessage = QStringLiteral("Couldn't fetch results: ") + *failure;
        // Old results are dropped on failure, so the list never shows apps of an earlier term
        // beside the error.
        m_results.clear();
    } else {
        m_results = std::move(mapped);
    }
    Q_EMIT stateChanged();
}

std::optional<QUrl> AdInsightsModel::appStoreSearchPageURL() const {
    const auto encoded = Http::encodeQueryValue(m_term);
    if (encoded.isEmpty()) return std::nullopt;
    // For the term "notes" in the storefront "us" the path and query are /us/search?term=notes.
    // Both values are encoded because they come from outside.
    const QUrl url = Http::resolve(m_options.webBase, QLatin1Char('/') + Http::encodeQueryValue(m_country) +
                                                          QStringLiteral("/search?term=") + encoded);
    if (!url.isValid()) return std::nullopt;
    return url;
}

QString AdInsightsModel::openInAppStoreTooltip() const {
    return QStringLiteral("See the real paid slot on ") + m_options.webBase.host() +
           QStringLiteral(" — Apple renders Search Ads on the public page.");
}

QString AdInsightsModel::resultsHeading() const {
    // The count is filled in first, then term and country in one arg call. That call replaces both
    // places in a single pass, so a term containing "%3" is shown as typed.
    return QStringLiteral("Top %1 for '%2' in %3").arg(m_results.size()).arg(m_lastSearchedTerm, m_country.toUpper());
}

QString AdInsightsModel::noMatchesText() const {
    return QStringLiteral("No matches for '%1' in %2.").arg(m_lastSearchedTerm, m_country.toUpper());
}

const QList<std::pair<QString, QString>> &AdInsightsModel::countries() {
    static const QList<std::pair<QString, QString>> list{
        {QStringLiteral("\U0001F1FA\U0001F1F8 US"), QStringLiteral("us")},
        {QStringLiteral("\U0001F1EC\U0001F1E7 UK"), QStringLiteral("gb")},
        {QStringLiteral("\U0001F1E8\U0001F1E6 Canada"), QStringLiteral("ca")},
        {QStringLiteral("\U0001F1E6\U0001F1FA Australia"), QStringLiteral("au")},
        {QStringLiteral("\U0001F1E9\U0001F1EA Germany"), QStringLiteral("de")},
        {QStringLiteral("\U0001F1EB\U0001F1F7 France"), QStringLiteral("fr")},
        {QStringLiteral("\U0001F1EA\U0001F1F8 Spain"), QStringLiteral("es")},
        {QStringLiteral("\U0001F1EE\U0001F1F9 Italy"), QStringLiteral("it")},
        {QStringLiteral("\U0001F1F3\U0001F1F1 Netherlands"), QStringLiteral("nl")},
        {QStringLiteral("\U0001F1EF\U0001F1F5 Japan"), QStringLiteral("jp")},
        {QStringLiteral("\U0001F1F0\U0001F1F7 Korea"), QStringLiteral("kr")},
        {QStringLiteral("\U0001F1E7\U0001F1F7 Brazil"), QStringLiteral("br")},
        {QStringLiteral("\U0001F1F2\U0001F1FD Mexico"), QStringLiteral("mx")},
        {QStringLiteral("\U0001F1EE\U0001F1F3 India"), QStringLiteral("in")},
    };
    return list;
}

QString AdInsightsModel::compactCount(qint64 count) {
    // The unit is chosen from the raw count, largest first. 1,000 becomes "1.0K", and 1,250
    // becomes "1.2K" because 1.25 is an exact half. Smaller and negative counts are printed whole.
    if (count >= 1'000'000) return oneDecimal(double(count) / 1'000'000.0) + QLatin1Char('M');
    if (count >= 1'000) return oneDecimal(double(count) / 1'000.0) + QLatin1Char('K');
    return QString::number(count);
}

QString AdInsightsModel::ratingText(double rating) { return oneDecimal(rating); }

AdInsightsModel::RankHint AdInsightsModel::rankHint(int rank) {
    // The bands are tested in ascending order: rank 3 is still in the first, 4 to 10 in the
    // second, 11 and up in the last. Only the first colours the rank number too.
    if (rank <= 3) return {QStringLiteral("Likely paid + organic. Bidding here is expensive."), Tint::Orange, Tint::Orange};
    if (rank <= 10) return {QStringLiteral("Strong organic. May or may not be running ads."), Tint::Blue, Tint::Secondary};
    return {QStringLiteral("Long tail — bidding may be affordable."), Tint::Green, Tint::Secondary};
}
