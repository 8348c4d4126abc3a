#pragma once

#include "connect/ASCCredentials.h"
#include "connect/ASCRecords.h"
#include "connect/KeptAnswers.h"
#include "ui/FailedAgainNote.h"
#include "connect/UnansweredWrite.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class ASCError;
class ASCService;
class Clock;

// The screen model of the Reviews tool: the developer's apps, the chosen
// app's customer reviews (newest first, with their responses), the review
// filter, the selected review, a loading flag and the screen's one status
// line. It lists apps and loads reviews through its own App Store Connect
// client and submits, replaces and deletes the response of the selected
// review. No operation throws: every outcome ends in statusMessage().
//
// Reviews are read page after page until they reach back over the widest
// window the weekly summary offers (coveredDays), so a busy app's summary
// counts every review of its window, and about maxReviews at most. Where App
// Store Connect has more, hasMoreReviews() holds and loadMoreReviews() reads
// the next page onto the end of the list; coverageNote() says what the list
// holds ("The newest 200 of 296 reviews").
//
// Loads may overlap (another app picked while one runs, a reload after a
// reply). Only the newest load publishes anything, and only while its app is
// still the chosen one; isLoadingReviews stays set until that load ends.
// Choosing another app drops the shown reviews and selection at once, so
// nothing of the previous app stays on screen while the next one loads; the
// reply writes act only on a review of the list read for the chosen app.
//
// A list read stays fresh for reviewsFreshSeconds per account and app, for
// every ReviewsModel of the process (the screen is built anew on each visit):
// coming back to the screen, or to an app picked a moment ago, shows it again
// without asking; Refresh, Retry and the reload after a reply always read
// anew. Lists are kept as the app's answers (KeptAnswers): a write of the app
// (a reply) forgets them, another account never sees them, and clear()
// forgets them all. The app list is shared with the other screens for
// ASCService::appListFreshSeconds.
class LiveStatsModel;

class ReviewsModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReviewsModel)
public:
    enum class Filter { all, unreplied, lowStars, fiveStars };
    static QList<Filter> allFilters();
    // The label the screen shows: "All", "Unreplied", "1–2 stars", "5 stars".
    static QString label(Filter filter);
    static bool keeps(Filter filter, const CustomerReview &review);

    static constexpr int pageSize = 200;
    static constexpr int coveredDays = 30;
    static constexpr int maxReviews = 5000;
    // How long a list read stays fresh for a return to the screen or the app.
    static constexpr qint64 reviewsFreshSeconds = KeptAnswers::freshSeconds;

    static const QString credentialsMessage;   // "Add App Store Connect API credentials in Settings (Ctrl+,)."
    static const QString submittedMessage;     // "Reply submitted. Apple usually publishes within an hour."
    static const QString removedMessage;       // "Reply removed."
    // A reply write whose answer didn't prove it (`answer` as
    // UnansweredWrite::noAnswerText says it): it may or may not have been made
    // ("Your reply may have been posted: App Store Connect didn't answer.";
    // "… didn't answer in time.", "… answered HTTP 502 (Bad Gateway).").
    static QString mayHavePostedMessage(const QString &answer = UnansweredWrite::noAnswerText());
    static QString mayHaveRemovedMessage(const QString &answer = UnansweredWrite::noAnswerText());
    // What the review read back after it shows: "Your reply was posted: …, but the review now holds it."
    static QString postedAfterNoAnswerMessage(const QString &answer = UnansweredWrite::noAnswerText());
    static QString removedAfterNoAnswerMessage(const QString &answer = UnansweredWrite::noAnswerText());   // "Your reply was removed: …, but the review no longer holds it."
    // After a press that read first, whose first attempt's answer isn't at hand: "App Store Connect never confirmed it".
    static QString neverConfirmed();
    // A reply write the reads after it didn't find, as its watch stands (UnansweredWrite::watchText):
    // "App Store Connect doesn't show your reply yet; it may still appear. Tolvaren keeps looking until 14:12. Yours stays in the editor.";
    // found later: "Your reply was posted after all: App Store Connect shows it now."
    // `review` names the review and app, for a line said apart from the press (a visit's, a watch's end):
    // "App Store Connect doesn't show your reply to “Great app” by sam in Tide Chart yet; …",
    // "Your reply to “Great app” by sam in Tide Chart was posted after all: …".
    // `failure`: the answer that left it unconfirmed, named on the line right after the quick reads when it was a 5xx.
    static QString watchedMessage(bool posting, const UnansweredWrite::Watch &watch, const QString &review = {},
                                  const ASCError *failure = nullptr);
    // "“Great app” by sam"; "the review by sam" without a title, and without an author "“Great app”".
    static QString reviewNamed(const QString &title, const QString &author);
    // While the read-back doesn't find the write made, reading again after `wait`:
    // "Your reply isn't there yet: …, and the review has no reply yet. It may still be making the change; …".
    static QString replyNotThereYetMessage(bool hadReply, const ASCError &failure, std::chrono::milliseconds wait);
    static QString removalNotThereYetMessage(const ASCError &failure, std::chrono::milliseconds wait);
    // A press after a reply write not known to be made reads the review first; that read failed, so nothing was sent.
    static const QString notSentUnreadMessage;   // "Nothing was sent: the review couldn't be read to see whether it holds your reply already."
    // What the line says while a reply write waits for App Store Connect's answer (UnansweredWrite::waitingText).
    static QString sendingMessage();     // "Sending your reply… App Store Connect may take up to 30 seconds to answer."
    static QString removingMessage();    // "Removing your reply… …"

    // How a reply write ended: not sent (or its outcome is of credentials
    // replaced since), refused, made (answered, or read back after no
    // answer), not shown by the reads after no answer (and watched), or not
    // known (unanswered, and the read after it failed or didn't list the review).
    enum class ReplyOutcome { none, refused, made, notMade, unknown };

    struct Options {
        QUrl ascBase;                  // empty: App Store Connect itself
        const Clock *clock = nullptr;  // none: the system clock (how far back reviews are read, waits asked)
        LiveStatsModel *live = nullptr; // none: LiveStatsModel::shared(), told of each list read anew
    };

    explicit ReviewsModel(QObject *parent = nullptr);
    explicit ReviewsModel(Options options, QObject *parent = nullptr);
    ~ReviewsModel() override;

    const QList<ASCApp> &apps() const { return m_apps; }
    std::optional<QString> selectedAppID() const { return m_selectedAppID; }
    void setSelectedAppID(std::optional<QString> id);
    const QList<CustomerReview> &reviews() const { return m_reviews; }
    std::optional<QString> selectedReviewID() const { return m_selectedReviewID; }
    void setSelectedReviewID(std::optional<QString> id);
    Filter filter() const { return m_filter; }
    // Another filter keeps the selected review only when it lists it; else
    // its first review is selected (or none).
    void setFilter(Filter filter);
    bool isLoadingReviews() const { return m_isLoadingReviews; }
    // Where the app list stands: not asked for yet, on its way, arrived, or
    // failed (then statusMessage() says why and reload() asks again).
    enum class AppsState { idle, loading, loaded, failed };
    AppsState appsState() const { return m_appsState; }
    // The app whose reviews reviews() holds; nothing until a list was read.
    std::optional<QString> reviewsAppID() const { return m_reviewsAppID; }
    // Whether reviews() holds the chosen app's reviews (so counts over them are its counts).
    bool holdsSelectedAppReviews() const { return m_reviewsAppID && m_reviewsAppID == m_selectedAppID; }
    // Whether App Store Connect has older reviews of that app than reviews() holds.
    bool hasMoreReviews() const { return m_nextReviews.has_value(); }
    // How many reviews the app has in all, when App Store Connect said so and it is more than were read.
    std::optional<qint64> reviewTotal() const;
    bool isLoadingMoreReviews() const { return m_isLoadingMore; }
    // What the list holds while older reviews remain unread (a next page, or a
    // total above what was read), for the current filter: "The newest 200 of
    // 296 reviews", "42 among the newest 200 of 296 reviews"; nothing once
    // every review is read.
    std::optional<QString> coverageNote() const;
    // The text of coverageNote(): `kept` is the filter's count, none for "All".
    static QString coverageText(qsizetype loaded, std::optional<qint64> total, std::optional<qsizetype> kept);
    // A reply press's line shown while another review is selected names the
    // review and app it is of: "“Great app” by sam in Tide Chart — Your reply was posted: …".
    std::optional<QString> statusMessage() const;
    // Whether the status line reports a failed load that reload() can retry.
    bool canRetry() const { return m_retryable; }
    void setStatusMessage(std::optional<QString> message);

    // Derived on every read.
    std::optional<CustomerReview> selectedReview() const;   // among all loaded reviews
    std::optional<ASCApp> selectedApp() const;
    QString selectedAppName() const;                        // "" without a selected app
    QList<CustomerReview> filteredReviews() const;

    // The apps (a list another screen read a moment ago serves); the first is
    // chosen when none is, then its reviews load (a fresh list serves).
    // Nothing is asked while a list is on its way.
    QCoro::Task<> loadApps(ASCCredentials credentials);
    // The app's reviews; a list of it read less than reviewsFreshSeconds ago serves.
    QCoro::Task<> loadReviews(QString appID, ASCCredentials credentials);
    // "Refresh" and "Retry": the chosen app's reviews, or the app list again
    // when it failed or there is no app to choose yet; always read anew. A
    // Retry that fails again says when (failedAgainNote).
    QCoro::Task<> reload(ASCCredentials credentials);
    // The next page of the listed app's reviews, added at the end of the list
    // (a review listed already is not listed twice); the selection stays.
    // Nothing is asked while a load runs or when every review is read.
    QCoro::Task<> loadMoreReviews(ASCCredentials credentials);
    // Forgets what the credentials in use brought (apps, choices, reviews,
    // kept lists, status); loads under way publish nothing.
    void clear();
    // Forgets every list kept fresh, and every answer kept (KeptAnswers), the review pages among them.
    static void forgetKeptLists();
    // The review a reply write may act on: `reviewID` when it is the selected
    // review of the list read for the chosen app; none while that app's
    // reviews are not (yet) the ones shown.
    std::optional<CustomerReview> writableReview(const QString &reviewID) const;
    // Creates the response of review `reviewID` (the selected one, as
    // writableReview() says), or replaces the one it has. A body with nothing
    // but white space is not sent.
    //
    // While either write waits for its answer the line says so
    // (sendingMessage, removingMessage). Each is sent once. When App Store
    // Connect doesn't answer it, the status says it may have been made
    // (mayHavePostedMessage, mayHaveRemovedMessage) and the list is read again
    // (UnansweredWrite::settle), so the review shows the response App Store
    // Connect holds now. A read that doesn't find the write made says it isn't
    // there yet and reads again a few times; the status settles on whether the
    // review holds the reply sent (or, for a delete, no longer the response
    // deleted): "Your reply was posted: …" or "Your reply wasn't posted: …".
    // A failed read adds its text under the first line and offers Retry,
    // which reads and writes nothing. A reply write that settled without
    // being found made is the review's unsettled write: the next press of it
    // reads the review first and sends only when the review doesn't hold it
    // (then it is shown, as posted). Work of credentials cleared or replaced
    // meanwhile publishes nothing.
    QCoro::Task<ReplyOutcome> submitReply(QString reviewID, QString body, ASCCredentials credentials);
    // Deletes the response `responseID` of review `reviewID` while the
    // review is writable and still has that response.
    QCoro::Task<ReplyOutcome> deleteReply(QString reviewID, QString responseID, ASCCredentials credentials);
    // Whether a reply write of the review other than the one a button sends
    // (`posting`: Submit; else Delete of its response) went unanswered and
    // still settles or is watched, on any Reviews screen of the account: the
    // button is off meanwhile.
    static bool otherWriteSettles(const ASCService &service, const CustomerReview &review, bool posting, const ASCCredentials &credentials);
    // The text of a reply to the review that App Store Connect never confirmed
    // (out, unanswered, or kept from before the last quit) and the review as
    // listed doesn't hold: what the editor of a screen opened later shows.
    std::optional<QString> unconfirmedReply(const QString &reviewID) const;

    ASCService &service() const { return *m_service; }

    // A press of a reply write of the review only reads yet (what App Store
    // Connect holds, before it may send the write again): its button says so.
    bool readsFirst(const QString &reviewID) const { return m_readingFirst.contains(reviewID); }

    // The model's time source: "now" and the zone its dates are shown in.
    const Clock &clock() const;

Q_SIGNALS:
    // readsFirst changed for a review.
    void readingFirstChanged();
    void appsChanged();
    void selectedAppIDChanged();
    void reviewsChanged();
    // loadMoreReviews() added the reviews from `from` on; the earlier ones are as they were.
    void reviewsAppended(qsizetype from);
    // hasMoreReviews(), reviewTotal() or isLoadingMoreReviews().
    void pagingChanged();
    void selectedReviewIDChanged();
    void filterChanged();
    void isLoadingReviewsChanged();
    void appsStateChanged();
    void statusMessageChanged();

private:
    QCoro::Task<> runAppsLoad(ASCCredentials credentials, bool reuse);
    // `keepSelection` (the reload after a reply): the selected review stays selected while the filter lists it.
    // `lead`: a status that stays whatever the read finds; a failure is said under it.
    // Whether the list read was published.
    QCoro::Task<bool> runReviewLoad(QString appID, ASCCredentials credentials, bool clearStatus, bool reuse, bool keepSelection = false,
                                    std::optional<QString> lead = std::nullopt);
    // What a reply write sent: a reply's text, or the removal of a response.
    struct ReplyWrite {
        QString reviewID;
        std::optional<QString> body;   // none: `responseID` removed
        QString responseID;
        QString title, author;         // of the review, as the record names it (reviewNamed)
        QString app;                   // the name of its app
        // What the question and the quit box say it does: "post your reply to “Great app” by sam in Pebble Journal".
        QString attempt() const;
        QString named() const;   // "“Great app” by sam in Pebble Journal"
        // Whether the review's response as read back holds what was sent.
        bool heldBy(const std::optional<CustomerReviewResponse> &response) const;
        // Its name among the unsettled writes.
        QString key() const;
    };
    // A reply write, then the list read again for the app it was of;
    // unanswered, the review read back says whether it was made. When the
    // write is unsettled, the review is read first and it is sent only when
    // the review doesn't hold it.
    QCoro::Task<ReplyOutcome> writeReply(ReplyWrite sent, QString appID, ASCCredentials credentials);
    QCoro::Task<ReplyOutcome> runReplyWrite(ReplyWrite sent, QString appID, ASCCredentials credentials);
    // The review's own response read again (a failure said under `lead`): whether it holds what `sent` sent.
    QCoro::Task<UnansweredWrite::Held> readReply(ReplyWrite sent, QString appID, ASCCredentials credentials, QString lead);
    // What a read of a review's own response found (`read`: the read went through and the account is still in use).
    struct ReadResponse {
        bool read = false;
        std::optional<CustomerReviewResponse> response;
    };
    // Reads the response of review `reviewID` of app `appID` and shows it on
    // the review when the list shown holds it; a failure is said under `lead`
    // (with Retry) while that app is chosen.
    QCoro::Task<ReadResponse> readResponse(QString reviewID, QString appID, ASCCredentials credentials, std::optional<QString> lead);
    // The review of the shown list of `appID`, if listed, holds `response` now.
    void showResponse(const QString &appID, const QString &reviewID, const std::optional<CustomerReviewResponse> &response);
    // "review:<id>": what a reply write writes to (UnansweredWrite::Watch::item).
    static QString reviewItem(const QString &reviewID);
    // A watched reply write of the account found or given up: a review the list
    // shows is read again and the line says so.
    void takeUpWatched(const QString &account, const QString &key);
    // How far back a load of the list reads at least: every review since is in it.
    QDateTime readsBackTo() const;
    // Drops the shown reviews, their paging and selection; loads under way publish nothing.
    void dropReviews();
    // The list shown is kept for a return (`readAt` none: keeps the time of the kept one).
    void keepShown(const ASCCredentials &credentials, std::optional<QDateTime> readAt);
    // Shows the app's kept list when it is fresh; whether it was.
    bool publishKept(const ASCCredentials &credentials, const QString &appID);
    void setApps(QList<ASCApp> apps);
    // A newer read of the account's app list (another screen's, the tray's check): the picker
    // follows it; the app shown gone, the first listed is shown.
    void followApps(const QList<ASCApp> &apps);
    void setReviews(QList<CustomerReview> reviews);
    void setLoadingReviews(bool loading);
    void setLoadingMore(bool loading);
    void setPaging(std::optional<QUrl> next, std::optional<qint64> total);
    void appendReviews(CustomerReviewList page);
    void setAppsState(AppsState state);
    // `of`: the reply write the line is of, whose review statusMessage() names while another is selected.
    void setStatus(std::optional<QString> message, bool retryable, const ReplyWrite *of = nullptr);

    Options m_options;
    QList<ASCApp> m_apps;
    std::optional<QString> m_selectedAppID;
    QList<CustomerReview> m_reviews;
    std::optional<QString> m_selectedReviewID;
    Filter m_filter = Filter::all;
    bool m_isLoadingReviews = false;
    AppsState m_appsState = AppsState::idle;
    std::optional<QString> m_reviewsAppID;
    std::optional<QUrl> m_nextReviews;
    std::optional<qint64> m_reviewTotal;
    bool m_isLoadingMore = false;
    std::optional<QString> m_statusMessage;
    std::optional<QString> m_statusReviewID;   // the review of the reply write the line is of
    QString m_statusReviewName;                // and how it is named (ReplyWrite::named)
    bool m_retryable = false;
    FailedAgain m_failedAgain;
    std::optional<ASCCredentials> m_credentials;   // those the shown list was read with
    std::optional<ASCCredentials> m_listedFor;     // those the app list shown was read with
    quint64 m_reviewGeneration = 0;
    quint64 m_appsGeneration = 0;
    quint64 m_accountGeneration = 0;   // bumped by clear(): the credentials in use changed
    QSet<QString> m_readingFirst;        // the reviews whose reply press reads before it may write
    std::unique_ptr<ASCService> m_service;
    // The account's reply writes not known to be made (kept for the process, every visit and account change).
    UnansweredWrite::Unsettled unsettled(const ASCCredentials &credentials) const;
    // The lines of replies to the listed reviews that went unanswered and are
    // watched, found or ran out (or kept from before the last quit): what a visit says.
    // Only the app shown's; those the list just read found made come first (findHeldReplies).
    // A reply to a review of the app shown that the list doesn't hold (past the pages loaded, or
    // kept from before the last quit) is said too, named by the review's title and author as the
    // write's record holds them; one kept without its app isn't known to be the app's, and isn't.
    // At most UnansweredWrite::heldLinesShown of them, the rest counted.
    std::optional<QString> heldRepliesMessage(const ASCCredentials &credentials) const;
    // The line says heldRepliesMessage when it says nothing else, or its own earlier line.
    void sayHeldReplies(const ASCCredentials &credentials);
    std::optional<QString> m_heldLine;   // the line of heldRepliesMessage on show, which a newer one replaces
    // A reply write not confirmed (out, watched, or kept from before the last quit) that the list just
    // read shows made is found, and its line ("Your reply to “Great app” by sam in Tide Chart was posted
    // after all: …") is said once among the held replies' lines, until the next load.
    void findHeldReplies(const ASCCredentials &credentials);
    QStringList m_foundLines;
    // How the lines name a reply write of the app shown ("“Great app” by sam in Tide Chart"): by the
    // review as listed, else by the detail kept with its write (a record of the app shown only).
    // Empty: no reply write of the app shown.
    QString heldReplyName(const QString &key, const QJsonObject &detail, const QString &item) const;
    static bool isReplyKey(const QString &key);   // "reply:<review>", "removal:<response>"
    // How a line names a review the list doesn't hold, by the detail kept with its write.
    static QString unlistedName(const QJsonObject &detail);
};
