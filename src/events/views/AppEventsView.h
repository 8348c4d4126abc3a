#pragma once

#include "events/AppEventsModel.h"
#include "events/EventSheetModel.h"

#include "ui/BackgroundGradient.h"

#include <QPointer>

class CredentialsWatch;
class EventDetailSheet;
class GlassCard;
class QMessageBox;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class SymbolLabel;
struct ScreenEnvironment;

// The In-App Events tool: an app picker, the chosen app's events with their
// badge, state, audience and purchase requirement, deleting an event after a
// confirmation, and the event sheet for a new or an existing event. Without
// complete credentials it shows a warning instead (while the keyring is still
// reading the key, the app list shows as loading). Loads the apps once the
// credentials are complete and the screen shows, and again for another
// account, whose arrival drops the old account's apps, events, errors, sheet
// and question at once. A failed load shows its error with a Retry, and
// Refresh stays at hand. Closing a sheet through its own buttons reloads the
// events.
class AppEventsView final : public BackgroundGradient {
    Q_OBJECT
public:
    explicit AppEventsView(const ScreenEnvironment &environment, QWidget *parent = nullptr);
    AppEventsView(CredentialsStore &credentials, QUrl serviceUrl = ASCService::defaultBaseUrl(), const Clock &clock = Clock::system(),
                  WebHosts hosts = {}, QWidget *parent = nullptr);
    ~AppEventsView() override;

    AppEventsModel &model() const { return *m_model; }
    bool showsCredentialsWarning() const;
    QComboBox *appPicker() const { return m_appPicker; }
    QPushButton *newEventButton() const { return m_newEvent; }
    QPushButton *refreshButton() const { return m_refresh; }
    // The status card's Retry, shown with a failed load.
    QPushButton *retryButton() const { return m_retry; }
    QString statusText() const;
    bool showsEmptyState() const;
    QString countText() const;
    // One row per event: its Open and delete buttons.
    QList<QPushButton *> openButtons() const;
    QList<QPushButton *> deleteButtons() const;
    EventDetailSheet *sheet() const;

    void openSheet(std::optional<AppEventsModel::ASCEvent> event);
    void confirmDelete(const AppEventsModel::ASCEvent &event);

private:
    void build();
    QWidget *buildControls(QWidget *parent);
    QWidget *buildList(QWidget *parent);
    QWidget *buildRow(const AppEventsModel::ASCEvent &event, QWidget *parent);
    void syncCredentials();
    void reload();
    void dropAccount();
    void syncApps();
    void syncButtons();
    void syncStatus();
    void syncEvents();

    CredentialsStore &m_credentials;
    QUrl m_serviceUrl;
    const Clock &m_clock;
    WebHosts m_hosts;
    AppEventsModel *m_model;
    CredentialsWatch *m_watch;

    GlassCard *m_warning = nullptr;
    QWidget *m_connected = nullptr;
    QComboBox *m_appPicker = nullptr;
    QPushButton *m_newEvent = nullptr;
    QPushButton *m_refresh = nullptr;
    GlassCard *m_statusCard = nullptr;
    SymbolLabel *m_status = nullptr;
    QPushButton *m_retry = nullptr;
    QLabel *m_count = nullptr;
    QWidget *m_empty = nullptr;
    QWidget *m_rows = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QList<QPushButton *> m_openButtons;
    QList<QPushButton *> m_deleteButtons;
    QPointer<EventDetailSheet> m_sheet;
    QPointer<QMessageBox> m_confirmation;
};
