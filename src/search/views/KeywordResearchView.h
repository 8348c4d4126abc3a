#pragma once

#include "search/KeywordResearchModel.h"
#include "search/views/MultiCountrySheet.h"

#include "connect/ASCCredentials.h"
#include "search/RankHistory.h"
#include "store/KeywordRankSnapshot.h"
#include "store/SavedKeyword.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class AppPickerPopup;
class ArtworkLoader;
class BusyIndicator;
class Clock;
class CredentialsStore;
class ElidingLabel;
class Defaults;
class FlowLayout;
class GlassCard;
class KeywordRankScheduler;
class ObjectStore;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class SavedKeywordList;
class SavedKeywordRow;
class StatusLine;
class ToggleSwitch;

// The "Keyword Research" tool: search the live store for a term and see its
// popularity, difficulty, opportunity, related terms and top apps; save terms
// per storefront; name the app whose rank is tracked; see every saved
// keyword's rank history; refresh ranks now or let the daily refresh run.
class KeywordResearchView : public QWidget {
    Q_OBJECT
public:
    struct Options {
        KeywordResearchModel::Options model;
        Defaults *defaults = nullptr;               // none: Defaults::shared()
        KeywordRankScheduler *scheduler = nullptr;  // none: the shared scheduler
        const Clock *clock = nullptr;               // none: the system clock (relative dates)
        // Whose App Store Connect apps fill the app menu, loaded each time the
        // screen shows with complete credentials; none: no menu.
        CredentialsStore *credentials = nullptr;
    };

    // What the screen's first opening would otherwise pay within its first
    // frame, once a process: the fonts its search row is drawn in (the search
    // field's size, the storefronts' flags, which come from a fallback font).
    // The app runs them on turns of their own after its window's first paint.
    static std::vector<std::function<void()>> warmUpSteps();

    explicit KeywordResearchView(ObjectStore *store, QWidget *parent = nullptr);
    KeywordResearchView(ObjectStore *store, Options options, QWidget *parent = nullptr);
    ~KeywordResearchView() override;

    KeywordResearchModel &model() const { return *m_model; }


    // What the screen shows, for tests and the screenshot.
    QLineEdit *searchField() const { return m_searchField; }
    QComboBox *countryPicker() const { return m_countryPicker; }
    QPushButton *searchButton() const { return m_searchButton; }
    QLineEdit *bundleField() const { return m_bundleField; }
    QPushButton *refreshButton() const { return m_refreshButton; }
    // The error card's Retry (null until the card first shows).
    QPushButton *searchRetryButton() const { return m_searchRetry; }
    QPushButton *stopButton() const { return m_stopButton; }
    QLabel *rankStatusLabel() const { return m_rankStatus; }
    // Null until the suggestions first show.
    QLabel *suggestionMessageLabel() const { return m_suggestionMessage; }
    QToolButton *appMenuButton() const { return m_appMenuButton; }
    // The list "Pick from your App Store Connect apps" opened, while it is open.
    AppPickerPopup *appPicker() const;
    QPushButton *saveButton() const { return m_saveButton; }
    QPushButton *multiCountryButton() const { return m_multiButton; }
    QPushButton *translateButton() const { return m_translateButton; }
    ElidingLabel *alsoTrackedLabel() const { return m_alsoTracked; }
    QLabel *lastRunLabel() const { return m_lastRun; }
    QLabel *savedCountLabel() const { return m_savedCount; }
    ToggleSwitch *autoRefreshSwitch() const { return m_autoRefresh; }
    // Made the first time they show (null until then).
    QWidget *loadingCard() const;
    QWidget *errorCard() const;
    QWidget *emptyCard() const;
    QWidget *resultArea() const { return m_resultArea; }
    QWidget *trackingCard() const;
    QWidget *savedCard() const;
    QList<SavedKeywordRow *> savedRows() const;
    SavedKeywordList *savedList() const { return m_savedList; }
    // The tracking card and the saved list exist: they are made on a later turn
    // than the top of the screen (trackingCard(), savedCard(), savedList(),
    // bundleField() and the tracking buttons are null until then).
    bool isBuilt() const { return m_savedList != nullptr; }
    // The screen is built and its saved list shows every saved keyword with its
    // latest history (read on a worker thread).
    bool isSavedListWhole() const;
    QStringList suggestionChips() const;
    QStringList relatedChips() const;
    QStringList metricTexts() const;   // "Popularity|42|High · 37–47" per tile
    MultiCountryState &multiCountryState() { return m_multi; }
    MultiCountrySheet *multiCountrySheet() const { return m_sheet; }

    // The actions of the save row and the tracked-app row.
    void saveKeyword();
    void removeKeyword(const SavedKeyword &keyword);
    void openMultiCountrySheet();
    // Puts an identifier in the bundle-ID field (not typed): its start in view.
    void showBundleID(const QString &bundleID);
    void submitBundleID();
    void chooseApp(const ASCApp &app);
    void showAppPicker();
    void refreshRanks();

Q_SIGNALS:
    // The tracking card and the saved list have been made.
    void built();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct SavedRead;

    void build();
    void makeErrorCard();
    void makeLoadingCard();
    void makeSuggestionArea();
    // The cards below the search: made once the top of the screen is drawn or the saved keywords come.
    void buildLowerCards();
    void takeRead(quint64 generation, const QString &bundle, SavedRead read);
    QWidget *buildSearchCard();
    QWidget *buildTrackingCard();
    // The screen's own save (kept) or removal of a keyword, put in place in the saved list as it is written.
    void showOwnWrite(const SavedKeyword &keyword, bool kept);
    // Reads the saved keywords' rank histories on a worker thread; the list is rebuilt when they arrive.
    void reloadHistories();
    void showSearchState();
    void showSuggestions();
    void rebuildResult();
    void rebuildRelatedChips();
    void showSaveRow();
    void showTracking();
    void showLastRun();
    void rebuildSavedList();
    void showSaveFailure(const QString &prefix, const std::optional<QString> &error);
    QDateTime now() const;
    Defaults &defaults() const;
    KeywordRankScheduler &scheduler() const;
    QString trackedBundleID() const;

    QPointer<ObjectStore> m_store;
    Options m_options;
    KeywordResearchModel *m_model;
    ArtworkLoader *m_artwork;
    QList<SavedKeyword> m_saved;                 // newest first
    RankHistory::Histories m_histories;          // of m_historiesBundle
    QString m_historiesBundle;
    quint64 m_historyGeneration = 0;
    MultiCountryState m_multi;
    QPointer<MultiCountrySheet> m_sheet;
    std::optional<KeywordInsight> m_shownInsight;

    QVBoxLayout *m_column = nullptr;
    QWidget *m_firstPaintWatch = nullptr;   // its first paint has the lower cards made on the next turn
    QLineEdit *m_searchField = nullptr;
    QComboBox *m_countryPicker = nullptr;
    QPushButton *m_searchButton = nullptr;
    GlassCard *m_searchCard = nullptr;
    QWidget *m_suggestionArea = nullptr;
    BusyIndicator *m_suggestionBusy = nullptr;
    QLabel *m_suggestionMessage = nullptr;
    QWidget *m_suggestionChips = nullptr;
    FlowLayout *m_suggestionFlow = nullptr;
    GlassCard *m_errorCard = nullptr;
    QLabel *m_errorText = nullptr;
    QPushButton *m_searchRetry = nullptr;
    GlassCard *m_loadingCard = nullptr;
    QLabel *m_loadingText = nullptr;
    GlassCard *m_emptyCard = nullptr;
    QWidget *m_resultArea = nullptr;
    QVBoxLayout *m_resultColumn = nullptr;
    ElidingLabel *m_alsoTracked = nullptr;
    QPushButton *m_saveButton = nullptr;
    QPushButton *m_multiButton = nullptr;
    StatusLine *m_saveStatus = nullptr;
    QWidget *m_tiles = nullptr;
    GlassCard *m_relatedCard = nullptr;
    QPushButton *m_translateButton = nullptr;
    QWidget *m_relatedChips = nullptr;
    FlowLayout *m_relatedFlow = nullptr;
    GlassCard *m_topAppsCard = nullptr;
    GlassCard *m_trackingCard = nullptr;
    QToolButton *m_appMenuButton = nullptr;
    QPointer<AppPickerPopup> m_appPicker;
    QLineEdit *m_bundleField = nullptr;
    QPushButton *m_refreshButton = nullptr;
    QPushButton *m_stopButton = nullptr;
    QLabel *m_rankStatus = nullptr;
    ToggleSwitch *m_autoRefresh = nullptr;
    QLabel *m_lastRun = nullptr;
    GlassCard *m_savedCard = nullptr;
    QLabel *m_savedCount = nullptr;
    SavedKeywordList *m_savedList = nullptr;
    bool m_historyReading = false;
    bool m_savedRead = false;   // m_saved holds the store's saved keywords (the first read comes from the reader thread)
    bool m_savedStale = false;  // the store's saved keywords changed since m_saved was read: the next read brings them
};
