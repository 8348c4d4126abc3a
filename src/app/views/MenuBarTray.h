#pragma once

#include <QImage>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QSystemTrayIcon>

#include <functional>

class Defaults;
class QMenu;
class QWidget;

// The menu-bar extra as a system tray icon. Its label shows today's
// downloads (UIKeys::menuBarTodayCount) and a red dot while
// UIKeys::menuBarHasUnread is true, redrawn whenever either changes. A
// click opens the panel (when a module provides one) or the main window; the
// context menu opens the main window or the settings, or quits. Without a
// system tray the app runs on without it.
class MenuBarTray : public QObject {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> openMain;
        std::function<void()> openSettings;
        std::function<QWidget *()> makePanel;   // null: no panel, a click opens the main window
    };

    MenuBarTray(Defaults &defaults, Actions actions, QObject *parent = nullptr);
    ~MenuBarTray() override;

    static bool isAvailable();
    void show();

    qint64 count() const;
    bool hasUnread() const;
    QString toolTip() const;
    // The icon as drawn: the box (outlined at 0, filled from 1), the count, the red dot.
    static QImage renderLabel(qint64 count, bool hasUnread, int size, const QPalette &palette);

private:
    void refresh();
    void activated(QSystemTrayIcon::ActivationReason reason);

    Defaults &m_defaults;
    Actions m_actions;
    QSystemTrayIcon *m_icon;
    QMenu *m_menu;
    QPointer<QWidget> m_panel;
};
