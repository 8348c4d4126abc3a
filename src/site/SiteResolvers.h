#pragma once

#include "store/IconProject.h"
#include "store/MetadataDraft.h"
#include "store/PromoGraphicProject.h"
#include "store/ScreenshotProject.h"
#include "store/SiteProject.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class ObjectStore;

// How a site finds the records it draws on. Sites name drafts, icons,
// screenshots, promo graphics and member sites by identifier text (a draft or
// an icon also by name); posts and pages name their site the same way. Every
// comparison is exact text equality.
namespace SiteResolvers {

// The one text form by which records of the site studio point at each other.
QString identityText(const PersistentId &id);
template <class T>
QString identityText(const T &record) {
    return identityText(record.id);
}

// The studio's lists of other projects, each newest `updatedAt` first.
struct SourceLists {
    QList<MetadataDraft> drafts;
    QList<IconProject> icons;
    QList<ScreenshotProject> screenshots;
    QList<PromoGraphicProject> promos;

    static SourceLists read(const ObjectStore &store);
};

// The first draft, in list order, whose identifier text or name equals the
// site's `linkedDraftID`; nothing when the field is empty or nothing matches.
std::optional<MetadataDraft> linkedDraft(const SiteProject &site, const QList<MetadataDraft> &drafts);
// The same over icons with `linkedIconID`.
std::optional<IconProject> linkedIcon(const SiteProject &site, const QList<IconProject> &icons);
// Every listed project, in list order (not in the order of selection).
QList<ScreenshotProject> selectedScreenshots(const SiteProject &site, const QList<ScreenshotProject> &screenshots);
QList<PromoGraphicProject> selectedPromos(const SiteProject &site, const QList<PromoGraphicProject> &promos);

// Removes the first entry equal to `id`, or appends `id` when none is.
QStringList toggledID(QStringList list, const QString &id);
// Membership toggle of a portfolio: appends, or removes every equal entry.
QStringList toggledMember(QStringList members, const QString &id);

// The sites a portfolio may feature: every site in list order that is
// neither a portfolio nor the shown site.
QList<SiteProject> portfolioCandidates(const QList<SiteProject> &sites, const PersistentId &shown);

// Texts of the sources card.
QString draftOptionText(const MetadataDraft &draft);     // "App (Draft)" or "Draft"
QString screenshotChipText(const ScreenshotProject &project);
QString promoChipText(const PromoGraphicProject &project);
QString selectedCountText(const QStringList &ids);       // "2 selected"

}
