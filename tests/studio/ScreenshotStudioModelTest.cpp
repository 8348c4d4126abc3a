/*
 * Drives ScreenshotStudioModel on the fixture's store and checks both what the model reports and
 * what it wrote back. Most tests put projects and locale entries in the store first, build the
 * model on it and then call screenShown() or select(), so that a project is selected before
 * anything is edited. Edits go through the model, while the local project values stay as they were
 * before the edit, so stored results are read again with store.fetch. The asynchronous actions run
 * to their end under QCoro::waitFor, with ScriptedTools supplying the answers or failures wherever
 * a test has to decide them.
 */
#include "studio/ScreenshotStudioModel.h"

#include "studio/ImageHelpers.h"
#include "studio/StudioFixture.h"
#include "support/WithoutLazyLibraries.h"

#include <QFile>
#include <QPainter>

namespace {

// TEST_F takes the suite's name from the fixture class, so this empty type only gives the tests a
// name of their own over StudioFixture.
struct StudioModel : StudioFixture {};

// Tools whose answers the test decides.
struct ScriptedTools {
    QString ocrText = QStringLiteral("Inbox zero");
    // While this is set, recognizeText throws instead of answering. The lambdas read the fields at
    // each call, so a test can change them between two runs of the same model.
    std::optional<QString> ocrFailure;
    std::pair<QString, QString> answer{QStringLiteral("Zero inbox, zero stress"), QStringLiteral("Sort mail in a tap.")};
    std::optional<ImageToolError> cutFailure;
    // Each headlineFromText call appends two strings, the app argument and then the text argument.
    QStringList seen;   // what reached the model

    // The lambdas hold `this`, so the object must stay in place and outlive the model that uses
    // them. The tests declare it before the model, which is therefore destroyed first.
    ScreenshotStudioModel::Tools tools() {
        ScreenshotStudioModel::Tools t;
        t.recognizeText = [this](QImage) -> QCoro::Task<QString> {
            // Thrown inside a coroutine, the exception is kept in the task and comes out where the
            // model awaits it, not at the call itself.
            if (ocrFailure) throw ImageToolException::recognitionFailed(*ocrFailure);
            co_return QString(ocrText);
        };
        t.headlineFromText = [this](QString app, QString text) -> QCoro::Task<std::pair<QString, QString>> {
            seen << app << text;
            co_return std::pair<QString, QString>(answer);   // a copy: co_return moves from a member
        };
        t.liftSubject = [this](QImage image) -> QCoro::Task<QImage> {
            if (cutFailure) throw ImageToolException(*cutFailure);
            // The conversion gives the image an alpha channel. In an RGB32 image the transparent
            // fill would leave opaque pixels, and a test couldn't tell the cut from the original
            // by its alpha.
            QImage cut = image.convertToFormat(QImage::Format_ARGB32);
            cut.fill(Qt::transparent);
            co_return cut;
        };
        return t;
    }
};

}

TEST_F(StudioModel, OpeningAnEmptyStudioCreatesScreenshotOne) {
    ScreenshotStudioModel model(store);
    model.screenShown();
    ASSERT_EQ(model.projects().size(), 1);
    EXPECT_EQ(model.selectedProject()->name, QStringLiteral("Screenshot 1"));
    // Showing the screen again finds the project the first showing made, so a default one is added
    // only when there is none.
    model.screenShown();
    EXPECT_EQ(model.projects().size(), 1);
}

TEST_F(StudioModel, NamesCountTheProjectsAndAreNotMadeUnique) {
    // The second argument is an age: 30 is the oldest of the three and 10 the newest, which
    // decides what gets selected after a delete.
    addProject(QStringLiteral("Screenshot 1"), 30);
    const auto second = addProject(QStringLiteral("Screenshot 2"), 20);
    addProject(QStringLiteral("Screenshot 3"), 10);
    ScreenshotStudioModel model(store);
    model.select(second.id);
    model.deleteProject();
    // The newest remaining one is selected.
    EXPECT_EQ(model.selectedProject()->name, QStringLiteral("Screenshot 3"));
    // Two projects are left after the delete, so the new one is named from 2 + 1 = 3 although a
    // "Screenshot 3" exists already. The name alone wouldn't show that anything was created; the
    // count of 3 below does.
    model.createProject();
    EXPECT_EQ(model.selectedProject()->name, QStringLiteral("Screenshot 3"));
    EXPECT_EQ(model.projects().size(), 3);
}

TEST_F(StudioModel, DeletingTheLastProjectLeavesNoneSelected) {
    addProject(QStringLiteral("Only"), 5);
    ScreenshotStudioModel model(store);
    model.screenShown();
    // Deleting doesn't create a replacement the way showing an empty studio does, so the selection
    // and the preview must both cope with having no project.
    model.deleteProject();
    EXPECT_TRUE(model.projects().isEmpty());
    EXPECT_FALSE(model.selectedProject());
    EXPECT_FALSE(model.previewCanvas());
}

TEST_F(StudioModel, DuplicateCopiesTheCompositionButNotArtPaletteOrLocales) {
    auto source = ScreenshotProject::create(QStringLiteral("Onboarding"));
    source.headline = QStringLiteral("Plan less");
    source.headlinePositionRaw = QStringLiteral("bottom");
    source.setPreset(CanvasPreset::iPad13);
    source.paletteID = QStringLiteral("Plum");
    source.deviceFrame = false;
    source.textRed = 0.2;
    // What must not carry over gets values the copy is not expected to hold: custom palette on,
    // 0.5 and de-DE here, against off, 0 and en-US below. Copying the whole record would fail
    // those checks.
    source.useCustomPalette = true;
    source.customTopRed = 0.5;
    source.primaryLocale = QStringLiteral("de-DE");
    ASSERT_TRUE(source.setScreenshotImage(solidImage(Qt::red)));
    ASSERT_TRUE(source.setBackgroundImage(solidImage(Qt::green)));
    source.updatedAt = clockAt(-10);
    // The store's insert and save give a false result when they succeed, so ASSERT_FALSE means the
    // project was stored.
    ASSERT_FALSE(store.insert(source));
    addEntry(source, QStringLiteral("fr-FR"));

    ScreenshotStudioModel model(store);
    model.select(source.id);
    model.duplicateProject();
    // Duplicating moves the selection to the copy, which is how the test gets hold of it.
    const auto copy = *model.selectedProject();
    EXPECT_NE(copy.id, source.id);
    EXPECT_EQ(copy.name, QStringLiteral("Onboarding copy"));
    EXPECT_EQ(copy.headline, QStringLiteral("Plan less"));
    EXPECT_EQ(copy.headlinePositionRaw, QStringLiteral("bottom"));
    EXPECT_EQ(copy.preset(), CanvasPreset::iPad13);
    EXPECT_EQ(copy.paletteID, QStringLiteral("Plum"));
    EXPECT_FALSE(copy.deviceFrame);
    EXPECT_DOUBLE_EQ(copy.textRed, 0.2);
    // The screenshot is compared byte for byte, so it has to be carried over as stored. The
    // background image, set on the source as well, must be absent.
    EXPECT_EQ(copy.screenshotData.bytes(), source.screenshotData.bytes());
    EXPECT_FALSE(copy.backgroundImageData);
    EXPECT_FALSE(copy.useCustomPalette);
    EXPECT_DOUBLE_EQ(copy.customTopRed, 0);
    EXPECT_EQ(copy.primaryLocale, QStringLiteral("en-US"));
    EXPECT_TRUE(store.children<ScreenshotLocaleEntry>(copy.id).isEmpty());
}

TEST_F(StudioModel, ActiveLocaleDecidesWhichTextsAreEditedAndPreviewed) {
    const auto project = addProject(QStringLiteral("Hero"), 5);
    addEntry(project, QStringLiteral("ja"));
    addEntry(project, QStringLiteral("de-DE"), QStringLiteral("Schneller liefern"));
    addEntry(project, QStringLiteral("zh-Hans"));
    ScreenshotStudioModel model(store);
    model.screenShown();

    QStringList codes;
    for (const auto &entry : model.localeEntries()) codes << entry.locale;
    // The entries were added as ja, de-DE, zh-Hans, so this order shows that the list is sorted by
    // code and not by insertion.
    EXPECT_EQ(codes, (QStringList{"de-DE", "ja", "zh-Hans"}));

    model.setActiveLocale(QStringLiteral("ja"));
    EXPECT_EQ(model.headline(), QString());   // empty, no fallback to the primary text
    EXPECT_EQ(model.previewCanvas()->headline(), QString());
    model.setHeadline(QStringLiteral("速く出荷"));
    // With ja active the edit belongs to that entry: the project's own headline stays as it was,
    // yet its updatedAt moves on, so editing a translation counts as editing the project.
    EXPECT_EQ(store.fetch<ScreenshotProject>(project.id)->headline, project.headline);
    EXPECT_GT(store.fetch<ScreenshotProject>(project.id)->updatedAt, project.updatedAt);

    model.setActiveLocale(project.primaryLocale);
    // The primary locale has no entry. Its texts are the project's own fields, so an empty
    // activeEntry() means that edits go there.
    EXPECT_FALSE(model.activeEntry());
    model.setHeadline(QStringLiteral("Ship faster"));
    EXPECT_EQ(store.fetch<ScreenshotProject>(project.id)->headline, QStringLiteral("Ship faster"));

    // A code with no entry edits the project's own texts too.
    model.setActiveLocale(QStringLiteral("ko"));
    EXPECT_EQ(model.headline(), QStringLiteral("Ship faster"));

    // Removing the active locale goes back to the primary one.
    model.setActiveLocale(QStringLiteral("de-DE"));
    const auto german = model.activeEntry();
    // The entry's id is needed for the removal, so the test must stop here if no entry is active.
    ASSERT_TRUE(german);
    model.removeLocale(german->id);
    EXPECT_EQ(model.activeLocale(), project.primaryLocale);
    EXPECT_EQ(model.localeEntries().size(), 2);
}

TEST_F(StudioModel, AddingALocaleNeverDuplicatesACode) {
    auto project = ScreenshotProject::create(QStringLiteral("French first"));
    project.primaryLocale = QStringLiteral("fr-FR");
    ASSERT_FALSE(store.insert(project));
    ScreenshotStudioModel model(store);
    model.screenShown();
    const auto offered = model.availableLocales();
    // The count is pinned, so a change to the list of store locales has to be followed here.
    EXPECT_EQ(offered.size(), 38);
    EXPECT_FALSE(offered.contains(AppStoreLocale::frFR));
    // Codes are refused for three reasons in this test: this one is the primary locale, the next
    // isn't a known locale, and the second it-IT has an entry already.
    EXPECT_FALSE(model.addLocale(QStringLiteral("fr-FR")));
    EXPECT_FALSE(model.addLocale(QStringLiteral("xx-YY")));
    EXPECT_TRUE(model.addLocale(QStringLiteral("it-IT")));
    // A successful add also makes the new locale active, and its headline starts empty instead of
    // being filled from the primary text.
    EXPECT_EQ(model.activeLocale(), QStringLiteral("it-IT"));
    EXPECT_EQ(model.headline(), QString());
    EXPECT_FALSE(model.addLocale(QStringLiteral("it-IT")));
    EXPECT_EQ(model.localeEntries().size(), 1);
}

TEST_F(StudioModel, SelectingAnotherProjectActivatesItsPrimaryLocale) {
    const auto older = addProject(QStringLiteral("Older"), 20);
    auto newer = addProject(QStringLiteral("Newer"), 10);
    addEntry(newer, QStringLiteral("ja"));
    ScreenshotStudioModel model(store);
    model.screenShown();
    // Only the newer project, which screenShown() selected, has a ja entry. If the code stayed
    // active after the switch, it would match nothing in the older one.
    model.setActiveLocale(QStringLiteral("ja"));
    model.select(older.id);
    EXPECT_EQ(model.activeLocale(), older.primaryLocale);
}

TEST_F(StudioModel, PaletteSwatchesResetAndExtraction) {
    const auto project = addProject(QStringLiteral("Colours"), 5);
    ScreenshotStudioModel model(store);
    model.screenShown();
    model.extractPalette();   // no screenshot: nothing at all
    EXPECT_FALSE(model.statusMessage());

    // The four colours cover unequal areas: of 100 x 100 pixels the dark blue takes 50 x 100, a
    // half, the pale yellow 50 x 50, a quarter, and the red and the green 25 x 50 each, an eighth.
    // The checks expect the dark blue at the top of the palette and the pale yellow at the bottom.
    QImage screenshot(100, 100, QImage::Format_RGB32);
    {
        // The enclosing block ends the painter before the image is handed to the model.
        QPainter painter(&screenshot);
        painter.fillRect(0, 0, 50, 100, QColor(20, 20, 60));
        painter.fillRect(50, 0, 50, 50, QColor(240, 240, 200));
        painter.fillRect(50, 50, 25, 50, QColor(120, 30, 30));
        painter.fillRect(75, 50, 25, 50, QColor(30, 130, 30));
    }
    ASSERT_TRUE(model.setScreenshot(screenshot));
    model.extractPalette();
    auto stored = *store.fetch<ScreenshotProject>(project.id);
    EXPECT_TRUE(stored.useCustomPalette);
    // Colours are stored as fractions, so 60 of 255 is about 0.235. The tolerance of 0.02 allows
    // about five steps of 255 for rounding in the extraction.
    EXPECT_NEAR(stored.customTopBlue, 60 / 255.0, 0.02);
    EXPECT_NEAR(stored.customBottomRed, 240 / 255.0, 0.02);
    EXPECT_EQ(model.statusMessage(), QStringLiteral("Applied a palette extracted from your screenshot."));
    EXPECT_EQ(model.statusKind(), ScreenshotStudioModel::StatusKind::success);

    model.resetCustomPalette();
    stored = *store.fetch<ScreenshotProject>(project.id);
    EXPECT_FALSE(stored.useCustomPalette);
    EXPECT_NEAR(stored.customTopBlue, 60 / 255.0, 0.02);   // kept

    model.choosePalette(QStringLiteral("Ocean"));
    EXPECT_EQ(store.fetch<ScreenshotProject>(project.id)->paletteID, QStringLiteral("Ocean"));

    // Removing the screenshot keeps the colours.
    model.removeScreenshot();
    stored = *store.fetch<ScreenshotProject>(project.id);
    EXPECT_FALSE(stored.screenshotData);
    EXPECT_NEAR(stored.customBottomRed, 240 / 255.0, 0.02);
}

TEST_F(StudioModel, ConceptIsTheProjectsOwnHeadline) {
    auto project = addProject(QStringLiteral("Art"), 5);
    ScreenshotStudioModel model(store);
    model.screenShown();
    EXPECT_EQ(model.playgroundConcept(), project.headline);
    model.setHeadline(QString());
    EXPECT_EQ(model.playgroundConcept(), QStringLiteral("abstract soft gradient backdrop, dreamy, brand-friendly"));
    // Only an empty headline gets the stock concept. Three spaces aren't empty, so they are passed
    // on untrimmed.
    model.setHeadline(QStringLiteral("   "));
    EXPECT_EQ(model.playgroundConcept(), QStringLiteral("   "));
}

TEST_F(StudioModel, SuggestionGoesToTheLocaleActiveWhenTheAnswerArrives) {
    // The last argument gives the project a screenshot, which the suggestion needs to read text
    // from.
    auto project = addProject(QStringLiteral(""), 5, true);
    addEntry(project, QStringLiteral("ja"));
    ScriptedTools scripted;
    ScreenshotStudioModel model(store, scripted.tools());
    model.screenShown();

    model.setActiveLocale(QStringLiteral("ja"));
    QCoro::waitFor(model.suggestHeadline());
    EXPECT_EQ(model.statusMessage(), QStringLiteral("Suggested. Edit to taste."));
    EXPECT_FALSE(model.isSuggestingHeadline());
    EXPECT_EQ(scripted.seen, (QStringList{"", "Inbox zero"}));
    EXPECT_EQ(model.activeEntry()->headline, scripted.answer.first);
    EXPECT_EQ(model.activeEntry()->subheadline, scripted.answer.second);
    // The suggestion was written to the ja entry alone; the project's own headline is still the
    // one from before.
    EXPECT_EQ(store.fetch<ScreenshotProject>(project.id)->headline, project.headline);

    // No code at all stands for the primary locale here, so the next suggestion lands in the
    // project's own fields.
    model.setActiveLocale(std::nullopt);
    QCoro::waitFor(model.suggestHeadline());
    EXPECT_EQ(store.fetch<ScreenshotProject>(project.id)->headline, scripted.answer.first);

    // Set after the model took its tools, which works because the lambda looks at the field when
    // it is called. The failure's text must come out unchanged behind the prefix.
    scripted.ocrFailure = QStringLiteral("no language data");
    QCoro::waitFor(model.suggestHeadline());
    EXPECT_EQ(model.statusMessage(), QStringLiteral("Suggestion failed: no language data"));
    EXPECT_EQ(model.statusKind(), ScreenshotStudioModel::StatusKind::failure);
}

TEST_F(StudioModel, BackgroundRemovalReportsNoSubjectAndKeepsTheScreenshot) {
    const auto project = addProject(QStringLiteral("Cut"), 5, true);
    ScriptedTools scripted;
    ScreenshotStudioModel model(store, scripted.tools());
    model.screenShown();
    // A status is already showing, so the run has to replace it and can't pass by leaving the line
    // alone.
    model.setStatus(QStringLiteral("earlier"));

    // A missing subject gets a sentence of its own with advice, while renderFailed below gets the
    // general "Background removal failed: " prefix.
    scripted.cutFailure = ImageToolError::noSubject;
    QCoro::waitFor(model.removeBackground());
    EXPECT_EQ(model.statusMessage(), QStringLiteral("Couldn't find a subject. Try a clearer shot."));
    EXPECT_EQ(store.fetch<ScreenshotProject>(project.id)->screenshotData.bytes(), project.screenshotData.bytes());
    EXPECT_FALSE(model.isProcessing());

    scripted.cutFailure = ImageToolError::renderFailed;
    QCoro::waitFor(model.removeBackground());
    EXPECT_TRUE(model.statusMessage()->startsWith(QStringLiteral("Background removal failed: ")));

    scripted.cutFailure.reset();
    QCoro::waitFor(model.removeBackground());
    EXPECT_EQ(model.statusMessage(), QStringLiteral("Background removed."));
    const auto cut = store.fetch<ScreenshotProject>(project.id)->screenshotImage();
    ASSERT_TRUE(cut);
    // The scripted cut is transparent all over, so an alpha of 0 read back from the store shows
    // that the result replaced the screenshot and that its transparency survived being stored.
    EXPECT_EQ(qAlpha(cut->pixel(0, 0)), 0);
}

TEST_F(StudioModel, ExportWritesTheFullSizePngUnderTheDefaultName) {
    auto project = ScreenshotProject::create(QStringLiteral("Untitled screenshot"));
    ASSERT_FALSE(store.insert(project));
    EXPECT_EQ(ScreenshotStudioModel::exportFileName(project), QStringLiteral("Untitled-screenshot-iPhone-6.9.png"));
    // These changes stay in the local copy and are never saved. exportFileName works from the
    // project it is given, while the model below exports the stored one, still with its first
    // preset, hence 1290 x 2796.
    project.name = QStringLiteral("");
    project.setPreset(CanvasPreset::macBook);
    // An empty name isn't replaced by a default: the hyphen before the preset's part remains,
    // giving "-Mac.png".
    EXPECT_EQ(ScreenshotStudioModel::exportFileName(project), QStringLiteral("-Mac.png"));
    project.name = QStringLiteral("Say \"hi\"");
    project.setPreset(CanvasPreset::iPad13);
    // Spaces turn into hyphens, but the quotation marks stay in the name.
    EXPECT_EQ(ScreenshotStudioModel::exportFileName(project), QStringLiteral("Say-\"hi\"-iPad-13.png"));

    ScreenshotStudioModel model(store);
    model.screenShown();
    const QString path = folder.path(QStringLiteral("out.png"));
    model.exportPNG(path);
    EXPECT_EQ(model.statusMessage(), QStringLiteral("Saved to out.png"));
    EXPECT_EQ(QImage(path).size(), QSize(1290, 2796));

    // The export doesn't create missing folders, so a path into one must end in a failure status.
    model.exportPNG(folder.path(QStringLiteral("no-such-folder/out.png")));
    EXPECT_TRUE(model.statusMessage()->startsWith(QStringLiteral("Save failed: ")));
    EXPECT_EQ(model.statusKind(), ScreenshotStudioModel::StatusKind::failure);
}

// A headline too long for the Mac canvas: the exported picture still shows the
// screenshot, and the status line says the text was cut.
TEST_F(StudioModel, ExportOfTextTooLongForTheCanvasKeepsTheScreenshotAndSaysSo) {
    auto project = ScreenshotProject::create(QStringLiteral("Hero"));
    project.setPreset(CanvasPreset::macBook);
    project.headline = QStringLiteral("Plan your whole week in seconds, not hours, with one tap, every single morning, anywhere");
    ASSERT_TRUE(project.setScreenshotImage(solidImage(QColor(20, 200, 60), {1600, 1000})));
    ASSERT_FALSE(store.insert(project));
    ScreenshotStudioModel model(store);
    model.screenShown();
    // Guards the test itself: if this headline fitted the canvas, the longer status and the colour
    // checks would prove nothing.
    ASSERT_TRUE(model.previewCanvas()->cutsText());

    const QString path = folder.path(QStringLiteral("hero.png"));
    model.exportPNG(path);
    EXPECT_EQ(model.statusMessage(), QStringLiteral("Saved to hero.png (its text is cut so the screenshot keeps its room)"));
    const QImage image(path);
    ASSERT_EQ(image.size(), QSize(2880, 1800));
    // The local project still equals the stored one, so its geometry at the export's size tells
    // where the screenshot lies in the picture. The centre is sampled to stay clear of the edges,
    // and the tolerance of 4 leaves room for scaling.
    const auto g = ScreenshotCanvas(project).geometry(QSizeF(2880, 1800));
    const QColor shown = image.pixelColor(g.screenBox.center().toPoint());
    EXPECT_NEAR(shown.green(), 200, 4);
    EXPECT_NEAR(shown.red(), 20, 4);

    // Shortened, it fits: nothing is cut and nothing said.
    model.setHeadline(QStringLiteral("Plan your week"));
    EXPECT_FALSE(model.previewCanvas()->cutsText());
    model.exportPNG(path);
    EXPECT_EQ(model.statusMessage(), QStringLiteral("Saved to hero.png"));
}

TEST_F(StudioModel, WithoutTheImageToolsLibraryTheStudioSaysWhy) {
    // The checks run only where this answers true; otherwise the test ends here.
    if (!runWithoutLazyLibraries()) return;
    const auto project = addProject(QStringLiteral("Tools"), 5, true);
    ScreenshotStudioModel model(store);   // the real tools
    model.screenShown();
    // Kept from before the failing runs, to compare with what is stored after them.
    const auto screenshot = store.fetch<ScreenshotProject>(project.id)->screenshotData.value();
    ASSERT_TRUE(screenshot);

    // Palette extraction is a plain call with nothing to wait for, so its failure has to be in the
    // status as soon as it returns. It must also leave useCustomPalette off.
    model.extractPalette();
    EXPECT_EQ(model.statusKind(), ScreenshotStudioModel::StatusKind::failure);
    EXPECT_TRUE(model.statusMessage()->startsWith(QStringLiteral("Couldn't extract colors from screenshot. The image tools aren't available:")))
        << model.statusMessage()->toStdString();
    EXPECT_TRUE(model.statusMessage()->contains(QStringLiteral("libtolvaren_imagetools.so")));
    EXPECT_FALSE(store.fetch<ScreenshotProject>(project.id)->useCustomPalette);

    QCoro::waitFor(model.removeBackground());
    EXPECT_TRUE(model.statusMessage()->startsWith(QStringLiteral("Background removal failed: The image tools aren't available:")))
        << model.statusMessage()->toStdString();
    EXPECT_EQ(store.fetch<ScreenshotProject>(project.id)->screenshotData.value(), screenshot);
    // The busy flag has to be cleared when the tool fails too, not only after a result.
    EXPECT_FALSE(model.isProcessing());

    QCoro::waitFor(model.suggestHeadline());
    EXPECT_TRUE(model.statusMessage()->startsWith(QStringLiteral("Suggestion failed: The image tools aren't available:")));
    EXPECT_EQ(model.statusKind(), ScreenshotStudioModel::StatusKind::failure);
}
