#include "dashboard/LiveStatsChecks.h"

#include "connect/ASCError.h"
#include "connect/ASCService.h"
#include "dashboard/DashboardKeys.h"
#include "platform/Defaults.h"
#include "ui/LiveStatsModel.h"
#include "ui/UIKeys.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QSet>

namespace LiveStatsChecks {

namespace {

Defaults &defaultsOrShared(Defaults *defaults) { return defaults ? *defaults : Defaults::shared(); }

// Anything but the account's array of strings reads as an empty record.
QStringList readSeen(const Defaults &defaults, const QString &account) {
    if (!AccountRecord::belongsTo(defaults, DashboardKeys::seenReviewIDs, account)) return {};
    const QJsonValue stored = defaults.value(DashboardKeys::seenReviewIDs);
    if (!stored.isArray()) return {};
    QStringList ids;
    for (const auto &item : stored.toArray()) {
        if (!item.isString()) return {};
        ids.append(item.toString());
    }
    return ids;
}

// Anything but the account's object whose values are all strings reads as an empty record.
QJsonObject readStates(const Defaults &defaults, const QString &account) {
    if (!AccountRecord::belongsTo(defaults, DashboardKeys::lastVersionStates, account)) return {};
    const QJsonValue stored = defaults.value(DashboardKeys::lastVersionStates);
    if (!stored.isObject()) return {};
    const QJsonObject states = stored.toObject();
    for (auto it = states.begin(); it != states.end(); ++it) {
        if (!it->isString()) return {};
    }
    return states;
}

// A failed request is compared again at the next refresh; a cancelled one
// means the service is gone, and so is the check.
void skipUnlessCancelled(const ASCError &error) {
    if (error.kind() == ASCError::Kind::cancelled) throw error;
}

}

QCoro::Task<QList<ASCApp>> appsOrNone(ASCService &service, ASCCredentials credentials) {
    try {
        co_return co_await service.listApps(credentials);
    } catch (const ASCError &error) {
        skipUnlessCancelled(error);
        co_return QList<ASCApp>{};
    }
}

namespace {

// The caller's list, else one of the check's own.
QCoro::Task<QList<ASCApp>> appsOf(ASCService &service, ASCCredentials credentials, std::optional<QList<ASCApp>> listed) {
    if (listed) co_return std::move(*listed);
    auto listing = appsOrNone(service, std::move(credentials));
    co_return co_await std::move(listing);
}

}

QCoro::Task<QList<NewReview>> checkNewReviews(LiveStatsModel &model, ASCService &service, ASCCredentials credentials, Defaults *defaults,
                                              std::optional<QList<ASCApp>> listed, AccountRecord::StillCurrent stillCurrent) {
    if (!defaultsOrShared(defaults).read(UIKeys::notifyReviews)) co_return {};
    QPointer<LiveStatsModel> target(&model);
    const QString account = credentials.accountID();
    auto listing = appsOf(service, credentials, std::move(listed));
    const QList<ASCApp> apps = co_await std::move(listing);
    if (!AccountRecord::holds(stillCurrent)) co_return {};

    const QStringList previous = readSeen(defaultsOrShared(defaults), account);
    const bool firstRun = previous.isEmpty();
    QSet<QString> seen(previous.begin(), previous.end());
    QStringList current;   // every id of this check, oldest app's newest first
    QSet<QString> currentSet;
    QList<NewReview> fresh;
    for (const auto &app : apps) {
        QList<CustomerReview> reviews;
        try {
            reviews = co_await service.fetchReviews(app.id, credentials, reviewsPerApp);
        } catch (const ASCError &error) {
            skipUnlessCancelled(error);
            continue;
        }
        if (!AccountRecord::holds(stillCurrent)) co_return {};
        for (const auto &review : reviews) {
            if (!currentSet.contains(review.id)) {
                currentSet.insert(review.id);
                current.append(review.id);
            }
            if (seen.contains(review.id)) continue;
            seen.insert(review.id);
            fresh.append({app.name, review});
        }
    }

    // Older ids first, then those of this check, trimmed from the front: the
    // ids the next check will see again are never dropped.
    QStringList record;
    for (const auto &id : previous) {
        if (!currentSet.contains(id)) record.append(id);
    }
    record.append(current);
    if (record.size() > DashboardKeys::seenReviewCap) record = record.mid(record.size() - DashboardKeys::seenReviewCap);
    Defaults &store = defaultsOrShared(defaults);
    AccountRecord::write(store, DashboardKeys::seenReviewIDs, account,
                         [&] { store.setValue(DashboardKeys::seenReviewIDs, QJsonArray::fromStringList(record)); });

    if (firstRun || !target) co_return {};
    target->setNewReviewCount(target->newReviewCount() + int(fresh.size()));
    co_return fresh;
}

QCoro::Task<QList<VersionStateChange>> checkSubmissionStates(LiveStatsModel &model, ASCService &service, ASCCredentials credentials,
                                                             Defaults *defaults, std::optional<QList<ASCApp>> listed,
                                                             AccountRecord::StillCurrent stillCurrent) {
    if (!defaultsOrShared(defaults).read(UIKeys::notifySubmissions)) co_return {};
    QPointer<LiveStatsModel> target(&model);
    const QString account = credentials.accountID();
    auto listing = appsOf(service, credentials, std::move(listed));
    const QList<ASCApp> apps = co_await std::move(listing);
    if (!AccountRecord::holds(stillCurrent)) co_return {};

    QJsonObject states = readStates(defaultsOrShared(defaults), account);
    const bool firstRun = states.isEmpty();
    QList<VersionStateChange> changes;
    for (const auto &app : apps) {
        QList<AppStoreVersionInfo> versions;
        try {
            versions = co_await service.fetchVersions(app.id, credentials, versionsPerApp);
        } catch (const ASCError &error) {
            skipUnlessCancelled(error);
            continue;
        }
        if (!AccountRecord::holds(stillCurrent)) co_return {};
        for (const auto &version : versions) {
            const QString key = app.id + QLatin1Char(':') + version.id;
            const auto stored = states.constFind(key);
            if (stored != states.constEnd() && stored->toString() != version.state)
                changes.append({app.name, version.versionString, stored->toString(), version.state});
            states.insert(key, version.state);
        }
    }
    Defaults &store = defaultsOrShared(defaults);
    AccountRecord::write(store, DashboardKeys::lastVersionStates, account,
                         [&] { store.setValue(DashboardKeys::lastVersionStates, states); });

    if (firstRun || !target) co_return {};
    target->setStateChangeCount(target->stateChangeCount() + int(changes.size()));
    co_return changes;
}

}
