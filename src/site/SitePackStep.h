#pragma once

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

class ObjectStore;
struct SiteProject;

namespace site {

// Builds one site project for the export pack: what it draws on (its draft
// with the further locales, icon, screenshots, promo graphics, blog posts,
// documentation pages and, for a portfolio, its member sites) read from the
// store, the site written into `folder`. Nothing is fetched from the network
// (no reviews) and the on-device model isn't asked, so a pack builds offline.
// Returns a line for each picture it had to draw without its missing image
// file (SiteBuilder::missingImages). Throws SiteBuildError.
QCoro::Task<QStringList> buildSiteForPack(ObjectStore &store, const SiteProject &project, const QString &folder);

}
