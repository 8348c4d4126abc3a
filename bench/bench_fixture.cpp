// Builds the data the comparisons of compare.sh share, and times the rank
// history read of keyword research on it:
//   tolvaren_bench_fixture drafts <store> <count>        listing drafts
//   tolvaren_bench_fixture ranks <store> <keywords> <days>  saved keywords with a daily snapshot each
//   tolvaren_bench_fixture sales <folder> <days> <rows>  gzip daily sales reports
//   tolvaren_bench_fixture sales-cache <defaults file> <days>  the shared daily sales cache, up to yesterday
//   tolvaren_bench_fixture rank-history <store>          milliseconds of the history read: the first
//                                                        after launch, the later ones, the UI thread's share,
//                                                        and loading the whole table and scanning it per keyword
//   tolvaren_bench_fixture rank-import <store> <tsv>     a fresh store at <store>, then (with <tsv>, the same
//                                                        rows as tab-separated text for sqlite3) 10,000 rank
//                                                        snapshots of 200 keywords inserted, the newest 14 of
//                                                        each read, the store closed; without <tsv> only the
//                                                        fresh store, opened and closed (the baseline)
//   tolvaren_bench_fixture credentials <defaults file> <key.p8>  App Store Connect credentials saved as the
//                                                        app saves them: the identifiers in the defaults, the
//                                                        private key in the session's keyring (Secret Service)
#include "SalesCacheFixture.h"
#include "SalesReportFixture.h"

#include "search/RankHistory.h"
#include "store/KeywordRankSnapshot.h"
#include "store/MetadataDraft.h"
#include "store/ObjectStore.h"
#include "store/SavedKeyword.h"
#include "platform/Defaults.h"
#include "ui/CredentialsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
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
    // The first read after launch starts the reader (its thread and connection); later
    // reads find it open.
    RankHistory::Histories histories;
    qint64 uiNs = 0;
    QList<qint64> readNs;
    for (int read = 0; read < 11; ++read) {
        QElapsedTimer total;
        total.start();
        QElapsedTimer onUiThread;
        onUiThread.start();
        auto future = RankHistory::load(store.path(), keys, bundle, 14);
        qint64 ui = onUiThread.nsecsElapsed();
        future.waitForFinished();
        onUiThread.restart();
        histories = future.result();
        ui += onUiThread.nsecsElapsed();
        readNs.append(total.nsecsElapsed());
        uiNs = std::max(uiNs, ui);
    }
    const qint64 firstNs = readNs.takeFirst();
    std::sort(readNs.begin(), readNs.end());
    const qint64 laterNs = readNs[readNs.size() / 2];

    // The way it was read before: the whole table, then scanned once per keyword.
    QElapsedTimer total;
    total.start();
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
    std::printf("rows %lld\nfirst_ms %.3f\nlater_ms %.3f\nui_thread_ms %.3f\nwhole_table_ms %.3f\n", static_cast<long long>(all.size()),
                double(firstNs) / 1e6, double(laterNs) / 1e6, double(uiNs) / 1e6, double(scanNs) / 1e6);
    return 0;
}

// 10,000 snapshots: 200 keywords, a day apart, as the daily rank pass writes them.
QList<KeywordRankSnapshot> importedRanks() {
    QList<KeywordRankSnapshot> snapshots;
    const auto start = QDateTime::fromString(QStringLiteral("2026-01-01T06:00:00.000Z"), Qt::ISODateWithMs);
    for (int i = 0; i < 10'000; ++i) {
        auto snapshot = KeywordRankSnapshot::create(QStringLiteral("keyword %1").arg(i % 200), QStringLiteral("us"), bundle, (i * 7) % 51, 200);
        snapshot.capturedAt = start.addDays(i / 200).addMSecs(i % 200);
        snapshots.append(snapshot);
    }
    return snapshots;
}

int rankImport(const QString &path, const QString &tsv) {
    for (const auto &suffix : {"", "-wal", "-shm"}) QFile::remove(path + QLatin1String(suffix));
    ObjectStore store;
    if (auto error = store.open(path)) return fail(error->description());
    if (tsv.isEmpty()) return 0;   // the baseline: a fresh store, opened and closed
    auto snapshots = importedRanks();
    if (auto error = store.insert(snapshots)) return fail(error->description());
    qsizetype read = 0;
    for (int keyword = 0; keyword < 200; ++keyword)
        read += store.fetch(KeywordRankSnapshot::latest(QStringLiteral("keyword %1").arg(keyword), QStringLiteral("us"), bundle, 14)).size();
    store.close();
    if (read != 200 * 14) return fail(QStringLiteral("read %1 snapshots, not 2800").arg(read));
    if (QFileInfo::exists(tsv)) return 0;
    // The same rows for sqlite3's .import, in the table's column order (dates as the store keeps them).
    QFile out(tsv);
    if (!out.open(QIODevice::WriteOnly)) return fail(QStringLiteral("can't write ") + tsv);
    for (const auto &s : snapshots)
        out.write(QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t%7\n")
                      .arg(s.id.uuidText(), s.term, s.country, s.bundleID)
                      .arg(s.position)
                      .arg(s.totalResults)
                      .arg(s.capturedAt.toMSecsSinceEpoch())
                      .toUtf8());
    return 0;
}

int salesCache(const QString &defaultsPath, int days) {
    Defaults defaults(defaultsPath);
    const ASCCredentials credentials{QStringLiteral("bench-issuer"), QStringLiteral("BENCHKEY"), QString(), QString()};
    writeSalesCache(defaults, credentials, days);
    return AnalyticsModel::loadCachedPoints(credentials.accountID(), &defaults) ? 0 : fail(QStringLiteral("the sales cache wasn't written"));
}

// Saves the credentials and waits until the keyring holds the key and reads it back.
int credentials(const QString &defaultsPath, const QString &keyFile) {
    QFile file(keyFile);
    if (!file.open(QIODevice::ReadOnly)) return fail(QStringLiteral("couldn't read ") + keyFile);
    const QString key = QString::fromUtf8(file.readAll());
    {
        Defaults defaults(defaultsPath);
        CredentialsStore store(defaults);
        store.setCredentials({QStringLiteral("69a6de70-03db-47e3-e053-5b8c7c11a4d1"), QStringLiteral("2X9R4HXF34"), key, QString()});
        QEventLoop loop;
        QObject::connect(&store, &KeyringCredentialsStore::idle, &loop, &QEventLoop::quit);
        if (!store.isIdle()) loop.exec();
        if (!store.keychainError().isEmpty()) return fail(QStringLiteral("the keyring refused the key: ") + store.keychainError());
    }
    Defaults defaults(defaultsPath);
    CredentialsStore reread(defaults);
    QEventLoop loop;
    QObject::connect(&reread, &KeyringCredentialsStore::loaded, &loop, &QEventLoop::quit);
    if (!reread.isLoaded()) loop.exec();
    return reread.isComplete() ? 0 : fail(QStringLiteral("the key didn't come back from the keyring: ") + reread.keychainError());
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
    if (command == QStringLiteral("rank-import")) return rankImport(arguments[2], arguments.value(3));
    if (command == QStringLiteral("credentials")) return credentials(arguments[2], arguments.value(3));

    ObjectStore store;
    if (auto error = store.open(arguments[2])) return fail(error->description());
    if (command == QStringLiteral("drafts")) return drafts(store, number(3));
    if (command == QStringLiteral("ranks")) return ranks(store, number(3), number(4));
    if (command == QStringLiteral("rank-history")) return rankHistory(store);
    return fail(QStringLiteral("unknown command ") + command);
}
