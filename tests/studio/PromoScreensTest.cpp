// The promo graphics screen rendered, one full-size graphic per preset, and
// the export at the display scales a desktop runs at. Set
// TOLVAREN_SCREENSHOT_DIR to keep the PNGs.
#include "studio/PromoCanvas.h"
#include "studio/PromoGraphicsModel.h"
#include "studio/StudioFixture.h"
#include "studio/views/CanvasPreview.h"
#include "studio/views/PromoGraphicsView.h"
#include "support/Patience.h"
#include "support/Screenshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRadialGradient>

namespace {

// Checks the promo screen from outside: it drives the view through its model, renders it, and
// judges the result by rough colour counts, widget state and exact pixel sizes. Rendering and
// layout are tested in this process. Export is tested in a child copy of the test binary, which
// leaves its PNGs and measured pixel ratio in a folder for the parent to read back.
struct PromoScreens : StudioFixture {};

// Hero art: a soft glow over a dark field with a few "app icons".
QImage heroArt() {
    QImage image(1600, 900, QImage::Format_RGB32);
    image.fill(QColor(18, 22, 48));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QRadialGradient glow(QPointF(1000, 380), 520);
    glow.setColorAt(0, QColor(255, 170, 90));
    // The outer stop has the field's own colour at zero alpha, so the glow fades out without a
    // visible rim and the fill leaves everything beyond the radius unchanged.
    glow.setColorAt(1, QColor(18, 22, 48, 0));
    painter.fillRect(image.rect(), glow);
    const QColor tiles[] = {QColor(80, 160, 255), QColor(255, 110, 140), QColor(120, 220, 160), QColor(250, 210, 90)};
    for (int i = 0; i < 4; ++i) {
        painter.setBrush(tiles[i]);
        painter.setPen(Qt::NoPen);
        // Steps of 130 with 110 wide tiles leave gaps of 20: x runs 820, 950, 1080, 1210, while y
        // alternates between 300 and 360.
        painter.drawRoundedRect(QRectF(820 + i * 130, 300 + (i % 2) * 60, 110, 110), 26, 26);
    }
    return image;
}

void keep(const QImage &image, const QString &name) {
    const auto dir = qEnvironmentVariable("TOLVAREN_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    // QImage::save does not create folders, so the path has to exist first.
    QDir().mkpath(dir);
    image.save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

}

TEST_F(PromoScreens, StudioWithArtwork) {
    auto project = PromoGraphicProject::create(QStringLiteral("Launch week"));
    project.headline = QStringLiteral("Focus, finally.");
    project.subheadline = QStringLiteral("The calm timer for deep work. Free on the App Store.");
    project.paletteID = QStringLiteral("Plum");
    ASSERT_TRUE(project.setArtwork(heroArt()));
    ASSERT_FALSE(store.insert(project));
    PromoGraphicsView view(store);
    view.resize(1280, 900);
    const QImage image = Screenshot::capture(view, QStringLiteral("promo-graphics"));
    EXPECT_GT(Screenshot::colourCount(image), 80);
    const QRectF preview = view.preview()->previewRect();
    // 1200 / 630 is about 1.905, so a 600 x 314 preview passes and 600 x 313 does not.
    EXPECT_NEAR(preview.width() / preview.height(), 1200.0 / 630.0, 0.01);
    // The generate button is off and says why; artwork offers its removal.
    QPushButton *generate = nullptr;
    QPushButton *remove = nullptr;
    // The buttons are found by their text, so this must run while the artwork is still set: the
    // generate button's text changes once it is removed.
    for (auto *button : view.findChildren<QPushButton *>()) {
        if (button->text() == QStringLiteral("Regenerate hero art")) generate = button;
        if (button->text() == QStringLiteral("Remove")) remove = button;
    }
    ASSERT_TRUE(generate);
    EXPECT_FALSE(generate->isEnabled());
    EXPECT_FALSE(generate->toolTip().isEmpty());
    ASSERT_TRUE(remove);
    EXPECT_TRUE(remove->isVisible());
    // Both pointers are reused after the removal, so the view has to update these same buttons,
    // and do so before the call returns.
    view.model().removeArtwork();
    EXPECT_EQ(generate->text(), QStringLiteral("Generate hero art"));
    EXPECT_FALSE(remove->isVisible());
}

TEST_F(PromoScreens, EmptyState) {
    PromoGraphicsView view(store);
    view.resize(1100, 700);
    view.show();                    // showing makes "Promo 1"
    view.model().deleteProject();   // deleting the last one leaves the empty state
    const QImage image = Screenshot::capture(view, QStringLiteral("promo-graphics-empty"));
    EXPECT_GT(Screenshot::colourCount(image), 10);
    bool found = false;
    // findChildren also returns hidden labels, so the text alone would not prove that the empty
    // state is showing.
    for (auto *label : view.findChildren<QLabel *>())
        found = found || (label->text() == QStringLiteral("No promo graphics yet") && label->isVisible());
    EXPECT_TRUE(found);
}

// One full-size graphic per preset, with and without artwork.
TEST_F(PromoScreens, EveryPresetAtFullSize) {
    const auto palettes = BackgroundPalette::all();
    int index = 0;
    for (const auto preset : allCases<PromoPreset>()) {
        auto project = PromoGraphicProject::create(QStringLiteral("Preset"));
        project.setPreset(preset);
        project.paletteID = palettes.at(index % palettes.size()).id;
        project.subheadline = QStringLiteral("Plan less. Ship more.");
        // Palette, alignment and artwork all follow the index: preset 4, for example, gets the
        // second alignment and, being even, artwork.
        project.alignmentRaw = rawValue(allCases<HeadlineAlignment>().at(index % 3));
        if (index % 2 == 0) {
            EXPECT_TRUE(project.setArtwork(heroArt()));
        }
        const QImage image = PromoCanvas(project).renderFullSize();
        EXPECT_EQ(image.size(), pixelSize(preset));
        EXPECT_GT(Screenshot::colourCount(image), 40);
        keep(image, QStringLiteral("promo-") + PromoGraphicsModel::presetFilePart(preset));
        ++index;
    }
}

// Run by ExportIsExactAtEveryDisplayScale in a child process whose display
// scale is set by QT_SCALE_FACTOR: exports every preset through the screen.
TEST_F(PromoScreens, DISABLED_ExportChild) {
    const QString out = qEnvironmentVariable("TOLVAREN_PROMO_EXPORT_DIR");
    ASSERT_FALSE(out.isEmpty());
    PromoGraphicsView view(store);
    view.resize(1100, 800);
    // Showing the view over an empty store creates the project that the loop below edits and
    // exports.
    view.show();
    QFile ratio(QDir(out).filePath(QStringLiteral("ratio.txt")));
    ASSERT_TRUE(ratio.open(QIODevice::WriteOnly));
    ratio.write(QByteArray::number(view.devicePixelRatioF()));
    ratio.close();
    for (const auto preset : allCases<PromoPreset>()) {
        view.model().setPreset(preset);
        // Answers the save prompt without a dialog, keeping only the suggested file name so that
        // each PNG lands in the parent's folder.
        view.setSaveChooser([&](const QString &suggested) { return QDir(out).filePath(QFileInfo(suggested).fileName()); });
        view.exportPNG();
    }
}

TEST_F(PromoScreens, ExportIsExactAtEveryDisplayScale) {
    // Qt reads the scale factor when the application starts, so each scale needs a process of its
    // own.
    for (const char *scale : {"1", "2"}) {
        SCOPED_TRACE(scale);
        // A fresh folder per scale keeps exports from the first run from satisfying the second.
        TempFolder out;
        QProcess child;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(scale));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("TOLVAREN_PROMO_EXPORT_DIR"), out.path());
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=PromoScreens.DISABLED_ExportChild")});
        ASSERT_TRUE(child.waitForFinished(patientMs));
        ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
        QFile ratio(out.path(QStringLiteral("ratio.txt")));
        // This also catches a filter that matches no test, since such a child could exit with 0
        // but would write no ratio file.
        ASSERT_TRUE(ratio.open(QIODevice::ReadOnly));
        EXPECT_EQ(ratio.readAll().toDouble(), QByteArray(scale).toDouble());   // the child really ran at that scale
        for (const auto preset : allCases<PromoPreset>()) {
            // The project only serves to work out the file name, so its title must match the one
            // the child's view gives its first project.
            auto project = PromoGraphicProject::create(QStringLiteral("Promo 1"));
            project.setPreset(preset);
            // A missing or unreadable PNG loads as a null image of size 0 x 0 and fails the size
            // check, as would a 1200 x 630 graphic written at 2400 x 1260 under scale 2.
            const QImage exported(out.path(PromoGraphicsModel::exportFileName(project)));
            EXPECT_EQ(exported.size(), pixelSize(preset)) << rawValue(preset).toStdString();
        }
    }
}
