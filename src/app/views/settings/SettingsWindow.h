#pragma once

#include <QWidget>

class Defaults;
class QTabWidget;
class SidebarVisibilityStore;

// The settings window: a fixed 640 × 580 window of tabs (App Store Connect,
// Sidebar, Notifications, Distribution, On-device model, About). Every control
// writes its setting at once; there is no apply button.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    SettingsWindow(Defaults &defaults, SidebarVisibilityStore &visibility, QWidget *parent = nullptr);

    QTabWidget *tabs() const { return m_tabs; }
    // Brings the tab with this title forward; false when there is none.
    bool showTab(const QString &title);
    QStringList tabTitles() const;

private:
    QTabWidget *m_tabs;
};
