#pragma once

#include "marketing/views/MarketingWidgets.h"

#include <QUrl>

#include <functional>
#include <QWidget>

class AIService;
class CredentialsStore;
class CredentialsWatch;
class EditorialNominationModel;
class ObjectStore;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The Editorial Nomination screen: the app and the draft, the eight fields of
// App Store Connect's featuring-nomination form, drafting four of them with
// the on-device model, and the copy for pasting into the form. The apps load
// each time the screen shows with complete credentials (and again for another
// account, which drops the old one's apps); a failed load says why, and
// Generate says what it is waiting for.
class EditorialNominationView final : public QWidget {
    Q_OBJECT
public:
    EditorialNominationView(ObjectStore &store, CredentialsStore &credentials, QUrl ascBaseUrl, AIService *ai, QWidget *parent = nullptr);
    explicit EditorialNominationView(ObjectStore &store, QWidget *parent = nullptr);

    EditorialNominationModel &model() { return *m_model; }
    void setConfirm(MarketingWidgets::Confirm confirm) { m_confirm = std::move(confirm); }
    void generate();
    void copyNomination();

    // What the screen shows, for tests.
    QString appsLine() const;          // loading or the failure; empty while hidden
    QString generateHint() const;      // why Generate is disabled; empty while hidden
    QPushButton *retryButton() const { return m_retry; }
    QPushButton *generateButton() const { return m_generate; }
    bool showsSourceCard() const;

private:
    void build();
    QWidget *buildSourceCard(QWidget *parent);
    QWidget *buildModelCard(QWidget *parent);
    QWidget *buildFormCard(QWidget *parent);
    QWidget *buildActions(QWidget *parent);
    QWidget *buildExplainer(QWidget *parent);
    // A visit takes the app list read a moment ago; Retry (`readAnew`) asks again.
    void loadApps(bool readAnew);
    void refreshApps();
    void refreshSourceCard();
    void refreshDrafts();
    void refreshFields();
    void refreshRun();

    CredentialsStore &m_credentials;
    EditorialNominationModel *m_model;
    CredentialsWatch *m_watch = nullptr;
    MarketingWidgets::Confirm m_confirm = MarketingWidgets::confirmBox();
    QWidget *m_sourceCard = nullptr;
    QWidget *m_appsStatus = nullptr;
    QLabel *m_appsIcon = nullptr;
    QLabel *m_appsLine = nullptr;
    QPushButton *m_retry = nullptr;
    QWidget *m_appRow = nullptr;
    QComboBox *m_appPicker = nullptr;
    QWidget *m_draftRow = nullptr;
    QComboBox *m_draftPicker = nullptr;
    QPushButton *m_generate = nullptr;
    QLabel *m_generateError = nullptr;
    QLabel *m_generateHint = nullptr;
    QDateEdit *m_releaseDate = nullptr;
    QLineEdit *m_hook = nullptr;
    QPlainTextEdit *m_whatsNew = nullptr;
    QPlainTextEdit *m_differentiators = nullptr;
    QPlainTextEdit *m_plans = nullptr;
    QLineEdit *m_devices = nullptr;
    QLineEdit *m_languages = nullptr;
    QPlainTextEdit *m_press = nullptr;
    QLabel *m_statusIcon = nullptr;
    QLabel *m_status = nullptr;
};
