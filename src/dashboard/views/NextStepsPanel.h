#pragma once

#include "dashboard/NextSteps.h"

#include <QSet>
#include <QWidget>

#include <optional>

class Defaults;
class HeaderToggle;
class ObjectStore;
class QAbstractButton;
class QButtonGroup;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class SidebarSelectionStore;

// The home dashboard's "Next steps for your apps" card: the coach's steps for
// the listing drafts, each with a button that opens its tool on its draft and
// one that dismisses it until the card is built again; a header that folds
// the card and picks "Top picks" or "All"; and an explainer of the research →
// decide → act loop. The fold, explainer and scope settings persist. The
// dashboard places one:
//
//     layout->addWidget(new NextStepsPanel(*environment.store));
class NextStepsPanel final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        Defaults *defaults = nullptr;               // nullptr: Defaults::shared()
        SidebarSelectionStore *sidebar = nullptr;   // nullptr: the shared one
    };

    explicit NextStepsPanel(ObjectStore &store, QWidget *parent = nullptr);
    NextStepsPanel(ObjectStore &store, Options options, QWidget *parent = nullptr);
    ~NextStepsPanel() override;

    // Why the developer's account couldn't be read (the home screen's app list
    // failed), or none. While it is set the card never says all is well: it says
    // the apps couldn't be checked, and why, with Retry (above the steps of local
    // drafts, when there are any).
    void setAccountUnreadable(std::optional<QString> reason);
    // Whether the account is still being read: the card then says it is
    // checking the apps (above any steps of local drafts), not that nothing is
    // urgent, with `hint` below (what it waits for).
    void setAccountLoading(bool loading, const QString &hint = QStringLiteral("Loading\u2026"));
    // What the checks of the account's apps didn't read, why and when the
    // rest are ("Checked 1 of 40 apps; the rest at 14:05."), or none. With no
    // step to list, the card then speaks only for the apps checked; when
    // `noneChecked` (they read no app) it says the apps couldn't be checked,
    // with the line and Retry (above the steps of local drafts, when there
    // are any). Where they don't run as Settings stand (`settingsTab`, the
    // tab that changes it: "App Store Connect" for the Vendor Number,
    // "Notifications" for the notifications; empty: none) that is no
    // failure: the line is the card's title, with "Open Settings".
    // `waitsForTime`: only time helps (the line, or the reason the account
    // couldn't be read, says until when), so neither is offered.
    // `mendedElsewhere` (with `noneChecked`): the line says what to do outside
    // Tolvaren (an agreement to accept in App Store Connect): it is the card's
    // title, with no button, as neither Settings nor a Retry mends it.
    // `everyApp`: the line counts every app read (some by an earlier refresh
    // within the hour, as it says) and nothing failed: nothing is "so far".
    void setAccountPartlyChecked(std::optional<QString> line, bool noneChecked = false, const QString &settingsTab = {},
                                 bool waitsForTime = false, bool mendedElsewhere = false, bool everyApp = false);

    // What the card shows, for tests.
    QStringList listedStepIDs() const;
    bool showsScopePicker() const;
    bool showsExplainer() const;
    bool showsExplainerButton() const;
    bool showsEmptyState() const;
    QString emptyStateTitle() const;
    QString emptyStateHint() const;
    // The buttons of the state card: "Retry" when the account couldn't
    // be read ("Open Settings" when only Settings helps), "Open AI ASO Audit"
    // when all is well, none while loading or where only time helps.
    QStringList emptyStateActions() const;
    void pressRetry();
    void pressOpenSettings();
    void pressAction(const QString &stepID);
    void pressDismiss(const QString &stepID);
    void pressFold();
    void pressHideExplainer();
    void pressShowExplainer();
    void pressStage(int index);   // 0, 1, 2
    void pressOpenAudit();
    void chooseScope(const QString &scope);

Q_SIGNALS:
    // Retry on the card that says the apps couldn't be checked.
    void retryRequested();
    // "Open Settings" on that card, when only Settings helps: the tab that fixes it.
    void settingsRequested(const QString &tab);

private:
    void build();
    void reload();
    void sync();
    void rebuildBody();
    QWidget *buildExplainer();
    QWidget *buildEmptyState();
    QWidget *buildStepRow(const NextSteps::Step &step);
    QWidget *buildMoreButton(qsizetype remaining);
    Defaults &defaults() const;
    SidebarSelectionStore &sidebar() const;
    void openStep(const NextSteps::Step &step);
    qsizetype shownCount() const;   // rows listed: batches of the visible steps
    // The card says the account couldn't be (or is being) checked, above any steps.
    bool saysAccount() const;

    ObjectStore &m_store;
    Options m_options;
    QList<MetadataDraft> m_drafts;
    NextSteps::Context m_context;
    QList<NextSteps::Step> m_all;
    QList<NextSteps::Step> m_visible;
    QSet<QString> m_dismissed;
    std::optional<QString> m_unreadable;
    std::optional<QString> m_partlyChecked;
    bool m_everyAppChecked = false;
    bool m_noneChecked = false;
    QString m_settingsTab;
    bool m_waitsForTime = false;
    bool m_mendedElsewhere = false;
    bool m_loading = false;
    QString m_loadingHint = QStringLiteral("Loading\u2026");
    qsizetype m_shownRows = 0;

    HeaderToggle *m_toggle = nullptr;
    QWidget *m_scopePicker = nullptr;
    QButtonGroup *m_scopeButtons = nullptr;
    QToolButton *m_explainerButton = nullptr;
    QWidget *m_body = nullptr;
    QWidget *m_explainer = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;   // the steps below the explainer
    bool m_rebuildQueued = false;
};
