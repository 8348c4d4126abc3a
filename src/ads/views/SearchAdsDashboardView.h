#pragma once

#include "ads/SearchAdsCredentials.h"

#include <QWidget>

#include <functional>

class GlassCard;
class QDateEdit;
class QLabel;
class QPushButton;
class QVBoxLayout;
class SearchAdsModel;

// The monitoring half of the Search Ads screen: the KPI tiles, the report
// range with the per-campaign performance table, and the campaign list. It
// keeps no state of its own and redraws from the model.
class SearchAdsDashboardView : public QWidget {
    Q_OBJECT
public:
    // credentials: read when the reload button is pressed.
    SearchAdsDashboardView(SearchAdsModel &model, std::function<SearchAdsCredentials()> credentials, QWidget *parent = nullptr);

    // The fixed guide to getting Search Ads credentials.
    static GlassCard *buildGuideCard();

    void reloadReports();

    // What the sections show, for tests and the screenshot.
    QStringList tileTexts() const;           // "TITLE|value|caption" per tile
    QStringList reportRowTexts() const;      // the cells of each row, joined by "|"
    QStringList campaignRowTexts() const;    // "name|pill|regions|budget" per row
    QLabel *reportsEmptyText() const { return m_reportsEmpty; }
    QLabel *campaignsEmptyText() const { return m_campaignsEmpty; }
    QLabel *campaignCount() const { return m_campaignCount; }
    QDateEdit *startPicker() const { return m_start; }
    QDateEdit *endPicker() const { return m_end; }
    QPushButton *reloadButton() const { return m_reload; }

private:
    QWidget *buildTiles();
    GlassCard *buildPerformanceCard();
    GlassCard *buildCampaignCard();
    void showFigures();
    void showRange();
    void showReports();
    void showCampaigns();
    void showLoading();
    void syncEmptyLines();

    SearchAdsModel &m_model;
    std::function<SearchAdsCredentials()> m_credentials;
    QWidget *m_tiles = nullptr;
    QLabel *m_tileValues[8] = {};
    QStringList m_tileTitles;
    QStringList m_tileCaptions;
    QDateEdit *m_start = nullptr;
    QDateEdit *m_end = nullptr;
    QPushButton *m_reload = nullptr;
    QLabel *m_reportsEmpty = nullptr;
    QVBoxLayout *m_reportRows = nullptr;
    QWidget *m_reportTable = nullptr;
    QLabel *m_campaignsEmpty = nullptr;
    QLabel *m_campaignCount = nullptr;
    QVBoxLayout *m_campaignRows = nullptr;
};
