#pragma once

#include "ui/ShellRegistry.h"

#include <QUrl>
#include <QWidget>

class CredentialsStore;
class Defaults;
class QButtonGroup;
class QStackedWidget;
class QToolButton;
class SidebarVisibilityStore;

// The settings window: a fixed 640 × 580 window of tabs (App Store Connect,
// Sidebar, Notifications, Distribution, On-device model, About), chosen in a
// row of icons with their titles beneath. Every control
// writes its setting at once; there is no apply button. The credentials
// form is the exception: the window isn't closed, nor its tab left, while
// that form holds back an edit the user hasn't fixed or discarded
// (CredentialsEditing::mayLeave).
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    struct Services {
        CredentialsStore &credentials;
        QUrl ascServiceUrl;                  // where the connection test goes
        CredentialsStatusHook searchAds;     // for the About tab
    };
    SettingsWindow(Defaults &defaults, SidebarVisibilityStore &visibility, Services services, QWidget *parent = nullptr);

    // Brings the tab with this title forward; false when there is none.
    bool showTab(const QString &title);
    QStringList tabTitles() const;
    QString currentTabTitle() const;
    QWidget *tab(const QString &title) const;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void selectTab(int index);
    void addTab(QWidget *page, const QString &title, const QString &symbol);

    QButtonGroup *m_buttons;
    QStackedWidget *m_pages;
    QList<QToolButton *> m_tabButtons;
};
