#include "dashboard/LiveStatsChecks.h"

#include "connect/ASCError.h"
#include "connect/ASCService.h"
#include "dashboard/DashboardKeys.h"
#include "dashboard/LiveStatsSeen.h"
#include "platform/Bounded.h"
#include "platform/Defaults.h"
#include "ui/LiveStatsModel.h"
#include "ui/UIKeys.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QSet>

#include <algorithm>

namespace LiveStatsChecks {

namespace {

Defaults &defaultsOrShared(Defaults *defaults) { return defaults ? *defaults : Defaults::shared(); }

// A failed request is compared again at the next refresh; a cancelled one
// means the service is gone, and so is the check; one refused for too many
// requests ends the check, so no further app is asked.
void skipUnlessFinal(const ASCError &error) {
    if (error.kind() == ASCError::Kind::cancelled || error.isRateLimited()) throw error;
}

}

QCoro::Task<Account> listAccount(ASCService &service, ASCCredentials credentials, bool reusing) {
    Account account;
    try {
        auto listing = reusing ? service.listAppsReusing(credentials) : service.listApps(credentials);
        account.apps = co_await std::move(listing);
        account.listed = true;
    } catch (const ASCError &error) {
        skipUnlessFinal(error);
        account.listingError = error.description();
    }
    co_return account;
}

qsizetype seenReviewsKept(qsizetype appsRead) { return DashboardKeys::seenReviewCap + reviewsPerApp * appsRead; }

namespace {

// The caller's account, else one with a list of the check's own.
QCoro::Task<Account> accountOf(ASCService &service, ASCCredentials credentials, std::optional<Account> known) {
    if (known) co_return std::move(*known);
    auto listing = listAccount(service, std::move(credentials));
    co_return co_await std::move(listing);
}

// The apps a paused check of this kind and account left unread: the next check reads them first.
QHash<QString, QStringList> &leftUnread() {
    static QHash<QString, QStringList> left;
    return left;
}

// Each app's newest `limit` items: from what the caller holds, else asked
// for, appsAtOnce apps at a time, while the hour's allowance allows; none
// where the request failed or the walk paused before the app.
// The walk's report of the lists read (those of `lists`), the apps that failed and where it paused.
template <class T>
void reportWalk(Walk *walk, const QList<ASCApp> &apps, const QList<std::optional<QList<T>>> &lists, int reached,
                const QHash<qsizetype, QString> &failed, const std::optional<QDateTime> &paused, int leftAtPause) {
    if (!walk) return;
    walk->walked = true;
    walk->read = reached;
    walk->checked = int(std::count_if(lists.begin(), lists.end(), [](const auto &list) { return list.has_value(); }));
    walk->total = int(apps.size());
    walk->pausedUntil = paused;
    walk->leftAtPause = paused ? leftAtPause : -1;
    walk->checkedApps.clear();
    walk->failedApps.clear();
    walk->failureOf.clear();
    for (qsizetype i = 0; i < apps.size(); ++i) {
        if (lists[i]) {
            walk->checkedApps.insert(apps[i].id);
        } else if (const auto why = failed.constFind(i); why != failed.constEnd()) {
            walk->failedApps.append(apps[i]);
            walk->failureOf.insert(apps[i].id, *why);
        }
    }
}

template <class T, class Fetch>
QCoro::Task<QList<std::optional<QList<T>>>> perApp(ASCService &service, const ASCCredentials &credentials, QString walkKey,
                                                   QList<ASCApp> apps, const QHash<QString, QList<T>> &held, int limit, Fetch fetch,
                                                   Walk *walk, RequestAllowance::Priority priority, bool *whole,
                                                   const std::optional<Account::Walked> &walked) {
    QList<std::optional<QList<T>>> lists(apps.size());
    if (walked) {
        // The caller's walk read the apps already (readApps): nothing is asked here.
        QHash<qsizetype, QString> failed;
        int reached = 0;
        bool paused = false;
        for (qsizetype i = 0; i < apps.size(); ++i) {
            const QString &id = apps[i].id;
            if (const auto kept = held.constFind(id); kept != held.constEnd()) {
                lists[i] = kept->mid(0, limit);
                ++reached;
            } else if (const auto why = walked->failed.constFind(id); why != walked->failed.constEnd()) {
                failed.insert(i, *why);
                ++reached;
            } else if (walked->left.contains(id)) {
                paused = true;
            }
        }
        const std::optional<QDateTime> pausedUntil = paused ? walked->pausedUntil : std::nullopt;
        *whole = !pausedUntil;
        reportWalk(walk, apps, lists, reached, failed, pausedUntil, walked->leftAtPause);
        co_return lists;
    }
    // Those left unread last time first, in the order they were left, then the others in the account's.
    const QStringList left = leftUnread().take(walkKey);
    QHash<QString, qsizetype> indexOf;
    for (qsizetype i = 0; i < apps.size(); ++i) indexOf.insert(apps[i].id, i);
    QList<qsizetype> order;
    QSet<qsizetype> first;
    for (const QString &id : left) {
        const auto found = indexOf.constFind(id);
        if (found == indexOf.constEnd() || first.contains(*found)) continue;
        order.append(*found);
        first.insert(*found);
    }
    for (qsizetype i = 0; i < apps.size(); ++i)
        if (!first.contains(i)) order.append(i);
    std::optional<QDateTime> paused;
    int leftAtPause = -1;
    // A refusal for too many requests ends the walk: no further app is asked, and the
    // walk says what it read before it (the apps that failed for other reasons among it).
    std::optional<ASCError> refused;
    QSet<qsizetype> reached;
    QHash<qsizetype, QString> failed;
    auto reading = Bounded::forEach(order.size(), appsAtOnce, [&](qsizetype step) -> QCoro::Task<bool> {
        if (paused || refused) co_return false;
        const qsizetype index = order[step];
        const QString id = apps[index].id;
        if (const auto kept = held.constFind(id); kept != held.constEnd()) {
            lists[index] = kept->mid(0, limit);
            reached.insert(index);
            co_return true;
        }
        if (const auto turn = service.walkTurn(credentials, 1, priority); !turn) {
            paused = turn.from;
            leftAtPause = turn.left;
            co_return false;
        }
        reached.insert(index);
        try {
            auto fetching = fetch(id);
            lists[index] = co_await std::move(fetching);
        } catch (const ASCError &error) {
            // Compared again at the next refresh; a service that went away ends the check at
            // once, a refusal for too many requests once the walk is said (no further app is asked).
            if (error.isRateLimited()) {
                if (!refused) refused = error;
                co_return false;
            }
            skipUnlessFinal(error);
            failed.insert(index, error.description());
        }
        co_return true;
    });
    co_await std::move(reading);
    if (paused) {
        QStringList unread;
        for (const qsizetype index : std::as_const(order))
            if (!reached.contains(index)) unread.append(apps[index].id);
        leftUnread().insert(walkKey, unread);
    }
    *whole = !paused;
    reportWalk(walk, apps, lists, int(reached.size()), failed, paused, leftAtPause);
    if (refused) throw *refused;
    co_return lists;
}

// The app's newest versionsPerApp versions, read anew (a check looks at what
// App Store Connect lists now) as Home and Submissions read them, and kept
// for them: a Submissions visit a moment later asks nothing again.
QCoro::Task<QList<AppStoreVersionInfo>> newestVersions(ASCService &service, QString appID, ASCCredentials credentials) {
    auto reading = service.fetchVersionsReusing(std::move(appID), std::move(credentials), true);
    co_return (co_await std::move(reading)).mid(0, versionsPerApp);
}

template <class T>
struct AccountLists {
    QList<ASCApp> apps;
    QList<std::optional<QList<T>>> lists;   // one per app, none where the request failed
    bool listed = false;                    // Account::listed
    bool whole = false;                     // every app was read or asked for: the walk didn't pause
};

// The account's apps and each app's newest `limit` items, or nothing once the
// account the check started for is no longer current.
template <class T, class Fetch>
QCoro::Task<std::optional<AccountLists<T>>> readAccount(ASCService &service, ASCCredentials credentials, std::optional<Account> known,
                                                        QHash<QString, QList<T>> Account::*held,
                                                        std::optional<Account::Walked> Account::*walked, int limit, Fetch fetch,
                                                        QString kind, Walk *walk, RequestAllowance::Priority priority) {
    const AccountLease lease = credentials.lease;
    auto reading = accountOf(service, credentials, std::move(known));
    Account account = co_await std::move(reading);
    if (lease.isRevoked()) co_return std::nullopt;
    const QString walkKey = kind + u'\n' + service.baseUrl().toString() + u'\n' + credentials.accountID();
    bool whole = false;
    auto fetching = perApp<T>(service, credentials, walkKey, account.apps, account.*held, limit, std::move(fetch), walk, priority, &whole,
                              account.*walked);
    auto lists = co_await std::move(fetching);
    if (lease.isRevoked()) co_return std::nullopt;
    co_return AccountLists<T>{std::move(account.apps), std::move(lists), account.listed, whole};
}

// The apps whose news this check tells: those a check of the account has read
// before (`kept`). An account whose records were kept without that list
// counts, when its check ran before, the apps whose listed items its record
// holds (only a read put them there); any other app is read for the first
// time, and its items are recorded silently.
template <class T, class Held>
QSet<QString> appsReadBefore(const std::optional<QSet<QString>> &kept, bool checkedBefore, const AccountLists<T> &read, Held held) {
    if (kept) return *kept;
    QSet<QString> apps;
    if (!checkedBefore) return apps;
    for (qsizetype i = 0; i < read.apps.size(); ++i) {
        const ASCApp &app = read.apps[i];
        if (read.lists[i] && std::any_of(read.lists[i]->begin(), read.lists[i]->end(), [&](const T &item) { return held(app, item); }))
            apps.insert(app.id);
    }
    return apps;
}

// The apps read once this check is kept: those read before that the account
// still lists (all of them when its list wasn't read), and those read now.
// None, so the records stay as they are, when the account has no such list
// yet and nothing was read.
template <class T>
std::optional<QStringList> appsReadAfter(const std::optional<QSet<QString>> &kept, const QSet<QString> &before, const AccountLists<T> &read) {
    if (!kept && std::none_of(read.lists.begin(), read.lists.end(), [](const auto &list) { return list.has_value(); })) return std::nullopt;
    QSet<QString> after;
    QSet<QString> listed;
    for (const ASCApp &app : read.apps) listed.insert(app.id);
    for (const QString &id : before)
        if (!read.listed || listed.contains(id)) after.insert(id);
    for (qsizetype i = 0; i < read.apps.size(); ++i)
        if (read.lists[i]) after.insert(read.apps[i].id);
    QStringList apps(after.begin(), after.end());
    apps.sort();
    return apps;
}

// From when a review of an app the record holds nothing of is news: made
// since the account's reviews were last read (the latest time kept of an app
// read before) less reviewsListedLate, else (a record kept without times)
// after the newest of the listed reviews it holds. None for a first check or
// a damaged record: nothing of the account is known then.
std::optional<QDateTime> accountNewsSince(const QSet<QString> &readBefore, const QHash<QString, QDateTime> &readAt,
                                          const QList<std::optional<QList<CustomerReview>>> &lists, const QSet<QString> &recorded) {
    std::optional<QDateTime> last;
    for (const QString &app : readBefore)
        if (const auto read = readAt.constFind(app); read != readAt.constEnd() && (!last || *read > *last)) last = *read;
    if (last) return last->addSecs(-std::chrono::seconds(reviewsListedLate).count());
    if (readBefore.isEmpty()) return std::nullopt;
    for (const auto &list : lists) {
        if (!list) continue;
        for (const auto &review : *list)
            if (recorded.contains(review.id) && (!last || review.createdDate > *last)) last = review.createdDate;
    }
    return last;
}

// Which of an app's listed reviews the record doesn't hold are news. An app
// read before (appsReadBefore: listed among the apps read, or, in a record
// kept without that list, an app whose listed reviews it holds) tells every
// one, however long ago it was made: App Store Connect may list a review days
// after it was written, and an app that had no review yet tells its first.
// Of any other app (its first read: an app whose earlier reads failed, one a
// pause left, one that newly appeared; in a record kept without the list, an
// app none of whose listed reviews it holds) only those made since the
// account was last read are news (accountNewsSince), so a first read never
// tells the app's history; with nothing known, none is.
struct NewsRule {
    bool all = false;
    std::optional<QDateTime> since;
    bool tells(const CustomerReview &review) const { return all || (since && review.createdDate > *since); }
};

NewsRule newsRule(const QString &appID, const QSet<QString> &readBefore, const std::optional<QDateTime> &since) {
    if (readBefore.contains(appID)) return {true, std::nullopt};
    return {false, since};
}

}

QCoro::Task<QList<NewReview>> checkNewReviews(LiveStatsModel &model, ASCService &service, ASCCredentials credentials, Defaults *defaults,
                                              std::optional<Account> known, Walk *walk, RequestAllowance::Priority priority) {
    if (!defaultsOrShared(defaults).read(UIKeys::notifyReviews)) co_return {};
    QPointer<LiveStatsModel> target(&model);
    const QString accountID = credentials.accountID();
    // The apps' last read, taken before they are read (the caller's lists were read a moment
    // earlier: reviewsListedLate covers it): a review made after it that this check doesn't list
    // is news at the next read.
    const QDateTime readTime = service.clock().now();
    auto reading = readAccount<CustomerReview>(
        service, credentials, std::move(known), &Account::reviews, &Account::reviewsWalked, reviewsPerApp,
        [&service, credentials](const QString &id) { return service.fetchReviews(id, credentials, reviewsPerApp); },
        QStringLiteral("reviews"), walk, priority);
    const auto read = co_await std::move(reading);
    if (!read) co_return {};
    const auto &[apps, lists, listed, whole] = *read;

    Defaults &store = defaultsOrShared(defaults);
    const QStringList previous = LiveStatsSeen::reviewIDs(store, accountID);
    const bool firstRun = !LiveStatsSeen::hasCheckedReviews(store, accountID);
    const QSet<QString> recorded(previous.begin(), previous.end());
    QSet<QString> seen = recorded;
    const auto kept = LiveStatsSeen::appsWithReviewsRead(store, accountID);
    const QSet<QString> readBefore =
        appsReadBefore(kept, !firstRun, *read, [&seen](const ASCApp &, const CustomerReview &review) { return seen.contains(review.id); });
    const QHash<QString, QDateTime> readAtBefore = LiveStatsSeen::reviewsReadAt(store, accountID);
    QStringList current;   // every id of this check, oldest app's newest first
    QSet<QString> currentSet;
    QList<NewReview> fresh;
    const auto since = accountNewsSince(readBefore, readAtBefore, lists, recorded);
    for (qsizetype i = 0; i < apps.size(); ++i) {
        const ASCApp &app = apps[i];
        if (!lists[i]) continue;   // compared again at the next refresh
        const NewsRule rule = newsRule(app.id, readBefore, since);
        for (const auto &review : *lists[i]) {
            if (!currentSet.contains(review.id)) {
                currentSet.insert(review.id);
                current.append(review.id);
            }
            if (seen.contains(review.id)) continue;
            seen.insert(review.id);
            if (rule.tells(review)) fresh.append({app.name, review});
        }
    }

    // Older ids first, then those of this check, trimmed from the front to
    // room for every app read (seenReviewsKept): the ids the next check will
    // see again, of the apps read now and of those read before, are never
    // dropped, however many apps the account has.
    QStringList record;
    for (const auto &id : previous) {
        if (!currentSet.contains(id)) record.append(id);
    }
    record.append(current);
    const auto appsRead = appsReadAfter(kept, readBefore, *read);
    const qsizetype room = seenReviewsKept(std::max(appsRead ? appsRead->size() : readBefore.size(), apps.size()));
    if (record.size() > room) record = record.mid(record.size() - room);
    // The apps read now were read at readTime; the others keep their time.
    QHash<QString, QDateTime> readAt;
    for (const QString &id : appsRead.value_or(QStringList{}))
        if (readAtBefore.contains(id)) readAt.insert(id, readAtBefore.value(id));
    for (qsizetype i = 0; i < apps.size(); ++i)
        if (lists[i]) readAt.insert(apps[i].id, readTime);
    // Checked from now on once a check has read the account's app list and
    // gone over every app.
    std::function<bool()> keep = [defaults, credentials, record, checked = !firstRun || (listed && whole), appsRead, readAt] {
        return LiveStatsSeen::writeReviewIDs(defaultsOrShared(defaults), credentials, record, checked, appsRead, readAt);
    };
    if (walk && walk->keepsSeenLater) walk->keepSeen = std::move(keep);
    else if (!keep()) co_return {};

    if (!target || (firstRun && fresh.isEmpty())) co_return {};
    target->setNewReviewCount(target->newReviewCount() + int(fresh.size()));
    co_return fresh;
}

QCoro::Task<QList<VersionStateChange>> checkSubmissionStates(LiveStatsModel &model, ASCService &service, ASCCredentials credentials,
                                                             Defaults *defaults, std::optional<Account> known, Walk *walk,
                                                             RequestAllowance::Priority priority) {
    if (!defaultsOrShared(defaults).read(UIKeys::notifySubmissions)) co_return {};
    QPointer<LiveStatsModel> target(&model);
    const QString accountID = credentials.accountID();
    auto reading = readAccount<AppStoreVersionInfo>(
        service, credentials, std::move(known), &Account::versions, &Account::versionsWalked, versionsPerApp,
        [&service, credentials](const QString &id) { return newestVersions(service, id, credentials); },
        QStringLiteral("versions"), walk, priority);
    const auto read = co_await std::move(reading);
    if (!read) co_return {};
    const auto &[apps, lists, listed, whole] = *read;

    Defaults &store = defaultsOrShared(defaults);
    QJsonObject states = LiveStatsSeen::versionStates(store, accountID);
    const bool firstRun = !LiveStatsSeen::hasCheckedVersionStates(store, accountID);
    const auto kept = LiveStatsSeen::appsWithStatesRead(store, accountID);
    const QSet<QString> readBefore =
        appsReadBefore(kept, !firstRun, *read,
                       [&states](const ASCApp &app, const AppStoreVersionInfo &version) { return states.contains(app.id + u':' + version.id); });
    QList<VersionStateChange> changes;
    for (qsizetype i = 0; i < apps.size(); ++i) {
        const ASCApp &app = apps[i];
        if (!lists[i]) continue;
        // An app read for the first time only records its states.
        const bool tells = readBefore.contains(app.id);
        for (const auto &version : *lists[i]) {
            const QString key = app.id + QLatin1Char(':') + version.id;
            const auto stored = states.constFind(key);
            if (tells && stored != states.constEnd() && stored->toString() != version.state)
                changes.append({app.name, version.versionString, stored->toString(), version.state});
            states.insert(key, version.state);
        }
    }
    std::function<bool()> keep = [defaults, credentials, states, checked = !firstRun || (listed && whole),
                                  appsRead = appsReadAfter(kept, readBefore, *read)] {
        return LiveStatsSeen::writeVersionStates(defaultsOrShared(defaults), credentials, states, checked, appsRead);
    };
    if (walk && walk->keepsSeenLater) walk->keepSeen = std::move(keep);
    else if (!keep()) co_return {};

    if (!target || (firstRun && changes.isEmpty())) co_return {};
    target->setStateChangeCount(target->stateChangeCount() + int(changes.size()));
    co_return changes;
}

QCoro::Task<AppsRead> readApps(ASCService &service, ASCCredentials credentials, Account &account, bool reviews, bool versions,
                               QHash<QString, QDateTime> readAt, qint64 keptSeconds, RequestAllowance::Priority priority) {
    const QList<ASCApp> apps = account.apps;
    const QDateTime started = service.clock().now();
    // What each app still needs asked: the lists of the checks on that the caller doesn't hold.
    const auto needs = [&](const ASCApp &app) {
        return std::pair(reviews && !account.reviews.contains(app.id), versions && !account.versions.contains(app.id));
    };
    const auto costOf = [&](const ASCApp &app) {
        const auto [review, version] = needs(app);
        return int(review) + int(version);
    };
    // Never read first, in the account's order; then those read longest ago.
    QList<qsizetype> order;
    for (qsizetype i = 0; i < apps.size(); ++i) order.append(i);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const auto readA = readAt.constFind(apps[a].id), readB = readAt.constFind(apps[b].id);
        if (readA == readAt.constEnd() || readB == readAt.constEnd()) return readA == readAt.constEnd() && readB != readAt.constEnd();
        return *readA < *readB;
    });
    int wholeCost = 0;
    for (const ASCApp &app : apps) wholeCost += costOf(app);
    // The screen in front's read (Home's visit, the first after a start) doesn't spend a short allowance on
    // apps this hour has read already; a backfill (the hourly and the tray's refresh) reads every app anew,
    // those never read and read longest ago first, until its margin.
    const bool short_ = priority == RequestAllowance::Priority::foreground && wholeCost > 0 &&
                        !service.walkTurn(credentials, wholeCost, priority);
    const auto readThisHour = [&](const ASCApp &app) {
        const auto read = readAt.constFind(app.id);
        return read != readAt.constEnd() && *read <= started && read->secsTo(started) < keptSeconds;
    };
    QList<qsizetype> walkOrder;
    int skippedCost = 0;   // of the apps whose read of this hour stands
    for (const qsizetype index : std::as_const(order)) {
        if (!short_ || costOf(apps[index]) == 0 || !readThisHour(apps[index])) walkOrder.append(index);
        else skippedCost += costOf(apps[index]);
    }

    Account::Walked reviewWalk, versionWalk;
    AppsRead end;
    QSet<QString> reached;
    QHash<QString, QList<CustomerReview>> reviewLists;
    QHash<QString, QList<AppStoreVersionInfo>> versionLists;
    std::optional<QDateTime> paused;
    int leftAtPause = -1;
    QList<qsizetype> toWalk = walkOrder;
    const auto readApp = [&](qsizetype step) -> QCoro::Task<bool> {
        if (paused || end.refused) co_return false;
        const ASCApp app = apps[toWalk[step]];
        const auto [review, version] = needs(app);
        if (review || version) {
            if (const auto turn = service.walkTurn(credentials, int(review) + int(version), priority); !turn) {
                paused = turn.from;
                leftAtPause = turn.left;
                co_return false;
            }
        }
        reached.insert(app.id);
        // Both of the app's lists go out at once, as the turn counted them (each is counted as it
        // is sent), and the app's checks are whole before the walk moves on.
        std::optional<QCoro::Task<QList<CustomerReview>>> reviewsRead;
        std::optional<QCoro::Task<QList<AppStoreVersionInfo>>> versionsRead;
        if (review) reviewsRead.emplace(service.fetchReviews(app.id, credentials, reviewsPerApp));
        if (version) versionsRead.emplace(service.fetchVersionsReadSince(app.id, credentials, started));
        for (const bool ofVersions : {false, true}) {
            if (ofVersions ? !version : !review) continue;
            try {
                if (ofVersions) versionLists.insert(app.id, (co_await std::move(*versionsRead)).mid(0, versionsPerApp));
                else reviewLists.insert(app.id, co_await std::move(*reviewsRead));
            } catch (const ASCError &error) {
                if (error.isRateLimited()) {
                    if (!end.refused) {
                        end.refused = error;
                        end.refusedVersions = ofVersions;
                    }
                    co_return false;
                }
                skipUnlessFinal(error);
                (ofVersions ? versionWalk : reviewWalk).failed.insert(app.id, error.description());
            }
        }
        co_return true;
    };
    for (;;) {
        auto reading = Bounded::forEach(toWalk.size(), appsAtOnce, readApp);
        co_await std::move(reading);
        if (!paused || end.refused) break;
        // The turn that paused was asked while other apps' requests were under way, which it counts
        // as maybe not in App Store Connect's count yet; their answers may show they are. Asked again
        // with them all in, the walk goes on with the apps left, or pauses with what is left as it
        // stands. A round that paused before reading any app had none of its own under way: that
        // pause stands.
        if (toWalk.removeIf([&](qsizetype index) { return reached.contains(apps[index].id); }) == 0 || toWalk.isEmpty()) break;
        const auto turn = service.walkTurn(credentials, costOf(apps[toWalk.first()]), priority);
        if (!turn) {
            paused = turn.from;
            leftAtPause = turn.left;
            break;
        }
        paused.reset();
        leftAtPause = -1;
    }
    for (auto it = reviewLists.cbegin(); it != reviewLists.cend(); ++it) account.reviews.insert(it.key(), it.value());
    for (auto it = versionLists.cbegin(); it != versionLists.cend(); ++it) account.versions.insert(it.key(), it.value());
    // The apps this hour read already are read anew once the allowance holds them all.
    if (!paused && !end.refused && skippedCost > 0) {
        if (const auto turn = service.walkTurn(credentials, skippedCost, priority); !turn) {
            paused = turn.from;
            leftAtPause = turn.left;
        }
    }
    if (paused) {
        for (const qsizetype index : std::as_const(order)) {
            const ASCApp &app = apps[index];
            if (reached.contains(app.id)) continue;
            const auto [review, version] = needs(app);
            if (review) reviewWalk.left.insert(app.id);
            if (version) versionWalk.left.insert(app.id);
        }
        reviewWalk.pausedUntil = versionWalk.pausedUntil = paused;
        reviewWalk.leftAtPause = versionWalk.leftAtPause = leftAtPause;
    }
    if (reviews) account.reviewsWalked = std::move(reviewWalk);
    if (versions) account.versionsWalked = std::move(versionWalk);
    co_return end;
}


}
