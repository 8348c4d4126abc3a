#include "reviews/ReviewsModel.h"

#include "connect/UnicodeText.h"

#include "connect/ASCError.h"
#include "connect/ASCService.h"
#include "connect/KeptAnswers.h"
#include "ui/LiveStatsModel.h"
#include "platform/Clock.h"
#include "platform/CountText.h"
#include "ui/ReadBackText.h"

#include <QHash>
#include <QLocale>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QTimeZone>

const QString ReviewsModel::credentialsMessage = QStringLiteral("Add App Store Connect API credentials in Settings (Ctrl+,).");
const QString ReviewsModel::submittedMessage = QStringLiteral("Reply submitted. Apple usually publishes within an hour.");
const QString ReviewsModel::removedMessage = QStringLiteral("Reply removed.");
namespace {
const QString keptInEditor = QStringLiteral(" Yours stays in the editor.");
QString mayHave(const QString &change, const QString &answer) { return change + QStringLiteral(": ") + answer + QLatin1Char('.'); }
}
QString ReviewsModel::neverConfirmed() { return QStringLiteral("App Store Connect never confirmed it"); }
QString ReviewsModel::mayHavePostedMessage(const QString &answer) { return mayHave(QStringLiteral("Your reply may have been posted"), answer); }
QString ReviewsModel::mayHaveRemovedMessage(const QString &answer) { return mayHave(QStringLiteral("Your reply may have been removed"), answer); }
QString ReviewsModel::postedAfterNoAnswerMessage(const QString &answer) {
    return mayHave(QStringLiteral("Your reply was posted"), answer + QStringLiteral(", but the review now holds it"));
}
QString ReviewsModel::watchedMessage(bool posting, const UnansweredWrite::Watch &watch, const QString &review, const ASCError *failure) {
    using State = UnansweredWrite::Watch::State;
    const QString reply = review.isEmpty() ? QStringLiteral("reply") : QStringLiteral("reply to ") + review;
    if (watch.state == State::found)
        return UnicodeText::boundedNames(posting ? QStringLiteral("Your ") + reply + QStringLiteral(" was posted after all: App Store Connect shows it now.")
                                                 : QStringLiteral("Your ") + reply + QStringLiteral(" was removed after all: App Store Connect shows it removed now."));
    const QString what = QStringLiteral("your ") + reply + (posting ? QString() : QStringLiteral(" as removed"));
    const QString line = failure ? UnansweredWrite::watchText(what, watch, *failure) : UnansweredWrite::watchText(what, watch);
    // A review the list doesn't show has no editor shown either, and from before the
    // last quit the editor no longer holds what was sent.
    return posting && review.isEmpty() && !watch.remembered ? line + keptInEditor : line;
}
QString ReviewsModel::reviewNamed(const QString &title, const QString &author) {
    // A nickname is the reviewer's own text and may run to thousands of characters: the lines and questions
    // that name the review stay a few lines long (the title, quoted, is cut where they are made).
    const QString by = author.isEmpty() || author == QStringLiteral("\u2014")
                           ? QString()
                           : QStringLiteral(" by ") + UnicodeText::middleCut(author, UnicodeText::longestShownName);
    return (title.isEmpty() ? QStringLiteral("the review") : QStringLiteral("\u201c") + title + QStringLiteral("\u201d")) + by;
}
QString ReviewsModel::removedAfterNoAnswerMessage(const QString &answer) {
    return mayHave(QStringLiteral("Your reply was removed"), answer + QStringLiteral(", but the review no longer holds it"));
}
QString ReviewsModel::replyNotThereYetMessage(bool hadReply, const ASCError &failure, std::chrono::milliseconds wait) {
    return UnansweredWrite::notThereYetText(QStringLiteral("Your reply isn't there yet"),
                                            hadReply ? QStringLiteral("the review still holds the reply shown") : QStringLiteral("the review has no reply yet"),
                                            failure, wait);
}
QString ReviewsModel::removalNotThereYetMessage(const ASCError &failure, std::chrono::milliseconds wait) {
    return UnansweredWrite::notThereYetText(QStringLiteral("Your reply isn't removed yet"), QStringLiteral("the review still holds it"), failure, wait);
}
const QString ReviewsModel::notSentUnreadMessage =
    QStringLiteral("Nothing was sent: the review couldn't be read to see whether it holds your reply already.");
QString ReviewsModel::sendingMessage() { return UnansweredWrite::waitingText(QStringLiteral("Sending your reply")); }
QString ReviewsModel::removingMessage() { return UnansweredWrite::waitingText(QStringLiteral("Removing your reply")); }

QList<ReviewsModel::Filter> ReviewsModel::allFilters() {
    return {Filter::all, Filter::unreplied, Filter::lowStars, Filter::fiveStars};
}

QString ReviewsModel::label(Filter filter) {
    switch (filter) {
    case Filter::all: return QStringLiteral("All");
    case Filter::unreplied: return QStringLiteral("Unreplied");
    case Filter::lowStars: return QStringLiteral("1\u20132 stars");
    case Filter::fiveStars: return QStringLiteral("5 stars");
    }
    return {};
}

bool ReviewsModel::keeps(Filter filter, const CustomerReview &review) {
    switch (filter) {
    case Filter::all: return true;
    case Filter::unreplied: return !review.response.has_value();
    case Filter::lowStars: return review.rating <= 2;
    case Filter::fiveStars: return review.rating == 5;
    }
    return false;
}

ReviewsModel::ReviewsModel(QObject *parent) : ReviewsModel(Options{}, parent) {}

ReviewsModel::ReviewsModel(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options)),
      m_service(std::make_unique<ASCService>(m_options.ascBase.isEmpty() ? ASCService::defaultBaseUrl() : m_options.ascBase, clock())) {
    connect(&UnansweredWrite::Writes::instance(), &UnansweredWrite::Writes::changed, this,
            [this](const QString &account, const QString &key) { takeUpWatched(account, key); });
    m_service->followAppLists(
        this, [this] { return m_appsState == AppsState::loaded ? m_listedFor : std::nullopt; },
        [this](const QList<ASCApp> &apps) { followApps(apps); });
}

void ReviewsModel::followApps(const QList<ASCApp> &apps) {
    if (apps == m_apps || !m_listedFor) return;
    setApps(apps);
    const auto shown = ASCService::stillShown(m_apps, m_selectedAppID);
    if (shown == m_selectedAppID) return;
    setSelectedAppID(shown);
    if (shown) QCoro::connect(loadReviews(*shown, *m_listedFor), this, [] {});
}

ReviewsModel::~ReviewsModel() = default;

const Clock &ReviewsModel::clock() const { return m_options.clock ? *m_options.clock : Clock::system(); }

void ReviewsModel::setSelectedAppID(std::optional<QString> id) {
    if (id == m_selectedAppID) return;
    // Nothing of the previous app stays on screen, nor can be written to, while the next one loads.
    if (m_reviewsAppID && m_reviewsAppID != id) dropReviews();
    m_selectedAppID = std::move(id);
    Q_EMIT selectedAppIDChanged();
}

void ReviewsModel::dropReviews() {
    ++m_reviewGeneration;
    m_foundLines.clear();
    m_reviewsAppID.reset();
    setSelectedReviewID(std::nullopt);
    setPaging(std::nullopt, std::nullopt);
    setLoadingMore(false);
    setLoadingReviews(false);
    // Said even when no review was listed: the count of the list is unknown again.
    m_reviews.clear();
    Q_EMIT reviewsChanged();
}

void ReviewsModel::setSelectedReviewID(std::optional<QString> id) {
    if (id == m_selectedReviewID) return;
    m_selectedReviewID = std::move(id);
    Q_EMIT selectedReviewIDChanged();
    // A reply's line is named, or no longer, as another review is shown.
    if (m_statusReviewID) Q_EMIT statusMessageChanged();
}

void ReviewsModel::setFilter(Filter filter) {
    if (filter == m_filter) return;
    m_filter = filter;
    // The detail shows only a review the filtered list holds.
    const auto selected = selectedReview();
    if (!selected || !keeps(m_filter, *selected)) {
        const auto kept = std::find_if(m_reviews.cbegin(), m_reviews.cend(), [this](const CustomerReview &review) { return keeps(m_filter, review); });
        setSelectedReviewID(kept == m_reviews.cend() ? std::nullopt : std::optional<QString>(kept->id));
    }
    Q_EMIT filterChanged();
}

void ReviewsModel::setStatusMessage(std::optional<QString> message) { setStatus(std::move(message), false); }

void ReviewsModel::setStatus(std::optional<QString> message, bool retryable, const ReplyWrite *of) {
    retryable = retryable && message.has_value();
    std::optional<QString> reviewID = of && message ? std::optional(of->reviewID) : std::nullopt;
    if (message == m_statusMessage && retryable == m_retryable && reviewID == m_statusReviewID) return;
    m_statusMessage = std::move(message);
    m_retryable = retryable;
    m_statusReviewName = reviewID ? of->named() : QString();
    m_statusReviewID = std::move(reviewID);
    Q_EMIT statusMessageChanged();
}

std::optional<QString> ReviewsModel::statusMessage() const {
    // Under its own review the line needs no name; elsewhere it would read as of the review shown.
    if (!m_statusMessage || !m_statusReviewID || m_statusReviewID == m_selectedReviewID || m_statusMessage->contains(m_statusReviewName))
        return m_statusMessage;
    // The title, the reviewer's nickname and the app's name may each run to thousands of characters.
    return UnicodeText::boundedNames(m_statusReviewName) + QStringLiteral(" \u2014 ") + *m_statusMessage;
}

void ReviewsModel::setAppsState(AppsState state) {
    if (state == m_appsState) return;
    m_appsState = state;
    Q_EMIT appsStateChanged();
}

void ReviewsModel::setApps(QList<ASCApp> apps) {
    if (apps == m_apps) return;
    m_apps = std::move(apps);
    Q_EMIT appsChanged();
}

void ReviewsModel::setReviews(QList<CustomerReview> reviews) {
    if (reviews == m_reviews) return;
    m_reviews = std::move(reviews);
    Q_EMIT reviewsChanged();
}

void ReviewsModel::setLoadingMore(bool loading) {
    if (loading == m_isLoadingMore) return;
    m_isLoadingMore = loading;
    Q_EMIT pagingChanged();
}

void ReviewsModel::setPaging(std::optional<QUrl> next, std::optional<qint64> total) {
    if (next == m_nextReviews && total == m_reviewTotal) return;
    m_nextReviews = std::move(next);
    m_reviewTotal = total;
    Q_EMIT pagingChanged();
}

std::optional<qint64> ReviewsModel::reviewTotal() const {
    // A total no larger than what was read says nothing: the list is known to go on.
    if (m_reviewTotal && *m_reviewTotal > m_reviews.size()) return m_reviewTotal;
    return std::nullopt;
}

QString ReviewsModel::coverageText(qsizetype loaded, std::optional<qint64> total, std::optional<qsizetype> kept) {
    const QLocale locale = CountText::groupingLocale();
    const QString of = total ? QStringLiteral(" of ") + locale.toString(*total) : QString();
    QString text = loaded == 1 ? QStringLiteral("the newest review") + of
                               : QStringLiteral("the newest ") + locale.toString(loaded) + of + QStringLiteral(" reviews");
    if (kept) return locale.toString(*kept) + QStringLiteral(" among ") + text;
    text[0] = text[0].toUpper();
    return text;
}

std::optional<QString> ReviewsModel::coverageNote() const {
    // A further page that can't be read (another host, a link back) leaves a list the total still shows as partial.
    if (!m_reviewsAppID || (!m_nextReviews && !reviewTotal())) return std::nullopt;
    std::optional<qsizetype> kept;
    if (m_filter != Filter::all)
        kept = std::count_if(m_reviews.cbegin(), m_reviews.cend(), [this](const CustomerReview &review) { return keeps(m_filter, review); });
    return coverageText(m_reviews.size(), reviewTotal(), kept);
}

void ReviewsModel::setLoadingReviews(bool loading) {
    if (loading == m_isLoadingReviews) return;
    m_isLoadingReviews = loading;
    Q_EMIT isLoadingReviewsChanged();
}

std::optional<CustomerReview> ReviewsModel::selectedReview() const {
    if (!m_selectedReviewID) return std::nullopt;
    for (const auto &review : m_reviews)
        if (review.id == *m_selectedReviewID) return review;
    return std::nullopt;
}

std::optional<ASCApp> ReviewsModel::selectedApp() const {
    if (!m_selectedAppID) return std::nullopt;
    for (const auto &app : m_apps)
        if (app.id == *m_selectedAppID) return app;
    return std::nullopt;
}

QString ReviewsModel::selectedAppName() const {
    return m_selectedAppID ? nameOf(m_apps, *m_selectedAppID) : QString();
}

QList<CustomerReview> ReviewsModel::filteredReviews() const {
    QList<CustomerReview> kept;
    for (const auto &review : m_reviews)
        if (keeps(m_filter, review)) kept.append(review);
    return kept;
}

QCoro::Task<> ReviewsModel::loadApps(ASCCredentials credentials) {
    m_failedAgain.reset();
    co_await runAppsLoad(std::move(credentials), true);
}

QCoro::Task<> ReviewsModel::runAppsLoad(ASCCredentials credentials, bool reuse) {
    if (!credentials.isComplete()) {
        setStatusMessage(credentialsMessage);
        co_return;
    }
    if (m_appsState == AppsState::loading) co_return;
    setStatusMessage(std::nullopt);
    setAppsState(AppsState::loading);
    QPointer self(this);
    const quint64 generation = ++m_appsGeneration;
    QList<ASCApp> apps;
    try {
        auto listing = m_service->listAppsReusing(credentials, !reuse);
        apps = co_await std::move(listing);
    } catch (const ASCError &error) {
        if (!self || generation != m_appsGeneration) co_return;
        setAppsState(AppsState::failed);
        m_failedAgain.fail(clock().now(), !error.refusedBeforeSending());
        setStatus(QStringLiteral("Couldn't load apps: ") + error.description() + m_failedAgain.note(clock().timeZone()), true);
        co_return;
    }
    if (!self || generation != m_appsGeneration) co_return;
    setApps(std::move(apps));
    m_listedFor = credentials;
    setAppsState(AppsState::loaded);
    if (!m_selectedAppID && !m_apps.isEmpty()) setSelectedAppID(m_apps.first().id);
    if (m_selectedAppID) co_await runReviewLoad(*m_selectedAppID, credentials, true, reuse);
}

void ReviewsModel::clear() {
    ++m_accountGeneration;
    m_credentials.reset();
    m_listedFor.reset();
    ++m_appsGeneration;
    forgetKeptLists();
    dropReviews();
    setSelectedAppID(std::nullopt);
    setApps({});
    setAppsState(AppsState::idle);
    m_failedAgain.reset();
    setStatus(std::nullopt, false);
}

QCoro::Task<> ReviewsModel::loadReviews(QString appID, ASCCredentials credentials) {
    m_failedAgain.reset();
    co_await runReviewLoad(std::move(appID), std::move(credentials), true, true);
}

QCoro::Task<> ReviewsModel::reload(ASCCredentials credentials) {
    m_failedAgain.start(m_retryable);
    if (m_appsState == AppsState::loaded && m_selectedAppID)
        co_await runReviewLoad(*m_selectedAppID, std::move(credentials), true, false);
    else
        co_await runAppsLoad(std::move(credentials), false);
}

namespace {

// A review list as the screen showed it (its pages loaded since included), with when it was first read.
struct KeptList {
    QList<CustomerReview> reviews;
    std::optional<QUrl> next;
    std::optional<qint64> total;
    QDateTime readAt;
};

KeptAnswers::Key keptListKey(const QString &appID) { return KeptAnswers::Key(QStringLiteral("reviewList\n") + appID, appID); }

}

void ReviewsModel::forgetKeptLists() { KeptAnswers::forgetAll(); }

void ReviewsModel::keepShown(const ASCCredentials &credentials, std::optional<QDateTime> readAt) {
    if (!m_reviewsAppID) return;
    const QUrl base = m_service->baseUrl();
    const auto key = keptListKey(*m_reviewsAppID);
    if (!readAt) {
        // More pages of a list still kept: kept with it, as fresh as it was.
        const auto kept = KeptAnswers::find<KeptList>(base, credentials, key, clock().now());
        if (!kept) return;
        readAt = kept->readAt;
    }
    KeptAnswers::keep(base, credentials, key, KeptList{m_reviews, m_nextReviews, m_reviewTotal, *readAt}, *readAt);
}

bool ReviewsModel::publishKept(const ASCCredentials &credentials, const QString &appID) {
    const auto kept = KeptAnswers::find<KeptList>(m_service->baseUrl(), credentials, keptListKey(appID), clock().now());
    if (!kept) return false;
    // The list shown is that one already: its selection and the pages loaded since stay.
    if (m_reviewsAppID == appID) return true;
    ++m_reviewGeneration;
    m_reviewsAppID = appID;
    setLoadingMore(false);
    setLoadingReviews(false);
    setPaging(kept->next, kept->total);
    setReviews(kept->reviews);
    const auto filtered = filteredReviews();
    setSelectedReviewID(filtered.isEmpty() ? std::nullopt : std::optional<QString>(filtered.first().id));
    return true;
}

QCoro::Task<bool> ReviewsModel::runReviewLoad(QString appID, ASCCredentials credentials, bool clearStatus, bool reuse, bool keepSelection,
                                              std::optional<QString> lead) {
    if (reuse && (!m_selectedAppID || *m_selectedAppID == appID) && publishKept(credentials, appID)) {
        if (clearStatus) {
            setStatusMessage(std::nullopt);
            findHeldReplies(credentials);
            sayHeldReplies(credentials);
        }
        co_return true;
    }
    const quint64 generation = ++m_reviewGeneration;
    QPointer self(this);
    m_credentials = credentials;
    setLoadingReviews(true);
    setLoadingMore(false);   // a page of more that is still on its way now publishes nothing
    if (clearStatus) {
        setStatusMessage(std::nullopt);
        // What an earlier list found was said by it; this one says what it finds.
        m_foundLines.clear();
    }
    // A load that a newer one superseded, or one for an app no longer chosen, publishes nothing.
    auto current = [&] {
        return self && generation == m_reviewGeneration && (!m_selectedAppID || *m_selectedAppID == appID);
    };
    // Calendar days where the user lives, as the summary counts them: across a
    // clock change the widest window starts an hour off a plain 30 × 24 hours.
    const QDateTime since = readsBackTo();
    bool published = false;
    try {
        // A visit takes the pages another screen (Home's week) read a moment ago; Refresh and Retry read anew.
        auto list = co_await m_service->fetchReviewsSince(appID, credentials, since, maxReviews, false, reuse);
        if (current()) {
            m_reviewsAppID = appID;
            setPaging(std::move(list.next), list.total);
            setReviews(std::move(list.reviews));
            const auto filtered = filteredReviews();
            const auto listed = [this](const CustomerReview &review) { return review.id == m_selectedReviewID; };
            // After a reply the replied review stays selected while the filter lists it.
            if (!keepSelection || std::none_of(filtered.cbegin(), filtered.cend(), listed))
                setSelectedReviewID(filtered.isEmpty() ? std::nullopt : std::optional<QString>(filtered.first().id));
            keepShown(credentials, clock().now());
            published = true;
            // The newest reading of the app's reviews: every surface showing them follows.
            (m_options.live ? *m_options.live : LiveStatsModel::shared()).noteRead(LiveStatsModel::Fact::reviews, appID);
        }
    } catch (const ASCError &error) {
        if (current()) {
            m_failedAgain.fail(clock().now(), !error.refusedBeforeSending());
            const QString failure = error.description() + m_failedAgain.note(clock().timeZone());
            setStatus(lead ? *lead + u'\n' + failure : failure, true);
        }
    }
    if (self && generation == m_reviewGeneration) setLoadingReviews(false);
    // A visit says the replies to its reviews that went unanswered, until they are confirmed.
    if (published && clearStatus) {
        findHeldReplies(credentials);
        sayHeldReplies(credentials);
    }
    co_return published;
}

QDateTime ReviewsModel::readsBackTo() const { return clock().now().toTimeZone(clock().timeZone()).addDays(-coveredDays); }

QString ReviewsModel::heldReplyName(const QString &key, const QJsonObject &detail, const QString &item) const {
    if (!isReplyKey(key) || !m_reviewsAppID) return {};
    // Each line names the app too: the review's title alone is seldom one the user recalls.
    const QString appName = nameOf(m_apps, *m_reviewsAppID);
    const QString inApp = appName.isEmpty() ? QString() : QStringLiteral(" in ") + UnicodeText::middleCut(appName, UnicodeText::longestShownName);
    const QString reviewID = item.mid(reviewItem(QString()).size());
    const auto review = std::find_if(m_reviews.cbegin(), m_reviews.cend(), [&reviewID](const CustomerReview &listed) { return listed.id == reviewID; });
    if (review != m_reviews.cend()) return reviewNamed(review->title, review->reviewerNickname) + inApp;
    // A review of the app past the pages loaded: named as the write's record holds it (one kept
    // without its app, from before records held it, isn't known to be this app's).
    return UnansweredWrite::appOf(detail) == *m_reviewsAppID ? unlistedName(detail) + inApp : QString();
}
namespace {
// A remembered reply's line, held or found, naming the review.
QString replyLine(const QString &key, const QString &review, const UnansweredWrite::Watch &watch) {
    return ReviewsModel::watchedMessage(key.startsWith(QLatin1String("reply:")), watch, review);
}
}   // namespace


bool ReviewsModel::isReplyKey(const QString &key) { return key.startsWith(QLatin1String("reply:")) || key.startsWith(QLatin1String("removal:")); }

std::optional<QString> ReviewsModel::heldRepliesMessage(const ASCCredentials &credentials) const {
    const auto &writes = UnansweredWrite::Writes::instance();
    const QString account = unsettled(credentials).account();
    return UnansweredWrite::heldLines(
        account, [&](const QString &key, const QJsonObject &detail) { return heldReplyName(key, detail, writes.watchOf(account, key).item); },
        replyLine, m_foundLines);
}

void ReviewsModel::findHeldReplies(const ASCCredentials &credentials) {
    const QString account = unsettled(credentials).account();
    // One that settles is read back by the press that sent it.
    const auto counts = [](const UnansweredWrite::Watch &watch) {
        return watch.unconfirmed() && watch.state != UnansweredWrite::Watch::State::settling;
    };
    // The list as read shows it made: found, said once in the place its held line stood.
    const auto made = [this, &account](const QString &key, const QJsonObject &detail) -> QString {
        if (detail.isEmpty()) return {};
        const QString item = UnansweredWrite::Writes::instance().watchOf(account, key).item;
        const QString name = heldReplyName(key, detail, item);
        const QString reviewID = item.mid(reviewItem(QString()).size());
        const auto review = std::find_if(m_reviews.cbegin(), m_reviews.cend(), [&reviewID](const CustomerReview &listed) { return listed.id == reviewID; });
        if (name.isEmpty() || review == m_reviews.cend()) return {};
        const bool posting = key.startsWith(QLatin1String("reply:"));
        const ReplyWrite sent{reviewID, posting ? std::optional(detail.value(QStringLiteral("body")).toString()) : std::nullopt,
                              detail.value(QStringLiteral("responseID")).toString(), {}, {}, {}};
        return sent.heldBy(review->response) ? name : QString();
    };
    m_foundLines = UnansweredWrite::foundByRead(account, made, counts, replyLine);
}

QString ReviewsModel::unlistedName(const QJsonObject &detail) {
    return reviewNamed(detail.value(QStringLiteral("title")).toString(), detail.value(QStringLiteral("author")).toString());
}

void ReviewsModel::sayHeldReplies(const ASCCredentials &credentials) {
    // Only over nothing, or over its own earlier line: a failure or a reply's own line stays.
    if (m_statusMessage && m_statusMessage != m_heldLine) return;
    m_heldLine = heldRepliesMessage(credentials);
    setStatusMessage(m_heldLine);
}

QCoro::Task<> ReviewsModel::loadMoreReviews(ASCCredentials credentials) {
    if (!m_nextReviews || !m_reviewsAppID || m_isLoadingReviews || m_isLoadingMore) co_return;
    const quint64 generation = m_reviewGeneration;
    const QString appID = *m_reviewsAppID;
    QPointer self(this);
    // A load of the whole list since, or other credentials, supersede this page.
    auto current = [&] { return self && generation == m_reviewGeneration && m_reviewsAppID == appID; };
    setLoadingMore(true);
    setStatusMessage(std::nullopt);
    try {
        auto page = co_await m_service->fetchMoreReviews(*m_nextReviews, credentials);
        if (current()) {
            appendReviews(std::move(page));
            keepShown(credentials, std::nullopt);
        }
    } catch (const ASCError &error) {
        if (current()) setStatusMessage(QStringLiteral("Couldn't load more reviews: ") + error.description());
    }
    if (current()) setLoadingMore(false);
}

void ReviewsModel::appendReviews(CustomerReviewList page) {
    QSet<QString> listed;
    listed.reserve(m_reviews.size());
    for (const auto &review : m_reviews) listed.insert(review.id);
    const qsizetype from = m_reviews.size();
    for (auto &review : page.reviews)
        if (!listed.contains(review.id)) {
            listed.insert(review.id);
            m_reviews.append(std::move(review));
        }
    if (m_reviews.size() > from) Q_EMIT reviewsAppended(from);
    setPaging(std::move(page.next), page.total ? page.total : m_reviewTotal);
}

std::optional<CustomerReview> ReviewsModel::writableReview(const QString &reviewID) const {
    if (!holdsSelectedAppReviews() || m_selectedReviewID != reviewID) return std::nullopt;
    return selectedReview();
}

QCoro::Task<ReviewsModel::ReplyOutcome> ReviewsModel::submitReply(QString reviewID, QString body, ASCCredentials credentials) {
    const auto review = writableReview(reviewID);
    if (!review || body.trimmed().isEmpty()) co_return ReplyOutcome::none;
    // App Store Connect replaces a review's existing response with a newly created one.
    ReplyWrite sent{review->id, body, {}, review->title, review->reviewerNickname, selectedAppName()};
    co_return co_await writeReply(std::move(sent), *m_reviewsAppID, std::move(credentials));
}

QCoro::Task<ReviewsModel::ReplyOutcome> ReviewsModel::deleteReply(QString reviewID, QString responseID, ASCCredentials credentials) {
    const auto review = writableReview(reviewID);
    if (!review || !review->response || review->response->id != responseID) co_return ReplyOutcome::none;
    ReplyWrite sent{review->id, std::nullopt, responseID, review->title, review->reviewerNickname, selectedAppName()};
    co_return co_await writeReply(std::move(sent), *m_reviewsAppID, std::move(credentials));
}

bool ReviewsModel::ReplyWrite::heldBy(const std::optional<CustomerReviewResponse> &response) const {
    // A reply is posted when the review's response has its text; a removed one is no longer the review's response.
    if (body) return response && response->responseBody == *body;
    return !response || response->id != responseID;
}

QString ReviewsModel::ReplyWrite::attempt() const {
    return (body ? QStringLiteral("post your reply to ") : QStringLiteral("remove your reply to ")) + named();
}

QString ReviewsModel::ReplyWrite::named() const {
    return reviewNamed(title, author) + (app.isEmpty() ? QString() : QStringLiteral(" in ") + UnicodeText::middleCut(app, UnicodeText::longestShownName));
}

QString ReviewsModel::ReplyWrite::key() const {
    return body ? QStringLiteral("reply:") + reviewID : QStringLiteral("removal:") + responseID;
}

QCoro::Task<ReviewsModel::ReadResponse> ReviewsModel::readResponse(QString reviewID, QString appID, ASCCredentials credentials,
                                                                    std::optional<QString> lead) {
    QPointer self(this);
    const quint64 account = m_accountGeneration;
    ReadResponse read;
    try {
        // The review's own response: it is there whatever page of the list the review is on, and whichever app is shown.
        read.response = co_await m_service->fetchReviewResponse(reviewID, credentials);
        read.read = true;
    } catch (const ASCError &error) {
        if (error.kind() == ASCError::Kind::cancelled || !self || account != m_accountGeneration) co_return read;
        if (lead && m_selectedAppID == appID) {
            m_failedAgain.fail(clock().now(), !error.refusedBeforeSending());
            setStatus(*lead + u'\n' + error.description() + m_failedAgain.note(clock().timeZone()), true);
        }
        co_return read;
    }
    if (!self || account != m_accountGeneration) {
        read.read = false;
        co_return read;
    }
    showResponse(appID, reviewID, read.response);
    co_return read;
}

void ReviewsModel::showResponse(const QString &appID, const QString &reviewID, const std::optional<CustomerReviewResponse> &response) {
    if (m_reviewsAppID != appID) return;
    const auto shown = std::find_if(m_reviews.begin(), m_reviews.end(), [&reviewID](const CustomerReview &review) { return review.id == reviewID; });
    if (shown == m_reviews.end() || shown->response == response) return;
    shown->response = response;
    Q_EMIT reviewsChanged();
    // As a reload after a reply: the review stays selected while the filter lists it.
    const auto selected = selectedReview();
    if (selected && !keeps(m_filter, *selected)) {
        const auto filtered = filteredReviews();
        setSelectedReviewID(filtered.isEmpty() ? std::nullopt : std::optional<QString>(filtered.first().id));
    }
}

QCoro::Task<UnansweredWrite::Held> ReviewsModel::readReply(ReplyWrite sent, QString appID, ASCCredentials credentials, QString lead) {
    using UnansweredWrite::Held;
    const ReadResponse read = co_await readResponse(sent.reviewID, appID, credentials, lead);
    if (!read.read) co_return Held::unread;
    co_return sent.heldBy(read.response) ? Held::made : Held::notMade;
}

QCoro::Task<ReviewsModel::ReplyOutcome> ReviewsModel::writeReply(ReplyWrite sent, QString appID, ASCCredentials credentials) {
    using UnansweredWrite::Held;
    if (!unsettled(credentials).contains(sent.key())) co_return co_await runReplyWrite(std::move(sent), std::move(appID), std::move(credentials));
    // An earlier write of it went unanswered and wasn't found made: the review is read first.
    QPointer self(this);
    const quint64 account = m_accountGeneration;
    const bool posting = sent.body.has_value();
    ReplyOutcome outcome = ReplyOutcome::none;
    // Named, as std::functions: a temporary inside a co_await expression is destroyed twice by the compiler.
    const std::function<QCoro::Task<Held>()> read = [this, sent, appID, credentials] {
        return readReply(sent, appID, credentials, notSentUnreadMessage);
    };
    // Until the write goes (if it does), the press only reads: the button and the line say so.
    const auto reading = [this, reviewID = sent.reviewID](bool on) {
        if (on == m_readingFirst.contains(reviewID)) return;
        if (on) m_readingFirst.insert(reviewID);
        else m_readingFirst.remove(reviewID);
        Q_EMIT readingFirstChanged();
    };
    const std::function<QCoro::Task<>()> send = [this, &outcome, sent, appID, credentials, reading]() -> QCoro::Task<> {
        reading(false);
        outcome = co_await runReplyWrite(sent, appID, credentials);
    };
    const QString readingLine = UnansweredWrite::readingText(posting ? QStringLiteral("the review holds your reply already")
                                                                     : QStringLiteral("your reply is gone from the review already"));
    const auto sayOf = [this, &sent](const QString &line) { setStatus(line, false, &sent); };
    sayOf(readingLine);
    reading(true);
    // The text of the first attempt, when this press sends another.
    const QJsonObject first = unsettled(credentials).detail(sent.key());
    const bool otherText = posting && first.contains(QStringLiteral("body")) && first.value(QStringLiteral("body")).toString() != *sent.body;
    // A review holds one response: a second reply replaces the first (with the same text, or the new
    // one, whichever arrives last), and a second removal finds it gone.
    const auto repeat = !posting ? UnansweredWrite::Repeat::findsItGone
                        : otherText ? UnansweredWrite::Repeat::replacesReply
                                    : UnansweredWrite::Repeat::changesNothing;
    const std::optional<UnansweredWrite::Question> question = UnansweredWrite::resendQuestion(sent.attempt(), repeat);
    // A read that can't tell asks too; unread is left only by another account or app since.
    const std::function<bool()> alive = [this, self, account, appID] {
        return self && account == m_accountGeneration && m_selectedAppID == appID;
    };
    Held held = Held::unread;
    if (otherText) {
        // The review read first shows which of the two it holds. The first text there: that attempt
        // landed, and nothing of it can still arrive, so the new text goes as any change of a reply does.
        const ReadResponse before = co_await readResponse(sent.reviewID, appID, credentials, notSentUnreadMessage);
        const Held shows = !before.read ? Held::unread : sent.heldBy(before.response) ? Held::made : Held::notMade;
        const bool firstLanded = before.read && before.response && before.response->responseBody == first.value(QStringLiteral("body")).toString();
        if (!alive()) held = Held::unread;
        else if (shows == Held::made) held = Held::made;
        else if (firstLanded) {
            unsettled(credentials).remove(sent.key());
            co_await send();
            held = Held::notMade;
        } else
            held = co_await UnansweredWrite::askThenSend(shows, read, send, *question, alive);
    } else
        held = co_await UnansweredWrite::readThenSend(read, send, question, alive);
    if (self) reading(false);
    if (!self || account != m_accountGeneration) co_return ReplyOutcome::none;
    if (held == Held::made) {
        // Made since: shown as App Store Connect holds it, and not sent again. The replies still held
        // are said under it, as on a visit; what the visit found was said then.
        unsettled(credentials).remove(sent.key());
        m_foundLines.clear();
        const QString line = posting ? postedAfterNoAnswerMessage(neverConfirmed()) : removedAfterNoAnswerMessage(neverConfirmed());
        const std::optional<QString> others = heldRepliesMessage(credentials);
        sayOf(others ? line + u'\n' + *others : line);
        co_return ReplyOutcome::made;
    }
    if (held == Held::unread) {
        // Another app shown since: nothing went.
        if (!m_statusMessage || m_statusMessage == readingLine) sayOf(notSentUnreadMessage);
        co_return ReplyOutcome::unknown;
    }
    if (held == Held::declined) {
        sayOf(UnansweredWrite::notSentAgainText(sent.attempt()));
        co_return ReplyOutcome::none;
    }
    co_return outcome;
}

QCoro::Task<ReviewsModel::ReplyOutcome> ReviewsModel::runReplyWrite(ReplyWrite sent, QString appID, ASCCredentials credentials) {
    using UnansweredWrite::Held;
    QPointer self(this);
    const quint64 generation = m_accountGeneration;
    const bool posting = sent.body.has_value();
    const QUrl base = m_service->baseUrl();
    const QString account = UnansweredWrite::accountOf(base, credentials.accountID());
    // The lines of the write are its app's: another app picked meanwhile shows none of them.
    const auto say = [this, appID, &sent](const QString &line) {
        if (m_selectedAppID == appID) setStatus(line, false, &sent);
    };
    // What is kept of the app is stale once the write went.
    m_service->setWritesApp(appID);
    setStatus(posting ? sendingMessage() : removingMessage(), false, &sent);
    // Kept with what it sent, and the app and review it went to: a screen opened later (after a start
    // too) names it by them and reads it back, also when this one is gone before the answer.
    QJsonObject detail = UnansweredWrite::named({}, appID);
    if (posting) detail.insert(QStringLiteral("body"), *sent.body);
    else detail.insert(QStringLiteral("responseID"), sent.responseID);
    detail.insert(QStringLiteral("title"), sent.title);
    detail.insert(QStringLiteral("author"), sent.author);
    std::optional<ASCError> unanswered;
    try {
        // Recorded under the claim before it leaves: a quit, a crash or the screen left while it is out leaves it to be read first.
        const WriteClaim claim{sent.key(), reviewItem(sent.reviewID), sent.attempt(), detail};
        if (posting) co_await m_service->saveReviewResponse(claim, sent.reviewID, *sent.body, credentials);
        else co_await m_service->deleteReviewResponse(claim, sent.responseID, credentials);
    } catch (const ASCError &error) {
        // It may have been made: recorded and watched below even when the account went meanwhile.
        if (error.outcomeUnknown()) unanswered = error;
        else {
            // The screen went while it was out: its answer settled the record, which a screen shown later says.
            if (!self || generation != m_accountGeneration) co_return ReplyOutcome::none;
            say((posting ? QStringLiteral("Submit failed: ") : QStringLiteral("Delete failed: ")) + error.description());
            co_return ReplyOutcome::refused;
        }
    }
    // The watch after the quick reads reads with a service of its own: it outlives the screen.
    // It reads the review's own response, wherever the review is in its app's list and whichever app is shown.
    // Found, the app's lists kept since show the review as it was: the next visit reads them anew.
    const UnansweredWrite::Read watchRead = UnansweredWrite::forgettingKept(
        [service = std::make_shared<ASCService>(base), sent, credentials]() -> QCoro::Task<Held> {
        try {
            const auto response = co_await service->fetchReviewResponse(sent.reviewID, credentials);
            co_return sent.heldBy(response) ? Held::made : Held::notMade;
        } catch (const ASCError &) {
        }
        co_return Held::unread;
    }, base, credentials, appID);
    auto &writes = UnansweredWrite::Writes::instance();
    // Unconfirmed from now, for every Reviews screen of the account, until a read finds it (its claim names it).
    if (unanswered) writes.unanswered(account, sent.key());
    // Answered: nothing of the key is unconfirmed any more, whatever is shown now.
    if (!unanswered) writes.answered(account, sent.key());
    // Nothing of credentials cleared or replaced meanwhile is shown, nor read again with them (the watch reads it).
    if (!self || generation != m_accountGeneration) {
        if (unanswered) writes.watch(account, sent.key(), watchRead);
        co_return ReplyOutcome::none;
    }
    if (!unanswered) {
        say(posting ? submittedMessage : removedMessage);
        // The list is read again to show the response, unless another app is shown by now. A review
        // older than that read reaches back (one "Load more" showed) is read by its own response
        // instead: the read list wouldn't hold it, and the pages loaded since would go.
        const auto written = std::find_if(m_reviews.cbegin(), m_reviews.cend(), [&sent](const CustomerReview &review) { return review.id == sent.reviewID; });
        if (m_selectedAppID == appID && m_reviewsAppID == appID && written != m_reviews.cend() && written->createdDate < readsBackTo())
            co_await readResponse(sent.reviewID, appID, credentials, posting ? submittedMessage : removedMessage);
        else if (m_selectedAppID == appID)
            co_await runReviewLoad(appID, credentials, false, false, true);
        co_return self && generation == m_accountGeneration ? ReplyOutcome::made : ReplyOutcome::none;
    }
    const ASCError answer = *unanswered;
    const QString mayHave = posting ? mayHavePostedMessage(UnansweredWrite::noAnswerText(answer)) : mayHaveRemovedMessage(UnansweredWrite::noAnswerText(answer));
    say(mayHave);
    // While it settles the pane stays busy: nothing offers to send it again.
    const std::function<QCoro::Task<Held>()> read = [this, sent, appID, credentials, mayHave]() -> QCoro::Task<Held> {
        co_return co_await readReply(sent, appID, credentials, mayHave);
    };
    const std::function<void(std::chrono::milliseconds)> notYet = [this, posting, answer, sent](std::chrono::milliseconds wait) {
        const bool hadReply = std::any_of(m_reviews.cbegin(), m_reviews.cend(),
                                          [&sent](const CustomerReview &review) { return review.id == sent.reviewID && review.response; });
        setStatus(posting ? replyNotThereYetMessage(hadReply, answer, wait) : removalNotThereYetMessage(answer, wait), false, &sent);
    };
    const std::function<bool()> current = [self, generation, appID] {
        return self && generation == self->m_accountGeneration && self->m_selectedAppID == appID;
    };
    const Held held = co_await UnansweredWrite::settle(read, notYet, current);
    if (held == Held::made) writes.found(account, sent.key());
    // Not found yet (or not read, the screen gone): watched, whatever screen is shown.
    else writes.watch(account, sent.key(), watchRead);
    if (!self || generation != m_accountGeneration) co_return ReplyOutcome::none;
    if (held == Held::unread) {
        // Another app chosen since, or a failed read: the line keeps "may have been" (with the failure under it).
        if (m_selectedAppID == appID && m_statusMessage && !m_statusMessage->startsWith(mayHave)) say(mayHave);
        co_return ReplyOutcome::unknown;
    }
    if (held == Held::made) {
        say(posting ? postedAfterNoAnswerMessage(UnansweredWrite::noAnswerText(answer)) : removedAfterNoAnswerMessage(UnansweredWrite::noAnswerText(answer)));
        co_return ReplyOutcome::made;
    }
    say(watchedMessage(posting, writes.watchOf(account, sent.key()), {}, &answer));
    co_return ReplyOutcome::notMade;
}

bool ReviewsModel::otherWriteSettles(const ASCService &service, const CustomerReview &review, bool posting, const ASCCredentials &credentials) {
    const QString own = posting ? ReplyWrite{review.id, QString(), {}, {}, {}, {}}.key()
                                : ReplyWrite{review.id, std::nullopt, review.response ? review.response->id : QString(), {}, {}, {}}.key();
    return UnansweredWrite::Writes::instance().busy(UnansweredWrite::accountOf(service.baseUrl(), credentials.accountID()), reviewItem(review.id), own);
}

QString ReviewsModel::reviewItem(const QString &reviewID) { return QStringLiteral("review:") + reviewID; }

std::optional<QString> ReviewsModel::unconfirmedReply(const QString &reviewID) const {
    if (!m_credentials) return std::nullopt;
    const auto &writes = UnansweredWrite::Writes::instance();
    const QString account = unsettled(*m_credentials).account();
    const QString key = ReplyWrite{reviewID, QString(), {}, {}, {}, {}}.key();
    if (!writes.unconfirmed(account, key)) return std::nullopt;
    const QJsonObject detail = writes.detailOf(account, key);
    if (!detail.contains(QStringLiteral("body"))) return std::nullopt;
    const ReplyWrite sent{reviewID, detail.value(QStringLiteral("body")).toString(), {}, {}, {}, {}};
    const auto review = std::find_if(m_reviews.cbegin(), m_reviews.cend(), [&reviewID](const CustomerReview &listed) { return listed.id == reviewID; });
    if (review != m_reviews.cend() && sent.heldBy(review->response)) return std::nullopt;
    return sent.body;
}

void ReviewsModel::takeUpWatched(const QString &account, const QString &key) {
    using State = UnansweredWrite::Watch::State;
    if (!m_credentials || !isReplyKey(key)) return;
    if (account != unsettled(*m_credentials).account()) return;
    const bool posting = key.startsWith(QLatin1String("reply:"));
    const auto &writes = UnansweredWrite::Writes::instance();
    const auto watch = writes.watchOf(account, key);
    // Found by the watch (or by its answer after the screen that sent it went), or ran out unread
    // or by the watch; one a screen's own read found, that screen says itself.
    const bool unseen = watch.state == State::found ? watch.byWatch : watch.state == State::ranOut && (watch.byWatch || watch.left);
    if (!unseen) return;
    // A write of a review the list shows: its response is read again to show what App Store Connect holds.
    const QString reviewID = watch.item.mid(reviewItem(QString()).size());
    const bool listed = std::any_of(m_reviews.cbegin(), m_reviews.cend(), [&reviewID](const CustomerReview &review) { return review.id == reviewID; });
    if (!m_reviewsAppID || m_isLoadingReviews) return;
    if (!listed) {
        // A review of the app shown that the list doesn't hold: the line of the held replies says it, over nothing or its own earlier line.
        if (UnansweredWrite::appOf(writes.detailOf(account, key)) == *m_reviewsAppID) sayHeldReplies(*m_credentials);
        return;
    }
    // Over the lines of the replies held (a visit's), those lines say it among them, each named.
    const bool amongHeld = m_heldLine && m_statusMessage == m_heldLine;
    if (amongHeld && watch.state == State::ranOut) {
        sayHeldReplies(*m_credentials);
        return;
    }
    if (amongHeld) {
        QCoro::connect(readResponse(reviewID, *m_reviewsAppID, *m_credentials, m_heldLine), this, [this](const ReadResponse &read) {
            if (read.read && m_credentials) sayHeldReplies(*m_credentials);
        });
        return;
    }
    // Said some time after the press, while another review may be shown: named, as the held lines are.
    QString line = watchedMessage(posting, watch, heldReplyName(key, writes.detailOf(account, key), watch.item));
    if (watch.state == State::ranOut) {
        if (posting && !watch.remembered && m_selectedReviewID == reviewID) line += keptInEditor;
        setStatusMessage(line);
        return;
    }
    // The review's response is read again (not the list, which may not hold it any more) and shown.
    QCoro::connect(readResponse(reviewID, *m_reviewsAppID, *m_credentials, line), this, [this, line](const ReadResponse &read) {
        if (read.read) setStatusMessage(line);
    });
}

UnansweredWrite::Unsettled ReviewsModel::unsettled(const ASCCredentials &credentials) const {
    return UnansweredWrite::Unsettled(UnansweredWrite::accountOf(m_service->baseUrl(), credentials.accountID()));
}
