// The texts and identifiers of the live statistics' notifications.
#include "DashboardFixture.h"

#include "dashboard/DashboardKeys.h"
#include "dashboard/LiveNotifications.h"
#include "support/DefaultLocale.h"

using namespace LiveNotifications;

// Pins down the exact title, body and identifier that the notification builders give for download
// spikes, new reviews and submission changes. The spike check also reads settings: it stays silent
// once the day has been marked for the account, so the test alternates checks and marks on one
// Defaults store, and the order of those steps matters. The review and submission builders get
// their moment and account as arguments, which makes the identifiers' endings predictable. The
// last test repeats all three kinds under a German locale with figures above a thousand.
TEST(LiveNotifications, DownloadSpikes) {
    TempFolder folder;
    Defaults defaults(folder.path(QStringLiteral("d.json")));
    const QString a = QStringLiteral("issuer/A"), b = QStringLiteral("issuer/B");
    struct Case {
        qint64 today;
        double average;
        QString body;   // empty: no notification
    };
    // 6 against 4 is +50% and is told, while 5 against 3.4 is about +47% and isn't. 4 against 1 is
    // +300% yet stays silent, so a high percentage alone isn't enough when installs are few. An
    // average of 0 gives no percentage to state and no notice. The average is shown as a whole
    // number, 2.5 as 2.
    const QList<Case> cases{
        {6, 4, "Today: 6 installs — +50% vs 7-day average (4)"},
        {5, 2.5, "Today: 5 installs — +100% vs 7-day average (2)"},
        {5, 3.4, ""},
        {4, 1, ""},
        {9, 0, ""},
    };
    for (const auto &c : cases) {
        const auto spike = checkDownloadSpike(c.today, c.average, "2026-05-10", a, &defaults);
        // A missing spike is compared as an empty string, so this one line covers both the told
        // and the silent cases.
        EXPECT_EQ(spike ? spike->body : QString(), c.body) << c.today << " vs " << c.average;
        if (spike) {
            EXPECT_EQ(spike->title, QStringLiteral("Download spike"));
            EXPECT_TRUE(spike->identifier.startsWith(QStringLiteral("spike-"))) << spike->identifier.toStdString();
            EXPECT_TRUE(spike->identifier.endsWith(QStringLiteral("-2026-05-10"))) << spike->identifier.toStdString();
        }
    }
    // Each account's notice of a day is its own; one account's is the same at each check.
    EXPECT_EQ(checkDownloadSpike(6, 4, "2026-05-10", a, &defaults)->identifier, checkDownloadSpike(6, 4, "2026-05-10", a, &defaults)->identifier);
    EXPECT_NE(checkDownloadSpike(6, 4, "2026-05-10", a, &defaults)->identifier, checkDownloadSpike(6, 4, "2026-05-10", b, &defaults)->identifier);
    // Once a local day for each account, counted from a marked day: a check alone uses
    // up nothing, nor does a mark for an account no longer in use or for no account.
    EXPECT_TRUE(checkDownloadSpike(6, 4, "2026-05-10", a, &defaults));
    EXPECT_TRUE(checkDownloadSpike(6, 4, "2026-05-10", a, &defaults));
    // The lease is revoked before the mark is made, so this owner names account a but no longer
    // holds a valid claim to it.
    const AccountLease gone = AccountLease::issue();
    gone.revoke();
    markSpikeDay("2026-05-10", AccountRecord::Owner(a, gone), &defaults);
    markSpikeDay("2026-05-10", AccountRecord::Owner::nobody(), &defaults);
    // Either of the two marks above would have created this key, so its absence shows that neither
    // wrote.
    EXPECT_FALSE(defaults.contains(DashboardKeys::lastSpikeNotificationByAccount));
    // The same account and day under a live lease does count: the 10th falls silent, the 11th is
    // still open.
    markSpikeDay("2026-05-10", AccountRecord::Owner(a, AccountLease::issue()), &defaults);
    EXPECT_FALSE(checkDownloadSpike(6, 4, "2026-05-10", a, &defaults));
    EXPECT_TRUE(checkDownloadSpike(6, 4, "2026-05-11", a, &defaults));
    // Another account's spike of the same day is its own.
    EXPECT_TRUE(checkDownloadSpike(6, 4, "2026-05-10", b, &defaults));
    markSpikeDay("2026-05-10", AccountRecord::Owner(b, AccountLease::issue()), &defaults);
    EXPECT_FALSE(checkDownloadSpike(6, 4, "2026-05-10", b, &defaults));
    // Both days must be there: the mark for b adds to the object and keeps a's entry.
    EXPECT_EQ(defaults.objectValue(DashboardKeys::lastSpikeNotificationByAccount),
              (QJsonObject{{a, "2026-05-10"}, {b, "2026-05-10"}}));

    // The one day kept before days were per account counts for every account
    // until one marks its own; then it goes.
    defaults.remove(DashboardKeys::lastSpikeNotificationByAccount);
    // The per-account record is removed first because it holds the 10th for both accounts and
    // would silence the next two checks by itself.
    defaults.setValue(DashboardKeys::lastSpikeNotification, QStringLiteral("2026-05-10"));
    EXPECT_FALSE(checkDownloadSpike(6, 4, "2026-05-10", a, &defaults));
    EXPECT_FALSE(checkDownloadSpike(6, 4, "2026-05-10", b, &defaults));
    // Marking the 11th for a drops the older single day, so b, which has no day of its own now,
    // can be told of the 10th again.
    markSpikeDay("2026-05-11", AccountRecord::Owner(a, AccountLease::issue()), &defaults);
    EXPECT_FALSE(defaults.contains(DashboardKeys::lastSpikeNotification));
    EXPECT_TRUE(checkDownloadSpike(6, 4, "2026-05-10", b, &defaults));
}

TEST(LiveNotifications, NewReviews) {
    const auto entry = [](const QString &app, qint64 rating, const QString &title, const QString &body = QStringLiteral("text")) {
        CustomerReview review;
        review.rating = rating;
        review.title = title;
        review.body = body;
        return LiveStatsChecks::NewReview{app, review};
    };
    // A fixed moment on a whole second, so the identifier must end in "-1700000000.0".
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, QTimeZone::utc());
    struct Case {
        QList<LiveStatsChecks::NewReview> reviews;
        QString title, body;
    };
    // Ratings of 4 and 5 count as positive and a 3 as neither, so 5, 4, 3 gives "2 positive, 0
    // needs attention". With only 3s both counts are zero and the body falls back to an invitation
    // to read. A 1★ review takes over the whole notice wherever it stands in the list. A review
    // quoted by itself shows its title, or its text when the title is empty.
    const QList<Case> cases{
        {{entry("A", 5, "x"), entry("A", 4, "y"), entry("B", 3, "z")}, "3 new reviews", "2 positive, 0 needs attention"},
        {{entry("A", 3, "x"), entry("B", 3, "y")}, "2 new reviews", "Open Tolvaren to read"},
        // Plain text as the reviewer typed it.
        {{entry("A", 5, "Great"), entry("A", 1, "Crashes <b>always</b>")}, "⚠️ 1★ review on A", "Crashes <b>always</b>"},
        {{entry("Notes", 1, "Bad"), entry("Notes", 5, "Good")}, "⚠️ 1★ review on Notes", "Bad"},
        {{entry("Notes", 4, "", "Lovely app")}, "★★★★ review on Notes", "Lovely app"},
    };
    const QString account = QStringLiteral("issuer/A");
    QString identifier;
    for (const auto &c : cases) {
        const Content content = reviewNotification(c.reviews, now, account);
        EXPECT_EQ(content.title, c.title);
        EXPECT_EQ(content.body, c.body);
        EXPECT_TRUE(content.identifier.startsWith(QStringLiteral("reviews-"))) << content.identifier.toStdString();
        EXPECT_TRUE(content.identifier.endsWith(QStringLiteral("-1700000000.0"))) << content.identifier.toStdString();
        identifier = content.identifier;
    }
    // The identifier carries fractions of a second without trailing zeros: 250 ms more gives
    // ".25", while a whole second still ends in ".0".
    EXPECT_TRUE(reviewNotification({entry("A", 5, "x")}, now.addMSecs(250), account).identifier.endsWith(QStringLiteral("-1700000000.25")));
    // Another account's reviews at the same moment are a notice of their own.
    EXPECT_NE(reviewNotification({entry("A", 5, "x")}, now, QStringLiteral("issuer/B")).identifier, identifier);
}

TEST(LiveNotifications, SubmissionChanges) {
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'500, QTimeZone::utc());
    // A single change puts the app and its new state in the title and both states in the body,
    // with the constants turned into words: WAITING_FOR_REVIEW becomes "Waiting For Review".
    const Content one = submissionNotification({{"Notes", "2.0", "WAITING_FOR_REVIEW", "IN_REVIEW"}}, now, QStringLiteral("issuer/A"));
    EXPECT_EQ(one.title, QStringLiteral("Notes — In Review"));
    EXPECT_EQ(one.body, QStringLiteral("v2.0: Waiting For Review → In Review"));
    EXPECT_TRUE(one.identifier.startsWith(QStringLiteral("submissions-")) && one.identifier.endsWith(QStringLiteral("-1700000000.5")))
        << one.identifier.toStdString();
    // Change and moment are the same as above, so only the account can make the identifiers
    // differ.
    EXPECT_NE(submissionNotification({{"Notes", "2.0", "WAITING_FOR_REVIEW", "IN_REVIEW"}}, now, QStringLiteral("issuer/B")).identifier,
              one.identifier);

    // With several changes the title gives the full count, but the body lists just the first
    // three, one per line and without their old states; D appears only in the 4.
    const Content four = submissionNotification({{"A", "1", "X", "READY_FOR_SALE"},
                                                 {"B", "2", "X", "REJECTED"},
                                                 {"C", "3", "X", "IN_REVIEW"},
                                                 {"D", "4", "X", "IN_REVIEW"}},
                                                now, QStringLiteral("issuer/A"));
    EXPECT_EQ(four.title, QStringLiteral("4 submission updates"));
    EXPECT_EQ(four.body, QStringLiteral("A v1: Ready For Sale\nB v2: Rejected\nC v3: In Review"));
}

// Every figure of a notice is written as the region writes it.
TEST(LiveNotifications, FiguresAreGroupedAsTheRegionGroupsThem) {
    // Set before any text is built; German groups thousands with a dot.
    const DefaultLocale german("de_DE");
    TempFolder folder;
    Defaults defaults(folder.path(QStringLiteral("d.json")));
    // 60000 is 56000 above 4000, which is 14 times the average, so the percentage itself reaches
    // four digits and needs grouping too.
    EXPECT_EQ(checkDownloadSpike(60000, 4000, "2026-05-10", QStringLiteral("issuer/A"), &defaults)->body,
              QStringLiteral("Today: 60.000 installs — +1.400% vs 7-day average (4.000)"));

    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, QTimeZone::utc());
    QList<LiveStatsChecks::NewReview> reviews;
    CustomerReview review;
    review.rating = 5;
    // The 1200 entries are identical and each is counted, which takes both the total and the
    // positive count past a thousand.
    for (int i = 0; i < 1200; ++i) reviews.append({QStringLiteral("A"), review});
    const Content told = reviewNotification(reviews, now, QStringLiteral("issuer/A"));
    EXPECT_EQ(told.title, QStringLiteral("1.200 new reviews"));
    EXPECT_EQ(told.body, QStringLiteral("1.200 positive, 0 needs attention"));

    // Parentheses matter here: they pick the constructor that fills the list with 1001 copies of
    // one change.
    const QList<LiveStatsChecks::VersionStateChange> changes(1001, {"A", "1", "X", "IN_REVIEW"});
    EXPECT_EQ(submissionNotification(changes, now, QStringLiteral("issuer/A")).title, QStringLiteral("1.001 submission updates"));
}
