#pragma once

#include "search/AdInsightsModel.h"

#include <QWidget>

class ArtworkLoader;
class GlassCard;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// One app of the ranking: rank, icon, name, seller and rating, and the hint
// its rank gives about bidding; a link opens its store page.
class RankedAppRow : public QWidget {
    Q_OBJECT
public:
    RankedAppRow(const AdInsightsModel::SearchResult &app, int rank, ArtworkLoader *artwork, QWidget *parent = nullptr);
    QPushButton *linkButton() const { return m_link; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showArtwork();

    AdInsightsModel::SearchResult m_app;
    ArtworkLoader *m_artwork;
    QLabel *m_icon = nullptr;
    QPushButton *m_link = nullptr;
};

// The "Ad Insights" tool: the apps ranking for a search term in a storefront,
// each with a hint by rank on whether it likely bids on the term, and a link
// to the store's web search page where the paid slot shows.
class AdInsightsView : public QWidget {
    Q_OBJECT
public:
    explicit AdInsightsView(AdInsightsModel::Options options = {}, QWidget *parent = nullptr);

    AdInsightsModel &model() const { return *m_model; }

    QLineEdit *termField() const { return m_termField; }
    QComboBox *countryPicker() const { return m_countryPicker; }
    QPushButton *searchButton() const { return m_searchButton; }
    QPushButton *openInStoreButton() const { return m_openInStore; }
    QWidget *searchingCard() const;
    QWidget *errorCard() const;
    QWidget *resultsArea() const { return m_resultsArea; }
    QWidget *noMatchesCard() const;
    QList<RankedAppRow *> rows() const { return m_rows; }

private:
    void build();
    GlassCard *buildSearchCard();
    GlassCard *buildExplainerCard();
    void showInputs();
    void showState();
    void startSearch();

    AdInsightsModel *m_model = nullptr;
    ArtworkLoader *m_artwork = nullptr;
    QLineEdit *m_termField = nullptr;
    QComboBox *m_countryPicker = nullptr;
    QPushButton *m_searchButton = nullptr;
    QPushButton *m_openInStore = nullptr;
    GlassCard *m_searchingCard = nullptr;
    GlassCard *m_errorCard = nullptr;
    QLabel *m_errorText = nullptr;
    QWidget *m_resultsArea = nullptr;
    QLabel *m_heading = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QList<RankedAppRow *> m_rows;
    GlassCard *m_noMatchesCard = nullptr;
    QLabel *m_noMatchesText = nullptr;
    QList<AdInsightsModel::SearchResult> m_shownResults;
};
