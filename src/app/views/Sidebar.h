#pragma once

#include "ui/SidebarItem.h"

#include <QTreeWidget>

class Defaults;
class SidebarSelectionStore;
class SidebarVisibilityStore;

// The sidebar of the main window: the home row, then one collapsible section
// per sidebar section (Overview excepted) with the tools the user wants to
// see. The outside-store tools (Sparkle, Notarization) appear exactly while
// UIKeys::outsideStore is on; every other tool follows the visibility
// store. A section with no visible tool is left out, header and all. Which
// sections are collapsed is remembered in the defaults.
class Sidebar : public QTreeWidget {
    Q_OBJECT
public:
    Sidebar(SidebarSelectionStore &selection, SidebarVisibilityStore &visibility, Defaults &defaults,
            QWidget *parent = nullptr);

    // The tools the section shows now, in display order.
    QList<SidebarItem> visibleTools(SidebarSection section) const;

    // The row of a tool, or nullptr when the list has none.
    QTreeWidgetItem *rowFor(SidebarItem tool) const;
    // The header row of a section, or nullptr when it is left out.
    QTreeWidgetItem *headerFor(SidebarSection section) const;

    void rebuild();

protected:
    // A section header is no row: clicking it, or moving onto it with the
    // keys, leaves the selected tool as it is.
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event = nullptr) const override;
    // Keys typed here stay here: a screen the keys open may put the focus in
    // one of its fields as it shows, and the letters still to come (the rest
    // of a type-ahead word) would go there.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void keepFocus();
    void showSelection();
    void userSelectionChanged();

    SidebarSelectionStore &m_selection;
    SidebarVisibilityStore &m_visibility;
    Defaults &m_defaults;
    bool m_updating = false;
};
