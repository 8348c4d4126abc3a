#pragma once

#include "ads/SearchAdsService.h"
#include "ai/AIEndpoint.h"
#include "ui/views/CredentialsEditing.h"

#include <QWidget>

#include <optional>

class AIService;
class CampaignPlanner;
class CampaignPlannerCard;
class Clock;
class CredentialsWatch;
class GlassCard;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class SearchAdsCredentialsStore;
class SearchAdsDashboardView;
class SearchAdsModel;
class StatusLine;

// The "Apple Search Ads" tool: the credentials card with its connection test,
// the model's status line, the campaign planner, and, while the credentials
// are complete, the KPI tiles, the per-campaign performance table and the
// campaign list; last the guide to getting credentials. The campaigns load
// once the screen shows with complete credentials (the key may arrive from
// the keyring after it shows) and again when they change; clearing or
// replacing them drops the old account's campaigns, reports and lines.
// The credentials card edits a draft (CredentialsEditing): an identifier that
// isn't well formed is held back with the rest, and the screen is not left,
// nor the card folded, with such a draft before the user chose to fix or
// discard it. The key line says what is stored.
class SearchAdsView : public QWidget {
    Q_OBJECT
public:
    struct Options {
        SearchAdsService::Endpoints endpoints = SearchAdsService::defaultEndpoints();
        const Clock *clock = nullptr;                      // none: the system clock
        SearchAdsCredentialsStore *store = nullptr;        // none: the shared store
        std::optional<AIEndpoint> aiEndpoint;              // none: the one in the settings
    };

    explicit SearchAdsView(QWidget *parent = nullptr);
    explicit SearchAdsView(Options options, QWidget *parent = nullptr);
    ~SearchAdsView() override;

    static constexpr qint64 maxKeyFileBytes = 64 * 1024;

    SearchAdsModel &model() const { return *m_model; }
    CampaignPlanner &planner() const { return *m_planner; }
    SearchAdsCredentialsStore &store() const { return *m_store; }

    // Actions.
    void runConnectionTest();
    void reloadCampaigns();
    void loadKeyFile();                         // asks for a file, then loads it
    void loadKeyFileFrom(const QString &path);  // a file that can't be read or isn't UTF-8 changes nothing
    void clearKey();
    void toggleCredentials();
    // Writes what the form shows into the store now (as Enter in a field does).
    void commitEdits();
    // What the form shows: the store's credentials with the edits not yet written.
    const SearchAdsCredentials &draft() const { return m_draft.record(); }

    // What the screen shows, for tests and the screenshot.
    QLineEdit *field(int index) const { return m_fields[index]; }   // org, client, team, key
    QLabel *keyLine() const { return m_keyLine; }
    QPushButton *loadKeyButton() const { return m_loadKey; }
    QPushButton *clearKeyButton() const { return m_clearKey; }
    QPushButton *testButton() const { return m_test; }
    QLabel *testStatus() const { return m_testStatus; }
    QPushButton *reloadButton() const { return m_reload; }
    QWidget *credentialsForm() const { return m_form; }
    QWidget *statusRow() const { return m_statusRow; }
    QLabel *statusText() const { return m_statusText; }
    QPushButton *retryButton() const { return m_retry; }
    StatusLine *keyProblem() const { return m_keyProblem; }
    StatusLine *fieldProblem(int index) const { return m_fieldProblems[index]; }   // below each field
    // "Not saved yet" while the form holds a key the store doesn't.
    StatusLine *keyPending() const { return m_keyPending; }
    CredentialsEditing *editing() const { return m_editing; }

    // Why a field's text isn't an identifier of its kind (field: org, client,
    // team, key); empty when it is, or when the field is empty.
    static QString identifierProblem(int field, const QString &text);
    CampaignPlannerCard *plannerCard() const { return m_plannerCard; }
    SearchAdsDashboardView *dashboard() const { return m_dashboard; }
    bool isTesting() const { return m_testing; }

private:
    GlassCard *buildConnectionCard();
    void showCredentials();
    void showStatus();
    void showDashboard();
    void updateButtons();
    void editField(int index, const QString &text);
    void editDraft(int part, const QString &text);   // part: a field's index, or 4 for the key
    void takeStoredCredentials();
    void commitDraft();
    bool showProblems();
    bool isHeldBack() const;
    QStringList notSaved() const;
    void fixHeldBack();
    void discardDraft();
    void dropAccount();

    Options m_options;
    SearchAdsCredentialsStore *m_store;
    SearchAdsModel *m_model;
    AIService *m_ai;
    CampaignPlanner *m_planner;
    CredentialsWatch *m_watch = nullptr;
    CredentialsEditing *m_editing = nullptr;
    CredentialsDraft<SearchAdsCredentials> m_draft;
    int m_drops = 0;   // accounts dropped: a test of an earlier one shows nothing
    bool m_testing = false;
    bool m_showCreds = true;

    QLineEdit *m_fields[4] = {};
    StatusLine *m_fieldProblems[4] = {};
    QWidget *m_form = nullptr;
    QToolButton *m_chevron = nullptr;
    QLabel *m_keyIcon = nullptr;
    QLabel *m_keyLine = nullptr;
    QPushButton *m_loadKey = nullptr;
    QPushButton *m_clearKey = nullptr;
    StatusLine *m_keyProblem = nullptr;
    StatusLine *m_keyPending = nullptr;
    QWidget *m_actionRow = nullptr;
    QPushButton *m_test = nullptr;
    QLabel *m_testStatus = nullptr;
    QPushButton *m_reload = nullptr;
    QWidget *m_statusRow = nullptr;
    QLabel *m_statusText = nullptr;
    QPushButton *m_retry = nullptr;
    CampaignPlannerCard *m_plannerCard = nullptr;
    SearchAdsDashboardView *m_dashboard = nullptr;
};
