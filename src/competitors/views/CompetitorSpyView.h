#pragma once

#include "competitors/CompetitorSpyModel.h"
#include "competitors/views/CompetitorSpyDetailView.h"
#include "store/TrackedCompetitor.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

class BusyIndicator;
class CompetitorSpyImages;
class CompetitorSpyInsightsCard;
class CompetitorSpyTrackingRow;
class FlowLayout;
class GlassCard;
class ObjectStore;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// One tracked competitor in the list column: its name (or bundle
// identifier), seller and the time of its last check.
class CompetitorSpyTrackedRow : public SpySelectableRow {
    Q_OBJECT
public:
    CompetitorSpyTrackedRow(const TrackedCompetitor &competitor, bool isSelected, const QDateTime &now, QWidget *parent = nullptr);
    const TrackedCompetitor &competitor() const { return m_competitor; }
    QStringList texts() const;

private:
    TrackedCompetitor m_competitor;
    QStringList m_texts;
};

// The "Competitor Spy" tool: look up any app of the public store by name in
// one of six storefronts, with terms and apps offered while typing; the
// search results, or the tracked competitors when there are none; and the
// picked app's full listing with its tracking control and the on-device
// screenshot insights.
class CompetitorSpyView : public QWidget {
    Q_OBJECT
public:
    struct Options {
        CompetitorSpyModel::Options model;
        bool loopbackImagesAllowed = false;   // tests serve pictures over plain http on 127.0.0.1
    };

    // The storefront menu: label and code.
    static const QList<std::pair<QString, QString>> &countries();
    static const QString subtitle;

    explicit CompetitorSpyView(ObjectStore &store, QWidget *parent = nullptr);
    CompetitorSpyView(ObjectStore &store, Options options, QWidget *parent = nullptr);
    ~CompetitorSpyView() override;

    CompetitorSpyModel &model() const { return *m_model; }

    // What the screen shows, for tests and screenshots.
    QLineEdit *searchField() const { return m_searchField; }
    QComboBox *countryPicker() const { return m_countryPicker; }
    QPushButton *searchButton() const { return m_searchButton; }
    QWidget *suggestionsPanel() const { return m_suggestions; }
    QStringList termChips() const;
    QStringList appChips() const;
    // Why the suggestions offer nothing (empty while they offer something or are loading).
    QString suggestionMessage() const { return m_suggestionMessage ? m_suggestionMessage->text() : QString(); }
    QWidget *errorLine() const { return m_errorLine; }
    QString errorText() const;
    QString listTitle() const;
    QString listFigure() const;   // the count, or empty (a spinner or nothing)
    QList<ResultRow *> resultRows() const { return m_resultRows; }
    QList<CompetitorSpyTrackedRow *> trackedRows() const { return m_trackedRows; }
    QWidget *emptyPrompt() const { return m_emptyPrompt; }
    QWidget *loadingCard() const { return m_loadingCard; }
    QWidget *pickCard() const { return m_pickCard; }
    CompetitorDetailView *detailView() const { return m_detailView; }
    CompetitorSpyTrackingRow *trackingRow() const { return m_trackingRow; }
    CompetitorSpyInsightsCard *insightsCard() const { return m_insightsCard; }
    std::optional<QString> trackStatus() const { return m_trackStatus; }

    // The actions of the suggestion chips and the tracking row.
    void pickTerm(const QString &term);
    void pickApp(qint64 trackID);
    void track();
    void stopTracking();

protected:
    // Return (without modifiers) runs the search, as the Search button's key,
    // wherever the focused control doesn't use it itself; a focused button is
    // pressed instead.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void build();
    QWidget *buildSearchCard();
    QWidget *buildListColumn();
    void reloadTracked();
    void showQuery();
    void showSuggestions();
    void showError();
    void showList();
    void showSelection();
    void showPane();
    void showTracking();
    bool isShownTracked() const;
    bool showingTrackedApps() const;

    ObjectStore &m_store;
    Options m_options;
    CompetitorSpyModel *m_model;
    CompetitorSpyImages *m_images;
    QList<TrackedCompetitor> m_tracked;   // in the store's order
    std::optional<QString> m_trackStatus;
    bool m_trackStatusFailed = false;
    qint64 m_trackStatusFor = 0;   // the track id of the app the status was set for

    QLineEdit *m_searchField = nullptr;
    QComboBox *m_countryPicker = nullptr;
    QPushButton *m_searchButton = nullptr;
    QWidget *m_suggestions = nullptr;
    QVBoxLayout *m_suggestionBlocks = nullptr;
    QPointer<QLabel> m_suggestionMessage;
    QWidget *m_errorLine = nullptr;
    QLabel *m_errorText = nullptr;
    QLabel *m_listTitle = nullptr;
    QLabel *m_listCount = nullptr;
    BusyIndicator *m_listBusy = nullptr;
    QScrollArea *m_listScroll = nullptr;
    QVBoxLayout *m_listRows = nullptr;
    QWidget *m_emptyPrompt = nullptr;
    QList<ResultRow *> m_resultRows;
    QList<AppResult> m_shownResults;
    QList<CompetitorSpyTrackedRow *> m_trackedRows;
    bool m_listShowsResults = false;
    QVBoxLayout *m_pane = nullptr;
    QWidget *m_loadingCard = nullptr;
    QWidget *m_pickCard = nullptr;
    QScrollArea *m_listing = nullptr;
    GlassCard *m_trackingCard = nullptr;
    CompetitorSpyTrackingRow *m_trackingRow = nullptr;
    CompetitorSpyInsightsCard *m_insightsCard = nullptr;
    CompetitorDetailView *m_detailView = nullptr;
    std::optional<AppDetail> m_shownDetail;
    bool m_shownLoading = false;
    bool m_shownInsightsCard = false;
};
