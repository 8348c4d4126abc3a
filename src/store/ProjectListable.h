#pragma once

#include "store/PersistentId.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <concepts>

// What the project picker bar reads of a project: its identifier, its name
// and when it was last edited. MetadataDraft, ScreenshotProject, IconProject,
// PromoGraphicProject, SiteProject and PromoCodeBatch conform.
template <class T>
concept ProjectListable = requires(const T &project) {
    { project.id } -> std::convertible_to<PersistentId>;
    { project.name } -> std::convertible_to<QString>;
    { project.updatedAt } -> std::convertible_to<QDateTime>;
};

// The same, as one value type for widgets that can't be templates.
struct ProjectListEntry {
    PersistentId id;
    QString name;
    QDateTime updatedAt;
    bool operator==(const ProjectListEntry &) const = default;
};

template <ProjectListable T>
ProjectListEntry projectListEntry(const T &project) {
    return {project.id, project.name, project.updatedAt};
}

template <ProjectListable T>
QList<ProjectListEntry> projectListEntries(const QList<T> &projects) {
    QList<ProjectListEntry> entries;
    entries.reserve(projects.size());
    for (const auto &project : projects) entries.append(projectListEntry(project));
    return entries;
}
