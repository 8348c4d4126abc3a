#include "platform/Notifier.h"
#include "support/AwaitSync.h"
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

namespace {

const QString notifications = QStringLiteral("org.freedesktop.Notifications");
const QString notificationsPath = QStringLiteral("/org/freedesktop/Notifications");

// A session bus of the test's own, so parallel test programs and any real
// notification service of the machine never meet: no service activation, one
// connection for the test, and optionally python-dbusmock's notification daemon.
class PrivateBus {
public:
    enum class Service { none, notificationDaemon };

    // capabilities: the daemon's, separated by spaces; empty for the template's own list.
    explicit PrivateBus(Service service = Service::none, const QString &capabilities = {}) {
        QFile config(m_folder.path(QStringLiteral("bus.conf")));
        config.open(QIODevice::WriteOnly);
        config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                     "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig><type>session</type><listen>unix:dir=" + m_folder.path().toUtf8() + "</listen>"
                     "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                     "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        config.close();

        m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                                                       QStringLiteral("--print-address")});
        if (!m_daemon.waitForStarted() || !m_daemon.waitForReadyRead(10'000)) {
            ADD_FAILURE() << "dbus-daemon did not start: " << m_daemon.errorString().toStdString();
            return;
        }
        m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
        m_name = QStringLiteral("test-bus-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (service == Service::none) return;

        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        m_mock.setProcessEnvironment(environment);
        m_mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList arguments{QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--session"),
                              QStringLiteral("-t"), QStringLiteral("notification_daemon")};
        if (!capabilities.isEmpty()) {
            arguments << QStringLiteral("-p") << QStringLiteral(R"({"capabilities": "%1"})").arg(capabilities);
        }
        m_mock.start(QStringLiteral("/usr/bin/python3"), arguments);
        const QDeadlineTimer deadline(30s);
        while (!bus().interface()->isServiceRegistered(notifications) && !deadline.hasExpired()) QThread::msleep(20);
        if (!bus().interface()->isServiceRegistered(notifications)) ADD_FAILURE() << "the mock notification daemon never appeared";
    }

    ~PrivateBus() {
        if (!m_name.isEmpty()) QDBusConnection::disconnectFromBus(m_name);
        for (auto *process : {&m_mock, &m_daemon}) {
            if (process->state() == QProcess::NotRunning) continue;
            process->terminate();
            if (!process->waitForFinished(5000)) process->kill();
            process->waitForFinished(5000);
        }
    }

    QDBusConnection bus() const { return QDBusConnection::connectToBus(m_address, m_name); }

    struct Call {
        QString method;
        QVariantList arguments;
    };

    // The calls the mock daemon received, in order (its org.freedesktop.DBus.Mock interface).
    QList<Call> calls() const {
        const auto reply = bus().call(QDBusMessage::createMethodCall(notifications, notificationsPath,
                                                                     QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("GetCalls")));
        QList<Call> calls;
        if (reply.type() != QDBusMessage::ReplyMessage) {
            ADD_FAILURE() << "GetCalls failed: " << reply.errorMessage().toStdString();
            return calls;
        }
        const auto argument = reply.arguments().constFirst().value<QDBusArgument>();
        argument.beginArray();
        while (!argument.atEnd()) {
            qulonglong time = 0;
            Call call;
            argument.beginStructure();
            argument >> time >> call.method >> call.arguments;
            argument.endStructure();
            calls.append(call);
        }
        argument.endArray();
        return calls;
    }

    QList<Call> notifyCalls() const {
        QList<Call> result;
        for (const auto &call : calls()) {
            if (call.method == QStringLiteral("Notify")) result.append(call);
        }
        return result;
    }

    void closeNotification(uint serverId) const {
        bus().call(QDBusMessage::createMethodCall(notifications, notificationsPath, notifications, QStringLiteral("CloseNotification"))
                   << serverId);
    }

private:
    TempFolder m_folder;
    QProcess m_daemon;
    QProcess m_mock;
    QString m_address;
    QString m_name;
};

}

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
    EXPECT_NE(other.serverId, first.serverId);

    const auto calls = bus.notifyCalls();
    ASSERT_EQ(calls.size(), 3);
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout
    const auto &a = calls[0].arguments;
    ASSERT_EQ(a.size(), 8);
    EXPECT_EQ(a[0].toString(), QStringLiteral("Tolvaren"));
    EXPECT_EQ(a[1].toUInt(), 0u);
    EXPECT_EQ(a[3].toString(), QStringLiteral("Rank <up>"));   // the summary is never markup
    EXPECT_EQ(a[4].toString(), QStringLiteral("“Focus Timer” &amp; &lt;b&gt;timer&lt;/b&gt; moved to #3"));
    EXPECT_EQ(a[7].toInt(), -1);
    EXPECT_EQ(calls[1].arguments[1].toUInt(), first.serverId);   // same identifier: replaced
    EXPECT_EQ(calls[2].arguments[1].toUInt(), 0u);

    // Once the service closed it, the identifier starts a new notification. The
    // service sends NotificationClosed before its reply, so it is queued by now.
    bus.closeNotification(first.serverId);
    QCoreApplication::processEvents();
    QSignalSpy failures(&notifier, &Notifier::failed);
    const auto afterClose = awaitSync(notifier.post(QStringLiteral("rank.focus"), QStringLiteral("Rank"), QStringLiteral("#1")));
    EXPECT_EQ(bus.notifyCalls().last().arguments[1].toUInt(), 0u);
    EXPECT_TRUE(afterClose.posted);
    EXPECT_EQ(failures.count(), 0);
}

TEST(Notifier, SendsPlainBodiesToAServiceWithoutMarkup) {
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
    for (const auto &service : {notifications, QStringLiteral("org.example.NoSuchNotifications")}) {
        Notifier notifier(bus.bus(), service);
        QSignalSpy failures(&notifier, &Notifier::failed);
        EXPECT_FALSE(awaitSync(notifier.requestAuthorization()));
        EXPECT_FALSE(notifier.lastError().isEmpty());

        const auto result = awaitSync(notifier.post(QStringLiteral("rank.focus"), QStringLiteral("Rank"), QStringLiteral("#3")));
        EXPECT_FALSE(result.posted);
        EXPECT_FALSE(result.error.isEmpty());
        ASSERT_EQ(failures.count(), 1);
        EXPECT_EQ(failures.first().at(0).toString(), QStringLiteral("rank.focus"));
        EXPECT_EQ(failures.first().at(1).toString(), result.error);
    }
}
