/*
 * Starts a dbus-daemon in a temporary folder and gives tests a connection to it. The constructor
 * blocks while it writes the configuration, starts the daemon, reads the address it prints and, on
 * request, starts the mock and waits for its name on the bus. The query methods then go through
 * bus(), which uses the one connection name made at start-up, and the destructor drops that
 * connection before stopping the processes.
 */
#pragma once

// A private session bus for tests, optionally with python-dbusmock's
// notification daemon on it (its calls are read back through GetCalls).

#include "support/Patience.h"
#include "support/Temp.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

#include <chrono>

namespace testbus {
inline const QString notifications = QStringLiteral("org.freedesktop.Notifications");
inline const QString notificationsPath = QStringLiteral("/org/freedesktop/Notifications");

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
        // unix:dir= lets the daemon pick the socket's name inside the temporary folder, so the
        // address is known only once it is printed.
        config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                     "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig><type>session</type><listen>unix:dir=" + m_folder.path().toUtf8() + "</listen>"
                     "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                     "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        config.close();

        // --nofork keeps the daemon as the direct child, so terminate() in the destructor reaches
        // it.
        m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                                                       QStringLiteral("--print-address")});
        if (!m_daemon.waitForStarted() || !m_daemon.waitForReadyRead(patientMs)) {
            // ADD_FAILURE doesn't stop the test: the object lives on with m_address and m_name
            // empty, which is why the destructor checks m_name.
            ADD_FAILURE() << "dbus-daemon did not start: " << m_daemon.errorString().toStdString();
            return;
        }
        m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
        m_name = QStringLiteral("test-bus-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (service == Service::none) return;

        auto environment = QProcessEnvironment::systemEnvironment();
        // Points the mock's --session at the private bus instead of the desktop's.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        m_mock.setProcessEnvironment(environment);
        m_mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList arguments{QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--session"),
                              QStringLiteral("-t"), QStringLiteral("notification_daemon")};
        if (!capabilities.isEmpty()) {
            // For "body actions" the template parameter becomes {"capabilities": "body actions"}.
            arguments << QStringLiteral("-p") << QStringLiteral(R"({"capabilities": "%1"})").arg(capabilities);
        }
        m_mock.start(QStringLiteral("/usr/bin/python3"), arguments);
        // A started Python process hasn't claimed its name yet, so the bus is asked every 20 ms
        // until the name has an owner or patientMs runs out.
        const QDeadlineTimer deadline(patientMs);
        while (!bus().interface()->isServiceRegistered(notifications) && !deadline.hasExpired()) QThread::msleep(20);
        if (!bus().interface()->isServiceRegistered(notifications)) ADD_FAILURE() << "the mock notification daemon never appeared";
    }

    ~PrivateBus() {
        if (!m_name.isEmpty()) QDBusConnection::disconnectFromBus(m_name);
        // The mock is a client of the daemon, so it goes first. Each process gets 5 seconds to end
        // by itself before it is killed, and the last wait reaps it.
        for (auto *process : {&m_mock, &m_daemon}) {
            if (process->state() == QProcess::NotRunning) continue;
            process->terminate();
            if (!process->waitForFinished(5000)) process->kill();
            process->waitForFinished(5000);
        }
    }

    // connectToBus returns the existing connection when the name is already in use, so only the
    // first call opens one.
    QDBusConnection bus() const { return QDBusConnection::connectToBus(m_address, m_name); }
    QString address() const { return m_address; }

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
        // The reply's one argument is an array of (time, method, arguments) structures.
        // QDBusArgument reads them in sequence, so the time must be taken out though it isn't
        // kept.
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

    // serverId is the id the daemon's Notify reply gave. The call blocks until the daemon answers
    // or it times out.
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

using testbus::PrivateBus;
