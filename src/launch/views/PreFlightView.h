#pragma once

#include "launch/PreFlightModel.h"
#include "launch/PreFlightPublishModel.h"

#include "ui/BackgroundGradient.h"

#include <QMessageBox>
#include <QPointer>

#include <functional>

class CredentialsStore;
class CredentialsWatch;
class Defaults;
class GlassCard;
class ObjectStore;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class SymbolLabel;
struct ScreenEnvironment;

// The pre-flight screen: the verdict over the validator's checks, the run and
// test buttons, the checks one row each, and the Publish card that submits
// the chosen App Store version for review once no check fails.
class PreFlightView final : public BackgroundGradient {
    Q_OBJECT
public:
    explicit PreFlightView(const ScreenEnvironment &environment, QWidget *parent = nullptr);
    PreFlightView(ObjectStore &store, Defaults &defaults, CredentialsStore &credentials, QString keychainService,
                  QUrl serviceUrl = ASCService::defaultBaseUrl(), const Clock &clock = Clock::system(), QWidget *parent = nullptr);

    PreFlightModel &model() const { return *m_model; }
    PreFlightPublishModel &publishModel() const { return *m_publish; }

    // What the screen shows, for tests.
    QString verdictTitle() const;
    QString verdictSymbol() const;
    QString countsText() const;
    QString ranText() const;   // empty before the first run
    QPushButton *runButton() const { return m_run; }
    QPushButton *testButton() const { return m_test; }
    struct RowTexts {
        QString symbol, title, detail;
    };
    QList<RowTexts> checkRows() const { return m_rowTexts; }
    bool showsCredentialsHint() const;
    bool showsLoadingApps() const;
    QString appsError() const;          // "Couldn't load apps: …"; empty while hidden
    QPushButton *retryButton() const { return m_retry; }
    QComboBox *appPicker() const { return m_appPicker; }
    QComboBox *versionPicker() const { return m_versionPicker; }
    QString stateWarning() const;       // empty while hidden
    QPushButton *submitButton() const { return m_submit; }
    QString validatorMessage() const;   // empty while hidden
    QString publishStatus() const;      // empty while hidden
    QMessageBox *confirmation() const { return m_confirmation; }

    // Reads what App Store Connect's open review submission holds, then asks
    // before submitting; the submission starts once the user agrees.
    void confirmPublish();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build();
    GlassCard *buildVerdictCard(QWidget *parent);
    GlassCard *buildActionsCard(QWidget *parent);
    GlassCard *buildChecksCard(QWidget *parent);
    GlassCard *buildPublishCard(QWidget *parent);
    void sync();
    void syncChecks(const QList<PreFlightCheck> &checks);
    void syncPickers();
    void loadPublish();
    void retry();
    void askToPublish();

    CredentialsStore &m_credentials;
    PreFlightModel *m_model;
    PreFlightPublishModel *m_publish;
    CredentialsWatch *m_watch;
    bool m_shownBefore = false;

    QLabel *m_verdictIcon;
    QLabel *m_verdictTitle;
    QLabel *m_counts;
    QLabel *m_ran;
    QString m_verdictSymbol;
    QPushButton *m_run;
    QPushButton *m_test;
    QVBoxLayout *m_rows;
    QList<QWidget *> m_rowWidgets;
    QList<RowTexts> m_rowTexts;
    SymbolLabel *m_credentialsHint;
    QWidget *m_loadingApps;
    QLabel *m_loadingText;
    QWidget *m_appsFailed;
    SymbolLabel *m_appsError;
    QPushButton *m_retry;
    QWidget *m_spinner;
    QWidget *m_choosing;
    QComboBox *m_appPicker;
    QComboBox *m_versionPicker;
    SymbolLabel *m_stateWarning;
    QPushButton *m_submit;
    SymbolLabel *m_validatorMessage;
    SymbolLabel *m_status;
    QPointer<QMessageBox> m_confirmation;
};
