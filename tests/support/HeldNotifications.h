#pragma once

// A notification service of the test's own on a private bus: its answer to
// GetCapabilities (what a Notifier asks before its first notification) waits
// until the test lets it go, and the Notify calls it gets are counted. (The
// Notifier stops waiting after its own call timeout: a test checks afterwards
// that the answer came, e.g. that the Notifier is granted without asking again.)

#include "support/PrivateBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QList>
#include <QUuid>

namespace testbus {

class HeldNotifications final : public QDBusVirtualObject {
public:
    explicit HeldNotifications(const PrivateBus &bus)
        : m_bus(QDBusConnection::connectToBus(bus.address(),
                                              QStringLiteral("held-notifications-") + QUuid::createUuid().toString(QUuid::WithoutBraces))) {
        if (!m_bus.registerVirtualObject(notificationsPath, this) || !m_bus.registerService(notifications))
            ADD_FAILURE() << "the held notification service couldn't register: " << m_bus.lastError().message().toStdString();
    }
    ~HeldNotifications() override {
        m_bus.unregisterService(notifications);
        m_bus.unregisterObject(notificationsPath);
        QDBusConnection::disconnectFromBus(m_bus.name());
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override {
        if (message.member() == QStringLiteral("GetCapabilities")) {
            m_held.append(message);
            return true;
        }
        if (message.member() == QStringLiteral("Notify")) {
            ++m_notified;
            connection.send(message.createReply(QVariant::fromValue(uint(m_notified))));
            return true;
        }
        return false;
    }
    QString introspect(const QString &) const override { return {}; }

    // Capability questions waiting for an answer.
    int held() const { return int(m_held.size()); }
    int notified() const { return m_notified; }
    // Answers every waiting question: the service shows bodies.
    void release() {
        for (const auto &message : std::as_const(m_held)) m_bus.send(message.createReply(QVariant(QStringList{QStringLiteral("body")})));
        m_held.clear();
    }

private:
    QDBusConnection m_bus;
    QList<QDBusMessage> m_held;
    int m_notified = 0;
};

}

using testbus::HeldNotifications;
