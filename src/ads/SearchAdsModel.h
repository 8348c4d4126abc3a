#pragma once

#include "ads/SearchAdsService.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

// The Search Ads screen's model: the org's campaigns, one report row per
// campaign over the chosen days, two loading flags and one status line. It
// owns the screen's client, so a token obtained by the connection test is
// reused by the loads. Operations take the credentials as they stood when
// the caller read them; nothing reloads by itself. clear() drops the data and
// the status line of the credentials that have gone, and what their loads
// still under way bring back.
class SearchAdsModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SearchAdsModel)
public:
    explicit SearchAdsModel(SearchAdsService::Endpoints endpoints = SearchAdsService::defaultEndpoints(),
                            const Clock &clock = Clock::system(), QObject *parent = nullptr);

    static constexpr const char *missingCredentialsNotice = "Add Apple Search Ads credentials below to load campaigns.";

    const QList<SearchAdsCampaign> &campaigns() const { return m_campaigns; }
    const QList<SearchAdsCampaignReport> &reports() const { return m_reports; }
    // The report days: from 30 days ago through yesterday, in the user's time zone, at creation.
    QDate rangeStart() const { return m_rangeStart; }
    QDate rangeEnd() const { return m_rangeEnd; }
    void setRangeStart(QDate date);
    void setRangeEnd(QDate date);
    bool isLoading() const { return m_loading; }
    bool isLoadingReports() const { return m_loadingReports; }
    QString status() const { return m_status; }   // empty: none
    // The status is the failure of a campaigns or reports load: the screen offers to try again.
    bool loadFailed() const { return m_loadFailed; }
    // The campaigns, and the reports of the range, of the credentials in use were read
    // (an empty list read is a fact; a list never read is not).
    bool campaignsLoaded() const { return m_campaignsLoaded; }
    bool reportsLoaded() const { return m_reportsLoaded; }
    SearchAdsService &service() { return m_service; }
    // A load is running (the screen keeps the model until it ends).
    bool isBusy() const { return m_running > 0; }

    // Campaigns, then the reports of the range. Never throws: a failure goes to status().
    QCoro::Task<> loadCampaigns(SearchAdsCredentials credentials);
    QCoro::Task<> loadReports(SearchAdsCredentials credentials);
    // The connection test through the model's client: its text, or the error's.
    // It leaves status() alone.
    QCoro::Task<QString> testConnection(SearchAdsCredentials credentials);
    void clear();

Q_SIGNALS:
    void campaignsChanged();
    void reportsChanged();
    void rangeChanged();
    void loadingChanged();
    void statusChanged();
    void idle();

private:
    void setLoading(bool loading);
    void setLoadingReports(bool loading);
    void setStatus(const QString &status);
    void setFailure(const QString &description);
    void finishRun();

    SearchAdsService m_service;
    QList<SearchAdsCampaign> m_campaigns;
    QList<SearchAdsCampaignReport> m_reports;
    QDate m_rangeStart;
    QDate m_rangeEnd;
    bool m_loading = false;
    bool m_loadingReports = false;
    QString m_status;
    bool m_loadFailed = false;
    bool m_campaignsLoaded = false;
    bool m_reportsLoaded = false;
    int m_campaignGeneration = 0;
    int m_reportGeneration = 0;
    int m_running = 0;
};
