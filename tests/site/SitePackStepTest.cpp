/*
 * Saves a draft, an icon and a site that refers to both by id, then runs the site step in two
 * ways. Called directly, it writes to a staging folder where the page can be read, and the draft's
 * text must turn up there escaped. Handed to the pack model as a function, it runs during the
 * export, whose result is judged by the status message and the size of the archive.
 */
#include "site/SiteBuilder.h"
#include "site/SitePackStep.h"
#include "store/IconProject.h"
#include "store/MetadataDraft.h"
#include "store/ObjectStore.h"
#include "store/SiteProject.h"
#include "studio/ExportPack.h"
#include "studio/ExportPackModel.h"
#include "support/AwaitSync.h"
#include "support/Temp.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

// The export pack's site step: a site resolved from the store and built by
// the generator into the pack's folder, and the pack built with it.
TEST(SitePackStep, BuildsTheSiteFromTheStoreIntoThePack) {
    TempFolder temp;
    ObjectStore store;
    // Opening and inserting return something that is false on success, hence ASSERT_FALSE here and
    // at the inserts.
    ASSERT_FALSE(store.open(temp.path(QStringLiteral("Tolvaren.sqlite"))));
    auto draft = MetadataDraft::create(QStringLiteral("Spring"));
    draft.appName = QStringLiteral("Taskly <b>");
    draft.subtitle = QStringLiteral("Plan less, do more");
    ASSERT_FALSE(store.insert(draft));
    auto icon = IconProject::create(QStringLiteral("Robot"));
    QImage master(256, 256, QImage::Format_ARGB32);
    master.fill(Qt::blue);
    ASSERT_TRUE(icon.setMasterImage(master));
    ASSERT_FALSE(store.insert(icon));
    // The name contains a way up out of the folder, and the staging folder below is derived from
    // it.
    auto site = SiteProject::create(QStringLiteral("../Home"));
    site.linkedDraftID = draft.id.toString();
    site.linkedIconID = icon.id.toString();
    ASSERT_FALSE(store.insert(site));

    const QString folder = ExportPack::newFolder(temp.path(QStringLiteral("staging/Sites")), site.name);
    awaitSync(site::buildSiteForPack(store, site, folder));
    QFile index(QDir(folder).filePath(QStringLiteral("index.html")));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(index.readAll());
    EXPECT_TRUE(html.contains(QStringLiteral("Taskly &lt;b&gt;")));
    EXPECT_TRUE(html.contains(QStringLiteral("Plan less, do more")));
    // Fetched again from the store, because the local object wouldn't show a change saved by the
    // step.
    EXPECT_FALSE(store.fetch<SiteProject>(site.id)->lastBuiltAt);   // a pack isn't a deployment

    // Through the pack: the built site lands under Sites/ in the archive.
    ExportPackModel model(store);
    model.preselectReady();
    model.setIncludeChecklist(false);
    const QString zip = temp.path(QStringLiteral("Pack.zip"));
    awaitSync(model.exportPack(zip, site::buildSiteForPack));
    ASSERT_FALSE(model.statusIsFailure()) << model.statusMessage()->toStdString();
    EXPECT_EQ(*model.statusMessage(), QStringLiteral("Saved Pack.zip"));
    EXPECT_GT(QFileInfo(zip).size(), 1000);
}
