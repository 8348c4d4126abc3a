#pragma once

#include "pricing/DistributionModel.h"

#include <QWidget>

#include <functional>

class CredentialsStore;
class CredentialsWatch;
class GlassCard;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class SymbolLabel;
struct ScreenEnvironment;
namespace PricingWidgets { struct Tile; }

// The distribution screen: the chosen app's territory availability and price
// schedule as App Store Connect holds them, read-only, with links to the web
// pages where they are changed. Loads when first shown with complete
// credentials, again for other credentials, and on "Refresh".
class DistributionView final : public QWidget {
    Q_OBJECT
public:
    explicit DistributionView(const ScreenEnvironment &environment, QWidget *parent = nullptr);
    DistributionView(CredentialsStore &credentials, std::function<void()> openSettings,
                     QUrl serviceUrl = ASCService::defaultBaseUrl(), const Clock &clock = Clock::system(),
                     QWidget *parent = nullptr);
    ~DistributionView() override;

    DistributionModel &model() const { return *m_model; }
    DistributionModel::FilterMode filterMode() const { return m_filterMode; }
    void setFilterMode(DistributionModel::FilterMode mode);
    void setSearch(const QString &text);
    QList<ASCService::Territory> filteredTerritories() const;

    // What the screen shows, for tests.
    bool showsConnectCard() const;
    QString statusText() const;          // empty while hidden
    QStringList tileValues() const;      // the three tiles' values
    QStringList tileCaptions() const;
    QString pricingText() const;         // the pricing card's lines, joined by line feeds
    QStringList territoryEntries() const;
    bool showsNoMatch() const;
    QPushButton *refreshButton() const { return m_refresh; }
    QPushButton *retryButton() const { return m_retry; }
    QComboBox *appPicker() const { return m_apps; }

private:
    void build();
    // A visit takes the app list read a moment ago; Refresh and Retry (`readAnew`) ask again.
    void loadApps(bool readAnew);
    QWidget *buildAppRow(QWidget *parent);
    QWidget *buildTiles(QWidget *parent);
    QWidget *buildPricingCard(QWidget *parent);
    QWidget *buildTerritoryCard(QWidget *parent);
    void sync();
    void syncApps();
    void syncTiles();
    void syncPricing();
    void syncTerritories();

    CredentialsStore &m_credentials;
    std::function<void()> m_openSettings;
    DistributionModel *m_model;
    CredentialsWatch *m_watch;
    DistributionModel::FilterMode m_filterMode = DistributionModel::FilterMode::all;
    QString m_search;

    GlassCard *m_connectCard = nullptr;
    QWidget *m_body = nullptr;
    QList<QWidget *> m_figures;   // the tiles, the pricing and the territory cards
    QComboBox *m_apps = nullptr;
    QProgressBar *m_spinner = nullptr;
    QPushButton *m_refresh = nullptr;
    GlassCard *m_statusCard = nullptr;
    SymbolLabel *m_status = nullptr;
    QPushButton *m_retry = nullptr;
    QList<PricingWidgets::Tile> m_tiles;
    QLabel *m_pricingLink = nullptr;
    QVBoxLayout *m_pricingBody = nullptr;
    QLabel *m_territoryLink = nullptr;
    QLineEdit *m_searchField = nullptr;
    QButtonGroup *m_filter = nullptr;
    QWidget *m_grid = nullptr;
    QLabel *m_noMatch = nullptr;
    QStringList m_territoryEntries;
    QString m_pricingText;
    // What the territory grid was last built from, so a redraw that changes nothing rebuilds nothing.
    QString m_gridKey;
};
