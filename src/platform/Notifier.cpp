/*
 * Sends notifications over D-Bus in coroutines and remembers the server's number for each
 * identifier. post() first awaits capabilities(), whose successful answer is cached, then sends
 * Notify and stores the number it gets back; the next post with that identifier passes it along as
 * the one to replace. The service's closing signal drops the number again. The notifier can be
 * destroyed during an await, so coroutines that use members afterwards check a QPointer first.
 */
#include "platform/Notifier.h"

#include "platform/AppIdentity.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QPointer>
#include <QVariantMap>

#include <qcoro/qcorodbuspendingcall.h>

namespace {

const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");
// Holds for each call separately: a post that has to ask for the capabilities first can wait close
// to 20 s in all.
constexpr int callTimeoutMs = 10'000;

Notifier *sharedNotifier = nullptr;

// Also used for replies that are no D-Bus error but carry no arguments; both texts are empty then
// and the fixed sentence is returned.
QString callError(const QDBusMessage &reply) {
    if (!reply.errorMessage().isEmpty()) return reply.errorMessage();
    if (!reply.errorName().isEmpty()) return reply.errorName();
    return QStringLiteral("The notification service sent an unexpected answer.");
}

}

Notifier::Notifier(QDBusConnection bus, QString serviceName, QObject *parent)
    : QObject(parent), m_bus(std::move(bus)), m_serviceName(std::move(serviceName)) {
    // A notification the user (or the service) closed can't be replaced any more:
    // the next post with its identifier shows a new one.
    m_bus.connect(m_serviceName, objectPath, interfaceName, QStringLiteral("NotificationClosed"), this,
                  SLOT(notificationClosed(uint, uint)));
}

Notifier &Notifier::shared() {
    if (!sharedNotifier) sharedNotifier = new Notifier(QDBusConnection::sessionBus(), defaultServiceName(), qApp);
    return *sharedNotifier;
}

// Takes no ownership and doesn't delete the instance it replaces. After a null pointer, the next
// shared() creates a default one.
void Notifier::setShared(Notifier *notifier) { sharedNotifier = notifier; }

QString Notifier::defaultServiceName() { return QStringLiteral("org.freedesktop.Notifications"); }

QString Notifier::appName() { return QStringLiteral("Tolvaren"); }

// Failures aren't cached, so the next call asks the service again. The reason is left in
// m_lastError, where post() picks it up.
QCoro::Task<std::optional<QStringList>> Notifier::capabilities() {
    // A copy: QCoro 0.8 moves from a non-const lvalue given to co_return.
    if (m_capabilities) co_return std::optional<QStringList>(m_capabilities);
    if (!m_bus.isConnected()) {
        m_lastError = QStringLiteral("There is no session bus: %1").arg(m_bus.lastError().message());
        co_return std::nullopt;
    }
    const auto message = QDBusMessage::createMethodCall(m_serviceName, objectPath, interfaceName, QStringLiteral("GetCapabilities"));
    const QDBusPendingCall call = m_bus.asyncCall(message, callTimeoutMs);
    QPointer self(this);
    const QDBusMessage reply = co_await call;
    if (!self) co_return std::nullopt;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        m_lastError = callError(reply);
        co_return std::nullopt;
    }
    // An empty list still counts as an answer: the optional is set, and requestAuthorization()
    // returns true.
    m_capabilities = reply.arguments().constFirst().toStringList();
    co_return std::optional<QStringList>(m_capabilities);
}

QCoro::Task<bool> Notifier::requestAuthorization() {
    const auto answered = co_await capabilities();
    co_return answered.has_value();
}

QCoro::Task<Notifier::Result> Notifier::post(QString identifier, QString title, QString body) {
    Result result;
    QPointer self(this);
    const auto caps = co_await capabilities();
    if (!self) {
        result.error = QStringLiteral("The notifier was closed.");
        co_return result;
    }
    if (!caps) {
        result.error = m_lastError;
        fail(identifier, result.error);
        co_return result;
    }

    // 0 asks the service for a new notification; a stored number replaces the one on screen.
    const uint replaces = m_serverIds.value(identifier, 0);
    auto message = QDBusMessage::createMethodCall(m_serviceName, objectPath, interfaceName, QStringLiteral("Notify"));
    // The icon and the desktop entry by the app's id: the service shows the installed icon and
    // files the notification under the app's own settings.
    const QString appId = QString::fromLatin1(AppIdentity::id);
    const QVariantMap hints{{QStringLiteral("desktop-entry"), appId}};
    // Order and types must match the Notify signature, hence the uint for the replaced number.
    // With "body-markup", a body "a < b" is sent as "a &lt; b"; the title goes unescaped. The last
    // argument, -1, leaves the display time to the service.
    message << appName() << replaces << appId << title
            << (caps->contains(QStringLiteral("body-markup")) ? body.toHtmlEscaped() : body) << QStringList() << hints
            << -1;
    const QDBusPendingCall call = m_bus.asyncCall(message, callTimeoutMs);
    const QDBusMessage reply = co_await call;
    if (!self) {   // the notifier went away meanwhile
        result.error = QStringLiteral("The notifier was closed.");
        co_return result;
    }
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        result.error = callError(reply);
        fail(identifier, result.error);
        co_return result;
    }
    result.posted = true;
    result.serverId = reply.arguments().constFirst().toUInt();
    m_serverIds.insert(identifier, result.serverId);
    co_return result;
}

void Notifier::notificationClosed(uint serverId, uint) {
    // Erasing returns the next entry, so the iterator advances only when nothing was erased. A
    // number that isn't stored changes nothing.
    for (auto it = m_serverIds.begin(); it != m_serverIds.end();) {
        if (it.value() == serverId) {
            it = m_serverIds.erase(it);
        } else {
            ++it;
        }
    }
}

void Notifier::fail(const QString &identifier, const QString &error) {
    m_lastError = error;
    Q_EMIT failed(identifier, error);
}
