/*
 * Renders the site studio, its lists of posts and pages and their editor sheets, and drives them
 * with key presses and clicks. seed() fills the store with a site, its sources, posts and pages; a
 * test then opens the whole view, or a single list with a SiteEdits of its own, and reads back
 * both the widgets and the store. Changes can reach the screen only once events are handled, so
 * tests process events, settle or wait for a condition before they look. Where a picture is
 * checked, it is by a lowest number of colours, which a blank rendering would miss.
 */
#include "SiteStudioFixture.h"
#include "ConnectTestSupport.h"

#include "site/SiteEntries.h"
#include "site/views/BlogPostEditor.h"
#include "site/views/DocPageEditor.h"
#include "site/views/SiteEntryLists.h"
#include "site/views/SiteStudioView.h"
#include "site/views/SiteWidgets.h"
#include "support/AppPickerChecks.h"
#include "support/Patience.h"
#include "support/Screenshot.h"
#include "ui/views/NumberField.h"
#include "support/Settle.h"
#include "ui/views/GlassCard.h"
#include "ui/views/ProjectPickerBar.h"
#include "ui/views/ToggleSwitch.h"

#include "store/ImageCoding.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QToolButton>

// The studio rendered with a seeded site, its cards and the two editor sheets.
struct SiteStudioScreenshotTest : SiteStudioFixture {
    // The site as it was when seeded, stamp included. Later edits don't reach this copy, so read
    // the store or the model for the present state.
    SiteProject site;
    // The text that ties posts and pages to the site through their siteID; empty until seed() has
    // run.
    QString siteText;

    // Stamps run from minute 1 to minute 10 with the main site last, so it is the newest site. The
    // clock itself stays at the start, which puts the seeded stamps ahead of clock.now() until a
    // test advances it.
    void seed() {
        auto draft = MetadataDraft::create(QStringLiteral("Spring launch"));
        draft.appName = QStringLiteral("Tide Chart");
        draft = insert(draft, 1);
        auto icon = IconProject::create(QStringLiteral("Tide icon"));
        icon.setMasterImage(smallImage());
        icon = insert(icon, 2);
        for (const auto *name : {"Home screen", "Charts"}) {
            auto shot = ScreenshotProject::create(QString::fromLatin1(name));
            shot.screenshotData = ExternalData(*ImageCoding::encodePng(smallImage()));
            insert(shot, 3);
        }
        // Has no screenshotData, so the sources also include a project without a picture to show.
        insert(ScreenshotProject::create(QStringLiteral("No image yet")), 4);
        auto promo = PromoGraphicProject::create(QStringLiteral("Hero"));
        promo.artworkData = ExternalData(*ImageCoding::encodePng(smallImage()));
        promo = insert(promo, 5);
        // A second, older site, which gives the picker and the portfolio card something besides
        // the main one.
        insert(SiteProject::create(QStringLiteral("Moon Phase")), 6);

        site = SiteProject::create(QStringLiteral("Tide Chart site"));
        // Links hold the identity text of a record, not the record, so the draft, icon and promo
        // have to be created before the site can name them.
        site.linkedDraftID = SiteResolvers::identityText(draft);
        site.linkedIconID = SiteResolvers::identityText(icon);
        site.selectedPromoIDs = {SiteResolvers::identityText(promo)};
        site.companyName = QStringLiteral("Ulmora");
        site.includeBlog = true;
        site.includeDocs = true;
        site.includeReviews = true;
        site.themeRaw = QStringLiteral("Dark");
        site.lastBuiltAt = clock.now().addDays(-1);
        site = insert(site, 10);
        siteText = SiteResolvers::identityText(site);
        // The first round gives "Release notes 1", a draft dated now; the next two give published
        // posts dated one and two days earlier.
        for (int i = 0; i < 3; ++i) {
            auto post = BlogPost::create(QStringLiteral("Release notes %1").arg(i + 1));
            post.siteID = siteText;
            post.isDraft = i == 0;
            post.publishedAt = clock.now().addDays(-i);
            store.insert(post);
        }
        // "Overview" goes in last and has no section. Neither the order of insertion nor that of
        // the titles would put it first, so its place at the top of the list proves the rule for
        // pages without a section.
        for (const auto &[title, section] : {std::pair{"Installation", "Getting Started"}, std::pair{"Syncing", "Guides"},
                                             std::pair{"Overview", ""}}) {
            auto page = DocPage::create(QString::fromLatin1(title));
            page.section = QString::fromLatin1(section);
            page.siteID = siteText;
            store.insert(page);
        }
    }
};

TEST_F(SiteStudioScreenshotTest, StudioWithASeededSite) {
    seed();
    SiteStudioView view(store, options());
    view.model().setSelectedID(site.id);
    // Tall enough to lay the cards out without scrolling. The visibleRegion() checks below need
    // this, as a part scrolled out of view would count as cut off.
    view.resize(1000, 4200);
    const auto image = Screenshot::capture(view, QStringLiteral("site-studio"));
    EXPECT_GT(Screenshot::colourCount(image), 40);

    EXPECT_EQ(view.picker()->currentItem()->name, "Tide Chart site");
    for (const auto *title : {"Portfolio site", "Sources", "Theme", "Call-to-action style", "Contact + links", "Blog",
                              "Documentation", "Reviews testimonials", "Privacy policy + What's New", "Build & preview"})
        EXPECT_TRUE(view.card(QString::fromUtf8(title))->isVisible()) << title;
    // The contact card shows its whole form, down to the analytics snippet, with no area scrolling inside it.
    const auto *contact = view.card(QStringLiteral("Contact + links"));
    const auto editors = contact->findChildren<QPlainTextEdit *>();
    // Without this the loop below would pass on an empty list and check nothing.
    ASSERT_FALSE(editors.isEmpty());
    // The visible region shrinks as soon as a parent clips the editor, so it equals the full
    // rectangle only if no edge is cut off.
    for (const auto *editor : editors) EXPECT_EQ(editor->visibleRegion().boundingRect(), editor->rect()) << editor->accessibleName().toStdString();
    // The text editors scroll too, but QPlainTextEdit derives from QAbstractScrollArea and not
    // from QScrollArea, so they aren't found here.
    EXPECT_TRUE(contact->findChildren<QScrollArea *>().isEmpty());
    EXPECT_EQ(view.blogList()->rows().rows().size(), 3);
    EXPECT_EQ(view.docsList()->rows().rows().first().title, "Overview") << "pages without a section come first";

    // Turning the site into a portfolio hides sources, testimonials and privacy at once.
    view.model().setField(&SiteProject::isPortfolio, true);
    // The cards follow the model when events are handled; without this the old visibility could
    // still be read.
    QCoreApplication::processEvents();
    for (const auto *title : {"Sources", "Reviews testimonials", "Privacy policy + What's New"})
        EXPECT_FALSE(view.card(QString::fromUtf8(title))->isVisible()) << title;
    EXPECT_TRUE(view.card(QStringLiteral("Blog"))->isVisible());
    Screenshot::capture(view, QStringLiteral("site-studio-portfolio"));
}

// The contact card's list of the account's apps with a large account: the
// shared list of apps, which picks the site's app from the keyboard.
TEST_F(SiteStudioScreenshotTest, TheAppListOfALargeAccountScrollsTakesTypingAndFitsTheSmallestWindow) {
    AscFakeServer asc;
    asc.on("GET", "/v1/apps", FakeServer::json(AppPickerChecks::appsBody()));
    // Choosing an app starts a lookup of its address. This answer has no results, so the lookup
    // ends without filling anything in.
    asc.on("GET", "/lookup", FakeServer::json(R"({"resultCount":0,"results":[]})"));
    // Set before the view is shown: the view loads the apps by itself, and without complete
    // credentials it would send no request.
    credentials.setCredentials(testCredentials());
    SiteStudioView view(store, options(asc.url(), asc.url()));
    view.resize(AppPickerChecks::smallestWindow);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.model().ascApps().size() == AppPickerChecks::largeAccount; }, patientMs));
    auto *button = view.findChild<QToolButton *>(QStringLiteral("ascAppsButton"));
    ASSERT_TRUE(button);
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->isVisible(); }, patientMs));
    // Goes up through all the parents, since ensureWidgetVisible() moves only the contents of its
    // own area and the button may sit inside more than one.
    for (auto *area = button->parentWidget(); area; area = area->parentWidget())
        if (auto *scroll = qobject_cast<QScrollArea *>(area)) scroll->ensureWidgetVisible(button);

    // App numbers have three digits, so "app 21" fits App 210 to App 219, the 10 entries expected
    // here, but not App 021. The picker is passed as a function, so it is asked for when the check
    // needs it and not before the call.
    AppPickerChecks::expectLargeListTakesTypingAndEnter(
        view, *button, [&] { return view.appPicker(); },
        {AppPickerChecks::largeAccount, QStringLiteral("App 001 \u00b7 com.example.app1"), QStringLiteral("app 21"), 10,
         QStringLiteral("App 210 \u00b7 com.example.app210"), QStringLiteral("site-studio-app-list")});
    // The app taken is App 211, not App 210 at the head of the narrowed list, so the choice must
    // have moved by key before Enter.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.model().selectedProject()->bundleIDForLookup == "com.example.app211"; }, patientMs));
    EXPECT_EQ(view.model().selectedProject()->ascAppID, "a211");
    // The lookup has to end on an empty answer too, or the card would stay busy for good.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view.model().isLookingUpURL(); }, patientMs));
}

TEST_F(SiteStudioScreenshotTest, EmptyStateAfterTheLastSiteIsDeleted) {
    SiteStudioView view(store, options());
    view.resize(900, 700);
    view.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(view.model().projects().size(), 1) << "the first visit creates a site";
    // The new site has no posts or pages, so there is nothing to ask about and it goes at once.
    view.requestDelete(view.model().projects().first().id);
    const auto image = Screenshot::capture(view, QStringLiteral("site-studio-empty"));
    EXPECT_FALSE(view.card(QStringLiteral("Sources"))->isVisible());
    EXPECT_GT(Screenshot::colourCount(image), 10);
}

TEST_F(SiteStudioScreenshotTest, DeletingASiteWithPostsAsksFirst) {
    seed();
    SiteStudioView view(store, options());
    int asked = 0;
    // An empty answer cancels. It has to stay distinct from false, which deleteSite() takes as
    // "delete the site, keep its entries".
    view.setDeleteQuestion([&](const SiteProject &, qsizetype entries) -> std::optional<bool> {
        ++asked;
        // Three posts and three pages. This check runs only if the question is asked, which is why
        // asked is counted as well.
        EXPECT_EQ(entries, 6);
        return std::nullopt;   // cancelled
    });
    view.requestDelete(site.id);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(store.fetch<SiteProject>(site.id)) << "a cancelled question deletes nothing";
}

TEST_F(SiteStudioScreenshotTest, BlogPostEditorEditsInPlaceAndFollowsTheTitle) {
    seed();
    // Declared before the list and so destroyed after it, as the list and its sheets are handed
    // this object for their edits.
    SiteEdits edits(store, clock);
    SiteEntryList list(SiteEntryList::Kind::posts, store, edits);
    // A new entry belongs to the site set here, so this comes before addEntry(); the three seeded
    // posts and the new one then make 4 rows.
    list.setSiteID(siteText);
    list.resize(700, 400);
    list.show();
    list.addEntry();
    // The cast is a check as well: a list of posts must open the editor for posts, and any other
    // sheet gives null.
    auto *editor = qobject_cast<BlogPostEditor *>(list.openSheet());
    ASSERT_TRUE(editor);
    EXPECT_EQ(list.rows().rows().size(), 4);
    EXPECT_EQ(editor->slugField()->field()->text(), "untitled-post");

    // The slug of a new post stays; after emptying it, the next title change fills it.
    QTest::keyClicks(editor->titleField()->field(), QStringLiteral("!"));
    EXPECT_EQ(editor->slugField()->field()->text(), "untitled-post");
    editor->slugField()->field()->selectAll();
    QTest::keyClick(editor->slugField()->field(), Qt::Key_Backspace);   // the user empties the slug
    editor->titleField()->field()->selectAll();
    // keyClicks() sends each letter as a title change of its own. With a single letter there is
    // just one change after the slug was emptied, and it gives the lower-case "m".
    QTest::keyClicks(editor->titleField()->field(), QStringLiteral("M"));
    EXPECT_EQ(editor->slugField()->field()->text(), "m");
    // A new post starts out published, so one click makes it a draft.
    editor->draftSwitch()->click();
    const auto image = Screenshot::capture(*editor, QStringLiteral("site-blog-editor"));
    EXPECT_GT(Screenshot::colourCount(image), 15);

    // Moves the clock away from the time of creation, so the stamp checked below can come only
    // from finish().
    clock.advance(3600);
    // Copied while the sheet is open, because the post is looked up and reopened by this id after
    // the sheet has finished.
    const auto id = editor->post().id;
    editor->finish();
    const auto stored = store.fetch<BlogPost>(id);
    EXPECT_EQ(stored->title, "M");
    EXPECT_EQ(stored->slug, "m");
    EXPECT_TRUE(stored->isDraft);
    EXPECT_EQ(stored->updatedAt, clock.now()) << "Done stamps the post";
    QCoreApplication::processEvents();
    EXPECT_EQ(list.rows().rows().first().badge, "DRAFT");

    // An unreadable file changes nothing; a picture becomes the hero image and can be removed.
    const auto path = folder.path(QStringLiteral("not-an-image.png"));
    // The name ends in .png and the content starts like one, so only decoding can tell that it is
    // no picture.
    QFile bad(path);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("\x89PNG but no");
    bad.close();
    const auto good = folder.path(QStringLiteral("hero.png"));
    smallImage().save(good);
    auto *second = BlogPostEditor::present(store, edits, id, &list);
    // Stands in for the file dialog, which would block the test. It is set on the class and not on
    // one editor, and it refers to local variables, so it may be called only while these exist.
    BlogPostEditor::setImageChooser([&](QWidget *) { return path; });
    second->chooseHeroImage();
    EXPECT_FALSE(store.fetch<BlogPost>(id)->heroImage());
    BlogPostEditor::setImageChooser([&](QWidget *) { return good; });
    second->chooseHeroImage();
    // The picture is in the store without finish() or a flush, and removing it below takes effect
    // just as directly.
    EXPECT_TRUE(store.fetch<BlogPost>(id)->heroImage());
    second->removeHeroImage();
    EXPECT_FALSE(store.fetch<BlogPost>(id)->heroImage());
    second->reject();   // closing otherwise keeps edits and leaves updatedAt
    EXPECT_EQ(store.fetch<BlogPost>(id)->updatedAt, clock.now());
}

TEST_F(SiteStudioScreenshotTest, DocPageEditor) {
    seed();
    SiteEdits edits(store, clock);
    SiteEntryList list(SiteEntryList::Kind::pages, store, edits);
    list.setSiteID(siteText);
    list.show();
    list.addEntry();
    auto *editor = qobject_cast<DocPageEditor *>(list.openSheet());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->page().order, 3) << "after the site's three pages";
    // 900 lies outside the range, so the field falls back to its upper bound. The store check
    // after finish() shows that this bound, and not the number asked for, is what gets saved.
    editor->orderField()->setValue(900);
    EXPECT_EQ(editor->orderField()->value(), 500) << "the stepper stops at 500";
    const auto image = Screenshot::capture(*editor, QStringLiteral("site-doc-editor"));
    EXPECT_GT(Screenshot::colourCount(image), 15);
    editor->finish();
    EXPECT_EQ(store.fetch<DocPage>(editor->page().id)->order, 500);
}

TEST_F(SiteStudioScreenshotTest, AThousandPostsStayOneLightList) {
    seed();
    // One transaction spares a commit for each post. An insert that fails ends the loop with its
    // error, and the count of 1003 below would then not be reached.
    store.transaction([&]() -> std::optional<StoreError> {
        for (int i = 0; i < 1000; ++i) {
            auto post = BlogPost::create(QStringLiteral("Post number %1 with a long title that goes on and on").arg(i));
            post.siteID = siteText;
            // An hour apart, the posts reach back about 41 days, so the three seeded ones fall in
            // among them.
            post.publishedAt = clock.now().addSecs(-3600 * i);
            if (auto error = store.insert(post)) return error;
        }
        return std::nullopt;
    });
    SiteStudioView view(store, options());
    view.model().setSelectedID(site.id);
    view.resize(1000, 1400);
    const auto image = Screenshot::capture(view, QStringLiteral("site-studio-1000-posts"));
    EXPECT_EQ(view.blogList()->rows().rows().size(), 1003);
    // Room for at most eight rows, however many posts there are. A list that grew with its content
    // would push the cards below it far down the page.
    EXPECT_LE(view.blogList()->view()->height(), 8 * (SiteEntryDelegate::rowHeight + SiteEntryDelegate::rowSpacing))
        << "the rows scroll inside the card";
    EXPECT_GT(Screenshot::colourCount(image), 40);
    const auto list = Screenshot::capture(*view.blogList(), QStringLiteral("site-blog-list-1000"));
    EXPECT_GT(Screenshot::colourCount(list), 10);
}

// An export started from the bottom of the page ends with its status line and
// "Reveal" in view: the page doesn't jump while the export button is disabled.
TEST_F(SiteStudioScreenshotTest, ExportKeepsItsStatusInView) {
    seed();
    SiteStudioView view(store, options());
    view.model().setSelectedID(site.id);
    const QString target = folder.path(QStringLiteral("Exported site"));
    // Takes the place of the dialogs and the file manager, so it must be set before the click. The
    // chosen folder doesn't exist yet, and the answer to choosing another one is no.
    SiteStudioModel::Seams seams;
    seams.chooseExportFolder = [&](const QString &) { return std::optional(target); };
    seams.chooseAnotherFolder = [](const QString &) { return false; };
    seams.revealFolder = [](const QString &) {};
    view.model().setSeams(seams);
    view.resize(1000, 700);
    view.show();
    settleEvents();

    // Direct children only, so that a scroll area nested in a card can't be taken for the page
    // itself.
    auto *page = view.findChild<QScrollArea *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(page);
    QPushButton *exportButton = nullptr, *reveal = nullptr;
    for (auto *button : view.findChildren<QPushButton *>()) {
        if (button->text() == QStringLiteral("Export site folder\u2026")) exportButton = button;
        if (button->text() == QStringLiteral("Reveal in File Manager")) reveal = button;
    }
    ASSERT_TRUE(exportButton && reveal);
    // Margins of 0 scroll no further than the button needs, so whatever else is in view after the
    // export wasn't helped by spare room.
    page->ensureWidgetVisible(exportButton, 0, 0);
    settleEvents();
    const int before = page->verticalScrollBar()->value();
    // Makes a jump measurable: a page thrown back to the top would move by more than 1000, far
    // beyond the 200 allowed below.
    ASSERT_GT(before, 1000) << "the build card lies well down the page";

    // When a focused widget is disabled, Qt passes the focus on, and a scroll area scrolls to the
    // widget that receives it. That is the jump this test looks for, so the button must really
    // hold the focus.
    QTest::mouseClick(exportButton, Qt::LeftButton);   // the click gives the button the focus
    // If no build had started, this wait would end at once; the checks of the status and of
    // index.html below catch that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.model().isBuilding(); }, patientMs));
    settleEvents();
    Screenshot::capture(view, QStringLiteral("site-studio-exported"));
    ASSERT_TRUE(view.model().status().has_value());
    ASSERT_TRUE(QFile::exists(QDir(target).filePath(QStringLiteral("index.html"))));
    // isVisible() stays true for a widget scrolled out of sight, so its rectangle is also mapped
    // to the viewport and has to lie wholly inside it.
    const auto inView = [page](QWidget *widget) {
        const QRect rect(widget->mapTo(page->viewport(), QPoint()), widget->size());
        return widget->isVisible() && page->viewport()->rect().contains(rect);
    };
    QLabel *statusText = nullptr;
    for (auto *label : view.card(QStringLiteral("Build & preview"))->findChildren<QLabel *>())
        if (label->text() == *view.model().status()) statusText = label;
    ASSERT_TRUE(statusText);
    EXPECT_TRUE(inView(statusText));
    EXPECT_TRUE(inView(reveal));
    // The page may shift a little to bring in the status line, but it must stay near the place
    // where the user clicked.
    EXPECT_LT(std::abs(page->verticalScrollBar()->value() - before), 200);
    EXPECT_EQ(view.window()->focusWidget(), exportButton) << "the focus came back to the button";
}

// An address that can't name the site's pages is said under its field as it
// is typed, long before an export; the export's status says it again.
TEST_F(SiteStudioScreenshotTest, AnAddressThatCantNamePagesIsSaidBesideItsField) {
    seed();
    SiteStudioView view(store, options());
    view.model().setSelectedID(site.id);
    view.resize(960, 600);
    view.show();
    auto *card = view.card(QStringLiteral("Contact + links"));
    QLineEdit *field = nullptr;
    for (auto *edit : card->findChildren<QLineEdit *>())
        if (edit->placeholderText() == QStringLiteral("https://myapp.example.com")) field = edit;
    auto *problem = card->findChild<QLabel *>(QStringLiteral("websiteURLProblem"));
    ASSERT_TRUE(field && problem);
    EXPECT_TRUE(problem->isHidden());   // no address: nothing to say
    // Selecting everything first makes the new text replace the old. Each key is an edit of its
    // own, so the message passes through the states in between and only the last one is compared.
    const auto type = [&](const QString &text) {
        field->selectAll();
        QTest::keyClicks(field, text);
        QCoreApplication::processEvents();
    };
    // Follows only those messages that mean the address can't be used at all; the one about "#top"
    // further down comes without it.
    const QString noPages = QStringLiteral(" Until then the site has no sitemap.xml and no canonical links.");

    // Two things are wrong here, the missing scheme and the blank in the host. Just one is
    // reported, and the scheme comes first.
    type(QStringLiteral("exa mple.com"));
    EXPECT_FALSE(problem->isHidden());
    EXPECT_EQ(problem->text(), QStringLiteral("Start the address with https:// (or http://): pages need a full address.") + noPages);
    // Screen readers get the same words as the label, so the two have to change together.
    EXPECT_EQ(field->accessibleDescription(), problem->text());
    type(QStringLiteral("https://exa mple.com/"));
    EXPECT_EQ(problem->text(),
              QStringLiteral("\u201cexa mple.com\u201d can't be a host name: a host name has letters, digits, hyphens and dots only.") + noPages);
    // A long pasted host is quoted cut short: the message wraps within the form instead of widening it.
    field->selectAll();
    // insert() replaces the selection in a single change, as pasting does. The host is 300 letters
    // without a break, which a label can't wrap, so quoting it in full would force the form wider.
    field->insert(QStringLiteral("https://") + QString(300, u'a') + QStringLiteral(".com/"));
    settleEvents();
    EXPECT_FALSE(problem->isHidden());
    EXPECT_LE(problem->width(), card->contentsRect().width());
    // A pasted control character in the host is quoted as typed, shown as its code.
    field->selectAll();
    field->insert(QStringLiteral("https://exa\u0001mple.com/"));
    settleEvents();
    // The doubled backslash is meant literally: the label shows the six characters of the code
    // where the host has one unprintable character.
    EXPECT_EQ(problem->text(), QStringLiteral("\u201cexa\\u0001mple.com\u201d can't be a host name: it holds a control character, "
                                              "and leaving it out would name another host.") + noPages);
    type(QStringLiteral("https://exa mple.com/"));
    // The form doesn't scroll on its own: the page brings the field and the line under it into view.
    view.findChild<QScrollArea *>(QString(), Qt::FindDirectChildrenOnly)->ensureWidgetVisible(field, 0, 200);
    // Unlike isHidden(), this is also empty when the label is merely scrolled out of sight. The
    // margin of 200 above leaves room for the line below the field.
    EXPECT_FALSE(problem->visibleRegion().isEmpty());
    settleEvents();
    Screenshot::capture(view, QStringLiteral("site-studio-address-problem"));
    // The model's copy includes edits that are still pending, so no flush is needed before the
    // hint is worked out.
    auto stored = view.model().project(site.id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(SiteStudioModel::successHint(*stored),
              QStringLiteral(" (The Canonical website URL in Contact + Links isn't a full web address, so no sitemap.xml was generated. "
                             "\u201cexa mple.com\u201d can't be a host name: a host name has letters, digits, hyphens and dots only.)"));

    // A milder case: the field explains what is left out, but the address can still name pages.
    type(QStringLiteral("https://example.com/#top"));
    EXPECT_EQ(problem->text(), QStringLiteral("Page addresses leave out \u201c#top\u201d: a site's address ends before any \u201c?\u201d or \u201c#\u201d."));
    type(QStringLiteral("https://example.com/"));
    EXPECT_TRUE(problem->isHidden());
    // The description must be cleared with the label, or a screen reader would go on reading out a
    // problem that is solved.
    EXPECT_EQ(field->accessibleDescription(), QString());
    // Read again, because the copy taken above still has the address with the blank in it.
    stored = view.model().project(site.id);
    EXPECT_EQ(stored->websiteURL, QStringLiteral("https://example.com/"));
    EXPECT_EQ(SiteStudioModel::successHint(*stored), QString());
}
