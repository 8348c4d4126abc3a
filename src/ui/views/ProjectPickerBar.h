#pragma once

#include "store/ProjectListable.h"

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QAbstractButton;


// The strip at the top of a project screen: the open project's name with a
// menu of every project of the kind, "Edited …" for the open one, and New,
// Duplicate, Rename…, Delete. The bar never changes projects itself: it
// signals each request and the screen changes its store and the selection.
// Projects are told apart by identifier, never by name. Delete asks for
// confirmation before it signals.
//
//   auto *bar = new ProjectPickerBar(QStringLiteral("Icon"));
//   bar->setProjects(store.fetch(Query<IconProject>().orderBy(&IconProject::updatedAt, SortOrder::Descending)));
//   bar->setSelectedID(current);
//   connect(bar, &ProjectPickerBar::renameRequested, this, [this](const ProjectListEntry &item, const QString &name) { … });
class ProjectPickerBar : public QWidget {
    Q_OBJECT
public:
    // kindLabel: the singular noun of the screen's projects ("Draft", "Icon", …).
    explicit ProjectPickerBar(QString kindLabel, QWidget *parent = nullptr);

    // The projects in menu order (the bar never sorts).
    void setItems(QList<ProjectListEntry> items);
    template <ProjectListable T>
    void setProjects(const QList<T> &projects) {
        setItems(projectListEntries(projects));
    }
    QList<ProjectListEntry> items() const { return m_items; }
    // The open project; an identifier that matches no item counts as none.
    void setSelectedID(std::optional<PersistentId> id);
    std::optional<PersistentId> selectedID() const { return m_selectedID; }
    // The first item whose identifier equals the selection.
    std::optional<ProjectListEntry> currentItem() const;

    QString kindLabel() const { return m_kindLabel; }
    QString menuLabelText() const;     // the current name, or "No <kind in lower case>"
    QString editedText() const;        // "Edited 5 minutes ago", or empty without a current item
    // The menu, built when it is first shown after a change (or asked for here).
    QMenu *menu() const;

    // "Edited " + the time since updatedAt in words ("now", "5 minutes ago", "yesterday", …).
    static QString relativeDescription(const QDateTime &date, const QDateTime &now);

    // Opens the rename sheet for the current item (the menu's "Rename…").
    void beginRename();
    // Asks, then requests deletion of the current item (the menu's "Delete").
    void confirmDelete();

    // Tests and screenshots: the clock of the "Edited" line.
    void setNow(std::function<QDateTime()> now);

Q_SIGNALS:
    // The user chose a project in the menu (also the one already open).
    void selectedIDChanged(const PersistentId &id);
    void newRequested();
    void duplicateRequested();
    // The item being renamed, as it was when the sheet opened, and the new name as typed.
    void renameRequested(const ProjectListEntry &item, const QString &newName);
    void deleteRequested(const ProjectListEntry &item);

private:
    // The label and "Edited" line now; the menu when it is next shown.
    void rebuild();
    void buildMenu();

    QString m_kindLabel;
    QList<ProjectListEntry> m_items;
    std::optional<PersistentId> m_selectedID;
    std::function<QDateTime()> m_now;

    QAbstractButton *m_menuLabel;
    QLabel *m_edited;
    QPushButton *m_newButton;
    QMenu *m_menu;
    bool m_menuStale = true;
};

// The bar's rename sheet: a name field with Cancel and Save. Save (and Return
// in the field) is refused while the name, trimmed of spaces and tabs, is empty.
class RenameSheet : public QDialog {
    Q_OBJECT
public:
    RenameSheet(const QString &name, QWidget *parent = nullptr);
    QString name() const;
    QLineEdit *field() const { return m_field; }
    QPushButton *saveButton() const { return m_save; }
    static bool isAcceptableName(const QString &name);

private:
    QLineEdit *m_field;
    QPushButton *m_save;
};
