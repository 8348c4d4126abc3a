#pragma once

#include "store/ObjectStore.h"
#include "store/ProjectListable.h"
#include "studio/ProjectSelection.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QImage;

// What a studio screen's model keeps besides its projects: the choice and
// the one status line, with their signals.
class StudioProjectModelBase : public QObject {
    Q_OBJECT
public:
    enum class StatusKind { success, failure };

    std::optional<PersistentId> selectedID() const { return m_selectedID; }
    // The last message; it stays until a newer one replaces it, across projects.
    std::optional<QString> statusMessage() const { return m_status; }
    StatusKind statusKind() const { return m_statusKind; }

Q_SIGNALS:
    void projectsChanged();   // the list, the choice or the shown project's fields
    void statusChanged();

protected:
    using QObject::QObject;
    void setSelectedID(std::optional<PersistentId> id);
    void setStatus(const QString &message, StatusKind kind);
    // The line says nothing any more: what it told of is over.
    void clearStatus();
    // The picture at `path` to take into the shown project; none, said on the
    // status line, when it can't be read.
    std::optional<QImage> importImage(const QString &path);
    // The picture as PNG bytes to store; none, said on the status line, when it can't be encoded.
    std::optional<QByteArray> storablePng(const QImage &image);

private:
    std::optional<PersistentId> m_selectedID;
    std::optional<QString> m_status;
    StatusKind m_statusKind = StatusKind::success;
};

// The projects of one kind a studio screen edits: every project of type T in
// the store (newest edited first, read again whenever the store changes
// them), the chosen one, and the list's actions. Every edit reads the shown
// project afresh from the store by its identifier, changes it, stamps
// updatedAt and saves it; a failed write says so on the status line.
template <ProjectListable T>
class StudioProjectModel : public StudioProjectModelBase {
public:
    // How the screen speaks of its projects: new ones are "<namePrefix><count + 1>",
    // failures "Couldn't create <thing>: …" and so on.
    struct Words {
        QString namePrefix;   // "Icon "
        QString thing;        // "the icon"
    };

    const QList<T> &projects() const { return m_projects; }
    // The chosen project, or the newest when the choice names none; none without projects.
    std::optional<T> currentProject() const { return ProjectSelection::shown(m_projects, selectedID()); }
    void select(const PersistentId &id) { setSelectedID(id); }
    // Runs when the screen is shown: creates the first project in an empty
    // store, else chooses the newest project when nothing is chosen.
    void ensureSelection() {
        if (m_projects.isEmpty()) {
            createProject();
            return;
        }
        if (!selectedID()) setSelectedID(m_projects.first().id);
    }
    void createProject() {
        auto project = T::create(m_words.namePrefix + QString::number(m_projects.size() + 1));
        if (auto error = m_store.insert(project)) {
            setStatus(QStringLiteral("Couldn't create %1: ").arg(m_words.thing) + error->description(), StatusKind::failure);
            return;
        }
        setSelectedID(project.id);
    }
    // "<name> copy" with what copyContent() takes over.
    void duplicateProject() {
        const auto source = currentProject();
        if (!source) return;
        auto copy = T::create(source->name + QStringLiteral(" copy"));
        copyContent(*source, copy);
        if (auto error = m_store.insert(copy)) {
            setStatus(QStringLiteral("Couldn't duplicate %1: ").arg(m_words.thing) + error->description(), StatusKind::failure);
            return;
        }
        setSelectedID(copy.id);
    }
    void renameProject(const QString &name) {
        editCurrent([&](T &project) { project.name = name; });
    }
    // Then the most recently edited remaining project is chosen.
    void deleteProject() {
        const auto project = currentProject();
        if (!project) return;
        if (auto error = m_store.remove(project->id)) {
            setStatus(QStringLiteral("Couldn't delete %1: ").arg(m_words.thing) + error->description(), StatusKind::failure);
            return;
        }
        setSelectedID(ProjectSelection::nextAfter(m_projects, project->id));
    }

protected:
    StudioProjectModel(ObjectStore &store, Words words, QObject *parent)
        : StudioProjectModelBase(parent), m_store(store), m_words(std::move(words)) {
        connect(&m_store, &ObjectStore::changed, this, [this](ModelType type) {
            if (type == T::modelType) reload();
        });
        reload();
    }

    // What a duplicate takes over from its source besides the name.
    virtual void copyContent(const T &source, T &copy) const = 0;

    bool editCurrent(const std::function<void(T &)> &change) {
        const auto current = currentProject();
        if (!current) return false;
        auto project = m_store.fetch<T>(current->id);
        if (!project) return false;
        change(*project);
        project->updatedAt = modelNow();
        if (auto error = m_store.save(*project)) {
            setStatus(QStringLiteral("Couldn't save your changes: ") + error->description(), StatusKind::failure);
            return false;
        }
        return true;
    }

    ObjectStore &m_store;

private:
    void reload() {
        m_projects = m_store.fetch(Query<T>().orderBy(&T::updatedAt, SortOrder::Descending));
        Q_EMIT projectsChanged();
    }

    Words m_words;
    QList<T> m_projects;
};
