/*
 * Runs a notifier against a private message bus and reads back what reached the bus's notification
 * service. Each post is awaited and yields a result with a posted flag, a server id and an error
 * text, while the bus records the raw Notify calls for checks by argument position. The tests
 * follow an identifier through posting, replacement and closing, then cover a service without
 * markup and a bus without a service, where failures come back as values and as a signal.
 */
#include "platform/Notifier.h"
#include "support/AwaitSync.h"
#include "support/PrivateBus.h"
#include "support/Temp.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(Notifier, PostsEscapedNotificationsAndReplacesThemByIdentifier) {
    PrivateBus bus(PrivateBus::Service::notificationDaemon);   // its capabilities include body-markup
    Notifier notifier(bus.bus());
    EXPECT_TRUE(awaitSync(notifier.requestAuthorization()));

    const auto first = awaitSync(notifier.post(QStringLiteral("rank.focus"), QStringLiteral("Rank <up>"),
                                               QStringLiteral("“Focus Timer” & <b>timer</b> moved to #3")));
    EXPECT_TRUE(first.posted) << first.error.toStdString();
    const auto again = awaitSync(notifier.post(QStringLiteral("rank.focus"), QStringLiteral("Rank"), QStringLiteral("#2")));
    EXPECT_TRUE(again.posted);
    const auto other = awaitSync(notifier.post(QStringLiteral("reviews.new"), QStringLiteral("New review"), QStringLiteral("★★★★★")));
    EXPECT_TRUE(other.posted);
    // A different identifier gets a notification of its own, so the two server ids must not be
    // equal.
    EXPECT_NE(other.serverId, first.serverId);

    const auto calls = bus.notifyCalls();
    ASSERT_EQ(calls.size(), 3);
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout
    const auto &a = calls[0].arguments;
    // The checks below index up to a[7], so a shorter list has to end the test here.
    ASSERT_EQ(a.size(), 8);
    EXPECT_EQ(a[0].toString(), QStringLiteral("Tolvaren"));
    EXPECT_EQ(a[1].toUInt(), 0u);
    EXPECT_EQ(a[2].toString(), QStringLiteral("com.ulmora.Tolvaren"));   // the installed icon's name
    EXPECT_EQ(qdbus_cast<QVariantMap>(a[6]).value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("com.ulmora.Tolvaren"));
    EXPECT_EQ(a[3].toString(), QStringLiteral("Rank <up>"));   // the summary is never markup
    EXPECT_EQ(a[4].toString(), QStringLiteral("“Focus Timer” &amp; &lt;b&gt;timer&lt;/b&gt; moved to #3"));
    // In the desktop notification protocol, -1 leaves the expiry time to the service.
    EXPECT_EQ(a[7].toInt(), -1);
    EXPECT_EQ(calls[1].arguments[1].toUInt(), first.serverId);   // same identifier: replaced
    EXPECT_EQ(calls[2].arguments[1].toUInt(), 0u);

    // Once the service closed it, the identifier starts a new notification. The
    // service sends NotificationClosed before its reply, so it is queued by now.
    bus.closeNotification(first.serverId);
    QCoreApplication::processEvents();
    // Made after the earlier posts, so it counts only failures from the post that follows the
    // close.
    QSignalSpy failures(&notifier, &Notifier::failed);
    const auto afterClose = awaitSync(notifier.post(QStringLiteral("rank.focus"), QStringLiteral("Rank"), QStringLiteral("#1")));
    EXPECT_EQ(bus.notifyCalls().last().arguments[1].toUInt(), 0u);
    EXPECT_TRUE(afterClose.posted);
    EXPECT_EQ(failures.count(), 0);
}

TEST(Notifier, SendsPlainBodiesToAServiceWithoutMarkup) {
    // The second argument replaces the default capabilities with body alone, so the text must
    // arrive unescaped: an escaped "a &lt; b" would be shown literally.
    PrivateBus bus(PrivateBus::Service::notificationDaemon, QStringLiteral("body"));
    Notifier notifier(bus.bus());
    const auto result = awaitSync(notifier.post(QStringLiteral("x"), QStringLiteral("Crash spike"), QStringLiteral("a < b & c")));
    EXPECT_TRUE(result.posted) << result.error.toStdString();
    const auto calls = bus.notifyCalls();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].arguments[4].toString(), QStringLiteral("a < b & c"));
}

TEST(Notifier, ReportsAMissingServiceWithoutThrowing) {
    PrivateBus bus;   // no notification service at all
    for (const auto &service : {testbus::notifications, QStringLiteral("org.example.NoSuchNotifications")}) {
        Notifier notifier(bus.bus(), service);
        QSignalSpy failures(&notifier, &Notifier::failed);
        EXPECT_FALSE(awaitSync(notifier.requestAuthorization()));
        EXPECT_FALSE(notifier.lastError().isEmpty());

        const auto result = awaitSync(notifier.post(QStringLiteral("rank.focus"), QStringLiteral("Rank"), QStringLiteral("#3")));
        EXPECT_FALSE(result.posted);
        EXPECT_FALSE(result.error.isEmpty());
        // The spy was already listening during requestAuthorization, so exactly one signal also
        // shows that a refused authorization emits none. Stopping here keeps first() off an empty
        // list.
        ASSERT_EQ(failures.count(), 1);
        EXPECT_EQ(failures.first().at(0).toString(), QStringLiteral("rank.focus"));
        EXPECT_EQ(failures.first().at(1).toString(), result.error);
    }
}
