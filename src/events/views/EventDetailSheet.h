#pragma once

#include "events/EventSheetModel.h"

#include <QDialog>
#include <QPointer>

class QPushButton;
class QScrollArea;
class SymbolLabel;

// The sheet of one in-app event: a header with the event's state, a tab bar
// (Identity, Localizations, Images, Schedule; the last three usable once the
// event has an identifier), the selected tab (built afresh each time it is
// shown), the shared status line and a footer with the action the event's
// state allows ("Submit for review" for a draft, "Archive" for a published
// event, which opens it on the App Store Connect web site) and "Close".
// done() asks the presenter to close the sheet and reload its list.
class EventDetailSheet final : public QDialog {
    Q_OBJECT
public:
    EventDetailSheet(QString appID, QString appName, std::optional<ASCService::ASCEvent> existing, CredentialsStore &credentials,
                     QUrl serviceUrl = ASCService::defaultBaseUrl(), const Clock &clock = Clock::system(), WebHosts hosts = {},
                     QWidget *parent = nullptr);
    ~EventDetailSheet() override;

    EventSheetModel &model() const { return *m_model; }
    QPushButton *tabButton(EventVocabulary::Tab tab) const;
    // The widget of the selected tab.
    QWidget *currentTab() const { return m_tabWidget; }
    QPushButton *stateActionButton() const { return m_stateAction; }
    QPushButton *closeButton() const { return m_close; }
    QString statusText() const;

    // "Archive": opens the event's page; "Submit for review" asks first.
    void runStateAction();

Q_SIGNALS:
    void done();

private:
    QWidget *buildHeader();
    QWidget *stateChip(const QString &state, QWidget *parent);
    QWidget *buildTabBar();
    QWidget *buildFooter();
    void showTab();
    void syncTabs();
    void syncStatus();
    void syncStateAction();
    // The state chip and the footer's action after the event's state was read again.
    void syncState();

    EventSheetModel *m_model;
    QList<QPushButton *> m_tabButtons;
    QScrollArea *m_scroll = nullptr;
    QPointer<QWidget> m_tabWidget;
    QWidget *m_statusRow = nullptr;
    SymbolLabel *m_status = nullptr;
    QPushButton *m_stateAction = nullptr;
    EventSheetModel::StateAction m_builtAction = EventSheetModel::StateAction::none;   // the one m_stateAction runs
    QWidget *m_stateChip = nullptr;
    QPushButton *m_close = nullptr;
};
