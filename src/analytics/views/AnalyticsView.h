#pragma once

#include "analytics/AnalyticsModel.h"
#include "analytics/views/AnalyticsScreen.h"

#include <QPointer>

#include <functional>
#include <optional>

#include <QFrame>

// The analytics screen: the connection banner, the status card, the KPI
// tiles with the proceeds by currency, the month forecast, the per-app
// breakdown with the chart filter, the daily downloads chart and the apps of
// the account.
class AnalyticsView : public AnalyticsScreen {
    Q_OBJECT
public:
    struct Options {
        AnalyticsModel::Options model;
        std::function<ASCCredentials()> credentials;   // none: the stored credentials
        std::function<void()> openSettings;
        bool armLiveStatistics = true;                 // apply the cache to the live figures and arm their timer
        const Clock *clock = nullptr;
        CredentialsStore *store = nullptr;             // where the credentials are stored; none: the shared store
    };

    static const QString approximateUSD;   // "≈USD"

    explicit AnalyticsView(Options options, QWidget *parent = nullptr);
    ~AnalyticsView() override;

    AnalyticsModel &model() { return *m_model; }
    QString selectedCurrency() const { return m_selectedCurrency; }
    void setSelectedCurrency(const QString &currency);
    std::optional<QString> filterAppID() const { return m_filterAppID; }
    void setFilterAppID(std::optional<QString> appID);
    bool isBreakdownShown() const { return m_breakdown != nullptr; }
    void showBreakdown();

    // The loading task: the cached days at once, then a refresh, then the currency choice.
    QCoro::Task<> load();
    // The Refresh button: a forced refresh; the currency stays.
    QCoro::Task<> refreshNow();

private:
    QCoro::Task<> firstLoad() override { return load(); }
    void dropAccount() override;
    void rebuildSections() override;
    QWidget *banner();
    QWidget *kpiRow();
    QWidget *proceedsTile();
    QWidget *forecastCard();
    QWidget *filterCard(const QList<AnalyticsModel::AppUnits> &breakdown);
    QWidget *breakdownCard(const QList<AnalyticsModel::AppUnits> &breakdown);
    QWidget *chartCard(const QList<AnalyticsModel::AppUnits> &breakdown);
    QWidget *appsCard();

    Options m_options;
    const Clock &m_clock;
    std::unique_ptr<AnalyticsModel> m_model;
    QString m_selectedCurrency = QStringLiteral("USD");
    std::optional<QString> m_filterAppID;
    QPointer<QFrame> m_breakdown;
};
