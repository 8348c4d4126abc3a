// The keyword research screen against a fake store host and a real store file.
// Set TOLVAREN_SCREENSHOT_DIR to keep the rendered screen (under xvfb-run with
// QT_QPA_PLATFORM=xcb to see it as a desktop draws it).
#include "support/Patience.h"
#include "support/Screenshot.h"
#include "search/views/KeywordResearchView.h"
#include "platform/LazyLibrary.h"

#include "search/KeywordRankScheduler.h"
#include "search/SearchKeys.h"
#include "search/views/AppCard.h"
#include "search/views/MetricTile.h"
#include "search/views/SavedKeywordList.h"
#include "search/views/SavedKeywordRow.h"
#include "search/KeywordTracking.h"
#include "ui/views/ElidingLabel.h"

#include "platform/Defaults.h"
#include "platform/OffThread.h"
#include "store/ObjectStore.h"
#include "support/AppPickerChecks.h"
#include "support/AwaitSync.h"
#include "support/FakeReachability.h"
#include "support/TestKeys.h"
#include "support/WorkerHold.h"
#include "support/FakeServer.h"
#include "support/FixedClock.h"
#include "support/Settle.h"
#include "support/Temp.h"
#include "ui/views/StatusLine.h"
#include "ui/views/ToggleSwitch.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QToolButton>
#include <QUrlQuery>

#include <mutex>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

const QDateTime kViewNow = QDateTime::currentDateTimeUtc();

QByteArray iconPng(const QColor &colour) {
    QImage image(100, 100, QImage::Format_ARGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::white);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(28, 28, 44, 44));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A store with habit-tracking apps: every search answers the same 50 apps.
class FakeAppStore {
public:
    FakeAppStore() {
        static const char *names[] = {"Habit Tracker: Daily Goals", "Streaks \u2014 Habit Builder", "Done: A Simple Habit Tracker",
                                      "Productive - Habit Tracker", "Daily Routine Planner", "Habitica: Gamified Tasks",
                                      "Loop Habit Tracker", "Fabulous: Daily Self Care", "Way of Life Journal", "Tally Counter"};
        static const char *sellers[] = {"Sunny Apps", "Crunchy Bagel", "Zeke Labs", "Apalon", "Planner Co", "HabitRPG", "Loop Ltd",
                                        "TheFab", "Way of Life ApS", "Tally Works"};
        QJsonArray items;
        for (int i = 0; i < 50; ++i) {
            const QString base = server.url().toString();
            items.append(QJsonObject{{"trackId", 1000 + i},
                                     {"trackName", QString::fromUtf8(names[i % 10]) + (i >= 10 ? QStringLiteral(" %1").arg(i) : QString())},
                                     {"sellerName", QString::fromUtf8(sellers[i % 10])},
                                     {"bundleId", i == 6 ? QStringLiteral("com.me.habit") : QStringLiteral("com.other.%1").arg(i)},
                                     {"averageUserRating", 3.6 + (i % 5) * 0.3},
                                     {"userRatingCount", 250000 / (i + 1)},
                                     {"price", i % 4 == 0 ? 2.99 : 0.0},
                                     {"artworkUrl100", base + QStringLiteral("/art/%1.png").arg(i % 10)},
                                     {"trackViewUrl", QStringLiteral("https://apps.example/app/id%1").arg(1000 + i)}});
        }
        body = QJsonDocument(QJsonObject{{"results", items}}).toJson(QJsonDocument::Compact);
        server.onHandler("GET", "/search", [this](const FakeServer::Request &request) {
            const auto term = QUrlQuery(QString::fromLatin1(request.query)).queryItemValue(QStringLiteral("term"), QUrl::FullyDecoded);
            auto response = FakeServer::json(body, failing || failingTerm(term) ? 503 : 200);
            response.delay = delay;
            // Gone offline: the connection drops before the body.
            if (offline) response.cutAfter = 0;
            if (answered++ >= answerFreely) response.gate = held;
            return response;
        });
        server.on("GET", iTunesSearchService::kHintsPath,
                  FakeServer::json(R"({"hints":[{"term":"habit tracker"},{"term":"habit tracker free"},{"term":"habit"}]})"));
        static const QColor colours[] = {QColor("#ff6b4a"), QColor("#3b82f6"), QColor("#10b981"), QColor("#a855f7"), QColor("#f59e0b"),
                                         QColor("#ef4444"), QColor("#14b8a6"), QColor("#ec4899"), QColor("#6366f1"), QColor("#84cc16")};
        for (int i = 0; i < 10; ++i) {
            FakeServer::Response art;
            art.body = iconPng(colours[i]);
            art.contentType = "image/png";
            server.on("GET", QStringLiteral("/art/%1.png").arg(i).toLatin1(), art);
        }
    }

    // Searches for this term fail.
    void failTerm(const QString &term) {
        std::lock_guard lock(mutex);
        failingTerms.insert(term);
    }
    // Every term answered again, and the network back.
    void answerEveryTerm() {
        std::lock_guard lock(mutex);
        failingTerms.clear();
        offline = false;
    }
    bool failingTerm(const QString &term) {
        std::lock_guard lock(mutex);
        return failingTerms.contains(term);
    }

    FakeServer server;
    QByteArray body;
    std::mutex mutex;
    QSet<QString> failingTerms;
    std::atomic<bool> failing{false};
    std::atomic<bool> offline{false};
    std::chrono::milliseconds delay{0};
    // Searches past the first `answerFreely` wait for `held` to open.
    std::atomic<int> answerFreely{1 << 30};
    std::atomic<int> answered{0};
    std::shared_ptr<FakeServer::Gate> held = std::make_shared<FakeServer::Gate>();
};

struct ViewFixture {
    ViewFixture() : defaults(folder.path(QStringLiteral("defaults.json"))), clock(kViewNow), scheduler(&defaults, nullptr, &clock, nullptr) {
        EXPECT_FALSE(store.open(folder.path(QStringLiteral("store.sqlite"))).has_value());
    }

    // `other`: a scheduler of the app's next run in place of this one.
    std::unique_ptr<KeywordResearchView> makeView(KeywordRankScheduler *other = nullptr) {
        KeywordResearchView::Options options;
        options.model.searchBase = fake.server.url();
        options.model.hintsBase = fake.server.url();
        options.model.ascBase = fake.server.url();
        options.model.aiEndpoint = AIEndpoint{QUrl(QStringLiteral("http://127.0.0.1:1/v1")), {}};
        options.model.suggestionDelay = 10ms;
        options.defaults = &defaults;
        options.scheduler = other ? other : &scheduler;
        options.clock = &clock;
        auto view = std::make_unique<KeywordResearchView>(&store, options);
        view->resize(1100, 900);
        // The saved keywords arrive from the store's reader thread.
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->isSavedListWhole(); }, patientMs));
        return view;
    }

    // A view's options whose searches reach nothing (no fake answers them).
    KeywordResearchView::Options offlineOptions() {
        KeywordResearchView::Options options;
        options.model.searchBase = QUrl(QStringLiteral("http://127.0.0.1:1"));
        options.model.hintsBase = options.model.searchBase;
        options.defaults = &defaults;
        options.scheduler = &scheduler;
        options.clock = &clock;
        return options;
    }

    void search(KeywordResearchView &view, const QString &term) {
        view.searchField()->setFocus();
        view.searchField()->clear();
        QTest::keyClicks(view.searchField(), term);
        QTest::keyClick(view.searchField(), Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !view.model().isLoading() && view.model().insight().has_value(); }, patientMs));
        QApplication::processEvents();
    }

    void saveKeyword(const QString &term, const QString &country, const QString &names = {}, qint64 minutesAgo = 60) {
        auto keyword = SavedKeyword::create(term, country, 40, 60, 3, 250, 4.4, {}, names.isEmpty() ? QStringList{} : names.split(QLatin1Char('|')));
        keyword.savedAt = kViewNow.addSecs(-minutesAgo * 60);
        ASSERT_FALSE(store.insert(keyword).has_value());
    }

    // `count` keywords "term 0" … in one write, as a large account holds them.
    void saveKeywords(int count) {
        QList<SavedKeyword> keywords;
        for (int i = 0; i < count; ++i) {
            keywords.append(SavedKeyword::create(QStringLiteral("term %1").arg(i), QStringLiteral("us"), 40, 60, 3, 250, 4.4, {}, {}));
            keywords.last().savedAt = kViewNow.addSecs(-i * 60);
        }
        ASSERT_FALSE(store.insert(keywords).has_value());
    }

    // `count` keywords of the tracked app, whose searches past the first `answeredFreely` wait.
    void trackKeywords(int count, int answeredFreely) {
        saveKeywords(count);
        defaults.setValue(QStringLiteral("Tolvaren.TrackedBundleID"), QStringLiteral("com.me.habit"));
        fake.answerFreely = answeredFreely;
    }

    void snapshot(const QString &term, const QString &country, int position, qint64 hoursAgo) {
        auto s = KeywordRankSnapshot::create(term, country, QStringLiteral("com.me.habit"), position, 50);
        s.capturedAt = kViewNow.addSecs(-hoursAgo * 3600);
        ASSERT_FALSE(store.insert(s).has_value());
    }

    TempFolder folder;
    Defaults defaults;
    FixedClock clock;
    ObjectStore store;
    FakeAppStore fake;
    KeywordRankScheduler scheduler;
};

QImage capture(QWidget &widget, const QString &name) { return Screenshot::capture(widget, name); }

using Screenshot::colourCount;

// The error and loading cards are made the first time they show.
bool shown(const QWidget *card) { return card && card->isVisible(); }

}

TEST(KeywordResearchView, ShowsEmptyLoadingResultAndErrorStates) {
    ViewFixture f;
    f.fake.delay = 200ms;
    auto view = f.makeView();
    view->show();
    EXPECT_TRUE(view->emptyCard()->isVisible());
    EXPECT_FALSE(shown(view->loadingCard()));
    EXPECT_FALSE(shown(view->errorCard()));
    EXPECT_FALSE(view->trackingCard()->isVisible());   // nothing saved yet
    EXPECT_FALSE(view->savedCard()->isVisible());
    EXPECT_FALSE(view->searchButton()->isEnabled());

    QTest::keyClicks(view->searchField(), QStringLiteral("   "));
    EXPECT_FALSE(view->searchButton()->isEnabled());
    view->searchField()->clear();
    QTest::keyClicks(view->searchField(), QStringLiteral("habit tracker"));
    EXPECT_TRUE(view->searchButton()->isEnabled());
    QTest::mouseClick(view->searchButton(), Qt::LeftButton);
    EXPECT_TRUE(shown(view->loadingCard()));
    EXPECT_FALSE(view->emptyCard()->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->resultArea()->isVisible(); }, patientMs));

    const auto tiles = view->metricTexts();
    ASSERT_EQ(tiles.size(), 5);
    const auto &insight = *view->model().insight();
    EXPECT_EQ(tiles[0], QStringLiteral("POPULARITY|%1|%2").arg(insight.popularity()).arg(popularityCaption(insight.popularity())));
    EXPECT_EQ(tiles[1], QStringLiteral("DIFFICULTY|%1|%2").arg(insight.difficulty()).arg(difficultyVerdict(insight.difficulty())));
    EXPECT_EQ(tiles[2], QStringLiteral("OPPORTUNITY|%1|Inverse of difficulty").arg(100 - insight.difficulty()));
    EXPECT_TRUE(tiles[4].startsWith(QStringLiteral("AVG RATING|")));
    EXPECT_FALSE(view->relatedChips().isEmpty());
    EXPECT_EQ(view->relatedChips(), [&] {
        QStringList terms;
        for (const auto &r : insight.relatedTerms) terms.append(r.term);
        return terms;
    }());
    EXPECT_EQ(view->findChildren<AppCard *>().size(), 24);
    EXPECT_FALSE(view->translateButton()->isEnabled());   // a US search needs no translation

    // A failed search shows its message above the result it keeps.
    f.fake.failing = true;
    QTest::keyClick(view->searchField(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(view->errorCard()); }, patientMs));
    EXPECT_TRUE(view->resultArea()->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->errorCard()->geometry().bottom() < view->resultArea()->y(); }, patientMs));
}

TEST(KeywordResearchView, SavesAndRemovesKeywordsPerCountry) {
    ViewFixture f;
    auto view = f.makeView();
    view->show();
    f.search(*view, QStringLiteral("Habit Tracker"));
    ASSERT_NE(view->saveButton(), nullptr);
    EXPECT_EQ(view->saveButton()->text(), QStringLiteral("Save keyword"));

    QTest::mouseClick(view->saveButton(), Qt::LeftButton);
    const auto saved = f.store.fetch<SavedKeyword>();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].compositeKey, QStringLiteral("habit tracker|us"));
    EXPECT_EQ(saved[0].term, QStringLiteral("Habit Tracker"));
    EXPECT_EQ(saved[0].difficulty, view->model().insight()->difficulty());
    EXPECT_EQ(saved[0].topAppNames().size(), 5);
    EXPECT_EQ(view->saveButton()->text(), QStringLiteral("Saved \u00B7 remove"));
    EXPECT_TRUE(view->trackingCard()->isVisible());
    EXPECT_EQ(view->savedRows().size(), 1);

    // Another storefront: not saved there, but tracked in the US.
    view->countryPicker()->setCurrentIndex(1);   // UK
    EXPECT_EQ(view->model().country(), QStringLiteral("gb"));
    EXPECT_EQ(view->saveButton()->text(), QStringLiteral("Save keyword"));
    EXPECT_EQ(view->alsoTrackedLabel()->text(), QStringLiteral("Also tracked in US"));
    QTest::mouseClick(view->saveButton(), Qt::LeftButton);
    EXPECT_EQ(f.store.fetch<SavedKeyword>().size(), 2);
    EXPECT_EQ(view->savedRows().size(), 2);

    // Removing keeps the snapshots.
    f.snapshot(QStringLiteral("Habit Tracker"), QStringLiteral("gb"), 4, 2);
    QTest::mouseClick(view->saveButton(), Qt::LeftButton);
    EXPECT_EQ(f.store.fetch<SavedKeyword>().size(), 1);
    EXPECT_EQ(f.store.fetch<KeywordRankSnapshot>().size(), 1);
    EXPECT_EQ(view->saveButton()->text(), QStringLiteral("Save keyword"));
}

TEST(KeywordResearchView, TrackedAppRowWritesTheKeyOnlyOnItsActions) {
    ViewFixture f;
    f.saveKeyword(QStringLiteral("habit"), QStringLiteral("us"));
    f.defaults.setValue(QStringLiteral("Tolvaren.TrackedBundleID"), QStringLiteral("com.me.old"));
    auto view = f.makeView();
    view->show();
    EXPECT_EQ(view->bundleField()->text(), QStringLiteral("com.me.old"));
    EXPECT_FALSE(view->appMenuButton()->isVisible());   // no apps without credentials

    view->bundleField()->setText(QStringLiteral("  \t "));
    EXPECT_FALSE(view->refreshButton()->isEnabled());
    EXPECT_EQ(f.defaults.stringValue(QStringLiteral("Tolvaren.TrackedBundleID")), QStringLiteral("com.me.old"));
    QTest::keyClick(view->bundleField(), Qt::Key_Return);
    EXPECT_EQ(f.defaults.stringValue(QStringLiteral("Tolvaren.TrackedBundleID")), QString());

    view->bundleField()->clear();
    QTest::keyClicks(view->bundleField(), QStringLiteral("  com.me.habit "));
    EXPECT_TRUE(view->refreshButton()->isEnabled());
    QTest::keyClick(view->bundleField(), Qt::Key_Return);
    EXPECT_EQ(f.defaults.stringValue(QStringLiteral("Tolvaren.TrackedBundleID")), QStringLiteral("com.me.habit"));
    EXPECT_EQ(view->bundleField()->text(), QStringLiteral("  com.me.habit "));

    view->chooseApp(ASCApp{QStringLiteral("1"), QStringLiteral("Habit"), QStringLiteral(" com.me.Habit"), {}, {}});
    EXPECT_EQ(f.defaults.stringValue(QStringLiteral("Tolvaren.TrackedBundleID")), QStringLiteral(" com.me.Habit"));

    // The refresh stores the trimmed draft, then ranks the saved keyword.
    view->bundleField()->setText(QStringLiteral("com.me.habit "));
    QTest::mouseClick(view->refreshButton(), Qt::LeftButton);
    EXPECT_EQ(f.defaults.stringValue(QStringLiteral("Tolvaren.TrackedBundleID")), QStringLiteral("com.me.habit"));
    EXPECT_EQ(view->refreshButton()->text(), QStringLiteral("Refreshing\u2026"));
    EXPECT_FALSE(view->refreshButton()->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->model().isRefreshingRanks(); }, patientMs));
    EXPECT_EQ(view->model().rankRefreshStatus(), QStringLiteral("Done. Ranked in 1 keyword."));
    EXPECT_EQ(view->refreshButton()->text(), QStringLiteral("Refresh ranks now"));
    ASSERT_EQ(view->savedRows().size(), 1);
    EXPECT_EQ(f.store.fetch<KeywordRankSnapshot>().size(), 1);
}

// "Pick from your App Store Connect apps" with a large account: the shared
// list of apps, which picks the tracked bundle ID from the keyboard.
TEST(KeywordResearchView, TheAppListOfALargeAccountScrollsTakesTypingAndFitsTheSmallestWindow) {
    ViewFixture f;
    f.saveKeyword(QStringLiteral("habit"), QStringLiteral("us"));
    f.fake.server.on("GET", "/v1/apps", FakeServer::json(AppPickerChecks::appsBody()));
    auto view = f.makeView();
    view->resize(AppPickerChecks::smallestWindow);
    view->show();
    const ASCCredentials credentials{QStringLiteral("issuer"), QStringLiteral("KEY123"), QString::fromLatin1(TestKeys::generateP256().pkcs8Pem), {}};
    awaitSync(view->model().loadApps(credentials));
    ASSERT_EQ(view->model().ascApps().size(), AppPickerChecks::largeAccount);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->appMenuButton()->isVisible(); }, patientMs));

    AppPickerChecks::expectLargeListTakesTypingAndEnter(
        *view, *view->appMenuButton(), [&] { return view->appPicker(); },
        {AppPickerChecks::largeAccount, QStringLiteral("App 001 \u00B7 com.example.app1"), QStringLiteral("app 21"), 10,
         QStringLiteral("App 210 \u00B7 com.example.app210"), QStringLiteral("keyword-research-app-list")});
    EXPECT_EQ(view->bundleField()->text(), QStringLiteral("com.example.app211"));
    EXPECT_EQ(f.defaults.stringValue(QStringLiteral("Tolvaren.TrackedBundleID")), QStringLiteral("com.example.app211"));
}

TEST(KeywordResearchView, SavedRowsShowTheirRankHistory) {
    ViewFixture f;
    f.saveKeyword(QStringLiteral("habit"), QStringLiteral("us"), QStringLiteral("Streaks|Done|Loop|Tally"), 10);
    f.saveKeyword(QStringLiteral("routine"), QStringLiteral("gb"), QStringLiteral("Fabulous"), 20);
    f.saveKeyword(QStringLiteral("journal"), QStringLiteral("us"), {}, 30);
    for (int day = 20; day >= 1; --day) f.snapshot(QStringLiteral("habit"), QStringLiteral("us"), day == 1 ? 3 : 30 - day, day * 24);
    f.snapshot(QStringLiteral("routine"), QStringLiteral("gb"), 0, 5);

    auto view = f.makeView();
    view->show();
    auto rows = view->savedRows();
    ASSERT_EQ(rows.size(), 3);
    for (auto *row : rows) {   // no tracked app: no ranks
        EXPECT_EQ(row->historyButton(), nullptr);
        EXPECT_EQ(row->sparkline(), nullptr);
    }
    f.defaults.setValue(QStringLiteral("Tolvaren.TrackedBundleID"), QStringLiteral("com.me.habit"));
    // The histories are read on a worker thread; the rows follow when they arrive.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        rows = view->savedRows();
        return rows.size() == 3 && rows[0]->sparkline() != nullptr;
    }, patientMs));
    EXPECT_EQ(rows[0]->entry().term, QStringLiteral("habit"));   // newest first
    ASSERT_NE(rows[0]->historyButton(), nullptr);
    ASSERT_NE(rows[0]->sparkline(), nullptr);
    EXPECT_EQ(rows[0]->sparkline()->points().size(), 14);
    EXPECT_EQ(rows[1]->historyButton(), nullptr);   // one snapshot: a rank, no trend
    EXPECT_EQ(rows[1]->sparkline(), nullptr);
    auto texts = [](QWidget *w) {
        QStringList list;
        for (auto *label : w->findChildren<QLabel *>()) list.append(label->text());
        return list;
    };
    EXPECT_TRUE(texts(rows[0]).contains(QStringLiteral("#3")));
    EXPECT_TRUE(texts(rows[0]).contains(QStringLiteral("Streaks \u00B7 Done \u00B7 Loop")));
    EXPECT_TRUE(texts(rows[1]).contains(QStringLiteral("\u2014")));
    EXPECT_TRUE(texts(rows[2]).contains(QStringLiteral("Diff 40")));

    rows[0]->toggleHistory();
    ASSERT_TRUE(rows[0]->showsHistory());
    auto *popover = rows[0]->findChild<RankHistoryPopover *>();
    ASSERT_NE(popover, nullptr);
    EXPECT_TRUE(texts(popover).contains(QStringLiteral("14 snapshots")));
    // The chart comes from the chart library, opened when the first chart is shown.
    ASSERT_NE(popover->chart(), nullptr);
    EXPECT_TRUE(popover->chart()->inherits("QGraphicsView")) << popover->chart()->metaObject()->className();
    EXPECT_TRUE(LazyLibrary::isLoaded(QStringLiteral("search_charts")));
    EXPECT_TRUE(texts(popover).contains(QStringLiteral("Up 13")));   // #16 fourteen days ago → #3 now
    capture(*popover, QStringLiteral("keyword-rank-history"));
    rows[0]->toggleHistory();

    // Re-running a search uses the screen's country, not the keyword's.
    view->countryPicker()->setCurrentIndex(4);   // DE
    QTest::mouseClick(rows[1]->rerunButton(), Qt::LeftButton);
    EXPECT_EQ(view->model().seed(), QStringLiteral("routine"));
    auto searches = [&] {
        QList<FakeServer::Request> found;
        for (const auto &r : f.fake.server.requests()) {
            if (r.path == "/search") found.append(r);
        }
        return found;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !searches().isEmpty(); }, patientMs));
    EXPECT_EQ(searches().first().query, "term=routine&country=de&entity=software&limit=50");
}

TEST(KeywordResearchView, MultiCountrySheetSavesTheNewStorefronts) {
    ViewFixture f;
    auto view = f.makeView();
    view->show();
    f.search(*view, QStringLiteral("habit tracker"));
    f.saveKeyword(QStringLiteral("Habit Tracker"), QStringLiteral("de"));
    // A change of the store reaches the screen from the reader thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isSavedListWhole() && view->savedRows().size() == 1; }, patientMs));
    QTest::mouseClick(view->multiCountryButton(), Qt::LeftButton);
    auto *sheet = view->multiCountrySheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(view->multiCountryState().selection.size(), 32);
    EXPECT_EQ(sheet->countText(), QStringLiteral("32 selected"));
    EXPECT_TRUE(sheet->isMarkedSaved(QStringLiteral("de")));
    EXPECT_FALSE(sheet->isMarkedSaved(QStringLiteral("us")));
    capture(*sheet, QStringLiteral("keyword-multi-country"));

    sheet->clearSelection();
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    EXPECT_EQ(sheet->saveButton()->text(), QStringLiteral("Save to 0 countries"));
    sheet->toggle(QStringLiteral("jp"));
    EXPECT_EQ(sheet->saveButton()->text(), QStringLiteral("Save to 1 country"));
    sheet->toggle(QStringLiteral("de"));
    sheet->closeDelay = 50ms;
    sheet->save();
    // The save is written on a worker: the sheet waits for it, its buttons off.
    EXPECT_EQ(sheet->saveButton()->text(), QStringLiteral("Saving\u2026"));
    EXPECT_FALSE(sheet->cancelButton()->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->multiCountrySheet() == nullptr; }, patientMs));
    EXPECT_FALSE(view->multiCountryState().isSaving);
    EXPECT_EQ(f.store.fetch<SavedKeyword>().size(), 2);
    EXPECT_EQ(view->multiCountryState().status, QStringLiteral("Added 1 new country, skipped 1 already saved."));
    auto *line = view->findChild<StatusLine *>();
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible());   // the result stays in view
    EXPECT_EQ(line->text(), QStringLiteral("Added 1 new country, skipped 1 already saved."));
}

// The sheet's save runs on a worker: the window goes on turning meanwhile, the
// saved list shows the new storefronts once they are written, and leaving the
// screen in the middle of the write loses none of them.
TEST(KeywordResearchView, ASaveToManyCountriesIsWrittenOffTheWindowAndOutlivesTheScreen) {
    for (const bool leave : {false, true}) {
        SCOPED_TRACE(leave ? "the screen closes during the write" : "the screen stays");
        ViewFixture f;
        f.saveKeywords(40);
        auto view = f.makeView();
        view->show();
        f.search(*view, QStringLiteral("habit tracker"));
        QTest::mouseClick(view->multiCountryButton(), Qt::LeftButton);
        QPointer<MultiCountrySheet> sheet = view->multiCountrySheet();
        ASSERT_NE(sheet, nullptr);
        sheet->clearSelection();
        for (const auto *code : {"jp", "de", "br"}) sheet->toggle(QString::fromLatin1(code));
        sheet->closeDelay = 10ms;

        OffThreadHold hold(WorkerHold::Release::byTest, KeywordTracking::savingInCountriesJob);
        sheet->save();
        ASSERT_TRUE(hold.reached());
        EXPECT_TRUE(hold.ranOnWorker());
        EXPECT_EQ(f.store.count(Query<SavedKeyword>()), 40);   // held before its first look-up
        EXPECT_EQ(sheet->saveButton()->text(), QStringLiteral("Saving\u2026"));
        EXPECT_FALSE(sheet->cancelButton()->isEnabled());
        if (leave) view.reset();
        hold.release();

        const auto terms = [&](const QString &term) {
            QStringList countries;
            for (const auto &keyword : f.store.fetch(Query<SavedKeyword>().where(&SavedKeyword::term, term))) countries.append(keyword.country);
            std::sort(countries.begin(), countries.end());
            return countries;
        };
        ASSERT_TRUE(QTest::qWaitFor([&] { return terms(QStringLiteral("habit tracker")).size() == 3; }, patientMs));
        EXPECT_EQ(terms(QStringLiteral("habit tracker")), (QStringList{"br", "de", "jp"}));
        EXPECT_EQ(f.store.count(Query<SavedKeyword>()), 43);
        if (leave) {
            EXPECT_TRUE(sheet.isNull());
            continue;
        }
        // The list shows them once they are kept, newest first: in descending code order.
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.isNull() && view->isSavedListWhole() && view->savedList()->count() == 43; }, patientMs));
        const auto rows = view->savedRows();
        ASSERT_GE(rows.size(), 4);
        QStringList shown;
        for (auto *row : rows.mid(0, 4)) shown.append(row->entry().term + QLatin1Char('|') + row->entry().country);
        EXPECT_EQ(shown, (QStringList{"habit tracker|jp", "habit tracker|de", "habit tracker|br", "term 0|us"}));
        EXPECT_EQ(view->multiCountryState().status, QStringLiteral("Added 3 new countries."));
        EXPECT_EQ(view->saveButton()->text(), QStringLiteral("Save keyword"));   // not saved for the search's own storefront
        EXPECT_EQ(view->alsoTrackedLabel()->fullText(), QStringLiteral("Also tracked in JP, DE, BR"));
    }
}

// A term with no place to wrap is cut in the sheet's subtitle (whole in its
// tooltip), so the sheet stays as narrow as it was made.
TEST(KeywordResearchView, ALongTermKeepsTheCountrySheetWithinItsWidth) {
    ViewFixture f;
    auto view = f.makeView();
    view->show();
    const QString term = QStringLiteral("habittracker").repeated(25);
    f.search(*view, term);
    QTest::mouseClick(view->multiCountryButton(), Qt::LeftButton);
    QPointer<MultiCountrySheet> sheet = view->multiCountrySheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_LE(sheet->minimumSizeHint().width(), 720);
    bool whole = false;
    for (const auto *label : sheet->findChildren<QLabel *>()) whole = whole || label->toolTip() == term;
    EXPECT_TRUE(whole);
    sheet->reject();
}

TEST(KeywordResearchView, AutoRefreshRowFollowsTheScheduler) {
    ViewFixture f;
    f.saveKeyword(QStringLiteral("habit"), QStringLiteral("us"));
    auto view = f.makeView();
    view->show();
    EXPECT_TRUE(view->autoRefreshSwitch()->isChecked());
    EXPECT_EQ(view->lastRunLabel()->text(), QStringLiteral("Hasn't run yet"));
    QTest::mouseClick(view->autoRefreshSwitch(), Qt::LeftButton);
    EXPECT_FALSE(f.scheduler.autoRefresh());
    EXPECT_EQ(f.scheduler.activity(), nullptr);
    QTest::mouseClick(view->autoRefreshSwitch(), Qt::LeftButton);
    EXPECT_TRUE(f.scheduler.autoRefresh());
    EXPECT_NE(f.scheduler.activity(), nullptr);

    f.defaults.setDate(QStringLiteral("Tolvaren.Rank.LastRunAt"), kViewNow.addDays(-1));
    f.defaults.setValue(QStringLiteral("Tolvaren.Rank.LastChangeCount"), 1);
    Q_EMIT f.scheduler.passFinished(1);
    EXPECT_EQ(view->lastRunLabel()->text(), QStringLiteral("Last run yesterday \u00B7 1 change"));

    // A pass that reached no store answer says so beside the last recorded run.
    f.defaults.setValue(QStringLiteral("Tolvaren.TrackedBundleID"), QStringLiteral("com.me.habit"));
    f.fake.failing = true;
    f.scheduler.setContainer(&f.store);
    f.scheduler.setSearchHosts(f.fake.server.url(), f.fake.server.url());
    EXPECT_EQ(QCoro::waitFor(f.scheduler.refresh()), 0);
    EXPECT_EQ(view->lastRunLabel()->text(), QStringLiteral("Last run yesterday \u00B7 1 change \u00B7 latest attempt failed"));
    EXPECT_EQ(view->lastRunLabel()->toolTip(), QStringLiteral("The App Store's search failed for every keyword."));
}

TEST(KeywordResearchView, RendersWithASeededStore) {
    ViewFixture f;
    f.defaults.setValue(QStringLiteral("Tolvaren.TrackedBundleID"), QStringLiteral("com.me.habit"));
    f.defaults.setDate(QStringLiteral("Tolvaren.Rank.LastRunAt"), kViewNow.addSecs(-3 * 3600));
    f.defaults.setValue(QStringLiteral("Tolvaren.Rank.LastChangeCount"), 2);
    f.saveKeyword(QStringLiteral("habit tracker"), QStringLiteral("us"), QStringLiteral("Streaks|Done|Loop Habit Tracker"), 5);
    f.saveKeyword(QStringLiteral("daily routine"), QStringLiteral("gb"), QStringLiteral("Fabulous|Routinery"), 2 * 24 * 60);
    f.saveKeyword(QStringLiteral("streak counter"), QStringLiteral("us"), QStringLiteral("Tally"), 6 * 24 * 60);
    const int habit[] = {18, 15, 14, 12, 9, 8, 7};
    for (int i = 0; i < 7; ++i) f.snapshot(QStringLiteral("habit tracker"), QStringLiteral("us"), habit[i], (7 - i) * 24);
    const int routine[] = {0, 44, 38, 41, 29};
    for (int i = 0; i < 5; ++i) f.snapshot(QStringLiteral("daily routine"), QStringLiteral("gb"), routine[i], (5 - i) * 24);
    f.snapshot(QStringLiteral("streak counter"), QStringLiteral("us"), 0, 24);

    auto view = f.makeView();
    view->resize(1200, 2100);
    view->show();
    f.search(*view, QStringLiteral("habit tracker"));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto rows = view->savedRows();
        return rows.size() == 3 && rows[0]->sparkline() != nullptr;
    }, patientMs));
    const auto image = capture(*view, QStringLiteral("keyword-research"));
    EXPECT_GT(colourCount(image), 200);
    EXPECT_EQ(view->savedRows().size(), 3);
    EXPECT_EQ(view->suggestionChips(), (QStringList{"habit tracker", "habit tracker free", "habit"}));
}

TEST(KeywordResearchView, AManualRefreshOutlivesTheScreen) {
    ViewFixture f;
    f.saveKeyword(QStringLiteral("habit"), QStringLiteral("us"));
    f.fake.delay = 200ms;
    auto view = f.makeView();
    view->show();
    view->bundleField()->setText(QStringLiteral("com.me.habit"));
    QTest::mouseClick(view->refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(view->model().isRefreshingRanks());
    view.reset();   // the user leaves the tool
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.store.fetch<KeywordRankSnapshot>().size() == 1; }, patientMs));
    EXPECT_EQ(f.store.fetch<KeywordRankSnapshot>().value(0).position, 7);
}

TEST(KeywordResearchView, AppCardsAndTilesFollowTheirRules) {
    AppResult free;
    free.trackName = QStringLiteral("Streaks");
    free.averageRating = 4;
    AppResult paid = free;
    paid.price = 0.99;
    paid.appStoreURL = QUrl(QStringLiteral("https://apps.example/app/id1"));
    EXPECT_EQ(AppCard::priceText(0), QStringLiteral("Free"));
    EXPECT_EQ(AppCard::priceText(0.99), QStringLiteral("$0.99"));
    EXPECT_EQ(AppCard::priceText(12.5), QStringLiteral("$12.50"));

    AppCard freeCard(free, nullptr);
    AppCard paidCard(paid, nullptr);
    EXPECT_TRUE(freeCard.menuActions().isEmpty());
    ASSERT_EQ(paidCard.menuActions().size(), 1);
    EXPECT_EQ(paidCard.menuActions().first()->text(), QStringLiteral("Open in App Store"));
    QStringList texts;
    for (auto *label : freeCard.findChildren<QLabel *>()) texts.append(label->text());
    EXPECT_TRUE(texts.contains(QStringLiteral("4.0")));
    EXPECT_TRUE(texts.contains(QStringLiteral("(0)")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Free")));

    // A long name wraps onto two lines at most, the second cut with "…" and
    // the whole name in the tooltip; a short one keeps its one line.
    AppResult wordy = free;
    wordy.trackName = QStringLiteral("Habit Tracker: Daily Goals, Routines, Streaks and Reminders for a Better You, Every Single Day");
    AppCard wordyCard(wordy, nullptr);
    for (AppCard *card : {&freeCard, &wordyCard}) {
        card->resize(300, 200);
        card->show();
    }
    QApplication::processEvents();
    auto *shortName = freeCard.findChild<ElidingLabel *>();
    auto *longName = wordyCard.findChild<ElidingLabel *>();
    ASSERT_TRUE(shortName && longName);
    EXPECT_EQ(shortName->text(), free.trackName);
    const QStringList lines = longName->text().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2) << longName->text().toStdString();
    EXPECT_TRUE(wordy.trackName.startsWith(lines[0] + QLatin1Char(' '))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << lines[1].toStdString();
    EXPECT_EQ(longName->toolTip(), wordy.trackName);
    EXPECT_GE(longName->height(), 2 * longName->fontMetrics().lineSpacing());

    MetricTile oneLine(QStringLiteral("Opportunity"), QStringLiteral("25"), Qt::green, QStringLiteral("Inverse of difficulty"));
    MetricTile twoLines(QStringLiteral("Title hits"), QStringLiteral("20"), Qt::red,
                        QStringLiteral("Top apps using the term in their name, a caption long enough to need a second line"));
    oneLine.setFixedWidth(180);
    twoLines.setFixedWidth(180);
    EXPECT_EQ(oneLine.sizeHint().height(), twoLines.sizeHint().height());
    EXPECT_EQ(oneLine.label(), QStringLiteral("OPPORTUNITY"));
}

TEST(KeywordResearchView, ARunningRefreshShowsItsProgressAndCanBeStoppedFromAnyVisit) {
    ViewFixture f;
    f.trackKeywords(300, 3);   // the fourth search waits
    auto view = f.makeView();
    view->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isSavedListWhole(); }, patientMs));
    // Rows exist for what can be seen, not for all 300.
    ASSERT_FALSE(view->savedRows().isEmpty());
    EXPECT_LT(view->savedRows().size(), 300);
    EXPECT_EQ(view->savedRows().first()->entry().term, QStringLiteral("term 0"));
    EXPECT_FALSE(view->stopButton()->isVisible());
    // The buttons keep their places whatever the status line says.
    const auto places = [](KeywordResearchView &screen) {
        QApplication::processEvents();
        return std::pair{QRect(screen.refreshButton()->mapTo(&screen, QPoint()), screen.refreshButton()->size()),
                         QRect(screen.stopButton()->mapTo(&screen, QPoint()), screen.stopButton()->size())};
    };
    const auto idle = places(*view);
    QTest::mouseClick(view->refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->rankStatusLabel()->text() == QStringLiteral("Checked 3 of 300"); }, patientMs))
        << view->rankStatusLabel()->text().toStdString();
    EXPECT_EQ(places(*view), idle);

    // The user leaves the tool and comes back while the pass runs: the screen shows the pass.
    view.reset();
    view = f.makeView();
    view->show();
    EXPECT_EQ(view->refreshButton()->text(), QStringLiteral("Refreshing\u2026"));
    EXPECT_FALSE(view->refreshButton()->isEnabled());
    EXPECT_TRUE(view->stopButton()->isVisible());
    EXPECT_EQ(view->rankStatusLabel()->text(), QStringLiteral("Checked 3 of 300"));
    EXPECT_TRUE(view->rankStatusLabel()->isVisible());
    capture(*view, QStringLiteral("keyword-refresh-running"));

    // Stop ends it at once, with the three ranks it measured.
    const int asked = f.fake.answered;
    QTest::mouseClick(view->stopButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.scheduler.isRefreshing(); }, patientMs));
    QApplication::processEvents();
    EXPECT_EQ(view->rankStatusLabel()->text(), QStringLiteral("Stopped after 3 of 300 keywords. Ranked in 3 keywords."));
    EXPECT_EQ(places(*view), idle);
    EXPECT_EQ(view->refreshButton()->text(), QStringLiteral("Refresh ranks now"));
    EXPECT_TRUE(view->refreshButton()->isEnabled());
    EXPECT_FALSE(view->stopButton()->isVisible());
    EXPECT_EQ(f.store.fetch<KeywordRankSnapshot>().size(), 3);
    EXPECT_EQ(int(f.fake.answered), asked);   // nothing asked after the stop
    f.fake.held->open();
}

// From the keyboard at the smallest window: the pressed "Refresh ranks now"
// hands the focus to Stop beside it (not on down the page, to the daily switch,
// where Space would turn the daily refresh off), Stop hands it back when the
// pass ends, and the page keeps its place throughout.
TEST(KeywordResearchView, RefreshAndStopHandTheFocusToEachOtherAndThePageStays) {
    ViewFixture f;
    f.trackKeywords(40, 1);   // the second search waits
    auto view = f.makeView();
    view->resize(720, 600);   // the detail column of the smallest window
    view->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isSavedListWhole(); }, patientMs));
    auto *page = view->findChild<QScrollArea *>();
    ASSERT_NE(page, nullptr);
    QApplication::processEvents();
    // The page scrolled so that the tracking card's row stands at the top.
    page->verticalScrollBar()->setValue(view->refreshButton()->mapTo(page->widget(), QPoint()).y() - 8);
    view->refreshButton()->setFocus();
    const int place = page->verticalScrollBar()->value();
    ASSERT_GT(place, 0);   // the page is scrolled: a move would show

    QTest::keyClick(view->refreshButton(), Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.fake.held->waiting() == 1; }, patientMs));
    settleEvents();
    EXPECT_FALSE(view->refreshButton()->isEnabled());
    EXPECT_EQ(view->window()->focusWidget(), view->stopButton());
    EXPECT_EQ(page->verticalScrollBar()->value(), place);

    QTest::keyClick(view->window()->focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.scheduler.isRefreshing(); }, patientMs));
    settleEvents();
    EXPECT_TRUE(f.scheduler.autoRefresh());
    EXPECT_TRUE(view->autoRefreshSwitch()->isChecked());
    EXPECT_EQ(view->window()->focusWidget(), view->refreshButton());
    EXPECT_EQ(page->verticalScrollBar()->value(), place);
    f.fake.held->open();
}

TEST(KeywordResearchView, AFailureTakesThePlaceOfThePrompts) {
    ViewFixture f;
    f.fake.failing = true;
    auto view = f.makeView();
    view->show();
    f.fake.server.on("GET", iTunesSearchService::kHintsPath, FakeServer::json("{}", 503));
    view->searchField()->setFocus();
    QTest::keyClicks(view->searchField(), QStringLiteral("habit"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(view->suggestionMessageLabel()); }, patientMs));
    EXPECT_EQ(view->suggestionMessageLabel()->text(), KeywordResearchModel::kSuggestionsUnreachable);
    QTest::keyClick(view->searchField(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(view->errorCard()); }, patientMs));
    EXPECT_FALSE(view->emptyCard()->isVisible());
}

TEST(KeywordResearchView, ALongAlsoTrackedLineNeverWidensThePage) {
    ViewFixture f;
    auto view = f.makeView();
    view->resize(960, 600);
    view->show();
    f.search(*view, QStringLiteral("habit tracker"));
    QList<SavedKeyword> everywhere;
    for (const auto &row : KeywordTracking::storefrontCountries())
        everywhere.append(SavedKeyword::create(QStringLiteral("habit tracker"), row.code, 40, 60, 3, 250, 4.4, {}, {}));
    ASSERT_FALSE(f.store.insert(everywhere).has_value());
    auto *label = view->alsoTrackedLabel();
    // The other 31 storefronts, once the store's change has come from the reader thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return label->fullText().count(QLatin1Char(',')) == 30; }, patientMs)) << label->fullText().toStdString();
    QApplication::processEvents();
    EXPECT_LE(view->minimumSizeHint().width(), 960);
    EXPECT_LE(view->resultArea()->width(), 960);
    EXPECT_TRUE(view->multiCountryButton()->isVisible());
    EXPECT_LE(view->multiCountryButton()->mapTo(view.get(), QPoint(view->multiCountryButton()->width(), 0)).x(), 960);
}

TEST(SavedKeywordRow, TheHistoryPopoverStaysOnTheScreen) {
    const QRect screen(0, 0, 1200, 780);
    const QSize popover(460, 360);
    struct Case {
        const char *name;
        QPoint anchor;   // the button's bottom centre
        QPoint expected;
    };
    const Case cases[] = {
        {"room below", {600, 200}, {370, 206}},
        {"a lower row opens above its button", {600, 700}, {370, 700 - 24 - 6 - 360}},
        {"near the right edge", {1190, 200}, {740, 206}},
        {"near the left edge", {10, 200}, {0, 206}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint top = SavedKeywordRow::placePopover(popover, c.anchor, 24, screen);
        EXPECT_EQ(top, c.expected);
        EXPECT_TRUE(screen.contains(QRect(top, popover)));
    }
}

TEST(KeywordResearchView, ALongSavedListMakesRowsAsTheyComeIntoView) {
    ViewFixture f;
    f.saveKeywords(300);
    auto view = f.makeView();
    view->resize(960, 600);
    view->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isSavedListWhole(); }, patientMs));
    auto *page = view->findChild<QScrollArea *>();
    ASSERT_NE(page, nullptr);
    const auto made = view->savedRows().size();
    EXPECT_LT(made, 60);

    // To the bottom of the page: the last keywords get rows, in their places; far ones go.
    page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto rows = view->savedRows();
        return !rows.isEmpty() && rows.last()->entry().term == QStringLiteral("term 299");
    }, patientMs));
    const auto rows = view->savedRows();
    EXPECT_LT(rows.size(), 60);
    EXPECT_TRUE(rows.last()->isVisible());
    EXPECT_EQ(rows.last()->geometry().bottom() + 1, rows.last()->parentWidget()->height());
    for (qsizetype i = 1; i < rows.size(); ++i) EXPECT_LE(rows[i - 1]->geometry().bottom(), rows[i]->geometry().top());
}

TEST(KeywordResearchView, RankTimesCountFromTheirMeasurementAgainstNow) {
    ViewFixture f;
    f.saveKeyword(QStringLiteral("habit"), QStringLiteral("us"), {}, 10);
    f.snapshot(QStringLiteral("habit"), QStringLiteral("us"), 9, 48);
    f.snapshot(QStringLiteral("habit"), QStringLiteral("us"), 8, 24);
    f.defaults.setValue(QStringLiteral("Tolvaren.TrackedBundleID"), QStringLiteral("com.me.habit"));
    auto view = f.makeView();
    view->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isSavedListWhole() && !view->savedRows().isEmpty() && view->savedRows()[0]->historyButton(); },
                                patientMs));
    EXPECT_EQ(view->savedRows()[0]->ageText(), QStringLiteral("10 minutes ago"));

    // A rank measured a minute after the list was built, looked at 27 s later.
    f.clock.advance(87);
    auto measured = KeywordRankSnapshot::create(QStringLiteral("habit"), QStringLiteral("us"), QStringLiteral("com.me.habit"), 5, 50);
    measured.capturedAt = kViewNow.addSecs(60);
    ASSERT_FALSE(f.store.insert(measured).has_value());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->savedRows()[0]->sparkline()->points().size() == 3; }, patientMs));
    auto *row = view->savedRows()[0];
    row->toggleHistory();
    ASSERT_NE(row->popover(), nullptr);

    // As time passes the list reads its times again (every kTimesInterval while shown).
    struct Step {
        qint64 advance;   // seconds after the previous step
        const char *last;
        const char *age;
    };
    const Step steps[] = {
        {0, "Last now", "11 minutes ago"},
        {3600, "Last 1 hour ago", "1 hour ago"},
        {86'400, "Last yesterday", "yesterday"},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.last);
        f.clock.advance(step.advance);
        view->savedList()->refreshTimes();
        EXPECT_EQ(row->popover()->lastText(), QString::fromUtf8(step.last));
        EXPECT_EQ(row->ageText(), QString::fromUtf8(step.age));
    }
    row->toggleHistory();
}

// While the system reports the network down, a search says it waits for one
// rather than that it searches; then why it failed: the network still down
// when the wait ended, or the store out of reach once it came back.
TEST(KeywordResearchView, AnOfflineSearchSaysItWaitsForTheNetworkThenWhy) {
    const struct {
        const char *name;
        bool comesBack;
        QString reason;
    } cases[] = {
        {"the wait ends, the network still down", false, QStringLiteral("The system reports no network connection.")},
        {"the network comes back, the store out of reach", true, QStringLiteral("The App Store couldn't be reached: ")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ViewFixture f;
        FakeReachability reachability(true);
        auto options = f.offlineOptions();
        options.model.reachability = &reachability;
        KeywordResearchView view(&f.store, options);
        view.resize(1100, 900);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.isSavedListWhole(); }, patientMs));
        iTunesSearchService::Limits limits;
        limits.networkWait = c.comesBack ? std::chrono::milliseconds(patientMs) : 300ms;
        view.model().service().setLimits(limits);
        view.show();
        view.searchField()->setFocus();
        QTest::keyClicks(view.searchField(), QStringLiteral("habit"));
        QTest::keyClick(view.searchField(), Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.loadingCard() != nullptr; }, patientMs));
        auto *waiting = view.loadingCard()->findChild<QLabel *>(QStringLiteral("loadingText"));
        ASSERT_TRUE(waiting);
        EXPECT_TRUE(QTest::qWaitFor([&] { return waiting->text() == QStringLiteral("Waiting for a network connection\u2026"); }, patientMs))
            << waiting->text().toStdString();
        EXPECT_TRUE(view.loadingCard()->isVisible());
        if (c.comesBack) reachability.setDown(false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view.model().isLoading(); }, patientMs));
        const auto said = view.model().errorMessage().value_or(QString());
        EXPECT_TRUE(said.startsWith(KeywordResearchModel::kSearchFailedMessage + QLatin1Char('\n') + c.reason)) << said.toStdString();
        EXPECT_TRUE(view.errorCard()->isVisible());
    }
}

// Offline: the search ends with its reason and a Retry, and the suggestions
// still waiting for the store end in their row with theirs, not in nothing.
TEST(KeywordResearchView, AnOfflineSearchEndsWithRetryAndKeepsTheSuggestionRow) {
    ViewFixture f;
    const auto hints = std::make_shared<FakeServer::Gate>();
    f.fake.server.onHandler("GET", iTunesSearchService::kHintsPath, [hints](const FakeServer::Request &) {
        auto response = FakeServer::json(R"({"hints":[{"term":"habit tracker"}]})");
        response.gate = hints;
        return response;
    });
    f.fake.offline = true;
    auto view = f.makeView();
    view->show();
    view->searchField()->setFocus();
    QTest::keyClicks(view->searchField(), QStringLiteral("habit"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return hints->waiting() > 0; }, patientMs));
    QTest::keyClick(view->searchField(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(view->errorCard()); }, patientMs));
    EXPECT_TRUE(view->searchRetryButton()->isVisible());
    ASSERT_TRUE(shown(view->suggestionMessageLabel()));
    EXPECT_EQ(view->suggestionMessageLabel()->text(), KeywordResearchModel::kSuggestionsUnreachable);
    const auto errorText = [&] {
        const auto labels = view->errorCard()->findChildren<QLabel *>();
        for (auto *label : labels)
            if (label->text().startsWith(KeywordResearchModel::kSearchFailedMessage)) return label->text();
        return QString();
    };
    // With the reason on a line of its own.
    EXPECT_TRUE(errorText().startsWith(KeywordResearchModel::kSearchFailedMessage + QStringLiteral("\nThe App Store"))) << errorText().toStdString();

    // A Retry that fails again says when it did.
    QTest::mouseClick(view->searchRetryButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->model().isLoading() && shown(view->errorCard()); }, patientMs));
    EXPECT_TRUE(errorText().contains(QStringLiteral("Tried again at ")));

    // The network is back: Retry asks for the failed term again, whatever the field holds now.
    f.fake.answerEveryTerm();
    view->searchField()->clear();
    QTest::keyClicks(view->searchField(), QStringLiteral("journal"));
    QTest::mouseClick(view->searchRetryButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->resultArea()->isVisible(); }, patientMs));
    EXPECT_EQ(view->model().insight()->term, QStringLiteral("habit"));
    EXPECT_FALSE(shown(view->errorCard()));
    hints->open();
}

TEST(KeywordResearchView, ARefreshThatCouldntCheckSomeKeywordsSaysSoAndMarksTheirRanks) {
    // One search fails and the pass goes on (the screen's pass, or the daily
    // one, which is recorded as the run); or the network goes after the first
    // keyword and the pass ends there, the keywords left unasked. What the
    // last-run line says is kept with the run: the app's next launch says it too.
    const struct {
        const char *name;
        bool offlineAfterFirst;
        bool daily;
        QString said;
        QSet<QString> stale;
        QString lastRun;
        QString lastRunAfterAWholePass;   // the screen's pass checked every keyword
    } cases[] = {
        {"one search fails", false, false,
         QStringLiteral("Done. Ranked in 2 keywords. Couldn't check 1 keyword: its rank wasn't refreshed."), {QStringLiteral("routine")},
         QStringLiteral("Last run now \u00B7 2 changes \u00B7 1 not checked"), QStringLiteral("Last run now \u00B7 1 change")},
        {"one search of the daily refresh fails", false, true,
         QStringLiteral("Done. Ranked in 2 keywords. Couldn't check 1 keyword: its rank wasn't refreshed."), {QStringLiteral("routine")},
         QStringLiteral("Last run now \u00B7 2 changes \u00B7 1 not checked"), QStringLiteral("Last run now \u00B7 1 change")},
        {"the network goes after the first keyword", true, false,
         QStringLiteral("Couldn't reach the App Store: stopped after 1 of 3 keywords. Ranked in 1 keyword. "
                        "Couldn't check 2 keywords: their ranks weren't refreshed."),
         {QStringLiteral("routine"), QStringLiteral("journal")}, QStringLiteral("Hasn't run yet \u00B7 latest attempt failed"),
         QStringLiteral("Last run now \u00B7 2 changes")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ViewFixture f;
        int minutesAgo = 0;
        for (const auto *term : {"habit", "routine", "journal"}) {   // newest first
            f.saveKeyword(QString::fromLatin1(term), QStringLiteral("us"), {}, minutesAgo += 10);
            f.snapshot(QString::fromLatin1(term), QStringLiteral("us"), 12, 24);
        }
        f.defaults.setValue(QStringLiteral("Tolvaren.TrackedBundleID"), QStringLiteral("com.me.habit"));
        FakeReachability reachability(false);
        iTunesSearchService::Limits limits;
        limits.networkWait = 300ms;
        f.scheduler.setSearchNetwork(&reachability, limits);
        if (c.offlineAfterFirst) {
            QObject::connect(&f.scheduler, &KeywordRankScheduler::progressChanged, &f.scheduler, [&] {
                if (f.scheduler.progress().checked != 1) return;
                // The system says so, and the search it still tries after its wait goes unanswered.
                f.fake.offline = true;
                reachability.setDown(true);
            });
        } else {
            f.fake.failTerm(QStringLiteral("routine"));
        }
        auto view = f.makeView();
        view->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->isSavedListWhole() && view->savedRows().size() == 3; }, patientMs));

        if (c.daily) {
            f.scheduler.setContainer(&f.store);
            f.scheduler.setSearchHosts(f.fake.server.url(), f.fake.server.url());
            QCoro::connect(f.scheduler.refresh(), &f.scheduler, [](int) {});
        }
        else view->refreshRanks();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->rankStatusLabel()->text() == c.said; }, patientMs))
            << view->rankStatusLabel()->text().toStdString();
        // A pass that couldn't reach the store is no run, and the last-run line says the attempt failed.
        if (c.offlineAfterFirst) {
            EXPECT_FALSE(f.scheduler.lastRunAt().has_value());
            EXPECT_EQ(view->lastRunLabel()->toolTip(), KeywordRankScheduler::kUnreachableText);
        }
        EXPECT_EQ(view->lastRunLabel()->text(), c.lastRun);
        // The keywords not checked keep their earlier rank, marked; the others show the new one.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const auto rows = view->savedRows();
            return view->isSavedListWhole() && rows.size() == 3 && rows[1]->isStale();
        }, patientMs));
        const auto rows = view->savedRows();
        for (auto *row : rows) {
            SCOPED_TRACE(row->entry().term.toStdString());
            const bool failed = c.stale.contains(row->entry().term);
            EXPECT_EQ(row->isStale(), failed);
            const auto labels = row->findChildren<QLabel *>();
            const bool marked = std::any_of(labels.begin(), labels.end(), [](QLabel *l) { return l->text() == QStringLiteral("not refreshed"); });
            EXPECT_EQ(marked, failed);
            EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                                    [&](QLabel *l) { return l->text() == (failed ? QStringLiteral("#12") : QStringLiteral("#7")); }));
        }

        // The app's next run: the store reopened, a scheduler that has run no pass. The marks hold…
        const auto staleTerms = [&] {
            QSet<QString> terms;
            for (auto *row : view->savedRows())
                if (row->isStale()) terms.insert(row->entry().term);
            return terms;
        };
        view.reset();
        f.store.close();
        ASSERT_FALSE(f.store.open(f.folder.path(QStringLiteral("store.sqlite"))).has_value());
        KeywordRankScheduler restarted(&f.defaults, nullptr, &f.clock, nullptr);
        restarted.setSearchNetwork(&reachability, limits);
        view = f.makeView(&restarted);
        view->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->isSavedListWhole() && view->savedRows().size() == 3 && !staleTerms().isEmpty(); },
                                    patientMs));
        EXPECT_EQ(staleTerms(), c.stale);
        EXPECT_EQ(view->lastRunLabel()->text(), c.lastRun);
        if (c.offlineAfterFirst) {
            EXPECT_EQ(view->lastRunLabel()->toolTip(), KeywordRankScheduler::kUnreachableText);
        }

        // …until a pass checks those keywords.
        reachability.setDown(false);
        f.fake.answerEveryTerm();
        view->refreshRanks();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !restarted.isRefreshing() && staleTerms().isEmpty(); }, patientMs))
            << view->rankStatusLabel()->text().toStdString();
        for (auto *row : view->savedRows()) {
            const auto labels = row->findChildren<QLabel *>();
            EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel *l) { return l->text() == QStringLiteral("#7"); }))
                << row->entry().term.toStdString();
        }
        // Nothing is left unchecked, and the last-run line no longer says so.
        EXPECT_EQ(view->lastRunLabel()->text(), c.lastRunAfterAWholePass);
    }
}

TEST(KeywordResearchView, TheResultOfASaveToManyCountriesShowsWhole) {
    // The last: the detail column of the smallest window.
    for (const QSize size : {QSize(1200, 780), QSize(960, 600), QSize(720, 600)}) {
        SCOPED_TRACE(size.width());
        ViewFixture f;
        auto view = f.makeView();
        view->resize(size);
        view->show();
        f.search(*view, QStringLiteral("habit tracker"));
        // Five tiles in a row: a narrow tile's caption wraps whole ("Top apps using the term in their name").
        settleEvents();
        for (auto *tile : view->findChildren<MetricTile *>()) {
            auto *caption = tile->findChildren<QLabel *>().constLast();
            ASSERT_EQ(caption->text(), tile->caption());
            EXPECT_GE(caption->height(), caption->heightForWidth(caption->width())) << tile->caption().toStdString();
        }
        capture(*view, QStringLiteral("keyword-result-%1").arg(size.width()));
        for (const auto *code : {"de", "fr", "it", "es", "jp"}) f.saveKeyword(QStringLiteral("habit tracker"), QString::fromLatin1(code));
        QApplication::processEvents();
        QTest::mouseClick(view->multiCountryButton(), Qt::LeftButton);
        auto *sheet = view->multiCountrySheet();
        ASSERT_NE(sheet, nullptr);
        sheet->closeDelay = 10ms;
        capture(*sheet, QStringLiteral("keyword-countries-sheet-%1").arg(size.width()));
        sheet->save();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->multiCountrySheet() == nullptr; }, patientMs));
        QApplication::processEvents();

        auto *line = view->findChild<StatusLine *>();
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->text(), QStringLiteral("Added 27 new countries, skipped 5 already saved."));
        ASSERT_TRUE(line->isVisible());
        // Every line of the wrapped text has its room, and none of it is beyond the page.
        QLabel *text = nullptr;
        for (auto *label : line->findChildren<QLabel *>())
            if (label->text() == line->text()) text = label;
        ASSERT_NE(text, nullptr);
        EXPECT_GE(text->height(), text->heightForWidth(text->width()));
        EXPECT_LE(text->mapTo(view.get(), QPoint(text->width(), 0)).x(), size.width());
    }
}

// In the detail column of the smallest window (720 wide) the tracked bundle
// ID shows whole, from its first letter.
TEST(KeywordResearchView, TheTrackedBundleIDShowsWholeInTheSmallestWindow) {
    ViewFixture f;
    f.saveKeywords(3);
    f.defaults.setValue(QStringLiteral("Tolvaren.TrackedBundleID"), QStringLiteral("com.example.pebble"));
    KeywordResearchView view(&f.store, f.offlineOptions());
    view.resize(720, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.isBuilt() && view.trackingCard()->isVisible(); }, patientMs));
    settleEvents();
    auto *field = view.bundleField();
    EXPECT_EQ(field->text(), QStringLiteral("com.example.pebble"));
    EXPECT_EQ(field->cursorPosition(), 0);
    EXPECT_GE(field->width(), field->fontMetrics().horizontalAdvance(field->text()) + 8);
}

TEST(KeywordResearchView, AKeywordSavedWhileTheListIsFirstReadIsShown) {
    ViewFixture f;
    f.saveKeywords(50);
    f.defaults.setValue(QStringLiteral("Tolvaren.TrackedBundleID"), QStringLiteral("com.me.habit"));
    KeywordResearchView view(&f.store, f.offlineOptions());
    // The first turn makes only what the first frame shows; the cards below come later.
    EXPECT_FALSE(view.isBuilt());
    EXPECT_EQ(view.trackingCard(), nullptr);
    EXPECT_FALSE(view.isSavedListWhole());
    // The first read of the saved keywords is on the reader thread; a save lands before it is back.
    f.saveKeyword(QStringLiteral("newest"), QStringLiteral("us"), {}, -1);
    view.resize(1100, 900);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.isSavedListWhole(); }, patientMs));
    EXPECT_EQ(view.savedList()->count(), 51);
    ASSERT_FALSE(view.savedRows().isEmpty());
    EXPECT_EQ(view.savedRows().first()->entry().term, QStringLiteral("newest"));
    EXPECT_TRUE(view.trackingCard()->isVisible());
    EXPECT_EQ(view.bundleField()->text(), QStringLiteral("com.me.habit"));
    // In their places: under the prompt to search, the saved keywords last.
    EXPECT_GT(view.trackingCard()->y(), view.emptyCard()->y());
    EXPECT_GT(view.savedCard()->y(), view.trackingCard()->y());
}

// A list of many keywords makes its rows a few at a time, whatever asks for
// them in one turn (the new entries, then a resize, as the page lays out):
// the turn stays short, and the next turns make the rest.
TEST(SavedKeywordListRows, AreMadeAFewATurnWhateverAsksForThem) {
    QWidget page;
    page.resize(600, 3000);
    SavedKeywordList list({}, {}, nullptr, &page);
    list.resize(600, 2000);
    page.show();
    QList<SavedKeywordList::Entry> entries;
    for (int i = 0; i < 40; ++i) entries.append({SavedKeyword::create(QStringLiteral("term %1").arg(i), QStringLiteral("us"), 10, 10, 3, 100, 4.0, {}, {}), {}, false});
    list.setEntries(entries);
    list.resize(620, 2000 + list.rowHeight());
    EXPECT_EQ(list.rows().size(), SavedKeywordList::kRowsPerTurn);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.isComplete(); }, patientMs));
    EXPECT_GE(list.rows().size(), SavedKeywordList::kAlwaysMade);
}

// The last-run line grows with a pass that stopped part way (Stop, or a quit
// mid-pass), with a failed attempt or keywords not checked. In the smallest
// window, with thousands of saved keywords, it wraps beside the daily switch:
// the page stays as wide as its viewport, and Search, the count of saved
// keywords and every made row's delete button stay in view.
TEST(KeywordResearchView, AGrownLastRunLineKeepsThePageWithinTheSmallestWindow) {
    const struct {
        const char *name;
        QString failure;
        qint64 unchecked;
        QString said;
    } cases[] = {
        {"partial", {}, 0, QStringLiteral("Last run 3 hours ago \u00B7 0 changes \u00B7 partial: 1,003 of 2,027 keywords")},
        {"partial after a failed attempt", QStringLiteral("Couldn't reach the App Store, so the refresh stopped."), 0,
         QStringLiteral("Last run 3 hours ago \u00B7 0 changes \u00B7 latest attempt failed \u00B7 partial: 1,003 of 2,027 keywords")},
        {"partial with keywords not checked", {}, 1'024,
         QStringLiteral("Last run 3 hours ago \u00B7 0 changes \u00B7 1,024 not checked \u00B7 partial: 1,003 of 2,027 keywords")},
    };
    ViewFixture f;
    f.saveKeywords(2'027);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // As the scheduler keeps them: the last recorded run, and the pass stopped since.
        f.defaults.setDate(SearchKeys::rankLastRunAt, kViewNow.addSecs(-3 * 3600));
        f.defaults.setValue(SearchKeys::rankLastChangeCount, 0);
        f.defaults.setValue(SearchKeys::rankLastUncheckedCount, c.unchecked);
        f.defaults.setValue(SearchKeys::rankPartialChecked, 1'003);
        f.defaults.setValue(SearchKeys::rankPartialTotal, 2'027);
        if (c.failure.isEmpty()) f.defaults.remove(SearchKeys::rankLastAttemptFailure);
        else f.defaults.setValue(SearchKeys::rankLastAttemptFailure, c.failure);

        // The main window at its smallest, 960 × 600, the sidebar at the width it opens with.
        QWidget window;
        auto *columns = new QHBoxLayout(&window);
        columns->setContentsMargins(0, 0, 0, 0);
        columns->setSpacing(0);
        auto *sidebar = new QWidget(&window);
        sidebar->setFixedWidth(240);
        columns->addWidget(sidebar);
        auto view = f.makeView();
        columns->addWidget(view.get());
        window.resize(960, 600);
        window.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->isSavedListWhole() && view->savedRows().size() >= 5; }, patientMs));
        settleEvents();
        ASSERT_EQ(view->lastRunLabel()->text(), c.said);
        EXPECT_EQ(view->savedCountLabel()->text(), QStringLiteral("2,027"));

        auto *page = view->findChild<QScrollArea *>();
        ASSERT_NE(page, nullptr);
        auto *viewport = page->viewport();
        EXPECT_LE(page->widget()->width(), viewport->width());
        EXPECT_LE(view->minimumSizeHint().width(), view->width());
        const auto inView = [&](QWidget *widget) {
            const QRect shown(widget->mapTo(viewport, QPoint(0, 0)), widget->size());
            return shown.left() >= 0 && shown.right() < viewport->width();
        };
        EXPECT_TRUE(inView(view->searchButton()));
        EXPECT_TRUE(inView(view->savedCountLabel()));
        EXPECT_TRUE(inView(view->lastRunLabel()));
        // Every row made, in view or just below it.
        const auto rows = view->savedRows();
        ASSERT_FALSE(rows.isEmpty());
        for (auto *row : rows) EXPECT_TRUE(inView(row->removeButton())) << row->entry().term.toStdString();
        // The line wraps: the label is no wider than the card that holds it, and its lines are whole.
        auto *label = view->lastRunLabel();
        EXPECT_LE(label->mapTo(view->trackingCard(), QPoint(label->width(), 0)).x(), view->trackingCard()->width());
        EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    }
}
