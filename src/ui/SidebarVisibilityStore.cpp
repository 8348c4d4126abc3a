/*
 * Reads and writes one shown-or-hidden flag per tool in the defaults, and raises a revision count
 * after each change so that listeners can read the flags again.
 */
#include "ui/SidebarVisibilityStore.h"

#include "platform/Defaults.h"
#include "ui/UIKeys.h"

SidebarVisibilityStore::SidebarVisibilityStore(Defaults &defaults, QObject *parent)
    : QObject(parent), m_defaults(defaults) {}

SidebarVisibilityStore &SidebarVisibilityStore::shared() {
    static SidebarVisibilityStore instance(Defaults::shared());
    return instance;
}

bool SidebarVisibilityStore::isVisible(SidebarItem item) const {
    return m_defaults.read(UIKeys::sidebarShows(item));
}

void SidebarVisibilityStore::setVisible(SidebarItem item, bool visible) {
    m_defaults.setValue(UIKeys::sidebarShows(item), visible);
    ++m_revision;
    Q_EMIT revisionChanged(m_revision);
}

void SidebarVisibilityStore::reset() {
    // Keys are removed, not overwritten, so isVisible() falls back to each tool's default.
    for (const auto item : SidebarItem::allCases()) m_defaults.remove(UIKeys::sidebarShows(item));
    ++m_revision;
    Q_EMIT revisionChanged(m_revision);
}
