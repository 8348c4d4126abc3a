#pragma once

#include "events/CustomProductPagesModel.h"

#include "ui/BackgroundGradient.h"

#include <QPointer>

class CredentialsWatch;
class GlassCard;
class QComboBox;
class QLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class SymbolLabel;
struct ScreenEnvironment;

// The Custom Product Pages tool: an app picker, a card that leads to App
// Store Connect's editor, the chosen app's pages (state, visibility, locales,
// share link; copy the link, open the page on the web, delete after a
// confirmation), one result line and a help card. Without complete
// credentials it shows a card instead (while the keyring is still reading the
// key, the loading card). Loads once the credentials are complete and the
// screen shows, and again for another account; clearing or replacing them
// drops the old account's apps, pages, errors and question at once.
class CustomProductPagesView final : public BackgroundGradient {
    Q_OBJECT
public:
    explicit CustomProductPagesView(const ScreenEnvironment &environment, QWidget *parent = nullptr);
    CustomProductPagesView(CredentialsStore &credentials, QUrl serviceUrl = ASCService::defaultBaseUrl(),
                           const Clock &clock = Clock::system(), WebHosts hosts = {}, QWidget *parent = nullptr);
    ~CustomProductPagesView() override;

    CustomProductPagesModel &model() const { return *m_model; }
    bool showsCredentialsCard() const;
    QComboBox *appPicker() const { return m_appPicker; }
    QPushButton *refreshButton() const { return m_refresh; }
    // The error card's Retry.
    QPushButton *retryButton() const { return m_retry; }
    // Which card the list area shows: "loading", "empty", "error" or "pages".
    QString listArea() const;
    QString statusLine() const;
    // Per row, in list order: its copy (none without a share link), open and delete buttons.
    QList<QPushButton *> copyButtons() const { return m_copyButtons; }
    QList<QPushButton *> deleteButtons() const { return m_deleteButtons; }
    QMessageBox *deleteConfirmation() const;

    void copyShareURL(const QUrl &url);
    void openInASC(const CustomProductPagesModel::Page &page);
    void confirmDelete(const CustomProductPagesModel::Page &page);

private:
    QWidget *buildHeader(QWidget *parent);
    QWidget *buildCredentialsCard(QWidget *parent);
    QWidget *buildCreateCard(QWidget *parent);
    QWidget *buildRow(const CustomProductPagesModel::Page &page, QWidget *parent);
    QWidget *buildHelp(QWidget *parent);
    void syncCredentials();
    void syncApps();
    void syncList();
    void syncStatus();
    void dropAccount();

    CredentialsStore &m_credentials;
    CustomProductPagesModel *m_model;
    CredentialsWatch *m_watch;
    QProgressBar *m_activity = nullptr;
    QPushButton *m_refresh = nullptr;
    QPushButton *m_retry = nullptr;
    QWidget *m_credentialsCard = nullptr;
    QWidget *m_connected = nullptr;
    QComboBox *m_appPicker = nullptr;
    QPushButton *m_create = nullptr;
    GlassCard *m_loadingCard = nullptr;
    QLabel *m_loadingLabel = nullptr;
    GlassCard *m_emptyCard = nullptr;
    QPushButton *m_emptyLink = nullptr;
    GlassCard *m_errorCard = nullptr;
    QLabel *m_errorText = nullptr;
    QWidget *m_rows = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    SymbolLabel *m_status = nullptr;
    QList<QPushButton *> m_copyButtons;
    QList<QPushButton *> m_deleteButtons;
    QPointer<QMessageBox> m_confirmation;
};
