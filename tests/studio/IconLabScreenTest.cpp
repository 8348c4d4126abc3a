// The icon lab rendered: an empty project (concept card and drop zone) and a
// project with a master (editor with every size). Set TOLVAREN_SCREENSHOT_DIR
// to keep the PNGs.
#include "studio/IconLabModel.h"
#include "studio/StudioFixture.h"
#include "studio/views/IconLabView.h"
#include "ui/views/StatusLine.h"
#include "support/Screenshot.h"
#include "support/Settle.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QRadialGradient>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>

namespace {

struct IconLabScreen : StudioFixture {
    // A robot-ish glyph on a blue field, the corners clear.
    static QImage master(QSize size) {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const double w = size.width(), h = size.height();
        QRadialGradient field(QPointF(w * 0.4, h * 0.35), w * 0.8);
        field.setColorAt(0, QColor(90, 170, 255));
        field.setColorAt(1, QColor(30, 60, 200));
        painter.setBrush(field);
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRectF(w * 0.06, h * 0.06, w * 0.88, h * 0.88), w * 0.2, h * 0.2);
        painter.setBrush(QColor(255, 214, 90));
        painter.drawRoundedRect(QRectF(w * 0.28, h * 0.3, w * 0.44, h * 0.4), w * 0.08, h * 0.08);
        painter.setBrush(QColor(30, 40, 80));
        painter.drawEllipse(QPointF(w * 0.4, h * 0.47), w * 0.05, h * 0.05);
        painter.drawEllipse(QPointF(w * 0.6, h * 0.47), w * 0.05, h * 0.05);
        return image;
    }

    static QList<QLabel *> labelsWith(QWidget &root, const QString &text) {
        QList<QLabel *> found;
        for (auto *label : root.findChildren<QLabel *>())
            if (label->isVisibleTo(&root) && label->text().contains(text)) found << label;
        return found;
    }
};

}

TEST_F(IconLabScreen, FirstVisitShowsTheDropZone) {
    IconLabView view(store);
    view.resize(1100, 900);
    const QImage shot = Screenshot::capture(view, QStringLiteral("icon-lab-empty"));
    EXPECT_GT(Screenshot::colourCount(shot), 20);
    ASSERT_EQ(view.model().projects().size(), 1);
    EXPECT_EQ(view.model().currentProject()->name, QStringLiteral("Icon 1"));
    EXPECT_EQ(labelsWith(view, QStringLiteral("Drop a 1024 × 1024 PNG")).size(), 1);
    EXPECT_TRUE(labelsWith(view, QStringLiteral("All sizes")).isEmpty());
}

// The data file copied to a new folder without its folder of images: the project's master
// isn't shown as never dropped; the drop zone names the missing file and where it was expected.
TEST_F(IconLabScreen, AMasterWhoseFileWasNotCopiedIsNamedWhereTheImageWouldBe) {
    auto project = IconProject::create(QStringLiteral("Robot"));
    ASSERT_TRUE(project.setMasterImage(noise()));
    ASSERT_FALSE(store.insert(project));
    const QStringList files = QDir(store.externalDataDir()).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    TempFolder elsewhere;
    ObjectStore moved;
    ASSERT_NO_FATAL_FAILURE(openCopiedAlone(elsewhere, moved));

    IconLabView view(moved);
    view.resize(1100, 900);
    view.show();
    ASSERT_EQ(view.model().currentProject()->name, QStringLiteral("Robot"));
    ASSERT_TRUE(view.missingMasterLine()->isVisible());
    const QString said = view.missingMasterLine()->text();
    EXPECT_TRUE(said.contains(files.first())) << said;
    EXPECT_TRUE(said.contains(QDir::toNativeSeparators(moved.externalDataDir()))) << said;
    EXPECT_EQ(labelsWith(view, QStringLiteral("Drop a 1024 × 1024 PNG")).size(), 1);   // a new master may still be dropped
    Screenshot::capture(view, QStringLiteral("icon-lab-missing-master"));

    // Once the master is removed there is no file to name.
    view.model().removeMaster();
    EXPECT_FALSE(view.missingMasterLine()->isVisible());
}

TEST_F(IconLabScreen, EditorShowsEverySizeAndWarnsAboutASmallMaster) {
    auto project = IconProject::create(QStringLiteral("Robot"));
    ASSERT_TRUE(project.setMasterImage(master({512, 512})));
    ASSERT_FALSE(store.insert(project));
    IconLabView view(store);
    view.resize(1100, 1500);
    const QImage shot = Screenshot::capture(view, QStringLiteral("icon-lab-editor"));
    EXPECT_GT(Screenshot::colourCount(shot), 60);
    EXPECT_EQ(view.sizeCellCount(), 28);
    EXPECT_EQ(labelsWith(view, QStringLiteral("512 × 512 px")).size(), 2);   // the size and the warning
    EXPECT_EQ(labelsWith(view, QStringLiteral("upscaled")).size(), 1);
    EXPECT_EQ(labelsWith(view, QStringLiteral("1024px")).size(), 2);   // ios-marketing, mac-512-2x

    view.model().setIncludeMac(false);
    EXPECT_EQ(view.sizeCellCount(), 18);
    view.model().setTint(Qt::red);
    Screenshot::capture(view, QStringLiteral("icon-lab-editor-ios-red"));
    EXPECT_EQ(view.model().projects().first().tintRed, 1);
}

TEST_F(IconLabScreen, ExportAsksBeforeReplacingAFolderThatIsntOurs) {
    auto project = IconProject::create(QStringLiteral("Robot"));
    ASSERT_TRUE(project.setMasterImage(master({1024, 1024})));
    ASSERT_FALSE(store.insert(project));
    IconLabView view(store);
    const QString target = folder.path(QStringLiteral("Mine.appiconset"));
    ASSERT_TRUE(QDir().mkpath(target));
    QStringList asked;
    bool answer = false;
    view.setSaveChooser([&](const QString &suggested) {
        EXPECT_TRUE(suggested.endsWith(QStringLiteral("/AppIcon.appiconset")));
        return folder.path(QStringLiteral("Mine"));
    });
    view.setReplaceQuestion([&](const QString &text) {
        asked << text;
        return answer;
    });
    view.exportIconSet();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_FALSE(view.model().statusMessage());
    EXPECT_FALSE(QFile::exists(QDir(target).filePath(QStringLiteral("Contents.json"))));
    answer = true;
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));   // the trash's home
    view.exportIconSet();
    EXPECT_EQ(asked.size(), 2);
    EXPECT_TRUE(QFile::exists(QDir(target).filePath(QStringLiteral("Contents.json"))));
    // Our own output is replaced without a question.
    view.exportIconSet();
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(*view.model().statusMessage(), QStringLiteral("Saved Mine.appiconset — drag it into your asset catalog."));
}

TEST_F(IconLabScreen, TheLargestPreviewStaysInsideItsBox) {
    QImage red(1024, 1024, QImage::Format_ARGB32);
    red.fill(Qt::red);
    auto project = IconProject::create(QStringLiteral("Full bleed"));
    ASSERT_TRUE(project.setMasterImage(red));
    ASSERT_FALSE(store.insert(project));
    IconLabView view(store);
    view.resize(1100, 1500);
    Screenshot::capture(view, QStringLiteral("icon-lab-full-bleed"));
    const auto labels = labelsWith(view, QStringLiteral("ios-marketing"));
    ASSERT_EQ(labels.size(), 1);
    QWidget *cell = labels.first()->parentWidget();
    QWidget *box = nullptr;
    for (auto *child : cell->findChildren<QWidget *>())
        if (child->size() == QSize(110, 110)) box = child;
    ASSERT_TRUE(box);
    const QImage shot = cell->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const qreal ratio = shot.devicePixelRatio();
    const QRect boxArea(QPoint(qRound(box->x() * ratio), qRound(box->y() * ratio)), box->size() * ratio);
    auto isRed = [&](int x, int y) {
        const QColor c = shot.pixelColor(x, y);
        return c.red() > 200 && c.green() < 80 && c.blue() < 80;
    };
    EXPECT_TRUE(isRed(boxArea.center().x(), boxArea.center().y()));
    EXPECT_FALSE(isRed(boxArea.left() + 2, boxArea.top() + 2));   // the preview's rounded corner leaves the box's corner
    int outside = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) outside += !boxArea.contains(x, y) && isRed(x, y) ? 1 : 0;
    EXPECT_EQ(outside, 0);
}

// An export started at the end of the page shows its status line whole
// below the export card, the success and a failure's longer text alike:
// every line inside the line, the line inside the page and in view.
TEST_F(IconLabScreen, TheExportStatusLineShowsWhole) {
    auto project = IconProject::create(QStringLiteral("Robot"));
    ASSERT_TRUE(project.setMasterImage(master({1024, 1024})));
    ASSERT_FALSE(store.insert(project));
    // A file where the folder would go: that export fails and says why.
    QFile blocker(folder.path(QStringLiteral("A file standing where the folder of the icon set would go")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const struct {
        const char *name;
        QString chosen;
    } cases[] = {{"saved", folder.path(QStringLiteral("Robot"))}, {"failed", blocker.fileName() + QStringLiteral("/Robot")}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        IconLabView view(store);
        view.setSaveChooser([&](const QString &) { return c.chosen; });
        view.resize(900, 700);
        view.show();
        auto *page = view.findChild<QScrollArea *>();
        ASSERT_TRUE(page);
        settleEvents();
        page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());   // the export card in view
        settleEvents();
        view.exportIconSet();
        ASSERT_TRUE(view.model().statusMessage().has_value());
        settleEvents();
        Screenshot::capture(view, QStringLiteral("icon-lab-export-") + QLatin1String(c.name));
        const auto labels = labelsWith(view, *view.model().statusMessage());
        ASSERT_EQ(labels.size(), 1);
        QLabel *text = labels.first();
        EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "its lines are cut";
        for (QWidget *parent = text->parentWidget(); parent != page->viewport(); parent = parent->parentWidget()) {
            const QRect inParent(text->mapTo(parent, QPoint()), text->size());
            EXPECT_TRUE(parent->rect().contains(inParent))
                << parent->metaObject()->className() << " " << parent->width() << "×" << parent->height() << " cuts it";
        }
        const QRect inView(text->mapTo(page->viewport(), QPoint()), text->size());
        EXPECT_TRUE(page->viewport()->rect().contains(inView)) << "its bottom lies " << inView.bottom() - page->viewport()->height() << " px below the view";
    }
}

// Before the export: a master with transparent areas (this one's corners)
// says that App Store Connect refuses an App Store icon with transparency,
// wrapped whole on the export card in the detail column of the largest and
// the smallest window; an opaque master says nothing of it.
TEST_F(IconLabScreen, AMasterWithTransparencyIsWarnedOfBeforeTheExport) {
    QImage opaque(1024, 1024, QImage::Format_RGB32);
    opaque.fill(QColor(30, 60, 200));
    const struct {
        const char *what;
        QImage master;
        int width;
        bool warned;
    } cases[] = {
        {"clear corners, a 1200-wide window", master({1024, 1024}), 960, true},
        {"clear corners, a 960-wide window", master({1024, 1024}), 720, true},
        {"opaque", opaque, 720, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto &earlier : store.fetch<IconProject>()) ASSERT_FALSE(store.remove(earlier));
        auto project = IconProject::create(QStringLiteral("Robot"));
        ASSERT_TRUE(project.setMasterImage(c.master));
        ASSERT_FALSE(store.insert(project));
        IconLabView view(store);
        view.resize(c.width, 600);
        view.show();
        settleEvents();
        Screenshot::capture(view, QStringLiteral("icon-lab-transparency-%1").arg(c.width));
        const auto labels = labelsWith(view, QStringLiteral("App Store Connect refuses an App Store icon with transparency"));
        ASSERT_EQ(labels.size(), c.warned ? 1 : 0);
        if (!c.warned) continue;
        QLabel *text = labels.first();
        EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "its lines are cut";
        auto *page = view.findChild<QScrollArea *>();
        ASSERT_TRUE(page);
        for (QWidget *parent = text->parentWidget(); parent != page->viewport(); parent = parent->parentWidget())
            EXPECT_TRUE(parent->rect().contains(QRect(text->mapTo(parent, QPoint()), text->size())))
                << parent->metaObject()->className() << " cuts it";
        // On the export card, above its button.
        const auto buttons = view.findChildren<QAbstractButton *>();
        const auto exportButton = std::find_if(buttons.begin(), buttons.end(), [](QAbstractButton *button) {
            return button->text() == QStringLiteral("Export .appiconset");
        });
        ASSERT_NE(exportButton, buttons.end());
        EXPECT_LT(text->mapTo(&view, QPoint()).y(), (*exportButton)->mapTo(&view, QPoint()).y());
    }
}

// The line under the screen tells of the master it was said for: an export's
// "Saved …" goes when Replace… brings another master (a transparent one, whose
// warning shows alone), and when the master is removed.
TEST_F(IconLabScreen, ANewMasterClearsTheLineOfTheEarlierOne) {
    QImage opaque(1024, 1024, QImage::Format_ARGB32);
    opaque.fill(Qt::darkCyan);
    auto project = IconProject::create(QStringLiteral("Robot"));
    ASSERT_TRUE(project.setMasterImage(opaque));
    ASSERT_FALSE(store.insert(project));
    IconLabView view(store);
    view.resize(1100, 900);
    view.show();
    view.setSaveChooser([&](const QString &) { return folder.path(QStringLiteral("AppIcon")); });
    view.exportIconSet();
    const QString saved = QStringLiteral("Saved AppIcon.appiconset");
    ASSERT_EQ(labelsWith(view, saved).size(), 1);

    const QString transparent = folder.path(QStringLiteral("transparent.png"));
    ASSERT_TRUE(master({1024, 1024}).save(transparent));
    view.setOpenChooser([&](const QString &) { return transparent; });
    view.chooseMaster();
    settleEvents();
    EXPECT_EQ(labelsWith(view, saved).size(), 0) << "the earlier master's export is still said";
    EXPECT_FALSE(view.model().statusMessage());
    EXPECT_EQ(labelsWith(view, QStringLiteral("App Store Connect refuses an App Store icon with transparency")).size(), 1);

    view.exportIconSet();
    ASSERT_EQ(labelsWith(view, saved).size(), 1);
    view.model().removeMaster();
    settleEvents();
    EXPECT_FALSE(view.model().statusMessage());
}
