#pragma once

#include "store/ProjectListable.h"

#include <optional>

// Which project a studio screen shows, over its list sorted newest edited first.
namespace ProjectSelection {

// The chosen project; the first of the list when the choice names none of it.
template <ProjectListable T>
std::optional<T> shown(const QList<T> &projects, const std::optional<PersistentId> &chosen) {
    if (projects.isEmpty()) return std::nullopt;
    if (chosen)
        for (const auto &project : projects)
            if (project.id == *chosen) return project;
    return projects.first();
}

// What to choose once `removed` is gone: the first other project of the list.
template <ProjectListable T>
std::optional<PersistentId> nextAfter(const QList<T> &projects, const PersistentId &removed) {
    for (const auto &project : projects)
        if (project.id != removed) return project.id;
    return std::nullopt;
}

}
