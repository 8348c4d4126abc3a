// Builds the data the comparisons of compare.sh share, and times the rank
// history read of keyword research on it:
//   tolvaren_bench_fixture drafts <store> <count>        listing drafts
//   tolvaren_bench_fixture ranks <store> <keywords> <days>  saved keywords with a daily snapshot each
//   tolvaren_bench_fixture sales <folder> <days> <rows>  gzip daily sales reports
//   tolvaren_bench_fixture sales-cache <defaults file> <days>  the shared daily sales cache, up to yesterday
//   tolvaren_bench_fixture rank-history <store>          milliseconds of the history read, and of
//                                                        loading the whole table and scanning it per keyword
#include "SalesCacheFixture.h"
#include "SalesReportFixture.h"

#include "search/RankHistory.h"
#include "store/KeywordRankSnapshot.h"
#include "store/MetadataDraft.h"
#include "store/ObjectStore.h"
#include "store/SavedKeyword.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

namespace {

const QString bundle = QStringLiteral("com.me.app");

int fail(const QString &message) {
    std::fprintf(stderr, "%s\n", qPrintable(message));
    return 1;
}

int drafts(ObjectStore &store, int count) {
    QList<MetadataDraft> list;
    for (int i = 0; i < count; ++i) {
        auto draft = MetadataDraft::create(QStringLiteral("Draft %1").arg(i));
        draft.appName = QStringLiteral("Focus %1").arg(i);
        draft.subtitle = QStringLiteral("Deep work timer");
        draft.keywords = QStringLiteral("focus,timer,pomodoro,study,work");
        draft.appDescription = QString(2000, QLatin1Char('x'));
        list.append(draft);
    }
    if (auto error = store.insert(list)) return fail(error->description());
    return 0;
}

int ranks(ObjectStore &store, int keywords, int days) {
    QList<SavedKeyword> saved;
    QList<KeywordRankSnapshot> snapshots;
    const auto start = QDateTime::currentDateTimeUtc().addDays(-days);
    for (int k = 0; k < keywords; ++k) {
        const auto term = QStringLiteral("keyword %1").arg(k);
        saved.append(SavedKeyword::create(term, QStringLiteral("us"), 40, 60, 3, 200, 4.5, {}, {}));
        for (int d = 0; d < days; ++d) {
            auto snapshot = KeywordRankSnapshot::create(term, QStringLiteral("us"), bundle, (k + d) % 51, 50);
            snapshot.capturedAt = start.addDays(d).addMSecs(k);
            snapshots.append(snapshot);
        }
    }
    if (auto error = store.insert(saved)) return fail(error->description());
    if (auto error = store.insert(snapshots)) return fail(error->description());
    return 0;
}

int sales(const QString &folder, int days, int rows) {
    QDir().mkpath(folder);
    for (int day = 0; day < days; ++day) {
        QFile file(QDir(folder).filePath(QStringLiteral("day-%1.txt.gz").arg(day, 2, 10, QLatin1Char('0'))));
        if (!file.open(QIODevice::WriteOnly) || file.write(SalesReportFixture::gzip(SalesReportFixture::report(rows, day))) < 0)
            return fail(QStringLiteral("can't write ") + file.fileName());
    }
    return 0;
}

int rankHistory(ObjectStore &store) {
    const auto keywords = store.fetch<SavedKeyword>();
    QList<RankHistory::Key> keys;
    for (const auto &keyword : keywords) keys.append({keyword.term, keyword.country});

    // What the research screen does: the UI thread starts the read and takes the result.
    QElapsedTimer total;
    total.start();
    QElapsedTimer onUiThread;
    onUiThread.start();
    auto future = RankHistory::load(store.path(), keys, bundle, 14);
    qint64 uiNs = onUiThread.nsecsElapsed();
    future.waitForFinished();
    onUiThread.restart();
    const auto histories = future.result();
    uiNs += onUiThread.nsecsElapsed();
    const qint64 indexedNs = total.nsecsElapsed();

    // The way it was read before: the whole table, then scanned once per keyword.
    total.restart();
    const auto all = store.fetch(Query<KeywordRankSnapshot>().orderBy(&KeywordRankSnapshot::capturedAt, SortOrder::Descending));
    qsizetype found = 0;
    for (const auto &keyword : keywords) {
        QList<KeywordRankSnapshot> history;
        for (const auto &snapshot : all)
            if (snapshot.term == keyword.term && snapshot.country == keyword.country && snapshot.bundleID == bundle) history.append(snapshot);
        found += std::min<qsizetype>(history.size(), 14);
    }
    const qint64 scanNs = total.nsecsElapsed();
    qsizetype read = 0;
    for (const auto &history : histories) read += history.size();
    if (read != found) return fail(QStringLiteral("the two reads disagree: %1 and %2 snapshots").arg(read).arg(found));
    std::printf("rows %lld\nindexed_ms %.3f\nui_thread_ms %.3f\nwhole_table_ms %.3f\n", static_cast<long long>(all.size()),
                double(indexedNs) / 1e6, double(uiNs) / 1e6, double(scanNs) / 1e6);
    return 0;
}

int salesCache(const QString &defaultsPath, int days) {
    Defaults defaults(defaultsPath);
    writeSalesCache(defaults, days);
    return AnalyticsModel::loadCachedPoints(&defaults) ? 0 : fail(QStringLiteral("the sales cache wasn't written"));
}

}

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const auto arguments = QCoreApplication::arguments();
    if (arguments.size() < 3) return fail(QStringLiteral("usage: tolvaren_bench_fixture drafts|ranks|sales|sales-cache|rank-history <path> …"));
    const auto command = arguments[1];
    const auto number = [&](int index) { return arguments.value(index).toInt(); };
    if (command == QStringLiteral("sales")) return sales(arguments[2], number(3), number(4));
    if (command == QStringLiteral("sales-cache")) return salesCache(arguments[2], number(3));

    ObjectStore store;
    if (auto error = store.open(arguments[2])) return fail(error->description());
    if (command == QStringLiteral("drafts")) return drafts(store, number(3));
    if (command == QStringLiteral("ranks")) return ranks(store, number(3), number(4));
    if (command == QStringLiteral("rank-history")) return rankHistory(store);
    return fail(QStringLiteral("unknown command ") + command);
}
