// The home dashboard's first frame (to its first paint event), signed in, with 500 projects in the store,
// 50 saved keywords with a year of daily ranks and 90 days of cached sales,
// while App Store Connect (a loopback listener that never answers) keeps every
// request waiting: the frame may wait for neither.
#include "SalesCacheFixture.h"
#include "OffscreenMain.h"

#include "dashboard/LiveStatsRefresher.h"
#include "dashboard/views/DashboardView.h"
#include "platform/Defaults.h"
#include "store/IconProject.h"
#include "store/KeywordRankSnapshot.h"
#include "store/MetadataDraft.h"
#include "store/ObjectStore.h"
#include "store/SavedKeyword.h"
#include "store/ScreenshotProject.h"
#include "ui/CredentialsStore.h"
#include "ui/LiveStatsModel.h"
#include "ui/SidebarSelectionStore.h"

#include <QApplication>
#include <QTcpServer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Notes the first paint of the widget it watches.
struct FirstPaint final : QObject {
    bool seen = false;
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint) seen = true;
        return false;
    }
};

ASCCredentials benchCredentials() {
    return {QStringLiteral("issuer"), QStringLiteral("KEY123"), QStringLiteral("-----BEGIN PRIVATE KEY-----"), QStringLiteral("8123")};
}

bool seed(ObjectStore &store, Defaults &defaults) {
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    QList<MetadataDraft> drafts;
    QList<IconProject> icons;
    QList<ScreenshotProject> shots;
    for (int i = 0; i < 500; ++i) {
        auto draft = MetadataDraft::create(QStringLiteral("Draft %1").arg(i));
        draft.appName = QStringLiteral("Focus %1").arg(i);
        drafts.append(draft);
        // The store's images sit at the end of their lists, so the summary decodes every project before it.
        if (i % 5 == 0) icons.append(IconProject::create(QStringLiteral("Icon %1").arg(i)));
        if (i % 5 == 1) shots.append(ScreenshotProject::create(QStringLiteral("Shot %1").arg(i)));
    }
    icons.last().setMasterImage(image);
    shots.last().setScreenshotImage(image);
    QList<SavedKeyword> keywords;
    QList<KeywordRankSnapshot> snapshots;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int k = 0; k < 50; ++k) {
        const QString term = QStringLiteral("keyword %1").arg(k);
        keywords.append(SavedKeyword::create(term, QStringLiteral("us"), 30, 60, 0, 100, 4.5, {}, {}));
        for (int day = 0; day < 365; ++day) {
            auto snapshot = KeywordRankSnapshot::create(term, QStringLiteral("us"), QStringLiteral("com.me.app"), 1 + (k + day) % 90, 100);
            snapshot.capturedAt = now.addDays(-day);
            snapshots.append(snapshot);
        }
    }
    if (store.insert(drafts) || store.insert(icons) || store.insert(shots) || store.insert(keywords) || store.insert(snapshots)) return false;

    writeSalesCache(defaults, benchCredentials(), 90, now);
    return true;
}

}

static void DashboardFirstPaint(benchmark::State &state) {
    QTemporaryDir folder;
    ObjectStore store;
    Defaults defaults(folder.filePath(QStringLiteral("defaults.json")));
    if (store.open(folder.filePath(QStringLiteral("store.sqlite"))) || !seed(store, defaults)) {
        state.SkipWithError("the fixture couldn't be written");
        return;
    }
    QTcpServer silent;   // accepts and never answers
    silent.listen(QHostAddress::LocalHost);
    const QUrl never(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()));

    CredentialsStore credentials(defaults, QStringLiteral("com.ulmora.Tolvaren.Bench.Dashboard"));
    credentials.setCredentials(benchCredentials());
    SidebarSelectionStore selection;
    LiveStatsModel stats(&defaults);
    LiveStatsRefresher refresher(stats, LiveStatsRefresher::Options{never, &defaults, nullptr, nullptr});
    for (auto _ : state) {
        DashboardView::Options options;
        options.store = &store;
        options.credentials = &credentials;
        options.selection = &selection;
        options.stats = &stats;
        options.refresher = &refresher;
        options.defaults = &defaults;
        options.ascBase = never;
        options.lookupBase = never;
        options.fullName = QStringLiteral("Ada");
        options.subscriptionsCard = [](QWidget *parent) { return new QWidget(parent); };
        auto view = std::make_unique<DashboardView>(options);
        view->resize(1200, 900);
        FirstPaint painted;
        view->installEventFilter(&painted);
        view->show();
        while (!painted.seen) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.PauseTiming();
        QApplication::processEvents();   // the cards that join after the first frame
        view.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(DashboardFirstPaint)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) { return runOffscreenBenchmarks(argc, argv); }
