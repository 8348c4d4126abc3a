#pragma once

#include "analytics/AnalyticsKeys.h"
#include "platform/Clock.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

class Defaults;
class QNetworkAccessManager;

// A failed exchange-rate fetch; description() is the text for a status line.
class ExchangeRatesError : public std::runtime_error {
public:
    explicit ExchangeRatesError(const QString &description);
    QString description() const { return m_description; }

private:
    QString m_description;
};

// The latest European Central Bank reference rates from a public rate service
// ("latest?from=<base>"). One successful table serves the rest of the device's
// calendar day for the same base: it is cached in the defaults under a key
// every instance shares.
class ExchangeRatesService : public QObject {
    Q_OBJECT
public:
    struct Rates {
        QString base;                  // the currency the rates are quoted against
        QString date;                  // the reference date the service gave, unchanged
        QMap<QString, double> rates;   // units of a currency per one unit of base; base itself is 1
        QDateTime fetchedAt;
        bool operator==(const Rates &) const = default;

        // {"base","date","rates","fetchedAt"}, fetchedAt in seconds since 2001-01-01T00:00:00Z.
        QJsonObject toJson() const;
        static std::optional<Rates> fromJson(const QJsonValue &value);
    };

    static QUrl defaultBaseUrl();                              // https://api.frankfurter.app
    static constexpr std::chrono::seconds requestTimeout{15};  // the whole exchange, however steadily bytes trickle
    // A real table is about a kilobyte (some thirty currencies); anything far
    // larger is no rate table and never reaches the shared settings file.
    static constexpr qint64 answerLimit = 64 * 1024;
    static constexpr int maxCurrencies = 400;
    static const QString timedOutText;   // "The exchange-rate service didn't answer in time."

    // The bounds of each request; tests shorten them.
    struct Limits {
        std::chrono::milliseconds deadline = requestTimeout;
        qint64 answerBytes = answerLimit;
    };

    explicit ExchangeRatesService(QUrl baseUrl = defaultBaseUrl(), Defaults *defaults = nullptr,
                                  const Clock &clock = Clock::system(), QString cacheKey = AnalyticsKeys::exchangeRates,
                                  QObject *parent = nullptr);
    ExchangeRatesService(QUrl baseUrl, Defaults *defaults, const Clock &clock, QString cacheKey, QObject *parent, Limits limits);
    ~ExchangeRatesService() override;

    QUrl baseUrl() const { return m_baseUrl; }

    // Today's cached table for `base`, else a fresh one (which is then cached).
    // Throws ExchangeRatesError when the service can't be reached, doesn't
    // answer within the deadline, answers outside 200–299 or with more than
    // the answer limit, or sends a document that isn't a table for `base`
    // (more than maxCurrencies entries, or not one currency code of three
    // capital letters with a finite rate above zero); the cache is left as it
    // was. Entries that aren't such a code and rate are dropped, and only the
    // table that remains is returned and cached.
    QCoro::Task<Rates> rates(QString base);

    // The cached table, when it is one that rates() would accept.
    std::optional<Rates> loadCachedRates() const;
    void saveCachedRates(const Rates &rates);

private:
    Defaults &defaults() const;

    QUrl m_baseUrl;
    Defaults *m_defaults;
    const Clock &m_clock;
    QString m_cacheKey;
    std::unique_ptr<QNetworkAccessManager> m_network;
    Limits m_limits;
};
