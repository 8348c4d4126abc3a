/*
 * Finds the records a site project refers to, and edits and labels the lists of its choices.
 * SourceLists::read loads the records once, most recently updated first, and the lookups then
 * search those lists without going back to the store. Their results therefore follow the order of
 * the loaded records, not that of the stored ids. The toggles change a copy, so the caller has to
 * store what they return.
 */
#include "site/SiteResolvers.h"

#include "store/ObjectStore.h"
#include "platform/CountText.h"

#include <QSet>

namespace SiteResolvers {

QString identityText(const PersistentId &id) { return id.isNull() ? QString() : id.toString(); }

SourceLists SourceLists::read(const ObjectStore &store) {
    SourceLists lists;
    lists.drafts = store.fetch(Query<MetadataDraft>().orderBy(&MetadataDraft::updatedAt, SortOrder::Descending));
    lists.icons = store.fetch(Query<IconProject>().orderBy(&IconProject::updatedAt, SortOrder::Descending));
    lists.screenshots = store.fetch(Query<ScreenshotProject>().orderBy(&ScreenshotProject::updatedAt, SortOrder::Descending));
    lists.promos = store.fetch(Query<PromoGraphicProject>().orderBy(&PromoGraphicProject::updatedAt, SortOrder::Descending));
    return lists;
}

namespace {
// Id and name are tested together in one pass, so the first record matching either one wins. With
// lists from SourceLists::read, a link "Main" shared as a name by two drafts picks the one updated
// last.
template <class T>
std::optional<T> byIdentityOrName(const QString &link, const QList<T> &records) {
    // Without this early return, an empty link would match a record whose name is empty.
    if (link.isEmpty()) return std::nullopt;
    for (const auto &record : records)
        if (identityText(record) == link || record.name == link) return record;
    return std::nullopt;
}

// Ids without a record are dropped and repeated ids count once: ids B, A, B against records A, C,
// B give A, B. Names are not tried here.
template <class T>
QList<T> listed(const QStringList &ids, const QList<T> &records) {
    QList<T> result;
    if (ids.isEmpty()) return result;
    const QSet<QString> wanted(ids.cbegin(), ids.cend());
    for (const auto &record : records)
        if (wanted.contains(identityText(record))) result.append(record);
    return result;
}
}

std::optional<MetadataDraft> linkedDraft(const SiteProject &site, const QList<MetadataDraft> &drafts) {
    return byIdentityOrName(site.linkedDraftID, drafts);
}

std::optional<IconProject> linkedIcon(const SiteProject &site, const QList<IconProject> &icons) {
    return byIdentityOrName(site.linkedIconID, icons);
}

QList<ScreenshotProject> selectedScreenshots(const SiteProject &site, const QList<ScreenshotProject> &screenshots) {
    return listed(site.selectedScreenshotIDs, screenshots);
}

QList<PromoGraphicProject> selectedPromos(const SiteProject &site, const QList<PromoGraphicProject> &promos) {
    return listed(site.selectedPromoIDs, promos);
}

// Takes out only the first match, so a list holding an id twice still holds it once afterwards;
// toggledMember removes each copy.
QStringList toggledID(QStringList list, const QString &id) {
    const auto index = list.indexOf(id);
    if (index >= 0)
        list.removeAt(index);
    else
        list.append(id);
    return list;
}

QStringList toggledMember(QStringList members, const QString &id) {
    if (members.contains(id))
        members.removeAll(id);
    else
        members.append(id);
    return members;
}

// Leaving out portfolios and the shown site keeps a portfolio from being offered another portfolio
// or itself as a member.
QList<SiteProject> portfolioCandidates(const QList<SiteProject> &sites, const PersistentId &shown) {
    QList<SiteProject> result;
    for (const auto &site : sites)
        if (!site.isPortfolio && site.id != shown) result.append(site);
    return result;
}

QString draftOptionText(const MetadataDraft &draft) {
    // A draft without an app name shows its own name alone, with no empty lead before the
    // brackets; otherwise "Notes" and "Draft 2" give "Notes (Draft 2)".
    if (draft.appName.isEmpty()) return draft.name;
    return draft.appName + QStringLiteral(" (") + draft.name + QStringLiteral(")");
}

QString screenshotChipText(const ScreenshotProject &project) {
    return project.name + QStringLiteral(" · ") + rawValue(project.preset());
}

QString promoChipText(const PromoGraphicProject &project) {
    return project.name + QStringLiteral(" · ") + rawValue(project.preset());
}

QString selectedCountText(const QStringList &ids) { return CountText::of(ids.size()) + QStringLiteral(" selected"); }

}
