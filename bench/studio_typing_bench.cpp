// Typing into the studios' live screens, one key at a time, each key waited
// on until the screen shows it: the headline box of Screenshot Studio (a
// 1290 × 2796 screenshot, each canvas preset) and of Promo Graphics (artwork,
// each preset), Icon Lab's concept box and Search Preview's search term. The
// window is 1200 × 780, offscreen. Time per iteration is the wall time from
// the key until the preview (or the field that shows the text) has painted
// it; ui_ms is the UI thread's CPU time over the same span (key handling,
// saving, rendering, painting). bench/compare.sh judges both.
#include "TypingProbe.h"

#include "store/IconProject.h"
#include "store/MetadataDraft.h"
#include "store/ObjectStore.h"
#include "store/PromoGraphicProject.h"
#include "store/ScreenshotProject.h"
#include "studio/views/CanvasPreview.h"
#include "studio/views/IconLabView.h"
#include "studio/views/PromoGraphicsView.h"
#include "studio/views/ScreenshotStudioView.h"
#include "studio/views/SearchPreviewView.h"
#include "ui/SidebarSelectionStore.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// A phone screenshot as a user exports it from the simulator: a coloured
// header, a photo with grain, rows of text, 1290 × 2796 (other sizes: the
// same picture stretched to them).
QImage phoneScreenshot(QSize wanted = {1290, 2796}) {
    const QSize size(1290, 2796);
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(246, 246, 250));
    QPainter painter(&image);
    painter.fillRect(0, 0, size.width(), 420, QColor(38, 92, 210));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(64);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(60, 180, size.width() - 120, 200), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Today's plan"));
    QLinearGradient sky(0, 460, 0, 1260);
    sky.setColorAt(0, QColor(250, 180, 120));
    sky.setColorAt(1, QColor(90, 60, 140));
    painter.fillRect(0, 460, size.width(), 800, sky);
    painter.end();
    // Grain in the photo, as a camera picture has: most of the PNG's bytes.
    auto *random = QRandomGenerator::global();
    for (int y = 460; y < 1260; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int grain = int(random->bounded(17)) - 8;
            const QRgb c = line[x];
            line[x] = qRgb(std::clamp(qRed(c) + grain, 0, 255), std::clamp(qGreen(c) + grain, 0, 255), std::clamp(qBlue(c) + grain, 0, 255));
        }
    }
    painter.begin(&image);
    font.setPixelSize(44);
    painter.setFont(font);
    for (int row = 0; row < 10; ++row) {
        const int top = 1320 + row * 140;
        painter.fillRect(60, top, size.width() - 120, 116, QColor(255, 255, 255));
        painter.setPen(QColor(30, 30, 36));
        painter.drawText(QRect(100, top, size.width() - 200, 116), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("Item %1 · due at %2:00 · shared with 3 people").arg(row + 1).arg(8 + row));
    }
    painter.end();
    return wanted == size ? image : image.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

template <typename Widget>
Widget *fieldWithPlaceholder(QWidget &screen, const QString &placeholder) {
    for (auto *field : screen.findChildren<Widget *>())
        if (field->placeholderText() == placeholder) return field;
    return nullptr;
}

struct Store {
    QTemporaryDir folder;
    ObjectStore store;
    bool open(benchmark::State &state) {
        if (auto error = store.open(folder.filePath(QStringLiteral("Tolvaren.sqlite")))) {
            state.SkipWithError(error->description().toStdString().c_str());
            return false;
        }
        return true;
    }
};

}

static void TypeInScreenshotHeadline(benchmark::State &state) {
    Store s;
    if (!s.open(state)) return;
    auto project = ScreenshotProject::create(QStringLiteral("Bench"));
    project.setPreset(allCases<CanvasPreset>()[state.range(0)]);
    project.setScreenshotImage(phoneScreenshot());
    if (s.store.insert(project)) return state.SkipWithError("the project couldn't be stored");
    state.SetLabel(rawValue(project.preset()).toStdString());
    ScreenshotStudioView screen(s.store, ScreenshotStudioModel::Tools::standard());
    typeInto(state, screen, fieldWithPlaceholder<QPlainTextEdit>(screen, QStringLiteral("Headline")), screen.preview());
}
BENCHMARK(TypeInScreenshotHeadline)->DenseRange(0, 3)->UseManualTime()->Unit(benchmark::kMillisecond);

static void TypeInPromoHeadline(benchmark::State &state) {
    Store s;
    if (!s.open(state)) return;
    auto project = PromoGraphicProject::create(QStringLiteral("Bench"));
    project.setPreset(allCases<PromoPreset>()[state.range(0)]);
    project.setArtwork(phoneScreenshot({2400, 1260}));
    if (s.store.insert(project)) return state.SkipWithError("the project couldn't be stored");
    state.SetLabel(rawValue(project.preset()).toStdString());
    PromoGraphicsView screen(s.store);
    typeInto(state, screen, fieldWithPlaceholder<QPlainTextEdit>(screen, QStringLiteral("Headline")), screen.preview());
}
BENCHMARK(TypeInPromoHeadline)->DenseRange(0, 4)->UseManualTime()->Unit(benchmark::kMillisecond);

static void TypeInIconConcept(benchmark::State &state) {
    Store s;
    if (!s.open(state)) return;
    auto project = IconProject::create(QStringLiteral("Bench"));
    project.setMasterImage(phoneScreenshot({1024, 1024}));
    if (s.store.insert(project)) return state.SkipWithError("the project couldn't be stored");
    IconLabView screen(s.store);
    auto *field = fieldWithPlaceholder<QPlainTextEdit>(screen, QStringLiteral("e.g. a friendly robot holding a wrench, vivid blue background"));
    typeInto(state, screen, field, field ? field->viewport() : nullptr);
}
BENCHMARK(TypeInIconConcept)->UseManualTime()->Unit(benchmark::kMillisecond);

static void TypeInSearchTerm(benchmark::State &state) {
    Store s;
    if (!s.open(state)) return;
    auto draft = MetadataDraft::create(QStringLiteral("Bench"));
    draft.subtitle = QStringLiteral("Plans that keep up");
    auto icon = IconProject::create(QStringLiteral("Bench icon"));
    icon.setMasterImage(phoneScreenshot({1024, 1024}));
    auto shot = ScreenshotProject::create(QStringLiteral("Bench shot"));
    shot.setScreenshotImage(phoneScreenshot());
    if (s.store.insert(draft) || s.store.insert(icon) || s.store.insert(shot)) return state.SkipWithError("the fixture couldn't be stored");
    SidebarSelectionStore navigation;
    SearchPreviewView screen(s.store, navigation);
    QWidget *tile = screen.findChild<SearchTileWidget *>();
    typeInto(state, screen, fieldWithPlaceholder<QLineEdit>(screen, QStringLiteral("Search term shown above the result")), tile);
}
BENCHMARK(TypeInSearchTerm)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) { return runOffscreenBenchmarks(argc, argv); }
