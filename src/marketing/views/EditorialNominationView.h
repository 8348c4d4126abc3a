#pragma once

#include "marketing/views/MarketingWidgets.h"

#include <QUrl>

#include <functional>
#include <QWidget>

class AIService;
struct ASCCredentials;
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
// the on-device model, and the copy for pasting into the form.
class EditorialNominationView final : public QWidget {
    Q_OBJECT
public:
    // `credentials` gives the App Store Connect credentials when the screen is first shown.
    EditorialNominationView(ObjectStore &store, std::function<ASCCredentials()> credentials, QUrl ascBaseUrl, AIService *ai,
                            QWidget *parent = nullptr);
    explicit EditorialNominationView(ObjectStore &store, QWidget *parent = nullptr);

    EditorialNominationModel &model() { return *m_model; }
    void setConfirm(MarketingWidgets::Confirm confirm) { m_confirm = std::move(confirm); }
    void generate();
    void copyNomination();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build();
    QWidget *buildSourceCard(QWidget *parent);
    QWidget *buildModelCard(QWidget *parent);
    QWidget *buildFormCard(QWidget *parent);
    QWidget *buildActions(QWidget *parent);
    QWidget *buildExplainer(QWidget *parent);
    void refreshApps();
    void refreshDrafts();
    void refreshFields();
    void refreshRun();

    std::function<ASCCredentials()> m_credentials;
    EditorialNominationModel *m_model;
    MarketingWidgets::Confirm m_confirm = MarketingWidgets::confirmBox();
    QWidget *m_appRow = nullptr;
    QComboBox *m_appPicker = nullptr;
    QWidget *m_draftRow = nullptr;
    QComboBox *m_draftPicker = nullptr;
    QPushButton *m_generate = nullptr;
    QLabel *m_generateError = nullptr;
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
    bool m_loaded = false;
};
