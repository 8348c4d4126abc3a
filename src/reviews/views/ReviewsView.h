#pragma once

#include "reviews/ReviewsModel.h"

#include "ai/AIEndpoint.h"
#include "ui/views/AppPickerComboBox.h"

#include <QWidget>

#include <functional>
#include <optional>

class BusyIndicator;
class QVBoxLayout;
class Clock;
class CredentialsStore;
class CredentialsWatch;
class GlassCard;
class QButtonGroup;
class QComboBox;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class ReviewDetailView;
class ReviewListModel;
class ReviewsSummaryCard;
class ReviewsSummaryModel;

// The Reviews tool: choose one of the developer's apps and a filter, read the
// app's customer reviews in a list, reply to the selected one in the detail
// pane, and have the on-device model summarise the last 7, 14 or 30 days.
// Without complete App Store Connect credentials it shows a card that leads
// to the settings instead of the list. Each time it comes into view it reads
// the app list (once the keyring has handed over the key), and again for
// other credentials.
class ReviewsView : public QWidget {
    Q_OBJECT
public:
    struct Options {
        ReviewsModel::Options model;
        std::optional<AIEndpoint> aiEndpoint;      // none: the endpoint of the settings
        CredentialsStore *credentials = nullptr;   // none: the shared store
        const Clock *clock = nullptr;              // none: the system clock (relative dates, the summary window)
        std::function<void()> openSettings;
    };

    explicit ReviewsView(Options options, QWidget *parent = nullptr);
    ~ReviewsView() override;

    ReviewsModel &model() const { return *m_model; }
    ReviewsSummaryModel &summaryModel() const { return *m_summaryModel; }

    // What the screen shows, for tests and the screenshot.
    AppPickerComboBox *appPicker() const { return m_appPicker; }
    QList<QPushButton *> filterButtons() const { return m_filterButtons; }
    QPushButton *refreshButton() const { return m_refresh; }
    QPushButton *retryButton() const { return m_retry; }
    bool showsSpinner() const;
    GlassCard *statusCard() const { return m_statusCard; }
    QLabel *statusLabel() const { return m_statusLabel; }
    GlassCard *connectCard() const { return m_connectCard; }
    QPushButton *openSettingsButton() const { return m_openSettings; }
    QWidget *mainContent() const { return m_main; }
    ReviewsSummaryCard *summaryCard() const { return m_summaryCard; }
    QLabel *listCountLabel() const { return m_count; }
    QLabel *listEmptyLabel() const { return m_empty; }
    // "The newest 200 of 296 reviews" and "Load more", shown while older reviews remain unread.
    QWidget *coverageRow() const { return m_coverage; }
    QLabel *coverageLabel() const { return m_coverageLabel; }
    QPushButton *loadMoreButton() const { return m_loadMore; }
    QListView *listView() const { return m_list; }
    ReviewListModel &rows() const { return *m_rows; }
    ReviewDetailView *detailView() const { return m_detail; }
    GlassCard *placeholderCard() const { return m_placeholder; }

private:
    QWidget *buildControls();
    QWidget *buildStatusCard();
    QWidget *buildConnectCard();
    QWidget *buildMain();
    QWidget *buildListColumn();
    void showApps();
    void showFilter();
    void showLoading();
    void showStatus();
    // The status card at the top of the page, or under the reply card while it tells how a reply write went.
    void placeStatusCard();
    void showCredentialsState();
    void showList();
    void showSelection();
    void showSummaryCard();
    void chooseApp(int index);
    void reload();
    void loadMore();
    void selectRow(const QModelIndex &index);
    CredentialsStore &credentials() const;
    QDateTime now() const;

    Options m_options;
    ReviewsModel *m_model;
    ReviewsSummaryModel *m_summaryModel;
    ReviewListModel *m_rows;
    CredentialsWatch *m_watch = nullptr;
    bool m_syncingList = false;

    AppPickerComboBox *m_appPicker = nullptr;
    QList<QPushButton *> m_filterButtons;
    QPushButton *m_refresh = nullptr;
    BusyIndicator *m_spinner = nullptr;
    QStackedWidget *m_refreshStack = nullptr;
    GlassCard *m_statusCard = nullptr;
    QVBoxLayout *m_column = nullptr;   // the page's column, which holds the status card at m_statusAt
    int m_statusAt = 0;
    // A reply or its deletion runs (its lines go under the reply card), or ended (until the next new line).
    enum class ReplyLine { none, running, ended } m_replyLine = ReplyLine::none;
    QLabel *m_statusLabel = nullptr;
    QPushButton *m_retry = nullptr;
    GlassCard *m_connectCard = nullptr;
    QPushButton *m_openSettings = nullptr;
    QWidget *m_main = nullptr;
    ReviewsSummaryCard *m_summaryCard = nullptr;
    QLabel *m_count = nullptr;
    QLabel *m_empty = nullptr;
    QWidget *m_coverage = nullptr;
    QLabel *m_coverageLabel = nullptr;
    QPushButton *m_loadMore = nullptr;
    QListView *m_list = nullptr;
    QWidget *m_detailColumn = nullptr;
    ReviewDetailView *m_detail = nullptr;
    GlassCard *m_placeholder = nullptr;
};
