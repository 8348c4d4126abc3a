#pragma once

#include "ui/SidebarItem.h"

#include <QObject>
#include <QString>

class Defaults;

// Which tools the user wants in the sidebar: one Bool per tool in the defaults
// under UIKeys::sidebarShows(item). A missing key, or one holding
// anything but a Bool, means the tool's default (hidden for the 11 tools of
// the default-hidden set, shown otherwise). `revision` grows after every
// change so views that asked can rebuild.
class SidebarVisibilityStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
public:
    explicit SidebarVisibilityStore(Defaults &defaults, QObject *parent = nullptr);
    static SidebarVisibilityStore &shared();   // over Defaults::shared()

    bool isVisible(SidebarItem item) const;
    // Stores the value and counts a change, also when the value is the same.
    void setVisible(SidebarItem item, bool visible);
    // Removes every tool's key (declaration order), then counts one change.
    void reset();
    int revision() const { return m_revision; }

Q_SIGNALS:
    void revisionChanged(int revision);

private:
    Defaults &m_defaults;
    int m_revision = 0;
};
