#pragma once

#include "ui/ShellRegistry.h"
#include "ui/SidebarItem.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

// The detail column of the main window: builds the selected tool's screen,
// fresh for every selection, and discards the previous one with all its
// state. With no tool it shows "Select a tool". A tool whose module has not
// registered a screen shows its title and description from the catalogue.
class DetailContainer : public QWidget {
    Q_OBJECT
public:
    DetailContainer(const ShellRegistry &registry, ScreenEnvironment environment, QWidget *parent = nullptr);

    // Builds the tool's screen unless that tool is already shown.
    void setSelection(std::optional<SidebarItem> selection);
    std::optional<SidebarItem> selection() const { return m_selection; }
    QWidget *currentScreen() const { return m_screen; }
    // Whether the screen may be left now: false while a credentials form on
    // it holds back an edit, whose question then shows; leaveAnyway runs
    // once the user discarded it (CredentialsEditing::mayLeave).
    bool mayLeave(const std::function<void()> &leaveAnyway) const;
    // A line of this container shown above every screen (it shows and hides itself).
    void setNotice(QWidget *notice);

private:
    void show(QWidget *screen);

    const ShellRegistry &m_registry;
    ScreenEnvironment m_environment;
    std::optional<SidebarItem> m_selection;
    bool m_built = false;
    QPointer<QWidget> m_screen;
    QVBoxLayout *m_layout;
};

// The page shown with no tool selected.
class EmptyDetailPage : public QWidget {
    Q_OBJECT
public:
    explicit EmptyDetailPage(QWidget *parent = nullptr);
};

// A tool's page until its own screen is registered: its symbol, title and
// one-line description.
class ToolPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit ToolPlaceholder(SidebarItem tool, QWidget *parent = nullptr);
    SidebarItem tool() const { return m_tool; }

private:
    SidebarItem m_tool;
};
