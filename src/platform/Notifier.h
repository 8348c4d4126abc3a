#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

// Immediate desktop notifications through the notification service of the
// session bus (org.freedesktop.Notifications).
//
// Each notification has an identifier of ours; posting again with the same
// identifier replaces the notification still on screen instead of adding a
// second one. Nothing here throws: every failure is returned in the result,
// kept in lastError() and announced through failed().
class Notifier : public QObject {
    Q_OBJECT
public:
    struct Result {
        bool posted = false;
        QString error;          // the bus's text when not posted
        uint serverId = 0;      // the service's number for the notification
    };

    // Tests pass a bus of their own, or the name of a service that isn't there.
    explicit Notifier(QDBusConnection bus = QDBusConnection::sessionBus(), QString serviceName = defaultServiceName(),
                      QObject *parent = nullptr);

    // The process-wide instance on the session bus. Tests may replace it with setShared().
    static Notifier &shared();
    static void setShared(Notifier *notifier);
    static QString defaultServiceName();   // "org.freedesktop.Notifications"
    static QString appName();              // "Tolvaren"

    // Granted when the notification service answers (GetCapabilities).
    QCoro::Task<bool> requestAuthorization();

    // Shows title and body now. The body is plain text: when the service
    // renders markup, its "<", ">" and "&" are escaped so they show as typed.
    QCoro::Task<Result> post(QString identifier, QString title, QString body);

    QString lastError() const { return m_lastError; }

Q_SIGNALS:
    void failed(const QString &identifier, const QString &error);

private Q_SLOTS:
    void notificationClosed(uint serverId, uint reason);

private:
    QCoro::Task<std::optional<QStringList>> capabilities();
    void fail(const QString &identifier, const QString &error);

    QDBusConnection m_bus;
    QString m_serviceName;
    std::optional<QStringList> m_capabilities;   // once the service has answered
    QHash<QString, uint> m_serverIds;            // our identifier → the service's number
    QString m_lastError;
};
