/*
 * Runs searches, typing suggestions, translations, rank passes and the app list as coroutines on
 * one QObject, and tells the view through a change signal for each group of state. Searches,
 * suggestions, translations and app loads take a generation number when they start; after a wait
 * they compare it with the member and leave without publishing if something newer has moved it on.
 * Searches and suggestions also carry a CancelToken for their requests. Rank passes belong to the
 * scheduler, which may outlive this object, so here they are only followed. Changing the seed
 * takes two calls: setSeed for the text, then seedChanged for its suggestions.
 */
#include "search/KeywordResearchModel.h"

#include "platform/CountText.h"
#include "search/KeywordRankScheduler.h"

#include "ai/AIService.h"
#include "connect/ASCService.h"
#include "platform/Defaults.h"
#include "platform/TextUnits.h"
#include "search/SearchKeys.h"
#include "store/KeywordRankSnapshot.h"
#include "store/ObjectStore.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QSet>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <QTimer>

#include <algorithm>

using namespace std::chrono_literals;

const QString KeywordResearchModel::kSearchFailedMessage =
    QStringLiteral("Couldn't reach the App Store. Check your connection and try again.");
const QString KeywordResearchModel::kSuggestionsUnreachable = QStringLiteral("No suggestions: couldn't reach the App Store.");
const QString KeywordResearchModel::kSuggestionsTimedOut = QStringLiteral("No suggestions: the App Store didn't answer in time.");

namespace {

// Words dropped from app titles before phrases are counted. Entries have to be lower case, because
// suggestionsFromTitles lower-cases a title before it looks its words up here.
const QSet<QString> &suggestionStopWords() {
    // A function-local static is built on the first call, so nothing is allocated for it at
    // program start.
    static const QSet<QString> words = {
        QStringLiteral("the"),  QStringLiteral("and"), QStringLiteral("for"),  QStringLiteral("with"), QStringLiteral("your"),
        QStringLiteral("you"),  QStringLiteral("app"), QStringLiteral("free"), QStringLiteral("pro"),  QStringLiteral("best"),
        QStringLiteral("new"),  QStringLiteral("all"), QStringLiteral("any"),  QStringLiteral("from"), QStringLiteral("this"),
        QStringLiteral("that"), QStringLiteral("are"), QStringLiteral("our"),  QStringLiteral("to"),   QStringLiteral("of"),
        QStringLiteral("in"),   QStringLiteral("on"),  QStringLiteral("a"),    QStringLiteral("an"),   QStringLiteral("is"),
        QStringLiteral("by"),   QStringLiteral("or"),  QStringLiteral("my"),   QStringLiteral("me"),   QStringLiteral("do"),
        QStringLiteral("it"),   QStringLiteral("its"), QStringLiteral("just"),
    };
    return words;
}

}

KeywordResearchModel::KeywordResearchModel(QObject *parent) : KeywordResearchModel(Options{}, parent) {}

KeywordResearchModel::KeywordResearchModel(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options)) {
    connect(&scheduler(), &KeywordRankScheduler::progressChanged, this, &KeywordResearchModel::showPassProgress);
    // A screen opened while a pass runs (or open when the daily one starts)
    // shows that pass, its progress and its end.
    connect(&scheduler(), &KeywordRankScheduler::refreshingChanged, this, &KeywordResearchModel::followRunningPass);
    // The signals report only later changes, so a pass already running at construction has to be
    // picked up by a direct call.
    followRunningPass();
}

// Takes over a pass that this model didn't start. The flag keeps one pass from being followed
// twice: a pass begun by refreshRanksNow has set it already, so the scheduler's signal then does
// nothing here. The signal for the end of a pass also returns early, since followPass handles the
// end.
void KeywordResearchModel::followRunningPass() {
    if (m_isRefreshingRanks || !scheduler().isRefreshing()) return;
    m_isRefreshingRanks = true;
    m_rankRefreshStatus.reset();
    Q_EMIT rankRefreshChanged();
    // Has to come after the flag is set, because showPassProgress returns at once while it is
    // false.
    showPassProgress();
    followPass(scheduler().runningPass());
}

KeywordResearchModel::~KeywordResearchModel() {
    // A QPointer to this object is cleared only in the QObject destructor, after the members are
    // gone. A coroutine resumed in between, by a reply aborted while the services are destroyed,
    // would still find `self` set; this flag is what stops it from touching members and emitting
    // signals.
    m_destroyed = true;
    ++m_searchGeneration;
    ++m_suggestionGeneration;
    ++m_translationGeneration;
    m_searchCancel.cancel();
    m_suggestionCancel.cancel();
}

KeywordRankScheduler &KeywordResearchModel::scheduler() const {
    // The scheduler is borrowed, not owned: one passed in through the options has to stay alive
    // for as long as this model may call it.
    return m_options.scheduler ? *m_options.scheduler : KeywordRankScheduler::shared();
}

Defaults &KeywordResearchModel::defaults() const { return m_options.defaults ? *m_options.defaults : Defaults::shared(); }

iTunesSearchService &KeywordResearchModel::service() {
    if (!m_service) {
        m_service = std::make_unique<iTunesSearchService>(m_options.searchBase, m_options.hintsBase);
        m_service->setReachability(m_options.reachability);
        // While it waits for the network, a search says so rather than "searching".
        connect(m_service.get(), &iTunesSearchService::networkWaitChanged, this, [this] {
            // Suggestions use the same service and can wait for the network too, so the signal is
            // passed on only while a search is loading. isWaitingForNetwork reads the service
            // directly, which is why there is no flag to update here.
            if (m_isLoading) Q_EMIT searchStateChanged();
        });
    }
    return *m_service;
}

ASCService &KeywordResearchModel::ascService() {
    if (!m_ascService)
        m_ascService = std::make_unique<ASCService>(m_options.ascBase.isEmpty() ? ASCService::defaultBaseUrl() : m_options.ascBase,
                                                    m_options.clock ? *m_options.clock : Clock::system());
    return *m_ascService;
}

// Only stores the text and announces it. Suggestions for the new text start when seedChanged is
// called. The equality check keeps a view that writes the same text back from causing a signal
// loop.
void KeywordResearchModel::setSeed(const QString &seed) {
    if (seed == m_seed) return;
    m_seed = seed;
    Q_EMIT seedUpdated();
}

// Applies to the next search or suggestion cycle; those already running keep the country they were
// started with.
void KeywordResearchModel::setCountry(const QString &country) {
    if (country == m_country) return;
    m_country = country;
    Q_EMIT countryUpdated();
}

void KeywordResearchModel::setAutocomplete(const QStringList &terms) {
    m_autocomplete = terms;
    Q_EMIT autocompleteChanged();
}

void KeywordResearchModel::search() {
    const auto text = m_seed.trimmed();
    if (text.isEmpty()) return;
    startSearch(text, m_country, false);
}

void KeywordResearchModel::retrySearch() {
    if (!m_failedSearch) return;
    // Copied because startSearch takes references and emits signals before it hands the strings
    // on; a slot that starts another search could change m_failedSearch meanwhile.
    const auto failed = *m_failedSearch;
    startSearch(failed.text, failed.country, true);
}

// Common start of a first search and a retry. The previous insight is left in place, so it stays
// available while the new search runs and also if that one fails. m_failedSearch stays too, but
// canRetrySearch turns false as soon as the message is reset.
void KeywordResearchModel::startSearch(const QString &text, const QString &country, bool retry) {
    m_searchCancel.cancel();
    // A cancelled token can't serve the next run, so each search gets a fresh one. The old run
    // keeps its own copy, which is the one just cancelled.
    m_searchCancel = CancelToken();
    const auto generation = ++m_searchGeneration;
    ++m_translationGeneration;   // translations of the previous result stop
    m_isLoading = true;
    m_errorMessage.reset();
    m_failedAgain = false;
    Q_EMIT searchStateChanged();
    m_translations.clear();
    // A translation stopped by its generation returns without clearing this flag, so it has to be
    // cleared here or the view would show translating for good.
    m_isTranslating = false;
    Q_EMIT translationsChanged();

    runSearch(text, country, generation, m_searchCancel, retry);
}

// The strings are taken by value so that the coroutine frame owns them; references could dangle
// after the first suspension. A QCoro task starts at once and runs on when its handle is dropped,
// as startSearch does.
QCoro::Task<> KeywordResearchModel::runSearch(QString text, QString country, quint64 generation, CancelToken cancel, bool retry) {
    QPointer self(this);
    std::optional<KeywordInsight> result;
    std::optional<SearchError::Reason> failure;
    QString failureText;
    try {
        result = co_await service().insight(text, country, cancel);
    } catch (const SearchError &error) {
        failure = error.reason();
        failureText = searchFailureText(error);
    }
    // This check has to come before any member is touched, since the object may be gone or a newer
    // search may own the loading flag by now. It stands after the catch so that it covers failures
    // as well, including the one caused by cancelling.
    if (!self || m_destroyed || generation != m_searchGeneration) co_return;   // superseded: publish nothing
    if (failure) {
        m_errorMessage = failureText;
        m_failedSearch = FailedSearch{text, country};
        m_failedAgain = retry;
        endSuggestions(failure);   // they ask the same store, which just failed: no spinner turning on
    } else {
        m_insight = std::move(result);
        m_failedSearch.reset();
    }
    m_isLoading = false;
    Q_EMIT searchStateChanged();
}

// Turns an error into two lines: the general message, then the cause. A BadResponse with the
// detail "HTTP 503", for example, ends in "The App Store answered HTTP 503."
QString KeywordResearchModel::searchFailureText(const SearchError &error) {
    QString why;
    const QString detail = error.detail();
    switch (error.kind()) {
    case SearchError::Kind::Transport:
        // The detail is tested before the reason, so the no-network sentence wins whatever reason
        // comes with it.
        if (detail == iTunesSearchService::kNoNetwork) why = QStringLiteral("The system reports no network connection.");
        else if (error.reason() == SearchError::Reason::TimedOut) why = QStringLiteral("The App Store didn't answer in time.");
        else if (error.reason() == SearchError::Reason::Unreachable) why = QStringLiteral("The App Store couldn't be reached: %1.").arg(detail);
        else why = QStringLiteral("The App Store's answer broke off: %1.").arg(detail);
        break;
    case SearchError::Kind::RateLimited:
        why = QStringLiteral("The App Store asked for fewer searches (HTTP 429).");
        break;
    case SearchError::Kind::BadResponse:
        // Only a detail that begins with "HTTP " is worded as an answer from the store; any other
        // BadResponse is worded as a request that couldn't be made.
        why = detail.startsWith(QLatin1String("HTTP ")) ? QStringLiteral("The App Store answered %1.").arg(detail)
                                                        : QStringLiteral("The App Store couldn't be asked: %1.").arg(detail);
        break;
    case SearchError::Kind::Decoding:
        why = QStringLiteral("The App Store's answer couldn't be read.");
        break;
    }
    return kSearchFailedMessage + QLatin1Char('\n') + why;
}

// Restarts the suggestion cycle for the current seed. The old cycle is cancelled before the length
// is checked, so deleting text down to one character also stops a pending request. The list shown
// so far stays until the new cycle ends, which avoids an empty row between keystrokes.
void KeywordResearchModel::seedChanged() {
    m_suggestionCancel.cancel();
    m_suggestionCancel = CancelToken();
    const auto generation = ++m_suggestionGeneration;

    const auto query = m_seed.trimmed();
    m_autocompleteMessage.reset();
    // Counted in graphemes, so one visible character made of several code units still counts as
    // one and asks for nothing.
    if (query.isEmpty() || TextUnits::graphemeCount(query) < 2) {
        m_autocomplete.clear();
        m_isLoadingAutocomplete = false;
        Q_EMIT autocompleteChanged();
        return;
    }
    m_isLoadingAutocomplete = true;
    Q_EMIT autocompleteChanged();
    runSuggestions(query, m_country, generation, m_suggestionCancel);
}

void KeywordResearchModel::endSuggestions(std::optional<SearchError::Reason> failure) {
    if (!m_isLoadingAutocomplete) return;
    m_suggestionCancel.cancel();
    // Moving the generation on silences the cancelled cycle when it resumes, so the flag and the
    // message have to be settled here in its place.
    ++m_suggestionGeneration;
    m_isLoadingAutocomplete = false;
    if (m_autocomplete.isEmpty()) m_autocompleteMessage = suggestionsMessage(failure, false);
    Q_EMIT autocompleteChanged();
}

// Waits out the typing pause, asks for hints, and falls back to phrases from app titles when there
// are none. Each wait is followed by the generation check, so a further keystroke during the pause
// ends this cycle before it sends a request.
QCoro::Task<> KeywordResearchModel::runSuggestions(QString query, QString country, quint64 generation, CancelToken cancel) {
    QPointer self(this);
    QElapsedTimer sinceChange;
    sinceChange.start();
    co_await QCoro::sleepFor(m_options.suggestionDelay);
    if (!self || m_destroyed || generation != m_suggestionGeneration) co_return;

    // One deadline for the pause, the hints and the fallback search together:
    // a store that doesn't answer ends the spinner with a reason, not after minutes.
    auto timedOut = std::make_shared<bool>(false);
    // Lives in the coroutine frame: an early co_return destroys the timer, and the deadline can't
    // fire for a cycle that has ended.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [timedOut, cancel] {
        *timedOut = true;
        cancel.cancel();
    });
    // The time already slept is taken off: after a pause of 250 ms the requests get the deadline
    // less about 250 ms. A deadline shorter than the pause is held at zero and fires on the next
    // turn of the event loop.
    deadline.start(std::max(0ms, m_options.suggestionDeadline - std::chrono::milliseconds(sinceChange.elapsed())));

    const auto hints = co_await service().hintsAnswer(query, country, cancel);
    if (!self || m_destroyed || generation != m_suggestionGeneration) co_return;
    auto candidates = hints.terms;
    std::optional<SearchError::Reason> failure;
    if (!hints.reached) failure = hints.failure;
    // After the deadline the token is cancelled, so a fallback search would have no time left.
    // Hints that did arrive are shown even if the deadline has passed.
    if (candidates.isEmpty() && !*timedOut) {
        QStringList titles;
        // From here the outcome of the fallback counts: if the search is answered, an earlier
        // failure of the hints is forgotten, and an empty list then carries no message.
        failure.reset();
        try {
            const auto results = co_await service().search(query, country, 25, cancel);
            for (const auto &app : results) titles.append(app.trackName);
        } catch (const SearchError &error) {
            titles.clear();
            failure = error.reason();
        }
        if (!self || m_destroyed || generation != m_suggestionGeneration) co_return;
        candidates = suggestionsFromTitles(titles, query);
    }
    deadline.stop();
    m_autocomplete = candidates.mid(0, 10);
    m_autocompleteMessage.reset();
    if (m_autocomplete.isEmpty()) m_autocompleteMessage = suggestionsMessage(failure, *timedOut);
    m_isLoadingAutocomplete = false;
    Q_EMIT autocompleteChanged();
}

// The order decides. Unreachable with timedOut true gives the unreachable text, timedOut with no
// failure gives the timeout text, and a failure for another reason falls back to the unreachable
// text. An answered cycle that found nothing gets no message.
std::optional<QString> KeywordResearchModel::suggestionsMessage(std::optional<SearchError::Reason> failure, bool timedOut) {
    if (failure == SearchError::Reason::Unreachable) return kSuggestionsUnreachable;
    if (timedOut || failure == SearchError::Reason::TimedOut) return kSuggestionsTimedOut;
    if (failure) return kSuggestionsUnreachable;
    return std::nullopt;
}

void KeywordResearchModel::searchFor(const QString &term) {
    if (term != m_seed) {
        setSeed(term);
        seedChanged();   // the new text reaches the suggestion handler like any other change
    }
    // Comes after seedChanged, which leaves the old list in place; the suggestions for the
    // previous text would otherwise stay visible beside the new search.
    setAutocomplete({});
    search();
}

// Translates one term after another and publishes each as it arrives. A later call or a new search
// takes over through the generation; an empty list returns before that, so it doesn't disturb a
// translation under way.
QCoro::Task<> KeywordResearchModel::translate(QStringList terms) {
    if (terms.isEmpty()) co_return;
    QPointer self(this);
    const auto generation = ++m_translationGeneration;
    m_isTranslating = true;
    Q_EMIT translationsChanged();

    auto ai = m_options.aiEndpoint ? std::make_unique<AIService>(*m_options.aiEndpoint) : std::make_unique<AIService>();
    if (!ai->isAvailabilityChecked() && !ai->availability().isAvailable()) {
        // The first use of the model this run: wait for its answer before giving up.
        co_await qCoro(ai.get(), &AIService::availabilityChecked, 10s);
        if (!self || generation != m_translationGeneration) co_return;
    }
    if (!ai->availability().isAvailable()) {
        m_isTranslating = false;
        Q_EMIT translationsChanged();
        co_return;
    }
    for (const auto &term : terms) {
        if (!self || generation != m_translationGeneration) co_return;   // a new search took over
        // Skips terms translated by an earlier call as well as duplicates within the list, so
        // neither costs another request.
        if (m_translations.contains(term)) continue;
        QString english;
        bool ok = true;
        try {
            english = co_await ai->translateKeywordToEnglish(term, m_country);
        } catch (const std::exception &) {
            // A failed term gets no entry and the loop goes on, so one error doesn't cost the
            // remaining terms. With no entry, a later call tries the term again.
            ok = false;
        }
        if (!self || generation != m_translationGeneration) co_return;
        if (ok) {
            m_translations.insert(term, english);
            Q_EMIT translationsChanged();
        }
    }
    m_isTranslating = false;
    Q_EMIT translationsChanged();
}

QCoro::Task<> KeywordResearchModel::refreshRanksNow(ObjectStore *store, QList<SavedKeyword> keywords) {
    if (m_isRefreshingRanks) co_return;
    const auto bundleID = defaults().read(SearchKeys::trackedBundleID).trimmed();
    if (bundleID.isEmpty()) {
        m_rankRefreshStatus = QStringLiteral("Enter a bundle ID above to track rank positions.");
        Q_EMIT rankRefreshChanged();
        co_return;
    }
    if (keywords.isEmpty()) {
        m_rankRefreshStatus = QStringLiteral("Save some keywords first.");
        Q_EMIT rankRefreshChanged();
        co_return;
    }
    // Set before the scheduler is asked: if starting the pass signals a change, followRunningPass
    // finds the flag set and doesn't follow the same pass a second time.
    m_isRefreshingRanks = true;
    m_rankRefreshStatus.reset();
    Q_EMIT rankRefreshChanged();

    // The pass runs in the shared scheduler, which also stores its ranks when
    // this screen has closed meanwhile, and which joins a pass already running.
    // (A temporary inside a co_await expression is destroyed twice by the compiler: one statement each.)
    auto pass = scheduler().rankNow(RankPassRequest{store, std::move(keywords), bundleID, m_options.searchBase, m_options.hintsBase});
    auto following = followPass(std::move(pass));
    co_await std::move(following);
}

// Waits for the end of a pass, whether started here or joined, and replaces the progress line with
// the outcome. This is where the refreshing flag is cleared.
QCoro::Task<> KeywordResearchModel::followPass(QCoro::Task<RankPassOutcome> pass) {
    QPointer self(this);
    const RankPassOutcome outcome = co_await std::move(pass);
    if (!self || m_destroyed) co_return;
    m_rankRefreshStatus = rankOutcomeText(outcome);
    m_isRefreshingRanks = false;
    Q_EMIT rankRefreshChanged();
}

void KeywordResearchModel::showPassProgress() {
    if (!m_isRefreshingRanks) return;
    const auto progress = scheduler().progress();
    // Until the pass knows its total there is no progress to show, and the status is left as it
    // was.
    if (progress.total == 0) return;
    m_rankRefreshStatus = scheduler().progressText();
    Q_EMIT rankRefreshChanged();
}

// Only asks the scheduler to stop. The refreshing flag stays set until the pass hands over its
// outcome in followPass, which then writes the final line.
void KeywordResearchModel::stopRankRefresh() { scheduler().stop(); }

// Builds the closing line from the outcome alone. With saved true, 12 ranked, 3 outside and 1
// failure it reads "Done. Ranked in 12 keywords, outside top 50 in 3. Couldn't check 1 keyword:
// its rank wasn't refreshed."
QString KeywordResearchModel::rankOutcomeText(const RankPassOutcome &outcome) {
    const QLocale locale = CountText::groupingLocale();
    const auto keywords = [&](int count) {
        return locale.toString(count) + QStringLiteral(" keyword") + (count == 1 ? QString() : QStringLiteral("s"));
    };
    const auto ranked = [&] {
        auto text = QStringLiteral("Ranked in ") + keywords(outcome.ranked);
        if (outcome.outside >= 1) text += QStringLiteral(", outside top 50 in ") + locale.toString(outcome.outside);
        return text + QLatin1Char('.');
    };
    // The keywords whose search failed keep their earlier rank: the line says how many.
    const auto unchecked = [&] {
        if (outcome.searchFailures < 1) return QString();
        return QStringLiteral(" Couldn't check ") + keywords(outcome.searchFailures) + QStringLiteral(": ") +
               (outcome.searchFailures == 1 ? QStringLiteral("its rank wasn't refreshed.") : QStringLiteral("their ranks weren't refreshed."));
    };
    // A store that couldn't be reached ends the pass; with nothing measured before, no rank was refreshed (below).
    const bool endedUnreachable = outcome.unreachable && outcome.searchFailures < outcome.keywords;
    if (outcome.throttled || outcome.stopped || endedUnreachable) {
        const auto checked = locale.toString(outcome.checked) + QStringLiteral(" of ") + keywords(outcome.keywords) + QLatin1Char('.');
        // If several causes hold at once, throttling is named first, then the unreachable store,
        // then a plain stop.
        auto text = outcome.throttled     ? QStringLiteral("The App Store asked to slow down: stopped after ") + checked +
                                                QStringLiteral(" Try again later.")
                    : endedUnreachable    ? QStringLiteral("Couldn't reach the App Store: stopped after ") + checked
                                          : QStringLiteral("Stopped after ") + checked;
        // Nothing kept: the line says why (a failed write, or the store closing under the pass).
        if (outcome.saved) text += QLatin1Char(' ') + ranked() + unchecked();
        else if (outcome.failure.startsWith(QStringLiteral("Couldn't save")) || outcome.failure == KeywordRankScheduler::kStoreClosedText)
            text += QLatin1Char(' ') + outcome.failure;
        return text;
    }
    if (!outcome.saved && outcome.searchFailures > 0 && outcome.searchFailures == outcome.keywords)
        return outcome.unreachable ? QStringLiteral("Couldn't reach the App Store. No ranks were refreshed.")
                                   : QStringLiteral("The App Store's search failed for every keyword. No ranks were refreshed.");
    if (!outcome.saved) {
        // A failure that already carries the prefix is passed through, so the words don't appear
        // twice. An empty failure is worded as a closed store.
        return outcome.failure.startsWith(QStringLiteral("Couldn't save the new ranks: "))
                   ? outcome.failure
                   : QStringLiteral("Couldn't save the new ranks: ") +
                         (outcome.failure.isEmpty() ? QStringLiteral("the store is closed") : outcome.failure);
    }
    return QStringLiteral("Done. ") + ranked() + unchecked();
}

QCoro::Task<> KeywordResearchModel::loadApps(ASCCredentials credentials) {
    if (!credentials.isComplete()) co_return;
    QPointer self(this);
    // The latest load wins: an earlier one still waiting finds a different number and leaves the
    // list and the flag to its successor. Incomplete credentials return before this, so they
    // neither stop a running load nor empty the list.
    const quint64 generation = ++m_appsGeneration;
    m_isLoadingApps = true;
    Q_EMIT appsChanged();
    QList<ASCApp> apps;
    try {
        apps = co_await ascService().listAppsReusing(credentials);
    } catch (const std::exception &) {
        apps.clear();   // the menu of apps stays hidden; nothing is said
    }
    if (!self || m_destroyed || generation != m_appsGeneration) co_return;
    m_ascApps = apps;
    m_isLoadingApps = false;
    Q_EMIT appsChanged();
}

void KeywordResearchModel::clearApps() {
    ++m_appsGeneration;
    m_ascApps.clear();
    // The load that was just outdated returns without touching this flag, so it is cleared here.
    m_isLoadingApps = false;
    Q_EMIT appsChanged();
}

// For the query "photo", the titles "Photo Editor Pro", "Photo Editor" and "Photos Plus" give
// "photo editor" (2), "photos" (1) and "photos plus" (1), in that order. "photo" itself is left
// out because it equals the query, and "editor" because it doesn't contain it.
QStringList KeywordResearchModel::suggestionsFromTitles(const QStringList &titles, const QString &query) {
    const auto needle = query.toLower();
    QHash<QString, int> counts;
    // A QHash has no dependable order, so the phrases are also kept in the order they were found;
    // the sort relies on this for ties.
    QStringList firstSeen;
    auto count = [&](const QString &phrase) {
        if (!phrase.contains(needle) || phrase == needle) return;
        auto it = counts.find(phrase);
        if (it == counts.end()) {
            counts.insert(phrase, 1);
            firstSeen.append(phrase);
        } else {
            ++*it;
        }
    };
    for (const auto &title : titles) {
        QStringList kept;
        for (const auto &word : alphanumericWords(title.toLower())) {
            if (suggestionStopWords().contains(word) || TextUnits::graphemeCount(word) < 2) continue;
            kept.append(word);
        }
        for (qsizetype i = 0; i < kept.size(); ++i) {
            count(kept[i]);
            // Pairs are formed after the stop words are gone, so "Photo and Video" counts as
            // "photo video".
            if (i + 1 < kept.size()) count(kept[i] + QLatin1Char(' ') + kept[i + 1]);
        }
    }
    // More frequent phrases come first, then shorter ones. The sort is stable, so phrases equal in
    // both keep the order of the titles, and the same input gives the same list.
    std::stable_sort(firstSeen.begin(), firstSeen.end(), [&](const QString &a, const QString &b) {
        const int ca = counts.value(a), cb = counts.value(b);
        if (ca != cb) return ca > cb;
        return TextUnits::graphemeCount(a) < TextUnits::graphemeCount(b);
    });
    return firstSeen;
}
