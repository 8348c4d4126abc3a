// What the crashes screen reads of the "App Crashes" report on a later load:
// a report instance never changes once made, so the instances read whole
// before (kept in the account's archive) are not read again, for the account
// that read them.
#include "CrashFixture.h"

#include "connect/KeptAnswers.h"
#include "store/AccountArchive.h"
#include "support/FixedClock.h"
#include "support/Temp.h"

#include <gtest/gtest.h>

namespace crashinstances {

// Days are numbered from 1: day k is 1 April 2024 plus k days.
QDate dayOf(int k) { return QDate(2024, 4, 1).addDays(k); }
QString instanceOf(int k) { return QStringLiteral("d%1").arg(k); }

// One app, Focus, with one build of version 2.1 and no signatures, and its
// "App Crashes" report: the instance of day k holds k crashes of 2.1 that day
// (and 3 of 1.0). The thirtieth instance also holds a late row of day 1:
// 1,000 crashes of 2.1, counted only while day 1 is among the newest 30 days
// the rows name.
struct InstanceAccount {
    AscFakeServer asc;
    AnalyticsReportsFake focus{asc, QStringLiteral("app1")};
    TestDefaults store;
    TempFolder folder;
    int archives = 0;
    std::unique_ptr<AccountArchive> archive = nextArchive();
    Notifier notifier{QDBusConnection::sessionBus(), QStringLiteral("org.example.NoNotifications")};
    FixedClock clock{QDateTime(QDate(2024, 5, 5), QTime(12, 0), QTimeZone::utc())};
    ASCCredentials credentials = testCredentials();
    QList<std::pair<QString, QString>> made;   // newest first

    // An archive of a file of its own: nothing read before.
    std::unique_ptr<AccountArchive> nextArchive() {
        return std::make_unique<AccountArchive>(folder.path(QStringLiteral("answers%1.sqlite").arg(++archives)));
    }

    explicit InstanceAccount(int days) {
        credentials.lease = AccountLease::issue();
        asc.on("GET", "/v1/apps", FakeServer::json(jsonList({appItem("app1", "Focus")})));
        builds({"2.1"});
        asc.setFallback([](const FakeServer::Request &) { return FakeServer::json("{}", 404); });   // no signatures
        focus.request();
        focus.reports({{"c1", "App Crashes"}});
        for (int k = 1; k <= days; ++k) newDay();
    }

    // The app's builds, "b1" …, one of each version, newest first.
    void builds(const QStringList &versions) {
        QList<std::tuple<QString, QString, QString>> list;
        for (qsizetype i = 0; i < versions.size(); ++i)
            list.append({QStringLiteral("b%1").arg(i + 1), versions[i], QStringLiteral("2024-05-0%1T10:00:00Z").arg(5 - i)});
        asc.on("GET", "/v1/builds", FakeServer::json(crashfixture::buildList(list)));
    }

    static FakeServer::Response dayFile(int k) {
        const QString day = dayOf(k).toString(Qt::ISODate);
        QList<QStringList> lines{crashfixture::crashHeader, crashfixture::crashRow(day, "2.1", QString::number(k)),
                                 crashfixture::crashRow(day, "1.0", "3")};
        if (k == 30) lines.append(crashfixture::crashRow(dayOf(1).toString(Qt::ISODate), "2.1", "1000"));
        return segmentFile(lines);
    }

    // App Store Connect makes the next day's instance: its file, or the
    // answers its files get in turn (the last one stays).
    void newDay(QList<QList<FakeServer::Response>> files = {}) {
        const int k = int(made.size()) + 1;
        if (files.isEmpty()) files = {{dayFile(k)}};
        made.prepend({instanceOf(k), dayOf(k).toString(Qt::ISODate)});
        QList<FakeServer::Response> first;
        for (const auto &answers : std::as_const(files)) first.append(answers.first());
        focus.segments(instanceOf(k), first);
        for (qsizetype i = 0; i < files.size(); ++i)
            focus.files.on("GET", "/files/" + instanceOf(k).toUtf8() + "/" + QByteArray::number(i) + ".gz", files[i]);
        focus.instances("c1", made);
    }

    // A load of a screen made anew (Refresh when `force`) with `account`:
    // each build's figure by version, none when it couldn't be read.
    QMap<QString, std::optional<qint64>> load(bool force = false, std::optional<ASCCredentials> account = std::nullopt) {
        asc.clear();
        focus.files.clear();
        CrashesModel model(CrashesModel::Options{asc.url(), true, &store.defaults, &notifier, &clock, archive.get()});
        awaitSync(model.load(account.value_or(credentials), force));
        EXPECT_EQ(model.status(), CrashesModel::Status::ok);
        QMap<QString, std::optional<qint64>> figures;
        for (const auto &row : model.rows()) figures.insert(row.build.versionString, row.crashes);
        return figures;
    }
    // A load after the hour the screen holds what it read: the builds and the report's lists are asked again.
    QMap<QString, std::optional<qint64>> loadLater() {
        clock.advance(CrashesModel::holdSeconds + 1);
        return load();
    }

    // The instances whose segment lists were asked for, and whose files were downloaded.
    QStringList segmentListsAsked() const {
        QStringList instances;
        for (const auto &request : asc.requests())
            if (request.path.startsWith("/v1/analyticsReportInstances/")) instances.append(QString::fromUtf8(request.path.split('/').value(3)));
        return instances;
    }
    QStringList filesAsked() const {
        QStringList instances;
        for (const auto &request : focus.files.requests()) instances.append(QString::fromUtf8(request.path.split('/').value(2)));
        return instances;
    }
    int asked(const QByteArray &path) const {
        int count = 0;
        for (const auto &request : asc.requests()) count += request.path == path;
        return count;
    }
};

QStringList instances(int from, int to) {
    QStringList list;
    for (int k = to; k >= from; --k) list.append(instanceOf(k));
    return list;
}

// The sum of k crashes a day over days `from` to `to`.
qint64 daysSum(int from, int to) { return qint64(from + to) * (to - from + 1) / 2; }

using Figures = QMap<QString, std::optional<qint64>>;

}

using crashinstances::InstanceAccount;
using crashinstances::Figures;

// Thirty daily instances are read once. A load after the hour the screen
// holds what it read, when a new day's instance came, asks App Store Connect for the
// builds, the report and its instances again, but for the segments of the new
// instance only; day 1 then falls out of the newest 30 days, and with it the
// late row the thirtieth instance holds, exactly as when every segment is
// read anew. Refresh reads the builds afresh and no instance again.
TEST(CrashInstances, ALaterLoadReadsTheSegmentsOfNewInstancesOnly) {
    InstanceAccount account(30);
    EXPECT_EQ(account.load(), (Figures{{"2.1", crashinstances::daysSum(1, 30) + 1000}}));
    EXPECT_EQ(account.segmentListsAsked(), crashinstances::instances(1, 30));
    EXPECT_EQ(account.filesAsked(), crashinstances::instances(1, 30));

    account.newDay();
    const Figures window{{"2.1", crashinstances::daysSum(2, 31)}};
    EXPECT_EQ(account.loadLater(), window);
    EXPECT_EQ(account.segmentListsAsked(), QStringList{"d31"});
    EXPECT_EQ(account.filesAsked(), QStringList{"d31"});
    EXPECT_EQ(account.asked("/v1/builds"), 1);
    EXPECT_EQ(account.asked("/v1/analyticsReports/c1/instances"), 1);

    EXPECT_EQ(account.load(true), window);   // Refresh
    EXPECT_EQ(account.asked("/v1/builds"), 1);
    EXPECT_EQ(account.asked("/v1/analyticsReports/c1/instances"), 1);
    EXPECT_TRUE(account.segmentListsAsked().isEmpty());
    EXPECT_TRUE(account.filesAsked().isEmpty());

    // A read of every segment, as by a run that kept nothing, gives the same figures.
    KeptAnswers::forgetAll();
    account.archive = account.nextArchive();
    EXPECT_EQ(account.load(true), window);
    EXPECT_EQ(account.filesAsked(), crashinstances::instances(2, 31));
}

// Another key on the same address is given nothing the first read: every
// instance is read again. The same account signed in anew (a restart, its
// lease replaced) reads none again; once its records are forgotten (its
// credentials replaced), it reads every instance again.
TEST(CrashInstances, AnotherAccountReadsEveryInstance) {
    InstanceAccount account(4);
    const Figures figures{{"2.1", crashinstances::daysSum(1, 4)}};
    EXPECT_EQ(account.load(), figures);
    const ASCCredentials first = account.credentials;
    auto otherKey = first;
    otherKey.keyID = QStringLiteral("7QW2ZK9P1M");
    otherKey.lease = AccountLease::issue();
    EXPECT_EQ(account.load(true, otherKey), figures);
    EXPECT_EQ(account.filesAsked(), crashinstances::instances(1, 4));

    first.lease.revoke();
    account.credentials = testCredentials();
    account.credentials.lease = AccountLease::issue();
    EXPECT_EQ(account.load(true), figures);
    EXPECT_TRUE(account.filesAsked().isEmpty());

    // Its credentials replaced: the records go, and the lease with them.
    account.archive->forgetAccount(first.accountID());
    account.credentials.lease.revoke();
    account.credentials.lease = AccountLease::issue();
    EXPECT_EQ(account.load(true), figures);
    EXPECT_EQ(account.filesAsked(), crashinstances::instances(1, 4));
    EXPECT_EQ(account.load(true, otherKey), figures);
    EXPECT_TRUE(account.filesAsked().isEmpty()) << "the other account's records stay";
}

// An instance whose second file couldn't be downloaded, its first read and
// added, is not kept: the load shows no figure, and the next one reads that
// instance whole again (and no other), then shows the figure a whole read gives.
TEST(CrashInstances, AnInstanceReadPartWayIsReadAgainNextTime) {
    InstanceAccount account(3);
    const QString day = crashinstances::dayOf(4).toString(Qt::ISODate);
    account.newDay({{segmentFile({crashfixture::crashHeader, crashfixture::crashRow(day, "2.1", "4")})},
                    {FakeServer::text("", 500), segmentFile({crashfixture::crashHeader, crashfixture::crashRow(day, "2.1", "40")})}});
    EXPECT_EQ(account.load(), (Figures{{"2.1", std::nullopt}}));
    EXPECT_EQ(account.filesAsked(), (QStringList{"d4", "d4", "d3", "d2", "d1"}));

    EXPECT_EQ(account.loadLater(), (Figures{{"2.1", crashinstances::daysSum(1, 3) + 44}}));
    EXPECT_EQ(account.segmentListsAsked(), QStringList{"d4"});
    EXPECT_EQ(account.filesAsked(), (QStringList{"d4", "d4"}));
    EXPECT_EQ(account.load(true), (Figures{{"2.1", crashinstances::daysSum(1, 3) + 44}}));
    EXPECT_TRUE(account.filesAsked().isEmpty());
}

// Every version an instance's rows name is kept: once a build of another
// version is listed, its figure comes from the instances read before, and
// equals a whole read.
TEST(CrashInstances, ANewBuildsVersionIsTakenFromTheInstancesReadBefore) {
    InstanceAccount account(3);
    EXPECT_EQ(account.load(), (Figures{{"2.1", crashinstances::daysSum(1, 3)}}));
    account.builds({"1.0", "2.1"});
    const Figures both{{"1.0", 9}, {"2.1", crashinstances::daysSum(1, 3)}};
    EXPECT_EQ(account.loadLater(), both);
    EXPECT_TRUE(account.filesAsked().isEmpty());
    account.archive = account.nextArchive();
    EXPECT_EQ(account.load(true), both);
    EXPECT_EQ(account.filesAsked(), crashinstances::instances(1, 3));
}
