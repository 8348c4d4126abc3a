#pragma once

#include "pricing/SubscriptionsCardModel.h"

#include <QWidget>

#include <functional>

class CredentialsStore;
class CredentialsWatch;
class QLabel;
class QProgressBar;
class QAbstractButton;
class QToolButton;
class QVBoxLayout;

// The dashboard's subscriptions section: a header line that folds the card,
// then the figures of the newest daily subscription report (estimated MRR,
// paying, trial and at-risk subscribers), the products and a footnote; a
// loading card while it loads and an error card with Retry when it fails.
// It takes no space while the App Store Connect credentials are incomplete or
// the report lists no subscriptions. The dashboard places one:
//
//     layout->addWidget(new SubscriptionsCard(dashboard));
//
// It loads by itself the first time it is shown with complete credentials
// (once the keyring has handed over the key), and again for other
// credentials, after the old account's figures are dropped.
class SubscriptionsCard final : public QWidget {
    Q_OBJECT
public:
    explicit SubscriptionsCard(QWidget *parent = nullptr);
    SubscriptionsCard(CredentialsStore &credentials, SubscriptionsCardModel::Options options, QWidget *parent = nullptr);
    ~SubscriptionsCard() override;

    SubscriptionsCardModel &model() const { return *m_model; }
    void refresh();   // a forced load, as the refresh button and Retry do
    // The last load failed and reading again could mend it: not a number only
    // Settings mends, nor an agreement to accept in App Store Connect, nor a
    // wait App Store Connect asked for that still holds.
    bool retryHelps() const;
    // Opens the settings window on the tab of that title; without it "Open Settings"
    // opens the window as Ctrl+, does.
    void setOpenSettingsTab(std::function<void(const QString &tab)> open) { m_openSettingsTab = std::move(open); }

    // What the card shows, for tests.
    QString dateText() const;               // "As of …", empty while hidden
    bool showsSpinner() const;
    QString bodyKind() const;               // "loading", "figures", "error" or "" (folded or empty)
    QStringList tileValues() const;
    QStringList productNames() const;       // the listed rows' names
    QStringList productLines() const;       // each listed row's detail line
    int dividerCount() const { return m_dividers; }
    QString showAllText() const;            // the show-all button's text, empty without it
    QString errorText() const;              // the failure line, with when a retry failed again
    QToolButton *refreshButton() const { return m_refresh; }
    void pressShowAll();
    void pressFold();

private:
    void build();
    void sync();
    void rebuildBody();
    QWidget *loadingCard();
    QWidget *errorCard();
    QWidget *figures();
    QWidget *productTable(QWidget *parent);
    QWidget *productRow(const SubscriptionsCardModel::Row &row, QWidget *parent);

    CredentialsStore &m_credentials;
    std::function<void(const QString &tab)> m_openSettingsTab;
    SubscriptionsCardModel *m_model;
    CredentialsWatch *m_watch;
    QAbstractButton *m_fold = nullptr;
    QLabel *m_chevron = nullptr;
    QProgressBar *m_spinner = nullptr;
    QLabel *m_date = nullptr;
    QToolButton *m_refresh = nullptr;
    QVBoxLayout *m_body = nullptr;
    QString m_bodyKind;
    QStringList m_tileValues, m_productNames, m_productLines;
    QString m_showAllText;
    int m_dividers = 0;
};
