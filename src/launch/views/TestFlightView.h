#pragma once

#include "launch/TestFlightModel.h"

#include "ui/BackgroundGradient.h"
#include "ui/views/AppPickerComboBox.h"

#include <QMessageBox>
#include <QPointer>

#include <functional>

class AddTesterSheet;
class BetaGroupsPanel;
class BuildsPanel;
class CredentialsStore;
class CredentialsWatch;
class GlassCard;
class PromoteBuildSheet;
class QComboBox;
class QProgressBar;
class QPushButton;
class SymbolLabel;
class TestersPanel;
struct ScreenEnvironment;

// The TestFlight tool: an app picker, the status card, the chosen app's
// recent builds, its beta groups and the testers of the chosen group; the
// promote and add-tester sheets; removing a tester from the group after a
// confirmation. Without complete credentials it shows a card that opens the
// settings, and "loading" while the keyring is still reading the key. Loads
// the apps when first shown with complete credentials and again for other
// credentials; nothing else reloads by itself but "Refresh".
class TestFlightView final : public BackgroundGradient {
    Q_OBJECT
public:
    explicit TestFlightView(const ScreenEnvironment &environment, QWidget *parent = nullptr);
    TestFlightView(CredentialsStore &credentials, std::function<void()> openSettings,
                   QUrl serviceUrl = ASCService::defaultBaseUrl(), const Clock &clock = Clock::system(), QWidget *parent = nullptr);
    ~TestFlightView() override;

    TestFlightModel &model() const { return *m_model; }
    bool showsCredentialsCard() const;
    QPushButton *openSettingsButton() const { return m_openSettings; }
    AppPickerComboBox *appPicker() const { return m_appPicker; }
    QPushButton *refreshButton() const { return m_refresh; }
    QPushButton *retryButton() const { return m_retry; }
    bool showsBuildsCard() const;
    bool showsGroupsCard() const;
    bool showsActivity() const;
    // The status card's text; empty while it is hidden.
    QString statusText() const;
    BuildsPanel *buildsPanel() const { return m_builds; }
    BetaGroupsPanel *groupsPanel() const { return m_groups; }
    TestersPanel *testersPanel() const { return m_testers; }
    bool showsTestersCard() const;
    // The open sheet or confirmation, if any.
    PromoteBuildSheet *promoteSheet() const;
    AddTesterSheet *addTesterSheet() const;
    QMessageBox *removeConfirmation() const { return m_removeConfirmation; }

    void openPromoteSheet(const TestFlightModel::ASCBuild &build);
    void openAddTesterSheet();
    // Asks first; the removal runs once the user agrees.
    void confirmRemoval(const TestFlightModel::ASCBetaTester &tester);

private:
    void build();
    QWidget *buildCredentialsCard();
    QWidget *buildAppBar();
    void syncCredentials();
    void syncActivity();
    void loadApps();     // a list read a moment ago by another screen serves
    void reloadApps();   // Refresh and Retry: read anew
    void syncApps();
    void syncStatus();
    void syncLists();
    void syncTestersCard();
    ASCCredentials credentials() const;

    CredentialsStore &m_credentials;
    std::function<void()> m_openSettingsAction;
    TestFlightModel *m_model;
    CredentialsWatch *m_watch;

    GlassCard *m_credentialsCard = nullptr;
    QPushButton *m_openSettings = nullptr;
    QWidget *m_connected = nullptr;
    AppPickerComboBox *m_appPicker = nullptr;
    QProgressBar *m_activity = nullptr;
    QPushButton *m_refresh = nullptr;
    GlassCard *m_statusCard = nullptr;
    SymbolLabel *m_status = nullptr;
    QPushButton *m_retry = nullptr;
    BuildsPanel *m_builds = nullptr;
    QWidget *m_buildsCard = nullptr;
    QWidget *m_groupsCard = nullptr;
    BetaGroupsPanel *m_groups = nullptr;
    GlassCard *m_testersCard = nullptr;
    TestersPanel *m_testers = nullptr;
    QPointer<PromoteBuildSheet> m_promoteSheet;
    QPointer<AddTesterSheet> m_addTesterSheet;
    QPointer<QMessageBox> m_removeConfirmation;
    // The line of a write asked for at the testers card (a removal, an
    // invitation from the add-tester sheet) shows above that card, where the
    // user was, from its start until a line of something else comes: a sheet
    // that closes on a write found made leaves the page where it was.
    enum class TestersLine { none, running, ended };
    TestersLine m_testersLine = TestersLine::none;
    void placeStatusCard();
};
