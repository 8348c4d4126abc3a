#pragma once

#include "ui/SidebarItem.h"

#include <QHash>
#include <QWidget>

class SidebarVisibilityStore;
class ToggleSwitch;

// The "Sidebar" tab: one switch per tool (home excepted, the outside-store
// tools included) bound to the visibility store, and "Reset to defaults".
class SidebarSettingsView : public QWidget {
    Q_OBJECT
public:
    explicit SidebarSettingsView(SidebarVisibilityStore &visibility, QWidget *parent = nullptr);

    // Every section but Overview, in order.
    static QList<SidebarSection> sections();
    // A section's tools in display order, without home.
    static QList<SidebarItem> tools(SidebarSection section);

    ToggleSwitch *toggleFor(SidebarItem tool) const { return m_toggles.value(tool); }

private:
    void refresh();

    SidebarVisibilityStore &m_visibility;
    QHash<SidebarItem, ToggleSwitch *> m_toggles;
};
