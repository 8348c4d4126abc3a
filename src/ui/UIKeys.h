#pragma once

#include "platform/SettingKey.h"
#include "ui/SidebarItem.h"

#include <QJsonObject>

// The settings the shell and every screen share.
namespace UIKeys {

// App Store Connect identifiers (issuer, key ID; never the private key).
inline const SettingKey<QJsonObject> ascCredentialsPublic{QStringLiteral("Tolvaren.ASCCredentials.Public"), {}};
// The older all-in-one record, moved over once and then removed.
inline const SettingKey<QJsonObject> ascCredentialsLegacy{QStringLiteral("Tolvaren.ASCCredentials"), {}};

// Whether the tools for apps sold outside the App Store are in the sidebar.
inline const SettingKey<bool> outsideStore{QStringLiteral("Tolvaren.OutsideStore"), false};

// Whether a sidebar tool is shown; tools hidden by default start hidden.
inline SettingKey<bool> sidebarShows(SidebarItem item) {
    return {QStringLiteral("Tolvaren.Sidebar.show.") + item.rawValue(), !item.isHiddenByDefault()};
}
// Whether a sidebar section is collapsed; the overview section has no key (empty name).
inline SettingKey<bool> sidebarCollapsed(SidebarSection section) {
    switch (section.value()) {
    case SidebarSection::aso: return {QStringLiteral("Tolvaren.Sidebar.collapsed.aso"), false};
    case SidebarSection::promo: return {QStringLiteral("Tolvaren.Sidebar.collapsed.promo"), false};
    case SidebarSection::launch: return {QStringLiteral("Tolvaren.Sidebar.collapsed.launch"), false};
    case SidebarSection::admin: return {QStringLiteral("Tolvaren.Sidebar.collapsed.admin"), false};
    case SidebarSection::overview: break;
    }
    return {};
}

// The main window's size and place, and the sidebar's width, as the user left them (app/WindowFrame).
inline const SettingKey<QJsonObject> mainWindowFrame{QStringLiteral("Tolvaren.MainWindow.Frame"), {}};

// The tray icon's figures: today's downloads, and the unread changes behind its badge.
inline const SettingKey<qint64> menuBarTodayCount{QStringLiteral("Tolvaren.MenuBar.TodayCount"), 0};
inline const SettingKey<qint64> menuBarUnreadCount{QStringLiteral("Tolvaren.MenuBar.UnreadCount"), 0};
inline const SettingKey<bool> menuBarHasUnread{QStringLiteral("Tolvaren.MenuBar.HasUnread"), false};

// The desktop notifications the settings switch on or off.
inline const SettingKey<bool> notifySpikes{QStringLiteral("Tolvaren.Notify.Spikes"), true};
inline const SettingKey<bool> notifyReviews{QStringLiteral("Tolvaren.Notify.Reviews"), true};
inline const SettingKey<bool> notifySubmissions{QStringLiteral("Tolvaren.Notify.Submissions"), true};

}
