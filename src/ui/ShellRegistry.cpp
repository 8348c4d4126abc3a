/*
 * Holds one screen factory per tool for the whole process; adding a tool again replaces its
 * factory, and an absent or empty factory yields nullptr, not a call.
 */
#include "ui/ShellRegistry.h"

ShellRegistry &ShellRegistry::shared() {
    static ShellRegistry instance;
    return instance;
}

void ShellRegistry::addScreen(SidebarItem tool, ScreenFactory factory) { m_screens.insert(tool, std::move(factory)); }

bool ShellRegistry::hasScreen(SidebarItem tool) const { return m_screens.contains(tool); }

QWidget *ShellRegistry::createScreen(SidebarItem tool, const ScreenEnvironment &environment) const {
    const auto it = m_screens.constFind(tool);
    if (it == m_screens.constEnd() || !*it) return nullptr;
    return (*it)(environment);
}
