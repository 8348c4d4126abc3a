// Scrolling the Reviews list with 200, 2,000 and 10,000 reviews loaded: one
// wheel step (a notch, 120 eighths of a degree) over the list and the frame it
// paints, on the UI thread. The list reads its reviews the way the screen does,
// page by page from a loopback App Store Connect. Goal: a step within a frame
// (16 ms) at any length.
#include "ScrollFixture.h"
#include "OffscreenMain.h"

#include "reviews/ReviewListModel.h"
#include "reviews/ReviewsModel.h"
#include "reviews/views/ReviewList.h"

#include "connect/ASCCredentials.h"
#include "platform/Clock.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollBar>
#include <QTimeZone>

#include <qcoro/qcorotask.h>

#include <benchmark/benchmark.h>

namespace {

const QDateTime benchNow(QDate(2026, 6, 15), QTime(12, 0), QTimeZone::utc());

class BenchClock final : public Clock {
public:
    QDateTime now() const override { return benchNow; }
    QTimeZone timeZone() const override { return QTimeZone::utc(); }
};

// `count` reviews a minute apart, newest first, in pages of 200 with next links and the total.
// `count` reviews a minute apart, newest first, in pages of 200 with next links and the total.
std::string reviewPage(int count, int start, const QUrl &base) {
    QJsonArray data;
    const int end = std::min(start + 200, count);
    for (int i = start; i < end; ++i) {
        const QString n = QString::number(i);
        data.append(QJsonObject{
            {QStringLiteral("type"), QStringLiteral("customerReviews")},
            {QStringLiteral("id"), QStringLiteral("review-") + n},
            {QStringLiteral("attributes"),
             QJsonObject{{QStringLiteral("rating"), 1 + i % 5},
                         {QStringLiteral("title"), i % 4 ? QStringLiteral("Review number ") + n : QString()},
                         {QStringLiteral("body"), QStringLiteral("The sync between my phone and my tablet takes a while after each "
                                                                 "session, but the widgets are lovely. Number ") + n},
                         {QStringLiteral("reviewerNickname"), QStringLiteral("reader") + n},
                         {QStringLiteral("createdDate"), benchNow.addSecs(-60LL * i).toString(Qt::ISODate)},
                         {QStringLiteral("territory"), i % 2 ? QStringLiteral("USA") : QStringLiteral("DEU")}}}});
    }
    QJsonObject links{{QStringLiteral("self"), QStringLiteral("x")}};
    if (end < count)
        links.insert(QStringLiteral("next"), base.toString() + QStringLiteral("/v1/apps/app1/customerReviews?limit=200&cursor=%1").arg(end));
    const QJsonObject meta{{QStringLiteral("paging"), QJsonObject{{QStringLiteral("total"), count}}}};
    return QJsonDocument(QJsonObject{{QStringLiteral("data"), data}, {QStringLiteral("links"), links}, {QStringLiteral("meta"), meta}})
        .toJson(QJsonDocument::Compact)
        .toStdString();
}

}

static void ScrollTheReviewList(benchmark::State &state) {
    const int count = int(state.range(0));
    ScrollFixture::PagedServer server("/v1/apps/app1/customerReviews",
                                      [count](int cursor, const QUrl &base) { return reviewPage(count, cursor, base); });
    BenchClock clock;
    ReviewsModel model(ReviewsModel::Options{server.url(), &clock});
    const auto keys = ScrollFixture::freshCredentials();
    QCoro::waitFor(model.loadReviews(QStringLiteral("app1"), keys));
    while (model.hasMoreReviews() && model.reviews().size() < count) QCoro::waitFor(model.loadMoreReviews(keys));
    if (model.reviews().size() != count) {
        state.SkipWithError("the reviews weren't read");
        return;
    }
    ReviewListModel rows(model);
    QWidget window;
    ReviewList list(rows, model, [] { return benchNow; }, &window);
    list.setGeometry(0, 0, 360, ReviewList::height);
    window.resize(360, ReviewList::height);
    window.show();
    // The rows are laid out in batches while the event loop runs.
    while (list.verticalScrollBar()->maximum() == 0 || list.visualRect(rows.index(count - 1)).isEmpty()) QApplication::processEvents();
    QApplication::processEvents();
    const std::function<int()> position = [&list] { return list.verticalScrollBar()->value(); };
    int direction = -1;   // down
    ScrollFixture::SlowestStep slowest;
    for (auto _ : state)
        direction = ScrollFixture::scrollStep(list.viewport(), position, direction, [&] { state.PauseTiming(); }, [&] { state.ResumeTiming(); },
                                              slowest);
    state.counters["rows"] = count;
    slowest.report(state);
}
BENCHMARK(ScrollTheReviewList)->Arg(200)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) { return runOffscreenBenchmarks(argc, argv); }
