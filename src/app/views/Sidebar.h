#pragma once

#include "ui/SidebarItem.h"

#include <QElapsedTimer>
#include <QTreeWidget>

#include <optional>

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
    // Type-ahead: letters typed within QApplication::keyboardInputInterval()
    // of each other make one word, and the first tool row (from the current
    // one on) whose title starts with it is selected. The pause is measured
    // between the moments the keys were pressed (the events' timestamps), not
    // when they are handled: a screen the first letter opens may hold the
    // event loop for longer than the interval while the rest of the word
    // waits. A new word starts after the current row, so one letter typed
    // again steps through the tools it begins. False for keys that are no
    // type-ahead (the view's own handling takes them).
    bool typeAhead(const QKeyEvent *event);
    QTreeWidgetItem *firstRowMatching(const QString &word, QTreeWidgetItem *from, bool skipFrom) const;
    quint64 pressedAt(const QKeyEvent *event) const;

    void keepFocus();
    void showSelection();
    void userSelectionChanged();

    SidebarSelectionStore &m_selection;
    SidebarVisibilityStore &m_visibility;
    Defaults &m_defaults;
    bool m_updating = false;
    QString m_typed;
    std::optional<quint64> m_typedAt;
    QElapsedTimer m_sinceCreated;   // for key events that carry no timestamp
};
