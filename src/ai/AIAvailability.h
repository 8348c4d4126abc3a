#pragma once

#include "ai/AIEndpoint.h"

#include <QHash>
#include <QMetaType>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

// Whether the on-device model can be used, and if not, the sentence the
// screens show the user.
class AIAvailability {
public:
    AIAvailability() = default;   // unavailable, still being checked
    static AIAvailability available() { return AIAvailability(true, {}); }
    static AIAvailability unavailable(QString reason) { return AIAvailability(false, std::move(reason)); }

    bool isAvailable() const { return m_available; }
    QString reason() const { return m_reason; }   // empty when available
    bool operator==(const AIAvailability &) const = default;

    // The reasons, by what the model list of the endpoint answered.
    static QString unreachableReason(const QUrl &address);   // nothing answers there
    static QString addressReason(const QUrl &address);       // no address, or one not on this computer
    static QString downloadingReason();    // 503: the server is still loading its model
    static QString modelMissingReason(const QString &model);   // the server lists models, not the one set
    static QString otherReason();          // any other answer
    static QString checkingReason();       // until the first check of an endpoint ends

private:
    AIAvailability(bool available, QString reason) : m_available(available), m_reason(std::move(reason)) {}
    bool m_available = false;
    QString m_reason = checkingReason();
};

Q_DECLARE_METATYPE(AIAvailability)

// Checks endpoints by asking for their model list, and remembers the last
// answer per endpoint so that a new AIService starts from it without waiting.
// One check per endpoint runs at a time; services created meanwhile share it.
class AIAvailabilityProbe : public QObject {
    Q_OBJECT
public:
    struct Result {
        AIAvailability availability;
        QString model;   // the configured model, else the first one listed
    };

    static AIAvailabilityProbe &shared();

    std::optional<AIAvailability> cached(const AIEndpoint &endpoint) const;
    // The model name to send: the configured one, else the first one the server listed.
    QString modelFor(const AIEndpoint &endpoint) const;
    // Starts a check of the endpoint unless one is running; finished() reports it.
    void start(const AIEndpoint &endpoint);
    bool isRunning(const AIEndpoint &endpoint) const { return m_running.contains(endpoint.key()); }

    // One check: GET <endpoint>/models.
    static QCoro::Task<Result> probe(QNetworkAccessManager &network, AIEndpoint endpoint,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(5));

Q_SIGNALS:
    void finished(const QString &endpointKey, const AIAvailability &availability);

private:
    explicit AIAvailabilityProbe(QObject *parent);
    QCoro::Task<> run(AIEndpoint endpoint);

    QNetworkAccessManager m_network;
    QHash<QString, Result> m_results;
    QSet<QString> m_running;
};
