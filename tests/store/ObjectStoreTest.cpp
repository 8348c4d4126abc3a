#include "StoreFixture.h"
#include "store/Sqlite.h"
#include "store/StoreReader.h"
#include "support/HeardWarnings.h"
#include "support/Patience.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <QSemaphore>
#include <atomic>
#include <future>
#include <optional>
#include <QThread>

#include <sys/fsuid.h>
#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

using namespace Storage;

namespace {

const QDateTime baseMoment = QDateTime::fromString(QStringLiteral("2026-03-01T10:00:00.123Z"), Qt::ISODateWithMs);

// An object whose every persisted property differs from its default.
template <class T>
T filled(int seed, const QHash<ModelType, PersistentId> &owners) {
    T object{};
    for (const auto &column : T::schema().columns()) {
        const auto text = QStringLiteral("%1 %2 — ✓").arg(column.info.name).arg(seed);
        switch (column.info.kind) {
        case ColumnKind::Text:
        case ColumnKind::OptionalText: column.set(object, text); break;
        case ColumnKind::Bool: column.set(object, qint64(SqlValue<bool>::from(column.get(object)) ? 0 : 1)); break;
        case ColumnKind::Integer: column.set(object, qint64(1'000'000'000'000LL + seed)); break;
        case ColumnKind::Real: column.set(object, 1.0 / 3.0 + seed); break;
        case ColumnKind::Date:
        case ColumnKind::OptionalDate: column.set(object, baseMoment.addMSecs(seed).toMSecsSinceEpoch()); break;
        case ColumnKind::TextList: column.set(object, SqlValue<QStringList>::to({text, QStringLiteral("b"), QString()})); break;
        case ColumnKind::Owner: column.set(object, owners.value(column.info.ownerType).uuidText()); break;
        case ColumnKind::External:
            // One image large enough to live in a file, one small enough for the row.
            column.setData(object, ExternalData(QByteArray(seed % 2 ? 300 * 1024 : 16, char('a' + seed % 26))));
            break;
        }
    }
    return object;
}

template <class T>
void expectSameValues(const T &stored, const T &original) {
    EXPECT_EQ(stored.id, original.id);
    for (const auto &column : T::schema().columns()) {
        if (column.info.kind == ColumnKind::External) {
            EXPECT_EQ(column.getData(stored).isNull(), column.getData(original).isNull()) << column.info.name;
            EXPECT_EQ(column.getData(stored).bytes(), column.getData(original).bytes()) << column.info.name;
        } else {
            EXPECT_EQ(column.get(stored), column.get(original)) << modelTypeName(T::modelType) << "." << column.info.name;
        }
    }
}

qint64 logBytes(const QString &path) { return QFileInfo(path + QStringLiteral("-wal")).size(); }
// An emptied log holds its header and one page that changes nothing (written so that the next save
// doesn't sync the new header).
constexpr qint64 emptiedLogBytes = 32 + 24 + 4096;

// File accesses of this thread run as an unprivileged user, so permissions
// apply to a test run as root as well.
struct UnprivilegedFileAccess {
    UnprivilegedFileAccess() {
        if (geteuid() == 0) previous = setfsuid(65534);
    }
    ~UnprivilegedFileAccess() {
        if (previous >= 0) setfsuid(uid_t(previous));
    }
    int previous = -1;
};

}

TEST(StoreSchema, ListsTheEighteenTypesInOrderWithEveryProperty) {
    const QList<std::pair<QString, int>> expected{
        {QStringLiteral("ScreenshotProject"), 23},   // + the additionalLocales relationship
        {QStringLiteral("MetadataDraft"), 12},       // + additionalLocales
        {QStringLiteral("ChecklistItem"), 6},
        {QStringLiteral("SavedKeyword"), 11},
        {QStringLiteral("IconProject"), 8},
        {QStringLiteral("PromoGraphicProject"), 14},
        {QStringLiteral("LocaleMetadata"), 9},
        {QStringLiteral("PromoCodeBatch"), 8},       // + codes
        {QStringLiteral("PromoCode"), 7},
        {QStringLiteral("SparkleConfig"), 14},
        {QStringLiteral("NotarizationSubmission"), 11},
        {QStringLiteral("KeywordRankSnapshot"), 7},
        {QStringLiteral("TrackedCompetitor"), 7},    // + snapshots
        {QStringLiteral("CompetitorSnapshot"), 16},
        {QStringLiteral("SiteProject"), 41},
        {QStringLiteral("ScreenshotLocaleEntry"), 5},
        {QStringLiteral("BlogPost"), 10},
        {QStringLiteral("DocPage"), 8},
    };
    ASSERT_EQ(allTables().size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(allTables()[i]->name, expected[i].first);
        EXPECT_EQ(allTables()[i]->columns.size(), expected[i].second) << expected[i].first;
        EXPECT_EQ(allTables()[i]->type, ModelType(i));
    }
}

TEST_F(StoreFixture, EveryTypeReopensWithEveryFieldIntact) {
    QHash<ModelType, PersistentId> owners;
    for (auto type : {ModelType::MetadataDraft, ModelType::ScreenshotProject, ModelType::PromoCodeBatch, ModelType::TrackedCompetitor})
        owners.insert(type, {});
    // Owners first, so that their children can name them.
    auto draft = filled<MetadataDraft>(1, owners);
    auto project = filled<ScreenshotProject>(2, owners);
    auto batch = filled<PromoCodeBatch>(3, owners);
    auto competitor = filled<TrackedCompetitor>(4, owners);
    ASSERT_STORED(store.insert(draft));
    ASSERT_STORED(store.insert(project));
    ASSERT_STORED(store.insert(batch));
    ASSERT_STORED(store.insert(competitor));
    owners = {{ModelType::MetadataDraft, draft.id},
              {ModelType::ScreenshotProject, project.id},
              {ModelType::PromoCodeBatch, batch.id},
              {ModelType::TrackedCompetitor, competitor.id}};

    std::tuple originals{draft,
                        project,
                        batch,
                        competitor,
                        filled<ChecklistItem>(5, owners),
                        filled<SavedKeyword>(6, owners),
                        filled<IconProject>(7, owners),
                        filled<PromoGraphicProject>(8, owners),
                        filled<LocaleMetadata>(9, owners),
                        filled<PromoCode>(10, owners),
                        filled<SparkleConfig>(11, owners),
                        filled<NotarizationSubmission>(12, owners),
                        filled<KeywordRankSnapshot>(13, owners),
                        filled<CompetitorSnapshot>(14, owners),
                        filled<SiteProject>(15, owners),
                        filled<ScreenshotLocaleEntry>(16, owners),
                        filled<BlogPost>(17, owners),
                        filled<DocPage>(18, owners)};
    const auto insertNew = [&](auto &object) {
        if (object.id.isNull()) EXPECT_STORED(store.insert(object));
        EXPECT_FALSE(object.id.isNull());
    };
    std::apply([&](auto &...object) { (insertNew(object), ...); }, originals);

    reopen();
    std::apply(
        [&](const auto &...original) {
            (
                [&] {
                    using T = std::decay_t<decltype(original)>;
                    const auto stored = store.fetch<T>(original.id);
                    ASSERT_TRUE(stored) << modelTypeName(T::modelType);
                    expectSameValues(*stored, original);
                    EXPECT_EQ(store.fetch<T>().size(), 1) << modelTypeName(T::modelType);
                }(),
                ...);
        },
        originals);
    // Texts that are present but empty, and absent ones, stay apart.
    auto bare = MetadataDraft::create(QString());
    bare.cachedBundleID = QString();
    bare.cachedIconData = QByteArray();
    ASSERT_STORED(store.insert(bare));
    auto absent = MetadataDraft::create(QString());
    ASSERT_STORED(store.insert(absent));
    reopen();
    const auto storedBare = store.fetch<MetadataDraft>(bare.id);
    const auto storedAbsent = store.fetch<MetadataDraft>(absent.id);
    ASSERT_TRUE(storedBare && storedAbsent);
    EXPECT_TRUE(storedBare->cachedBundleID.has_value());
    EXPECT_FALSE(storedBare->cachedIconData.isNull());
    EXPECT_FALSE(storedAbsent->cachedBundleID.has_value());
    EXPECT_TRUE(storedAbsent->cachedIconData.isNull());
}

TEST_F(StoreFixture, RecordsTheSchemaVersionAndUsesWalWithForeignKeys) {
    store.close();
    {
        auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("inspect"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec(QStringLiteral("SELECT key, value FROM StoreMetadata ORDER BY key")));
        QStringList rows;
        while (query.next()) rows << query.value(0).toString() + QLatin1Char('=') + query.value(1).toString();
        EXPECT_EQ(rows, (QStringList{QStringLiteral("configuration=Tolvaren"), QStringLiteral("schemaVersion=1.0.0")}));
        ASSERT_TRUE(query.exec(QStringLiteral("PRAGMA journal_mode")) && query.next());
        EXPECT_EQ(query.value(0).toString(), QStringLiteral("wal"));
        ASSERT_TRUE(query.exec(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'LocaleMetadata'")) && query.next());
        EXPECT_TRUE(query.value(0).toString().contains(QStringLiteral("REFERENCES \"MetadataDraft\"(\"id\") ON DELETE CASCADE")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("inspect"));
}

TEST_F(StoreFixture, AStoreWrittenBeforeAColumnWasAddedOpensWithTheColumnEmpty) {
    auto site = SiteProject::create(QStringLiteral("Tide"));
    site.appStoreURL = QStringLiteral("https://apps.example/id1");
    ASSERT_STORED(store.insert(site));
    auto rank = KeywordRankSnapshot::create(QStringLiteral("habit"), QStringLiteral("us"), QStringLiteral("com.me.app"), 12, 40);
    ASSERT_STORED(store.insert(rank));
    store.close();
    {
        // The tables as they stood before the site's store price was kept, and
        // before a rank remembered that a later pass couldn't check its term.
        auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("older"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec(QStringLiteral("ALTER TABLE SiteProject DROP COLUMN appStorePrice")));
        ASSERT_TRUE(query.exec(QStringLiteral("ALTER TABLE SiteProject DROP COLUMN appStoreCurrency")));
        ASSERT_TRUE(query.exec(QStringLiteral("ALTER TABLE KeywordRankSnapshot DROP COLUMN notRefreshed")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("older"));

    reopen();
    auto stored = store.fetch<SiteProject>(site.id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name, QStringLiteral("Tide"));
    EXPECT_EQ(stored->appStoreURL, QStringLiteral("https://apps.example/id1"));
    EXPECT_FALSE(stored->appStorePrice || stored->appStoreCurrency);
    stored->appStorePrice = QStringLiteral("2.99");
    stored->appStoreCurrency = QStringLiteral("USD");
    ASSERT_STORED(store.save(*stored));
    auto storedRank = store.fetch<KeywordRankSnapshot>(rank.id);
    ASSERT_TRUE(storedRank);
    EXPECT_EQ(storedRank->position, 12);
    EXPECT_FALSE(storedRank->notRefreshed);
    storedRank->notRefreshed = true;
    ASSERT_STORED(store.save(*storedRank));
    reopen();
    EXPECT_TRUE(store.fetch<KeywordRankSnapshot>(rank.id)->notRefreshed);
    EXPECT_EQ(store.fetch<SiteProject>(site.id)->appStorePrice, QStringLiteral("2.99"));
    EXPECT_EQ(store.fetch<SiteProject>(site.id)->appStoreCurrency, QStringLiteral("USD"));
}

TEST_F(StoreFixture, TheLogIsCopiedIntoTheFileWhileTheStoreIsOpenAndGoesWhenItCloses) {
    // Saves that fill the write-ahead log well past its threshold (about 6 MB of text).
    for (int i = 0; i < 100; ++i) {
        auto draft = MetadataDraft::create(QStringLiteral("Draft %1").arg(i));
        draft.appDescription = QString(60'000, QLatin1Char('a' + i % 26));
        ASSERT_STORED(store.insert(draft));
    }
    // The log is copied back into the file while the store stays open: at least the first full
    // log's worth (Checkpointer::kPages pages of 4 KiB). What was written after that copy began
    // waits for the next full log, or for the close.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo(path).size() >= 3'000'000; }, patientMs)) << QFileInfo(path).size();
    EXPECT_EQ(store.count<MetadataDraft>(), 100);
    // …and the store's own connection, closing last, removes it.
    store.close();
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal")));
    reopen();
    EXPECT_EQ(store.count<MetadataDraft>(), 100);
}

namespace {

// Opens `writer` on a new file at `path` whose log is kept, as the store's is, with a table of drafts.
void openWithDrafts(Connection &writer, const QString &path) {
    ASSERT_FALSE(writer.open(path));
    ASSERT_FALSE(writer.execute(QStringLiteral("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; "
                                               "CREATE TABLE drafts (id INTEGER PRIMARY KEY, body BLOB)")));
}

// Limits small enough for a short loop to reach the bound, with only the bound at work.
Checkpointer::Limits smallBoundAlone() {
    Checkpointer::Limits limits;
    limits.pages = 20;
    limits.bound = 120;
    limits.pause = std::chrono::hours(1);
    return limits;
}

}

// Saves that never pause (one 3 KB draft a commit, as fast as the loop goes,
// a foreground and a background writer taking turns) keep the background copy
// from ever catching up with the log; the log's length stays bounded all the
// same, and the file on disk with it, whichever of them commits at the bound.
// Small limits keep the loop short; the store uses the defaults.
TEST(StoreLog, StaysBoundedUnderSustainedSaves) {
    TempFolder folder;
    const QString path = folder.path(QStringLiteral("log.sqlite"));
    Connection writer, second;
    ASSERT_NO_FATAL_FAILURE(openWithDrafts(writer, path));
    // Synced as the store's connections are: only a checkpoint syncs, never each commit.
    ASSERT_FALSE(second.open(path));
    ASSERT_FALSE(second.execute(QStringLiteral("PRAGMA synchronous = NORMAL")));
    const Checkpointer::Limits limits = smallBoundAlone();
    Checkpointer checkpointer(path, limits);
    checkpointer.attach(writer);
    checkpointer.attach(second);
    Statement insert(writer, QStringLiteral("INSERT INTO drafts (body) VALUES (?)")),
        insertSecond(second, QStringLiteral("INSERT INTO drafts (body) VALUES (?)"));
    const QByteArray draft(3 * 1024, 'd');
    // A commit adds a few frames of a page and 24 bytes each after the bound is reached.
    const qint64 frame = 4096 + 24;
    const qint64 mostBytes = 32 + (limits.bound + 8) * frame;
    qint64 largest = 0, written = 0;
    for (int i = 0; i < 3000; ++i) {
        const bool background = i % 2;
        Statement &statement = background ? insertSecond : insert;
        checkpointer.beginWrite(background ? Checkpointer::Writer::Background : Checkpointer::Writer::Foreground);
        statement.bind(0, draft);
        const bool ran = statement.run();
        checkpointer.endWrite();
        ASSERT_TRUE(ran) << statement.errorMessage().toStdString();
        const qint64 log = QFileInfo(path + QStringLiteral("-wal")).size();
        largest = std::max(largest, log);
        written += draft.size();
    }
    EXPECT_LE(largest, mostBytes) << "of " << written << " bytes saved";
    // Without a bound the log holds about every frame written, several times the bound.
    EXPECT_GT(written, 5 * mostBytes);
    Statement count(writer, QStringLiteral("SELECT count(*) FROM drafts"));
    ASSERT_TRUE(count.next());
    EXPECT_EQ(count.value(0).toLongLong(), 3000);
}

namespace {

// A file of drafts whose log is kept to the small bound, written by one connection's foreground saves.
struct SavedBackToBack {
    TempFolder folder;
    const QString path = folder.path(QStringLiteral("log.sqlite"));
    const Checkpointer::Limits limits = smallBoundAlone();
    Connection writer;
    std::optional<Checkpointer> checkpointer;
    qint64 largest = 0;   // the log's largest length after a commit
    int refused = 0;      // saves that got no write turn

    void open() {
        ASSERT_NO_FATAL_FAILURE(openWithDrafts(writer, path));
        checkpointer.emplace(path, limits);
        checkpointer->attach(writer);
    }
    // Saves 3 KB drafts, each in a commit of its own, as fast as the loop goes.
    void save(int commits) {
        Statement insert(writer, QStringLiteral("INSERT INTO drafts (body) VALUES (?)"));
        const QByteArray draft(3 * 1024, 'd');
        for (int i = 0; i < commits; ++i) {
            if (!checkpointer->beginWrite(Checkpointer::Writer::Foreground)) {
                ++refused;
                continue;
            }
            insert.bind(0, draft);
            const bool ran = insert.run();
            checkpointer->endWrite();
            ASSERT_TRUE(ran) << insert.errorMessage().toStdString();
            largest = std::max(largest, logBytes(path));
        }
    }
    // The bound, the `pages` the thread has to empty it before a save waits, and a commit's frames.
    qint64 mostBytes() const { return 32 + (limits.bound + limits.pages + 8) * (4096 + 24); }
    qint64 rows() {
        Statement count(writer, QStringLiteral("SELECT count(*) FROM drafts"));
        return count.next() ? count.value(0).toLongLong() : -1;
    }
};

}

// One writer committing back to back, as a UI thread saving every millisecond or
// faster would: a commit lands between nearly every copy of the checkpointer and
// its write turn, so it never finds a gap and empties the log in its turn all the
// same. The log stays within its bound (and the step that crossed it) throughout.
TEST(StoreLog, StaysBoundedUnderCommitsThatNeverPause) {
    SavedBackToBack log;
    ASSERT_NO_FATAL_FAILURE(log.open());
    constexpr int commits = 6000;
    ASSERT_NO_FATAL_FAILURE(log.save(commits));
    EXPECT_EQ(log.refused, 0);
    EXPECT_LE(log.largest, log.mostBytes()) << "of " << commits * 3 << " KB saved";
    EXPECT_EQ(log.rows(), commits);
}

// A reader that keeps each snapshot a good while (a long read of a large table on a
// busy machine), beginning the next as soon as one ends: the emptying waits out its
// reads instead of letting the saves run on past the bound.
TEST(StoreLog, StaysBoundedBesideAReaderThatKeepsEachSnapshotAWhile) {
    SavedBackToBack log;
    ASSERT_NO_FATAL_FAILURE(log.open());
    std::atomic<bool> stop = false;
    std::atomic<int> snapshots = 0;
    std::thread reader([&] {
        Connection connection;
        if (connection.open(log.path, true, false)) return;
        while (!stop) {
            if (connection.execute(QStringLiteral("BEGIN; SELECT count(*) FROM drafts"))) return;
            ++snapshots;
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            (void)connection.execute(QStringLiteral("COMMIT"));
        }
    });
    // The saves start once it holds its first snapshot.
    const bool reading = QTest::qWaitFor([&] { return snapshots > 0; }, patientMs);
    constexpr int commits = 200;   // about 4 times the bound
    if (reading) log.save(commits);
    stop = true;
    reader.join();
    ASSERT_TRUE(reading);
    EXPECT_GT(snapshots, 1);
    EXPECT_EQ(log.refused, 0);
    EXPECT_LE(log.largest, log.mostBytes()) << "of " << commits * 3 << " KB saved";
    EXPECT_EQ(log.rows(), commits);
}

// Once saves pause, the log is truncated (and it has been copied into the file).
TEST_F(StoreFixture, TheLogIsTruncatedWhenSavesPause) {
    for (int i = 0; i < 30; ++i) {
        auto draft = MetadataDraft::create(QStringLiteral("Draft %1").arg(i));
        draft.appDescription = QString(200'000, QLatin1Char('a' + i % 26));
        ASSERT_STORED(store.insert(draft));
    }
    // The saves went through the log (how full it is now depends on when the checkpointer
    // last started it over, which a slow machine moves); once they pause it is emptied.
    ASSERT_TRUE(QFileInfo::exists(path + QStringLiteral("-wal")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return logBytes(path) <= emptiedLogBytes; }, patientMs)) << logBytes(path);
    EXPECT_EQ(store.count<MetadataDraft>(), 30);
    // The copy is in the file itself: a reader of the file alone sees every draft.
    QFile::copy(path, path + QStringLiteral(".alone"));
    ObjectStore alone;
    ASSERT_FALSE(alone.openForReading(path + QStringLiteral(".alone")));
    EXPECT_EQ(alone.count<MetadataDraft>(), 30);
}

namespace {


// A connection that reads the store over and over on a thread of its own until stopped.
struct ContinuousReader {
    std::atomic<bool> stop = false;
    std::atomic<int> reads = 0;
    std::thread thread;
    explicit ContinuousReader(const QString &path) {
        thread = std::thread([this, path] {
            ObjectStore reader;
            if (reader.openForReading(path)) return;
            while (!stop) {
                (void)reader.fetch<MetadataDraft>();
                ++reads;
            }
        });
    }
    ~ContinuousReader() {
        stop = true;
        thread.join();
    }
};

}

// The editor saving on this thread, a reader and a large write through a
// second connection beside it: the log stays under its bound whichever of the
// two writers commits at it, during and after, and is emptied once writes
// pause, whichever connection wrote last. Small limits keep it short; a step
// of the large write may overshoot the bound by what it wrote.
TEST(StoreLog, StaysBoundedWithTheEditorAReaderAndASecondWriterAndEmptiesAfterThem) {
    TempFolder folder;
    const QString path = QFileInfo(folder.path(QStringLiteral("Tolvaren.sqlite"))).absoluteFilePath();
    Checkpointer::Limits limits;
    limits.pages = 50;
    limits.bound = 200;
    limits.pause = std::chrono::milliseconds(200);
    const auto checkpointer = Checkpointer::forFile(path, limits);
    const qint64 mostBytes = 3 * qint64(limits.bound) * (4096 + 24);   // the bound, and a step beyond it
    ObjectStore store;
    ASSERT_STORED(store.open(path));
    auto edited = MetadataDraft::create(QStringLiteral("Focus Timer"));
    ASSERT_STORED(store.insert(edited));

    ContinuousReader reader(path);
    constexpr int besideDrafts = 1500;   // about 10 MB: 12 times the bound
    std::atomic<qsizetype> written = 0;
    std::atomic<qint64> largest = 0;
    const auto sample = [&] {
        const qint64 size = logBytes(path);
        for (qint64 seen = largest; size > seen && !largest.compare_exchange_weak(seen, size);) {}
    };
    std::optional<StoreError> besideError;
    std::atomic<bool> besideDone = false;
    std::thread beside([&] {
        ObjectStore writer;
        if (!(besideError = writer.openBeside(path))) {
            besideError = writer.writeInSteps(besideDrafts, [&](qsizetype i) {
                sample();
                auto draft = MetadataDraft::create(QStringLiteral("Beside %1").arg(i));
                draft.appDescription = QString(3000, QLatin1Char('a' + i % 26));
                written = i + 1;
                return writer.insert(draft);
            });
        }
        besideDone = true;
    });
    // The editor saves a field each time the large write has moved on.
    int saves = 0;
    for (qsizetype seen = 0; !besideDone;) {
        if (written == seen) {
            std::this_thread::yield();
            continue;
        }
        seen = written;
        edited.subtitle = QStringLiteral("Subtitle %1").arg(++saves);
        ASSERT_STORED(store.save(edited));
        sample();
    }
    beside.join();
    ASSERT_FALSE(besideError) << besideError->description();
    sample();
    EXPECT_LE(largest, mostBytes) << saves << " saves beside " << besideDrafts << " drafts, " << reader.reads << " reads";
    EXPECT_GT(reader.reads, 0);
    EXPECT_EQ(store.count<MetadataDraft>(), besideDrafts + 1);

    // Emptied once writes pause, whether the second connection or the app's wrote last, and when the
    // last commit took the log past its bound. (The app's connection first: the second connection's
    // commit then comes to an emptied log.)
    struct Last {
        const char *name;
        bool beside;
        int descriptionChars;
    };
    const QList<Last> lasts{{"the app's connection wrote last", false, 20'000},
                            {"the second connection wrote last", true, 20'000},
                            {"the last commit took the log past its bound", false, 1'000'000}};
    for (const auto &last : lasts) {
        SCOPED_TRACE(last.name);
        if (last.beside) {
            ObjectStore writer;
            ASSERT_STORED(writer.openBeside(path));
            auto draft = MetadataDraft::create(QStringLiteral("Last beside"));
            draft.appDescription = QString(last.descriptionChars, QLatin1Char('z'));
            ASSERT_STORED(writer.insert(draft));
        } else {
            edited.appDescription = QString(last.descriptionChars, QLatin1Char('y'));
            ASSERT_STORED(store.save(edited));
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return logBytes(path) <= emptiedLogBytes; }, patientMs)) << logBytes(path);
    }
    // Everything is in the file itself.
    QFile::copy(path, path + QStringLiteral(".alone"));
    ObjectStore alone;
    ASSERT_FALSE(alone.openForReading(path + QStringLiteral(".alone")));
    EXPECT_EQ(alone.count<MetadataDraft>(), besideDrafts + 2);
    EXPECT_EQ(alone.fetch<MetadataDraft>(edited.id)->subtitle, edited.subtitle);
}

// A save through the app's connection waits for one short step of a large write
// beside it, never for the whole write: here the write can't finish until the
// save has returned.
TEST(StoreLog, ASaveIsNotHeldByALargeWriteBesideIt) {
    TempFolder folder;
    const QString path = QFileInfo(folder.path(QStringLiteral("Tolvaren.sqlite"))).absoluteFilePath();
    ObjectStore store;
    ASSERT_STORED(store.open(path));
    auto edited = MetadataDraft::create(QStringLiteral("Focus Timer"));
    ASSERT_STORED(store.insert(edited));
    const auto checkpointer = Checkpointer::forFile(path);

    constexpr int rows = 40;
    std::promise<void> started;
    std::promise<void> saved;
    auto savedFuture = saved.get_future().share();
    std::atomic<bool> saveReturned = false;
    std::atomic<qsizetype> written = 0;
    std::optional<StoreError> besideError;
    std::thread beside([&] {
        ObjectStore writer;
        if ((besideError = writer.openBeside(path))) {
            started.set_value();
            return;
        }
        besideError = writer.writeInSteps(rows, [&](qsizetype i) {
            if (i == 0) started.set_value();
            // Holds this step open until the save waits for its turn…
            if (i == 1)
                while (!checkpointer->shouldYield() && !saveReturned) std::this_thread::yield();
            // …and the rest of the write until the save has returned.
            if (i >= 2) savedFuture.wait();
            auto snapshot = KeywordRankSnapshot::create(QStringLiteral("focus %1").arg(i), QStringLiteral("us"),
                                                        QStringLiteral("com.me.focus"), int(i), 200);
            auto error = writer.insert(snapshot);
            written = i + 1;
            return error;
        });
    });
    started.get_future().wait();
    edited.subtitle = QStringLiteral("Saved beside a large write");
    const auto error = store.save(edited);
    const qsizetype writtenWhenSaved = written;
    saveReturned = true;
    saved.set_value();
    beside.join();
    EXPECT_FALSE(error) << error->description();
    EXPECT_LT(writtenWhenSaved, rows);
    ASSERT_FALSE(besideError) << besideError->description();
    store.close();
    ASSERT_STORED(store.open(path));
    EXPECT_EQ(store.fetch<MetadataDraft>(edited.id)->subtitle, QStringLiteral("Saved beside a large write"));
    EXPECT_EQ(store.count<KeywordRankSnapshot>(), rows);
}

TEST(StoreOpening, FailsWithTheFatalMessageAndLeavesForeignFilesAlone) {
    struct Case {
        const char *name;
        std::function<QString(TempFolder &)> prepare;   // returns the store path
        QString expectedReason;
        bool unprivileged = false;   // as a user without the right to write there
    };
    const QByteArray garbage = QByteArray("This is no database, just some notes.\n").repeated(200);
    const QList<Case> cases{
        {"a garbage file",
         [&](TempFolder &folder) {
             QFile file(folder.path(QStringLiteral("Tolvaren.sqlite")));
             file.open(QIODevice::WriteOnly);
             file.write(garbage);
             return file.fileName();
         },
         QStringLiteral("file is not a database")},
        {"a folder that can't be written",
         [](TempFolder &folder) {
             QFile::setPermissions(folder.path(), QFileDevice::Permissions(0x7755));
             QDir(folder.path()).mkdir(QStringLiteral("locked"));
             QFile::setPermissions(folder.path(QStringLiteral("locked")), QFileDevice::Permissions(0x5555));
             return folder.path(QStringLiteral("locked/Tolvaren.sqlite"));
         },
         QStringLiteral("unable to open database file"),
         true},
        {"a folder path blocked by a file",
         [](TempFolder &folder) {
             QFile file(folder.path(QStringLiteral("data")));
             file.open(QIODevice::WriteOnly);
             return folder.path(QStringLiteral("data/Tolvaren/Tolvaren.sqlite"));
         },
         QStringLiteral("the folder can't be created")},
        {"another application's database",
         [](TempFolder &folder) {
             const auto path = folder.path(QStringLiteral("Tolvaren.sqlite"));
             {
                 auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
                 db.setDatabaseName(path);
                 db.open();
                 QSqlQuery(db).exec(QStringLiteral("CREATE TABLE notes (text TEXT)"));
             }
             QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
             return path;
         },
         QStringLiteral("the file holds no Tolvaren store")},
        {"a store of another schema version",
         [](TempFolder &folder) {
             const auto path = folder.path(QStringLiteral("Tolvaren.sqlite"));
             {
                 ObjectStore store;
                 store.open(path);
             }
             {
                 auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("future"));
                 db.setDatabaseName(path);
                 db.open();
                 QSqlQuery(db).exec(QStringLiteral("UPDATE StoreMetadata SET value = '2.0.0' WHERE key = 'schemaVersion'"));
             }
             QSqlDatabase::removeDatabase(QStringLiteral("future"));
             return path;
         },
         QStringLiteral("the store has schema version 2.0.0, this version of Tolvaren reads 1.0.0")},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        TempFolder folder;
        const auto path = testCase.prepare(folder);
        QFile before(path);
        const auto bytesBefore = before.open(QIODevice::ReadOnly) ? before.readAll() : QByteArray();
        before.close();

        std::optional<StoreError> error;
        ObjectStore store;
        if (testCase.unprivileged) {
            UnprivilegedFileAccess access;
            error = store.open(path);
        } else {
            error = store.open(path);
        }
        ASSERT_TRUE(error);
        EXPECT_FALSE(store.isOpen());
        EXPECT_TRUE(error->description().startsWith(testCase.expectedReason)) << error->description();
        EXPECT_TRUE(error->description().contains(path)) << error->description();
        EXPECT_EQ(ObjectStore::fatalOpenMessage(*error), QStringLiteral("Couldn't open SQLite store: ") + error->description());
        QFile after(path);
        EXPECT_EQ(after.open(QIODevice::ReadOnly) ? after.readAll() : QByteArray(), bytesBefore);
        // Nothing was written and nothing can be.
        auto draft = MetadataDraft::create(QStringLiteral("Focus Timer"));
        EXPECT_TRUE(store.insert(draft));
        EXPECT_TRUE(store.fetch<MetadataDraft>().isEmpty());
        QFile::setPermissions(folder.path(QStringLiteral("locked")), QFileDevice::Permissions(0x7755));
    }
}

TEST(StoreOpening, TheDefaultStoreLivesInTheDataFolderAndReportsTheFatalText) {
    const auto path = ObjectStore::defaultPath();
    EXPECT_TRUE(path.startsWith(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Tolvaren/"))) << path;
    {
        ObjectStore store;
        EXPECT_FALSE(store.openDefault());
        EXPECT_EQ(store.path(), path);
    }
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray(4096, 'x'));
    file.close();
    ObjectStore store;
    const auto fatal = store.openDefault();
    ASSERT_TRUE(fatal);
    EXPECT_EQ(*fatal, QStringLiteral("Couldn't open SQLite store: file is not a database (") + path + QLatin1Char(')'));
    QFile::remove(path);
}

TEST_F(StoreFixture, IdentifiersHaveOneTextFormAndStaleReferencesResolveToNothing) {
    auto draft = MetadataDraft::create(QStringLiteral("Focus Timer"));
    EXPECT_TRUE(draft.id.isNull());
    ASSERT_STORED(store.insert(draft));
    const auto text = draft.id.toString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^MetadataDraft/[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"))
                    .match(text)
                    .hasMatch())
        << text;
    EXPECT_EQ(PersistentId::fromString(text), draft.id);
    for (const auto &other : {text.toUpper(), QStringLiteral("MetadataDraft/{") + draft.id.uuidText() + QLatin1Char('}'),
                              draft.id.uuidText(), QStringLiteral("Draft/") + draft.id.uuidText(), text + QLatin1Char(' '), QString()})
        EXPECT_FALSE(PersistentId::fromString(other)) << other;

    auto site = SiteProject::create(QStringLiteral("Focus Timer — site"));
    site.linkedDraftID = text;
    ASSERT_STORED(store.insert(site));
    reopen();
    const auto storedSite = store.fetch<SiteProject>(site.id);
    ASSERT_TRUE(storedSite);
    ASSERT_TRUE(store.resolve<MetadataDraft>(storedSite->linkedDraftID));
    EXPECT_EQ(store.resolve<MetadataDraft>(storedSite->linkedDraftID)->id.toString(), text);   // same text after a restart
    EXPECT_FALSE(store.resolve<IconProject>(storedSite->linkedDraftID));                         // another type's identifier

    ASSERT_STORED(store.remove(draft));
    EXPECT_FALSE(store.resolve<MetadataDraft>(storedSite->linkedDraftID));
    EXPECT_EQ(store.fetch<SiteProject>(site.id)->linkedDraftID, text);   // the stale text stays
}

TEST_F(StoreFixture, ResolvesListsInTheirOrderOncePerRecord) {
    QList<ScreenshotProject> projects{ScreenshotProject::create(QStringLiteral("A")), ScreenshotProject::create(QStringLiteral("B")),
                                      ScreenshotProject::create(QStringLiteral("C"))};
    ASSERT_STORED(store.insert(projects));
    ASSERT_STORED(store.remove(projects[1]));
    const auto resolved = store.resolveAll<ScreenshotProject>(
        {projects[2].id.toString(), QStringLiteral("nonsense"), projects[1].id.toString(), projects[0].id.toString(), projects[2].id.toString()});
    ASSERT_EQ(resolved.size(), 2);
    EXPECT_EQ(resolved[0].name, QStringLiteral("C"));
    EXPECT_EQ(resolved[1].name, QStringLiteral("A"));
}

namespace {
template <class Owner, class Child>
void expectCascade(ObjectStore &store, Owner owner, std::optional<PersistentId> Child::*back) {
    SCOPED_TRACE(modelTypeName(Owner::modelType).toStdString());
    Owner other = owner;
    ASSERT_STORED(store.insert(owner));
    ASSERT_STORED(store.insert(other));
    QList<Child> children(3);
    for (auto &child : children) child.*back = owner.id;
    ASSERT_STORED(store.insert(children));
    Child unrelated;
    unrelated.*back = other.id;
    ASSERT_STORED(store.insert(unrelated));
    ASSERT_EQ(store.children<Child>(owner.id).size(), 3);

    // Deleting a child leaves its owner and the other children.
    ASSERT_STORED(store.remove(children[1]));
    const auto left = store.children<Child>(owner.id);
    ASSERT_EQ(left.size(), 2);
    EXPECT_EQ(left[0].id, children[0].id);
    EXPECT_EQ(left[1].id, children[2].id);
    EXPECT_TRUE(store.fetch<Owner>(owner.id));

    // Deleting the owner deletes its children, and only its children.
    QSignalSpy spy(&store, &ObjectStore::changed);
    ASSERT_STORED(store.remove(owner));
    EXPECT_FALSE(store.fetch<Owner>(owner.id));
    EXPECT_TRUE(store.children<Child>(owner.id).isEmpty());
    EXPECT_FALSE(store.fetch<Child>(children[0].id));
    const auto remaining = store.fetch<Child>();
    ASSERT_EQ(remaining.size(), 1);
    EXPECT_EQ(remaining[0].id, unrelated.id);
    QList<ModelType> signalled;
    for (const auto &arguments : spy) signalled << arguments.at(0).template value<ModelType>();
    EXPECT_TRUE(signalled.contains(Owner::modelType));
    EXPECT_TRUE(signalled.contains(Child::modelType));

    // A child can't name an owner that is gone.
    Child orphan;
    orphan.*back = owner.id;
    EXPECT_TRUE(store.insert(orphan));
    EXPECT_EQ(store.fetch<Child>().size(), 1);
}
}

TEST_F(StoreFixture, DeletingAnOwnerDeletesItsChildrenInAllFourRelationships) {
    expectCascade(store, MetadataDraft::create(QStringLiteral("Draft")), &LocaleMetadata::draft);
    expectCascade(store, ScreenshotProject::create(QStringLiteral("Shot")), &ScreenshotLocaleEntry::project);
    expectCascade(store, PromoCodeBatch::create(QStringLiteral("Batch 1")), &PromoCode::batch);
    expectCascade(store, TrackedCompetitor::create(42, QStringLiteral("com.x"), QStringLiteral("X"), QStringLiteral("us"), QString()),
                  &CompetitorSnapshot::competitor);
}

TEST_F(StoreFixture, NothingElseCascades) {
    auto site = SiteProject::create(QStringLiteral("Site 1"));
    ASSERT_STORED(store.insert(site));
    auto post = BlogPost::create(QStringLiteral("Hello"));
    post.siteID = site.id.toString();
    auto page = DocPage::create(QStringLiteral("Start"));
    page.siteID = site.id.toString();
    ASSERT_STORED(store.insert(post));
    ASSERT_STORED(store.insert(page));
    auto keyword = SavedKeyword::create(QStringLiteral("focus"), QStringLiteral("us"), 1, 2, 3, 4, 4.5, {}, {});
    ASSERT_STORED(store.insert(keyword));
    auto snapshot = KeywordRankSnapshot::create(QStringLiteral("focus"), QStringLiteral("us"), QStringLiteral("com.me"), 3, 4);
    ASSERT_STORED(store.insert(snapshot));

    ASSERT_STORED(store.remove(site));
    ASSERT_STORED(store.remove(keyword));
    EXPECT_TRUE(store.fetch<BlogPost>(post.id));
    EXPECT_TRUE(store.fetch<DocPage>(page.id));
    EXPECT_TRUE(store.fetch<KeywordRankSnapshot>(snapshot.id));
}

TEST_F(StoreFixture, AKeywordSavedTwiceInOneStorefrontKeepsOneRecordAndItsIdentifier) {
    auto first = SavedKeyword::create(QStringLiteral("Focus Timer"), QStringLiteral("us"), 40, 55, 3, 120, 4.4, {QStringLiteral("pomodoro")},
                                      {QStringLiteral("Flow")});
    ASSERT_STORED(store.insert(first));
    auto again = SavedKeyword::create(QStringLiteral("focus timer"), QStringLiteral("us"), 42, 50, 4, 130, 4.5, {}, {});
    QSignalSpy spy(&store, &ObjectStore::changed);
    ASSERT_STORED(store.insert(again));
    EXPECT_EQ(again.id, first.id);
    EXPECT_EQ(spy.count(), 1);

    auto elsewhere = SavedKeyword::create(QStringLiteral("Focus Timer"), QStringLiteral("de"), 0, 0, 0, 0, 0, {}, {});
    ASSERT_STORED(store.insert(elsewhere));
    EXPECT_NE(elsewhere.id, first.id);

    reopen();
    const auto keywords = store.fetch(Query<SavedKeyword>().where(&SavedKeyword::country, QStringLiteral("us")));
    ASSERT_EQ(keywords.size(), 1);
    EXPECT_EQ(keywords[0].id, first.id);
    EXPECT_EQ(keywords[0].compositeKey, QStringLiteral("focus timer|us"));
    EXPECT_EQ(keywords[0].term, QStringLiteral("focus timer"));   // the later save's values
    EXPECT_EQ(keywords[0].difficulty, 42);
    EXPECT_EQ(store.fetch<SavedKeyword>().size(), 2);

    // Changing a stored keyword onto a key another one holds is refused and changes nothing.
    auto moved = *store.fetch<SavedKeyword>(elsewhere.id);
    moved.country = QStringLiteral("us");
    moved.compositeKey = SavedKeyword::makeCompositeKey(moved.term, moved.country);
    EXPECT_TRUE(store.save(moved));
    EXPECT_EQ(store.fetch<SavedKeyword>(elsewhere.id)->country, QStringLiteral("de"));
    EXPECT_EQ(store.fetch<SavedKeyword>().size(), 2);
}

TEST_F(StoreFixture, WritesSignalOncePerTypeAfterCommitAndFailuresRollBackEverything) {
    QSignalSpy spy(&store, &ObjectStore::changed);
    auto draft = MetadataDraft::create(QStringLiteral("Draft"));
    ASSERT_STORED(store.transaction([&]() -> std::optional<StoreError> {
        if (auto error = store.insert(draft)) return error;
        for (const auto &code : {QStringLiteral("de-DE"), QStringLiteral("ja")}) {
            auto locale = LocaleMetadata::create(code);
            locale.draft = draft.id;
            if (auto error = store.insert(locale)) return error;
        }
        EXPECT_EQ(spy.count(), 0);   // nothing is announced before the commit
        return std::nullopt;
    }));
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy[0].at(0).value<ModelType>(), ModelType::MetadataDraft);
    EXPECT_EQ(spy[1].at(0).value<ModelType>(), ModelType::LocaleMetadata);
    spy.clear();

    // A failing write inside a transaction undoes the writes before it, even
    // when the work goes on and reports success.
    auto second = MetadataDraft::create(QStringLiteral("Second"));
    const auto error = store.transaction([&]() -> std::optional<StoreError> {
        (void)store.insert(second);
        auto orphan = LocaleMetadata::create(QStringLiteral("fr-FR"));
        orphan.draft = PersistentId::create(ModelType::MetadataDraft);
        (void)store.insert(orphan);
        return std::nullopt;
    });
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->description().contains(QStringLiteral("FOREIGN KEY"))) << error->description();
    EXPECT_EQ(store.fetch<MetadataDraft>().size(), 1);
    EXPECT_EQ(spy.count(), 0);

    // Saving a record that was deleted meanwhile says so instead of bringing it back.
    auto stale = draft;
    ASSERT_STORED(store.remove(draft));
    stale.appName = QStringLiteral("Focus Timer");
    const auto staleError = store.save(stale);
    ASSERT_TRUE(staleError);
    EXPECT_EQ(staleError->description(), QStringLiteral("This record no longer exists in the store."));
    EXPECT_TRUE(store.fetch<MetadataDraft>().isEmpty());
}

TEST_F(StoreFixture, SaveUpdatesInPlaceAndInsertsWhatWasNeverStored) {
    auto icon = IconProject::create(QStringLiteral("Icon"));
    ASSERT_STORED(store.save(icon));
    const auto id = icon.id;
    ASSERT_FALSE(id.isNull());
    icon.name = QStringLiteral("Renamed");
    icon.updatedAt = icon.updatedAt.addMSecs(1);
    ASSERT_STORED(store.save(icon));
    EXPECT_EQ(icon.id, id);
    const auto all = store.fetch<IconProject>();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].name, QStringLiteral("Renamed"));
    EXPECT_EQ(all[0].updatedAt, icon.updatedAt);

    // A duplicate is a copy inserted anew: a new identifier, the original untouched.
    auto copy = all[0];
    copy.name = QStringLiteral("Renamed copy");
    ASSERT_STORED(store.insert(copy));
    EXPECT_NE(copy.id, id);
    EXPECT_EQ(store.fetch<IconProject>(id)->name, QStringLiteral("Renamed"));
}

TEST_F(StoreFixture, LargeImagesLiveInFilesThatFollowTheirRecord) {
    const QByteArray big(512 * 1024, 'p');
    const QByteArray small(1024, 's');
    auto project = ScreenshotProject::create(QStringLiteral("Shot"));
    project.screenshotData = big;
    project.backgroundImageData = small;
    ASSERT_STORED(store.insert(project));
    ASSERT_EQ(externalFiles().size(), 1);   // the small one stays in the row
    const auto firstFile = externalFiles().first();

    // Fetching reads no image until asked; saving unchanged bytes keeps the file.
    auto fetched = *store.fetch<ScreenshotProject>(project.id);
    EXPECT_TRUE(fetched.screenshotData.filePath().endsWith(firstFile));
    EXPECT_EQ(fetched.screenshotData.bytes(), big);
    EXPECT_EQ(fetched.backgroundImageData.bytes(), small);
    fetched.headline = QStringLiteral("Ship faster.");
    ASSERT_STORED(store.save(fetched));
    EXPECT_EQ(externalFiles(), QStringList{firstFile});

    // A duplicate gets a file of its own.
    auto copy = fetched;
    ASSERT_STORED(store.insert(copy));
    EXPECT_EQ(externalFiles().size(), 2);

    // New bytes replace the old file; absent bytes remove it.
    fetched.screenshotData = QByteArray(300 * 1024, 'q');
    ASSERT_STORED(store.save(fetched));
    EXPECT_EQ(externalFiles().size(), 2);
    EXPECT_FALSE(externalFiles().contains(firstFile));
    EXPECT_EQ(store.fetch<ScreenshotProject>(copy.id)->screenshotData.bytes(), big);
    fetched.screenshotData = std::nullopt;
    ASSERT_STORED(store.save(fetched));
    EXPECT_EQ(externalFiles().size(), 1);
    EXPECT_TRUE(store.fetch<ScreenshotProject>(fetched.id)->screenshotData.isNull());

    // A rolled-back write leaves no file behind; deleting the record takes its file.
    auto icon = IconProject::create(QStringLiteral("Icon"));
    icon.masterImageData = big;
    EXPECT_TRUE(store.transaction([&]() -> std::optional<StoreError> {
        (void)store.insert(icon);
        return StoreError(QStringLiteral("changed my mind"));
    }));
    EXPECT_EQ(externalFiles().size(), 1);
    ASSERT_STORED(store.remove(copy));
    EXPECT_TRUE(externalFiles().isEmpty());
}

TEST_F(StoreFixture, ImageFileNamesFromTheDatabaseNeverReachOutsideTheDataFolder) {
    auto project = ScreenshotProject::create(QStringLiteral("Shot"));
    project.screenshotData = QByteArray(300 * 1024, 'p');
    ASSERT_STORED(store.insert(project));
    QFile victim(folder.path(QStringLiteral("victim.txt")));
    ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
    victim.write("keep me");
    victim.close();
    QDir(store.externalDataDir()).mkdir(QStringLiteral("inner"));
    ASSERT_TRUE(QFile::link(victim.fileName(), QDir(store.externalDataDir()).filePath(QStringLiteral("link"))));

    for (const QString &name : {QStringLiteral("../victim.txt"), victim.fileName(), QStringLiteral(".."),
                                QStringLiteral("inner/../../victim.txt"), QStringLiteral("link")}) {
        store.close();
        {
            Storage::Connection db;
            ASSERT_FALSE(db.open(path));
            ASSERT_FALSE(db.execute(QStringLiteral("UPDATE \"ScreenshotProject\" SET \"screenshotDataExternal\" = '") + name +
                                    QStringLiteral("', \"screenshotData\" = NULL")));
        }
        reopen();
        auto fetched = store.fetch<ScreenshotProject>(project.id);
        ASSERT_TRUE(fetched) << name;
        EXPECT_NE(fetched->screenshotData.bytes(), QByteArray("keep me")) << name;
        fetched->screenshotData = QByteArray(300 * 1024, 'q');   // a new image replaces the named one
        ASSERT_STORED(store.save(*fetched));
        store.close();
        {
            Storage::Connection db;
            ASSERT_FALSE(db.open(path));
            ASSERT_FALSE(db.execute(QStringLiteral("UPDATE \"ScreenshotProject\" SET \"screenshotDataExternal\" = '") + name + QLatin1Char('\'')));
        }
        reopen();
        ASSERT_STORED(store.remove(*fetched));
        EXPECT_TRUE(QFile::exists(victim.fileName())) << name;
        ASSERT_STORED(store.insert(project));
    }
}

TEST_F(StoreFixture, ImageFilesNoRecordNamesAreRemovedWhenTheStoreOpens) {
    auto project = ScreenshotProject::create(QStringLiteral("Shot"));
    project.screenshotData = QByteArray(300 * 1024, 'p');
    ASSERT_STORED(store.insert(project));
    const QDir data(store.externalDataDir());
    const QString orphan = QUuid::createUuid().toString(QUuid::WithoutBraces);
    for (const QString &name : {orphan, QStringLiteral("notes.txt"), QUuid::createUuid().toString()}) {
        QFile file(data.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_EQ(externalFiles().size(), 4);

    reopen();
    const auto left = externalFiles();
    EXPECT_EQ(left.size(), 3);
    EXPECT_FALSE(left.contains(orphan));
    EXPECT_TRUE(left.contains(QStringLiteral("notes.txt")));   // not a name of ours
    EXPECT_EQ(store.fetch<ScreenshotProject>(project.id)->screenshotData.bytes(), QByteArray(300 * 1024, 'p'));
}

namespace {

// A store holding one screenshot project whose large image is a file beside the data file
// (its background, small, kept in the row), and that data file copied alone to another
// folder, as to another computer without the folder of images, and opened there.
struct CopiedAlone : StoreFixture {
    const QByteArray big = QByteArray(300 * 1024, 'p');
    ScreenshotProject project = ScreenshotProject::create(QStringLiteral("Shot"));
    QString name;   // the image's file, left behind
    TempFolder other;
    QString copied = other.path(QStringLiteral("Tolvaren.sqlite"));
    ObjectStore moved;

    void copyAlone() {
        project.screenshotData = big;
        project.backgroundImageData = QByteArray(1024, 's');   // small: kept in the row, so it travels
        ASSERT_STORED(store.insert(project));
        ASSERT_EQ(externalFiles().size(), 1);
        name = externalFiles().first();
        store.close();
        ASSERT_TRUE(QFile::copy(path, copied));
        ASSERT_FALSE(moved.open(copied));
    }
};

}

// The data file copied to another computer without the folder of images beside it: each
// large image is said to be missing (which file, where it was expected), not outside the
// folder; the record keeps the file's name, so the image comes back with the folder.
TEST_F(CopiedAlone, ADataFileCopiedAloneSaysWhichImagesAreMissing) {
    const QString originalFolder = store.externalDataDir();
    ASSERT_NO_FATAL_FAILURE(copyAlone());
    std::optional<ScreenshotProject> fetched;
    {
        HeardWarnings warnings;
        fetched = moved.fetch<ScreenshotProject>(project.id);
        ASSERT_TRUE(fetched);
        (void)moved.fetch<ScreenshotProject>();   // read again: said once
        const QStringList heard = HeardWarnings::heard();
        ASSERT_EQ(heard.size(), 1) << heard.join(QLatin1Char('\n'));
        EXPECT_TRUE(heard[0].contains(QStringLiteral("missing")) && heard[0].contains(name)) << heard[0];
        EXPECT_FALSE(heard[0].contains(QStringLiteral("outside"))) << heard[0];
    }
    EXPECT_EQ(fetched->headline, project.headline);
    EXPECT_EQ(fetched->backgroundImageData.bytes(), QByteArray(1024, 's'));
    ASSERT_FALSE(fetched->screenshotData.isNull());   // present, but its file isn't here
    EXPECT_TRUE(fetched->screenshotData.isMissing());
    EXPECT_FALSE(fetched->backgroundImageData.isMissing());
    EXPECT_TRUE(fetched->screenshotData.bytes().isEmpty());
    const QString said = fetched->screenshotData.missingText();
    EXPECT_TRUE(said.contains(name)) << said;
    EXPECT_TRUE(said.contains(QDir::toNativeSeparators(moved.externalDataDir()) + QLatin1Char('/'))) << said;
    EXPECT_TRUE(said.contains(QStringLiteral("Tolvaren.sqlite"))) << said;

    // An edit saved meanwhile keeps the name; the folder copied later brings the image back.
    fetched->headline = QStringLiteral("Edited on the new computer");
    ASSERT_STORED(moved.save(*fetched));
    ASSERT_TRUE(QDir().mkpath(moved.externalDataDir()));
    ASSERT_TRUE(QFile::copy(QDir(originalFolder).filePath(name), QDir(moved.externalDataDir()).filePath(name)));
    moved.close();
    ASSERT_FALSE(moved.open(copied));
    const auto back = moved.fetch<ScreenshotProject>(project.id);
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->screenshotData.isMissing());
    EXPECT_EQ(back->screenshotData.bytes(), big);
    EXPECT_EQ(back->headline, QStringLiteral("Edited on the new computer"));
}

// The log says what a missing file means for what the store does: an edit saved keeps its
// name unsaid again, a delete says there was no file to remove (not that the image comes back).
TEST_F(CopiedAlone, TheLogOfAMissingImageFileSaysWhatTheSaveOrDeleteDoes) {
    ASSERT_NO_FATAL_FAILURE(copyAlone());

    HeardWarnings warnings;
    auto fetched = moved.fetch<ScreenshotProject>(project.id);
    ASSERT_TRUE(fetched);
    ASSERT_EQ(HeardWarnings::heard().size(), 1);
    fetched->headline = QStringLiteral("Edited");
    ASSERT_STORED(moved.save(*fetched));
    EXPECT_EQ(HeardWarnings::heard().size(), 1) << HeardWarnings::heard().join(u'\n').toStdString();
    ASSERT_FALSE(moved.remove(project.id));
    ASSERT_EQ(HeardWarnings::heard().size(), 2) << HeardWarnings::heard().join(u'\n').toStdString();
    const QString deleted = HeardWarnings::heard().last();
    EXPECT_TRUE(deleted.contains(name) && deleted.contains(QStringLiteral("deleted"))) << deleted.toStdString();
    EXPECT_FALSE(deleted.contains(QStringLiteral("shows again"))) << deleted.toStdString();
    EXPECT_FALSE(moved.fetch<ScreenshotProject>(project.id));
}

TEST_F(StoreFixture, ACopyWhoseImageFileWasReplacedIsNotSavedWithoutItsImage) {
    const QByteArray first(300 * 1024, 'a');
    const QByteArray second(300 * 1024, 'b');
    auto project = ScreenshotProject::create(QStringLiteral("Shot"));
    project.screenshotData = first;
    ASSERT_STORED(store.insert(project));
    const auto listed = store.fetch<ScreenshotProject>();   // a list's copy; its image not read yet
    ASSERT_EQ(listed.size(), 1);
    auto editing = *store.fetch<ScreenshotProject>(project.id);
    editing.screenshotData = second;
    ASSERT_STORED(store.save(editing));

    // Duplicating or saving the older copy can't take its image along: it says so and writes nothing.
    auto duplicate = listed[0];
    const auto duplicateError = store.insert(duplicate);
    ASSERT_TRUE(duplicateError);
    EXPECT_TRUE(duplicateError->description().startsWith(QStringLiteral("Couldn't read the image data at ")))
        << duplicateError->description();
    auto stale = listed[0];
    stale.headline = QStringLiteral("Older");
    EXPECT_TRUE(store.save(stale));
    const auto stored = store.fetch<ScreenshotProject>();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].screenshotData.bytes(), second);
    EXPECT_NE(stored[0].headline, QStringLiteral("Older"));
    EXPECT_EQ(externalFiles().size(), 1);

    // A copy that had read its image before keeps it.
    const auto read = store.fetch<ScreenshotProject>();
    (void)read[0].screenshotData.bytes();
    editing.screenshotData = first;
    ASSERT_STORED(store.save(editing));
    auto copy = read[0];
    ASSERT_STORED(store.insert(copy));
    EXPECT_EQ(store.fetch<ScreenshotProject>(copy.id)->screenshotData.bytes(), second);
}

TEST_F(StoreFixture, QueriesFilterSortAndLimitWithInsertionOrderForTies) {
    const auto start = QDateTime::fromString(QStringLiteral("2026-03-01T08:00:00.000Z"), Qt::ISODateWithMs);
    QList<KeywordRankSnapshot> snapshots;
    for (int day = 0; day < 20; ++day) {
        for (const auto &bundle : {QStringLiteral("com.me.focus"), QStringLiteral("com.other")}) {
            auto snapshot = KeywordRankSnapshot::create(QStringLiteral("focus timer"), QStringLiteral("us"), bundle, day + 1, 100);
            snapshot.capturedAt = start.addDays(day).addMSecs(day);
            snapshots << snapshot;
        }
    }
    // Same term in another storefront and in another letter case: other keywords.
    snapshots << KeywordRankSnapshot::create(QStringLiteral("focus timer"), QStringLiteral("gb"), QStringLiteral("com.me.focus"), 1, 1);
    snapshots << KeywordRankSnapshot::create(QStringLiteral("Focus Timer"), QStringLiteral("us"), QStringLiteral("com.me.focus"), 1, 1);
    ASSERT_STORED(store.insert(snapshots));

    const auto latest = store.fetch(KeywordRankSnapshot::latest(QStringLiteral("focus timer"), QStringLiteral("us"), QStringLiteral("com.me.focus"), 14));
    ASSERT_EQ(latest.size(), 14);
    EXPECT_EQ(latest.first().position, 20);
    EXPECT_EQ(latest.last().position, 7);
    EXPECT_EQ(latest.first().capturedAt, start.addDays(19).addMSecs(19));

    QList<ChecklistItem> items{ChecklistItem::create(QStringLiteral("b"), {}, ChecklistCategory::direct, 1),
                               ChecklistItem::create(QStringLiteral("a"), {}, ChecklistCategory::direct, 0),
                               ChecklistItem::create(QStringLiteral("c"), {}, ChecklistCategory::direct, 1),
                               ChecklistItem::create(QStringLiteral("x"), {}, ChecklistCategory::appStore, 0)};
    ASSERT_STORED(store.insert(items));
    QStringList titles;
    for (const auto &item : store.fetch(Query<ChecklistItem>()
                                            .where(&ChecklistItem::categoryRaw, QStringLiteral("Direct Download"))
                                            .orderBy(&ChecklistItem::order)))
        titles << item.title;
    EXPECT_EQ(titles, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));

    auto withBundle = MetadataDraft::create(QStringLiteral("with"));
    withBundle.cachedBundleID = QStringLiteral("com.me.focus");
    auto without = MetadataDraft::create(QStringLiteral("without"));
    ASSERT_STORED(store.insert(withBundle));
    ASSERT_STORED(store.insert(without));
    const auto unbound = store.fetch(Query<MetadataDraft>().where(&MetadataDraft::cachedBundleID, std::nullopt));
    ASSERT_EQ(unbound.size(), 1);
    EXPECT_EQ(unbound[0].name, QStringLiteral("without"));
}

// The long-lived reader: one connection kept across reads that sees each new
// commit, closes before the app's own connection to the file (which then
// removes its journal, as the last one does), and reads the file that is at
// the path now.
TEST_F(StoreFixture, TheLongLivedReaderSeesEachCommitAndFollowsTheFile) {
    const auto drafts = [this] {
        return StoreReader::run(path, [](const ObjectStore *reader) { return reader ? reader->count<MetadataDraft>() : qsizetype(-1); }).result();
    };
    auto first = MetadataDraft::create(QStringLiteral("First"));
    ASSERT_STORED(store.insert(first));
    EXPECT_EQ(drafts(), 1);
    auto second = MetadataDraft::create(QStringLiteral("Second"));
    ASSERT_STORED(store.insert(second));
    EXPECT_EQ(drafts(), 2);

    ASSERT_TRUE(QFile::exists(path + QStringLiteral("-wal")));
    store.close();
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal")));

    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(drafts(), -1);   // no store there: no reader
    ASSERT_STORED(store.open(path));
    EXPECT_EQ(drafts(), 0);
    store.close();
    EXPECT_EQ(drafts(), 0);   // the reader holds the file now, with no writer open

    // Replaced while the reader holds the old file open: the new one is read.
    ObjectStore other;
    const QString otherPath = folder.path(QStringLiteral("Other.sqlite"));
    ASSERT_STORED(other.open(otherPath));
    ASSERT_STORED(other.insert(first));
    other.close();
    ASSERT_EQ(::rename(QFile::encodeName(otherPath).constData(), QFile::encodeName(path).constData()), 0);
    EXPECT_EQ(drafts(), 1);
}

// Reads run on the reader's thread even when their result is waited for before
// that thread took them up, and a store closed while a read is in flight waits
// for it: the reader is never used from two threads, nor closed under a read.
TEST_F(StoreFixture, TheReaderIsOnlyUsedOnItsThreadAndOutlivesTheReadInFlight) {
    auto first = MetadataDraft::create(QStringLiteral("First"));
    ASSERT_STORED(store.insert(first));
    QSemaphore gate, started;
    auto busy = StoreReader::run(path, [&](const ObjectStore *reader) {
        started.release();
        gate.acquire();   // holds the reader until the helper below lets go
        return std::pair{QThread::currentThread(), reader ? reader->count<MetadataDraft>() : qsizetype(-1)};
    });
    started.acquire();
    auto queued = StoreReader::run(path, [](const ObjectStore *) { return QThread::currentThread(); });
    // Let the first read end a moment after this thread starts waiting (the
    // order of the two doesn't change what the test expects).
    std::thread opener([&gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        gate.release();
    });
    const QThread *readerThread = queued.result();
    EXPECT_NE(readerThread, QThread::currentThread());
    EXPECT_EQ(busy.result().first, readerThread);
    EXPECT_EQ(busy.result().second, 1);
    opener.join();

    // Closed while a read holds the reader: the close waits for it.
    busy = StoreReader::run(path, [&](const ObjectStore *reader) {
        started.release();
        gate.acquire();
        return std::pair{QThread::currentThread(), reader ? reader->count<MetadataDraft>() : qsizetype(-1)};
    });
    started.acquire();
    std::thread closer([&gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        gate.release();
    });
    store.close();
    EXPECT_TRUE(busy.isFinished());
    EXPECT_EQ(busy.result().second, 1);
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal")));
    closer.join();
}
