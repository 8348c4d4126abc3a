/*
 * Ties an icon project's members to their stored column names and makes new projects from a name.
 */
#include "store/IconProject.h"

using namespace Storage;

const Schema<IconProject> &IconProject::schema() {
    // The tint is stored as four separate number columns, which tint() and setTint() combine into
    // and split from one colour.
    static const Schema<IconProject> schema{
        column("name", &IconProject::name),
        column("createdAt", &IconProject::createdAt),
        column("updatedAt", &IconProject::updatedAt),
        column("tintRed", &IconProject::tintRed),
        column("tintGreen", &IconProject::tintGreen),
        column("tintBlue", &IconProject::tintBlue),
        column("tintAlpha", &IconProject::tintAlpha),
        column("masterImageData", &IconProject::masterImageData),
    };
    return schema;
}

IconProject IconProject::create(const QString &name) {
    IconProject project;
    project.name = name;
    return project;
}
