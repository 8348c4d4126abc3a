#pragma once

#include "store/IconProject.h"
#include "store/MetadataDraft.h"
#include "store/SiteProject.h"

#include <QImage>
#include <QList>
#include <QString>

#include <optional>

// How a card of the apps grid finds its site, its icon project and the bundle
// identifiers it shows and looks up. Lists are in the grid's order (most
// recently updated first).
namespace AppsGridLogic {

// The draft's appName, or its name when that is empty.
QString displayName(const MetadataDraft &draft);
// The normalized name the icon match compares: " — imported" and "- imported"
// removed, lower case, letters and digits only ("My App — imported" → "myapp").
QString matchKey(const QString &text);

std::optional<SiteProject> linkedSite(const MetadataDraft &draft, const QList<SiteProject> &sites);
// The icon project linked through the draft's site, else the first whose name
// matches the draft's (keys of at least 3 characters); only projects whose
// master image decodes count.
std::optional<IconProject> linkedIconProject(const MetadataDraft &draft, const QList<SiteProject> &sites,
                                             const QList<IconProject> &icons);
// The bundle identifier looked up: the draft's own, else its site's.
std::optional<QString> lookupKey(const MetadataDraft &draft, const QList<SiteProject> &sites);
// The bundle identifier shown on the card: the site's, else the draft's own.
std::optional<QString> shownBundleID(const MetadataDraft &draft, const std::optional<SiteProject> &site);

}
