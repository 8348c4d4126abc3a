#pragma once

#include "analytics/ExchangeRatesService.h"
#include "connect/ASCService.h"
#include "ui/FailedAgainNote.h"
#include "ui/LiveStatsModel.h"

#include <QObject>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class Defaults;
class QTimer;

// The subscriptions card's state: the newest daily subscription report as a
// snapshot, where loading stands, and the revenue estimate in US dollars.
// Revenue is never added across currencies as it stands: each currency's
// monthly revenue is converted with the day's exchange rates, and currencies
// without a usable rate are left out and named. Main thread only; nothing
// throws. A load that a later one superseded publishes nothing.
class SubscriptionsCardModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SubscriptionsCardModel)
public:
    enum class Status { idle, loading, ok, empty, error };
    static constexpr int reportDays = 5;
    static constexpr int topRows = 5;
    static QString vendorNumberHint();

    struct Options {
        QUrl ascBase = ASCService::defaultBaseUrl();
        QUrl ratesBase = ExchangeRatesService::defaultBaseUrl();
        Defaults *defaults = nullptr;   // none: Defaults::shared()
        const Clock *clock = nullptr;   // none: the system clock
    };

    // A product row with its revenue in US dollars.
    struct Row {
        ASCService::SubscriptionRow row;
        std::optional<double> monthlyUSD;   // none when none of its currencies could be converted
        QString name() const;               // the subscription's name, else its Apple ID
        qint64 atRisk() const;              // billing retry + grace period
    };

    explicit SubscriptionsCardModel(QObject *parent = nullptr);
    explicit SubscriptionsCardModel(Options options, QObject *parent = nullptr);
    ~SubscriptionsCardModel() override;

    Status status() const { return m_status; }
    // Why the last load failed. A wait App Store Connect asked for is said as
    // asked only until it ends (changed() then): after it, that it is over.
    QString errorText() const;
    // What mends the last load's failure when App Store Connect refused the report
    // (none otherwise): decided by its answer, not by the words of errorText().
    LiveStatsModel::ReportRefusal refusal() const { return m_status == Status::error ? m_refusal : LiveStatsModel::ReportRefusal::none; }
    // The last load failed for want of a Vendor Number.
    bool vendorNumberMissing() const { return m_status == Status::error && m_vendorMissing; }
    // Whether the last load failed for a wait App Store Connect asked for that isn't over:
    // only time helps, and no Retry is offered until it ends (changed() then).
    bool waitHolds() const { return m_status == Status::error && m_waitEnds && m_clock.now() < *m_waitEnds; }
    // "\nTried again at 18:04:12; it failed again." when the last load was
    // asked while a failure showed (a Retry, the refresh button), sent its
    // request and failed again; empty otherwise.
    QString retriedNote() const { return m_failedAgain.note(m_clock.timeZone()); }
    const Clock &clock() const { return m_clock; }
    const std::optional<ASCService::SubscriptionSnapshot> &snapshot() const { return m_snapshot; }
    // The snapshot's rows, highest US-dollar revenue first.
    const QList<Row> &rows() const { return m_rows; }
    // The first five, or all of them once showAllRows is on.
    QList<Row> displayedRows() const;
    bool showAllRows() const { return m_showAllRows; }
    void setShowAllRows(bool on);
    bool collapsed() const;
    void setCollapsed(bool collapsed);

    // The estimated monthly revenue in US dollars; none when nothing could be converted.
    std::optional<double> mrrUSD() const { return m_mrr; }
    // The currencies left out of it for want of a rate, in code order.
    QStringList excludedCurrencies() const { return m_excluded; }
    // "Not counted in MRR: JPY, KRW (no exchange rate)." or empty.
    QString exclusionNote() const;

    // Whether the card shows at all: complete credentials, and not a report without subscriptions.
    bool isVisible(const ASCCredentials &credentials) const;

    QCoro::Task<> load(bool force, ASCCredentials credentials);
    // Forgets the report, figures and error of the credentials in use; a load under way publishes nothing.
    void clear();

    // Revenue per proceeds currency over every row.
    static QMap<QString, double> revenueByCurrency(const ASCService::SubscriptionSnapshot &snapshot);
    static QString formatMRR(double amount);   // US dollars; no fraction digits from 1,000 up
    static QString formatCount(qint64 count);  // the locale's grouping

Q_SIGNALS:
    void changed();
    // The wait App Store Connect asked for, which the failure names, has ended: the card reads again.
    void waitEnded();

private:
    void publish(std::optional<ASCService::SubscriptionSnapshot> snapshot, std::optional<ExchangeRatesService::Rates> rates);
    Defaults &defaults() const;

    Defaults *m_defaults;
    const Clock &m_clock;
    std::unique_ptr<ASCService> m_service;
    std::unique_ptr<ExchangeRatesService> m_rates;
    Status m_status = Status::idle;
    QString m_errorText;
    LiveStatsModel::ReportRefusal m_refusal = LiveStatsModel::ReportRefusal::none;
    bool m_vendorMissing = false;
    std::optional<QDateTime> m_waitEnds;   // of the wait the failure names, when it is one
    QTimer *m_waitOver = nullptr;
    FailedAgain m_failedAgain;
    std::optional<ASCService::SubscriptionSnapshot> m_snapshot;
    QList<Row> m_rows;
    std::optional<double> m_mrr;
    QStringList m_excluded;
    bool m_showAllRows = false;
    int m_generation = 0;
};
