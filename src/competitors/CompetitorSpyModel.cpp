/*
 * Runs the screen's work as coroutines on one object. Search, lookup and suggestions each have a
 * cancel token and a generation counter: the starting method cancels the old token, raises the
 * counter and hands both on, and the coroutine compares its generation after waiting, before it
 * changes any state. A successful search leads into a lookup through select(), while a failed one
 * ends the suggestions. Screenshot analysis stands apart: it has no token or generation, checks
 * only that the model still lives, and files its result by track id.
 */
#include "competitors/CompetitorSpyModel.h"

#include "ai/AIService.h"
#include "platform/TextUnits.h"
#include "search/KeywordResearchModel.h"
#include "search/iTunesSearchService.h"
#include "studio/ImageHelpers.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcorotimer.h>

const QString CompetitorSpyModel::searchFailedMessage = QStringLiteral("Search failed. Try again.");
const QString CompetitorSpyModel::detailFailedMessage = QStringLiteral("Couldn't load app details.");
const QString CompetitorSpyModel::noScreenshotsMessage =
    QStringLiteral("No screenshot URLs available \u2014 Apple sometimes omits them for Mac-only apps.");
const QString CompetitorSpyModel::analysisFailedPrefix = QStringLiteral("Analysis failed: ");
const QString CompetitorSpyModel::downloadingProgress = QStringLiteral("Downloading screenshots\u2026");
const QString CompetitorSpyModel::analyzingProgress = QStringLiteral("Analyzing with the on-device model\u2026");

// Trims the reason, capitalises it and closes it with a full stop unless it already ends a
// sentence: "timed out" gives "Search failed. Try again. Timed out." A blank reason gives the
// fixed text alone, which also keeps the access to the first character valid.
QString CompetitorSpyModel::searchFailedText(const QString &reason) {
    QString sentence = reason.trimmed();
    if (sentence.isEmpty()) return searchFailedMessage;
    sentence[0] = sentence[0].toUpper();
    static const QString ends = QStringLiteral(".!?\u2026");
    if (!ends.contains(sentence.back())) sentence += QLatin1Char('.');
    return searchFailedMessage + QLatin1Char(' ') + sentence;
}

QString CompetitorSpyModel::recognizingProgress(int number, int count) {
    return QStringLiteral("OCRing screenshot %1 / %2\u2026").arg(number).arg(count);
}

CompetitorSpyModel::CompetitorSpyModel(QObject *parent) : CompetitorSpyModel(Options{}, parent) {}

// The initialisers read m_options, not the parameter, which has been moved from by then. This
// relies on m_options being declared before m_ai and m_service in the class.
CompetitorSpyModel::CompetitorSpyModel(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options)),
      m_ai(m_options.aiEndpoint ? std::make_unique<AIService>(*m_options.aiEndpoint) : std::make_unique<AIService>()),
      m_service(std::make_unique<iTunesSearchService>(
          m_options.searchBase.isEmpty() ? iTunesSearchService::defaultSearchBase() : m_options.searchBase,
          m_options.hintsBase.isEmpty() ? iTunesSearchService::defaultHintsBase() : m_options.hintsBase)) {
    m_service->setReachability(m_options.reachability);
    // Filling in the default here lets analyzeScreenshots() call the recognizer without checking
    // that one was given.
    if (!m_options.recognize) {
        m_options.recognize = [](QList<QUrl> urls, std::function<void(int, int)> progress) {
            return ImageHelpers::recognizeScreenshotText(std::move(urls), std::move(progress));
        };
    }
}

// The counters go up before the cancels because a QPointer to this object stays set until the
// QObject base is destroyed. Should a cancel resume a waiting run at once, the changed generation
// is what stops it.
CompetitorSpyModel::~CompetitorSpyModel() {
    ++m_searchGeneration;
    ++m_detailGeneration;
    ++m_autocompleteGeneration;
    m_searchCancel.cancel();
    m_detailCancel.cancel();
    m_autocompleteCancel.cancel();
}

void CompetitorSpyModel::setQuery(const QString &query) {
    if (query == m_query) return;
    m_query = query;
    Q_EMIT queryChanged();
}

// Only stores the storefront. Results and detail stay as they are until the next search() or
// select(), and a running request keeps the country it was started with.
void CompetitorSpyModel::setCountry(const QString &country) {
    if (country == m_country) return;
    m_country = country;
    Q_EMIT countryChanged();
}

std::optional<CompetitorScreenshotInsights> CompetitorSpyModel::insightsFor(qint64 trackID) const {
    const auto it = m_insights.constFind(trackID);
    if (it == m_insights.constEnd()) return std::nullopt;
    return *it;
}

void CompetitorSpyModel::setAutocomplete(const QStringList &terms) {
    if (terms == m_autocomplete) return;
    m_autocomplete = terms;
    Q_EMIT autocompleteChanged();
}

void CompetitorSpyModel::setAppSuggestions(const QList<AppSuggestion> &apps) {
    if (apps == m_appSuggestions) return;
    m_appSuggestions = apps;
    Q_EMIT autocompleteChanged();
}

void CompetitorSpyModel::setError(std::optional<QString> message) {
    if (message == m_errorMessage) return;
    m_errorMessage = std::move(message);
    Q_EMIT errorChanged();
}

// Signals even when the text is unchanged, because insightsChanged also announces the analysis
// flag and the stored insights. Callers set those first and then call this.
void CompetitorSpyModel::setProgress(std::optional<QString> progress) {
    m_analysisProgress = std::move(progress);
    Q_EMIT insightsChanged();
}

// Search

void CompetitorSpyModel::search() {
    const auto text = m_query.trimmed();
    if (text.isEmpty()) return;
    m_searchCancel.cancel();
    m_searchCancel = CancelToken();
    const auto generation = ++m_searchGeneration;
    m_isSearching = true;
    Q_EMIT searchChanged();
    setError(std::nullopt);
    runSearch(text, m_country, generation, m_searchCancel);
}

// The parameters are taken by value because the coroutine outlives the call that started it;
// references to the caller's locals would dangle after the first wait.
QCoro::Task<> CompetitorSpyModel::runSearch(QString text, QString country, quint64 generation, CancelToken cancel) {
    QPointer self(this);
    QList<AppResult> found;
    std::optional<QString> failure;
    try {
        found = co_await m_service->search(text, country, searchLimit, cancel);
    } catch (const SearchError &error) {
        // Only an unreachable store gets the lead-in, with the detail in brackets. Any other
        // failure is shown by its detail alone.
        failure = error.reason() == SearchError::Reason::Unreachable
                      ? QStringLiteral("Couldn't reach the App Store (") + error.detail() + QLatin1Char(')')
                      : error.detail();
    }
    // A newer search owns the flags now: a superseded one touches nothing.
    if (!self || generation != m_searchGeneration) co_return;
    // On failure m_results is left alone, so the apps of the previous search stay listed beside
    // the error.
    if (failure) {
        setError(searchFailedText(*failure));
        endAutocomplete();   // its requests go to the same store, which just failed
    } else {
        // A store that answers more than it was asked for is cut at the limit.
        m_results = found.mid(0, searchLimit);
        // An empty answer empties the list but starts no lookup, so the earlier selection and its
        // detail remain.
        if (!m_results.isEmpty()) select(m_results.first().id);
    }
    m_isSearching = false;
    Q_EMIT searchChanged();
}

// Selection and lookup

void CompetitorSpyModel::select(qint64 trackID, const QString &country) {
    // Selecting the same app again is not filtered out and looks it up anew. The old detail is
    // dropped before the signal, so a view never sees the new id paired with the previous listing.
    m_selectedID = trackID;
    m_detailCancel.cancel();
    m_detailCancel = CancelToken();
    const auto generation = ++m_detailGeneration;
    m_detail.reset();
    m_isLoadingDetail = true;
    Q_EMIT detailChanged();
    runLookup(trackID, country.isEmpty() ? m_country : country, generation, m_detailCancel);
}

QCoro::Task<> CompetitorSpyModel::runLookup(qint64 trackID, QString country, quint64 generation, CancelToken cancel) {
    QPointer self(this);
    std::optional<AppDetail> found;
    try {
        found = co_await m_service->lookup(trackID, country, cancel);
    } catch (const SearchError &) {
        found.reset();
    }
    if (!self || generation != m_detailGeneration) co_return;
    if (found) {
        m_detail = std::move(found);
        // Takes the storefront of this lookup rather than m_country, which may have changed during
        // the wait or been overridden by the caller of select().
        m_detailCountry = country;
    } else {
        // A failed lookup and a store without that app read the same.
        setError(detailFailedMessage);
    }
    m_isLoadingDetail = false;
    Q_EMIT detailChanged();
}

// Suggestions while typing

void CompetitorSpyModel::updateAutocomplete() {
    // Cancelling comes before the length check, so deleting back to one character also ends a
    // cycle already under way.
    m_autocompleteCancel.cancel();
    m_autocompleteCancel = CancelToken();
    const auto generation = ++m_autocompleteGeneration;
    const auto text = m_query.trimmed();
    m_autocompleteMessage.reset();
    // Counts user-perceived characters, so a single emoji made of several code units is still too
    // short. Longer text keeps the old suggestions on show until the new ones arrive.
    if (TextUnits::graphemeCount(text) < 2) {
        m_autocomplete.clear();
        m_appSuggestions.clear();
        m_isLoadingAutocomplete = false;
        Q_EMIT autocompleteChanged();
        return;
    }
    m_isLoadingAutocomplete = true;
    Q_EMIT autocompleteChanged();
    runAutocomplete(text, m_country, generation, m_autocompleteCancel);
}

// Cancelling alone would not be enough: the run would receive the failure and go on to publish.
// Raising the generation makes it leave without a trace. Suggestions already shown stay.
void CompetitorSpyModel::endAutocomplete() {
    if (!m_isLoadingAutocomplete) return;
    m_autocompleteCancel.cancel();
    ++m_autocompleteGeneration;
    m_isLoadingAutocomplete = false;
    Q_EMIT autocompleteChanged();
}

// Turns the exception into a value, so a failed app search cannot throw away the terms that the
// other request brought.
QCoro::Task<CompetitorSpyModel::AppsAnswer> CompetitorSpyModel::searchApps(QString text, QString country, CancelToken cancel) {
    AppsAnswer answer;
    try {
        answer.apps = co_await m_service->search(text, country, autocompleteSearchLimit, cancel);
    } catch (const SearchError &error) {
        answer.failure = error.reason();
    }
    co_return answer;
}

QCoro::Task<> CompetitorSpyModel::runAutocomplete(QString text, QString country, quint64 generation, CancelToken cancel) {
    QPointer self(this);
    QElapsedTimer sinceChange;
    sinceChange.start();
    // The pause itself is not cancelled; an outdated run wakes up and leaves at the next check,
    // before sending anything. With the default 250 ms, changes at 0, 100 and 200 ms lead to one
    // pair of requests, at about 450 ms.
    co_await QCoro::sleepFor(m_options.autocompleteDelay);
    if (!self || generation != m_autocompleteGeneration) co_return;

    // One deadline for the pause and both requests: a store that doesn't
    // answer (or a network that stays down) ends the spinner with a reason.
    auto timedOut = std::make_shared<bool>(false);
    QTimer deadline;
    deadline.setSingleShot(true);
    // The flag records that the deadline caused the cancel, which the message needs later to tell
    // a timeout from other failures.
    QObject::connect(&deadline, &QTimer::timeout, [timedOut, cancel] {
        *timedOut = true;
        cancel.cancel();
    });
    // The timer gets only what the pause has left: with a deadline of 10 s and 250 ms gone, 9750
    // ms. The lower bound of 0 covers a deadline shorter than the pause.
    deadline.start(std::max(std::chrono::milliseconds(0), m_options.autocompleteDeadline - std::chrono::milliseconds(sinceChange.elapsed())));

    // Both requests run at once; a failure of either reads as an empty list.
    auto hintsTask = m_service->hintsAnswer(text, country, cancel);
    // A QCoro task starts when it is called, not when it is awaited. Creating both before the
    // first co_await makes the wait as long as the slower request, not the sum.
    auto appsTask = searchApps(text, country, cancel);
    const auto hints = co_await std::move(hintsTask);
    const auto found = co_await std::move(appsTask);
    if (!self || generation != m_autocompleteGeneration) co_return;
    deadline.stop();
    const auto &apps = found.apps;

    QStringList terms = hints.terms;
    if (terms.isEmpty()) {
        QStringList titles;
        // All ten apps asked for supply titles for the fallback terms, though at most five of them
        // are offered as apps below.
        for (const auto &app : apps.mid(0, autocompleteSearchLimit)) titles.append(app.trackName);
        terms = KeywordResearchModel::suggestionsFromTitles(titles, text);
    }
    m_autocomplete = terms.mid(0, maxTerms);
    m_appSuggestions.clear();
    for (const auto &app : apps.mid(0, maxAppSuggestions)) m_appSuggestions.append({app.trackName, app.sellerName, app.id});
    // Nothing to offer because the store wasn't reached (or didn't answer) says so.
    m_autocompleteMessage.reset();
    if (m_autocomplete.isEmpty() && m_appSuggestions.isEmpty() && found.failure) {
        auto failure = found.failure;
        // If the hints service could not be reached either, that reason replaces the app search's
        // own, as it says more about the network.
        if (!hints.reached && hints.failure == SearchError::Reason::Unreachable) failure = SearchError::Reason::Unreachable;
        m_autocompleteMessage = KeywordResearchModel::suggestionsMessage(failure, *timedOut);
    }
    m_isLoadingAutocomplete = false;
    Q_EMIT autocompleteChanged();
}

// Screenshot analysis

QCoro::Task<> CompetitorSpyModel::analyzeScreenshots(AppDetail detail) {
    QList<QUrl> urls = detail.screenshotURLs + detail.ipadScreenshotURLs;
    if (urls.isEmpty()) {
        setError(noScreenshotsMessage);
        co_return;
    }
    // iPhone pictures come first in the list, so a cut at the limit drops iPad ones from the end.
    urls = urls.mid(0, maxAnalyzedScreenshots);
    QPointer self(this);
    m_isAnalyzingScreenshots = true;
    setProgress(downloadingProgress);

    std::optional<QString> failure;
    CompetitorScreenshotInsights result;
    try {
        // Holds the guarded pointer instead of this, so a progress call that arrives after the
        // model is gone does nothing.
        auto progress = [self](int number, int count) {
            if (self) self->setProgress(recognizingProgress(number, count));
        };
        auto recognition = m_options.recognize(urls, std::move(progress));
        const QString text = co_await std::move(recognition);
        // Needed before the next step, since m_ai is destroyed together with the model.
        if (!self) co_return;
        setProgress(analyzingProgress);
        auto analysis = m_ai->analyzeCompetitorScreenshots(detail.base.trackName, text);
        result = co_await std::move(analysis);
    } catch (const AIError &error) {
        failure = error.description();
    } catch (const ImageToolException &error) {
        failure = error.description();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self) co_return;
    // A failure leaves earlier insights for the same app in place.
    if (failure) setError(analysisFailedPrefix + *failure);
    else m_insights.insert(detail.base.id, result);   // under the analysed app, whichever is shown now
    // Cleared before setProgress(), whose signal is the one that tells views about the flag and
    // the new insights.
    m_isAnalyzingScreenshots = false;
    setProgress(std::nullopt);
}
