#include "ui/SidebarVisibilityStore.h"

#include "platform/Defaults.h"

SidebarVisibilityStore::SidebarVisibilityStore(Defaults &defaults, QObject *parent)
    : QObject(parent), m_defaults(defaults) {}

SidebarVisibilityStore &SidebarVisibilityStore::shared() {
    static SidebarVisibilityStore instance(Defaults::shared());
    return instance;
}

QString SidebarVisibilityStore::keyFor(SidebarItem item) {
    return QStringLiteral("Tolvaren.Sidebar.show.") + item.rawValue();
}

bool SidebarVisibilityStore::isVisible(SidebarItem item) const {
    return m_defaults.boolValue(keyFor(item), !item.isHiddenByDefault());
}

void SidebarVisibilityStore::setVisible(SidebarItem item, bool visible) {
    m_defaults.setValue(keyFor(item), visible);
    ++m_revision;
    Q_EMIT revisionChanged(m_revision);
}

void SidebarVisibilityStore::reset() {
    for (const auto item : SidebarItem::allCases()) m_defaults.remove(keyFor(item));
    ++m_revision;
    Q_EMIT revisionChanged(m_revision);
}
