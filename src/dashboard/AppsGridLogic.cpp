/*
 * Stateless lookups over lists the caller passes in. A draft leads to a site by its id, and the
 * site to an icon project by the id text it holds; when that chain gives no usable icon,
 * normalized names are compared instead. The two bundle identifier functions read the same two
 * sources in opposite order, so a draft and a site that disagree show one identifier and look up
 * the other.
 */
#include "dashboard/AppsGridLogic.h"

#include "platform/TextUnits.h"

namespace AppsGridLogic {

QString displayName(const MetadataDraft &draft) { return draft.appName.isEmpty() ? draft.name : draft.appName; }

QString matchKey(const QString &text) {
    QString key = text;
    // The suffixes go while their dash is still there to tell them apart. The removal is
    // case-sensitive: "- Imported" stays and ends up in the key as "imported".
    key.remove(QStringLiteral("— imported"));
    key.remove(QStringLiteral("- imported"));
    key = key.toLower();
    QString result;
    result.reserve(key.size());
    for (qsizetype i = 0; i < key.size(); ++i) {
        // Whole code points, so letters outside the basic plane survive.
        char32_t codePoint = key.at(i).unicode();
        qsizetype width = 1;
        if (key.at(i).isHighSurrogate() && i + 1 < key.size() && key.at(i + 1).isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(key.at(i), key.at(i + 1));
            width = 2;
        }
        if (QChar::isLetterOrNumber(codePoint)) result.append(key.mid(i, width));
        // The loop's own step passes one unit; this adds the low surrogate of a pair.
        i += width - 1;
    }
    return result;
}

std::optional<SiteProject> linkedSite(const MetadataDraft &draft, const QList<SiteProject> &sites) {
    const QString key = draft.id.toString();
    for (const auto &site : sites) {
        if (site.linkedDraftID == key) return site;
    }
    return std::nullopt;
}

std::optional<IconProject> linkedIconProject(const MetadataDraft &draft, const QList<SiteProject> &sites,
                                             const QList<IconProject> &icons) {
    if (const auto site = linkedSite(draft, sites)) {
        for (const auto &icon : icons) {
            // A linked project without a master image doesn't end the search: the name match below
            // still runs.
            if (icon.id.toString() == site->linkedIconID && icon.masterImage()) return icon;
        }
    }
    const QString key = matchKey(displayName(draft));
    if (TextUnits::graphemeCount(key) < 3) return std::nullopt;
    for (const auto &icon : icons) {
        const QString name = matchKey(icon.name);
        // A name with no letter or digit left would be "contained" in every key.
        if (name.isEmpty()) continue;
        // Containment counts both ways: "myapp" matches an icon keyed "myapppro" as well as one
        // keyed "app". The first hit in list order wins, not the closest.
        if ((name.contains(key) || key.contains(name)) && icon.masterImage()) return icon;
    }
    return std::nullopt;
}

std::optional<QString> lookupKey(const MetadataDraft &draft, const QList<SiteProject> &sites) {
    if (draft.cachedBundleID && !draft.cachedBundleID->isEmpty()) return draft.cachedBundleID;
    if (const auto site = linkedSite(draft, sites); site && !site->bundleIDForLookup.isEmpty()) return site->bundleIDForLookup;
    return std::nullopt;
}

std::optional<QString> shownBundleID(const MetadataDraft &draft, const std::optional<SiteProject> &site) {
    if (site && !site->bundleIDForLookup.isEmpty()) return site->bundleIDForLookup;
    if (draft.cachedBundleID && !draft.cachedBundleID->isEmpty()) return draft.cachedBundleID;
    return std::nullopt;
}

}
