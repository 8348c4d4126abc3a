// The crashes screen's list and tiles as the model's figures change: rows
// kept by identity and changed in place, Tab following the rows as shown,
// the tiles' digits, partial mark and missing figures, and a revisit that
// shows the rows held at once while it reads anew.
#include "CrashFixture.h"

#include "analytics/views/CrashRowList.h"
#include "analytics/views/CrashesView.h"
#include "connect/KeptAnswers.h"
#include "support/FixedClock.h"
#include "support/Patience.h"
#include "support/Screenshot.h"
#include "support/Settle.h"

#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

namespace crashlist {

QString tileValue(QWidget &view, const QString &title) {
    auto *tile = view.findChild<QWidget *>(QStringLiteral("tile.") + title);
    auto *value = tile ? tile->findChild<QLabel *>(QStringLiteral("value")) : nullptr;
    return value ? value->text() : QStringLiteral("<no tile>");
}

bool tileSaysPartial(QWidget &view, const QString &title) {
    auto *tile = view.findChild<QWidget *>(QStringLiteral("tile.") + title);
    auto *partial = tile ? tile->findChild<QLabel *>(QStringLiteral("partial")) : nullptr;
    return partial && partial->isVisibleTo(tile) && partial->text() == QStringLiteral("partial");
}

CrashRowList *rowList(QWidget &view) { return view.findChild<CrashRowList *>(QStringLiteral("buildRows")); }

// The builds listed, top to bottom.
QStringList shownBuilds(QWidget &view) {
    QStringList builds;
    if (auto *list = rowList(view))
        for (auto *row : list->rows()) builds.append(row->row().build.buildID);
    return builds;
}

QStringList modelBuilds(const CrashesModel &model) {
    QStringList builds;
    for (const auto &row : model.sortedRows()) builds.append(row.build.buildID);
    return builds;
}

std::unique_ptr<CrashesView> openView(CrashServers &s, const Clock *clock = nullptr) {
    CrashesModel::Options options{s.asc.url(), true, &s.store.defaults, &s.notifier, nullptr};
    options.clock = clock;
    auto view = std::make_unique<CrashesView>(CrashesView::Options{options, [] { return testCredentials(); }});
    view->resize(1100, 1600);
    view->show();
    return view;
}

void waitWhole(CrashesView &view) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.model().status() == CrashesModel::Status::ok && view.isListWhole(); }, patientMs));
}

}

using namespace crashlist;

// A second read with new figures changes the rows that were shown, in
// place: each build keeps its widget, in the model's order, and shows its
// new total with grouped digits, as the tiles do.
TEST(CrashesList, ANewReadChangesTheRowsInPlace) {
    CrashServers s;
    auto view = openView(s);
    awaitSync(view->refresh());
    waitWhole(*view);
    EXPECT_EQ(shownBuilds(*view), modelBuilds(view->model()));
    QHash<QString, QPointer<CrashRow>> before;
    for (auto *row : rowList(*view)->rows()) before.insert(row->row().build.buildID, row);
    ASSERT_EQ(before.size(), 5);

    s.crashes(1200, 30);
    awaitSync(view->refresh());
    waitWhole(*view);
    EXPECT_EQ(shownBuilds(*view), modelBuilds(view->model()));
    for (auto *row : rowList(*view)->rows()) {
        const QString build = row->row().build.buildID;
        // Tally's report can't be summed: its row leaves the model while the app is read again.
        if (build != QLatin1String("b20")) {
            EXPECT_EQ(before.value(build), row) << build.toStdString() << " was made anew";
        }
        const QString total = row->findChild<QLabel *>(QStringLiteral("total"))->text();
        if (build == QLatin1String("b12")) {
            EXPECT_EQ(total, QStringLiteral("1,200"));
        } else if (build == QLatin1String("b10")) {
            EXPECT_EQ(total, QStringLiteral("30"));
        }
    }
    // Tally's and Quiet's figures are unknown: the sums are partial, and say so in their text.
    EXPECT_EQ(tileValue(*view, QStringLiteral("Total crashes")), QStringLiteral("1,230"));
    EXPECT_TRUE(tileSaysPartial(*view, QStringLiteral("Total crashes")));
    EXPECT_TRUE(tileSaysPartial(*view, QStringLiteral("Affected builds")));
    EXPECT_EQ(tileValue(*view, QStringLiteral("Top signature")), QStringLiteral("12.5"));
    EXPECT_EQ(tileValue(*view, QStringLiteral("Apps tracked")), QStringLiteral("3"));
    EXPECT_FALSE(tileSaysPartial(*view, QStringLiteral("Apps tracked")));
    // The two builds of version 2.1 name each other.
    for (auto *row : rowList(*view)->rows()) {
        if (row->row().build.buildID != QLatin1String("b12")) continue;
        const QString summary = row->findChild<QLabel *>(QStringLiteral("summary"))->toolTip();
        EXPECT_TRUE(summary.endsWith(QStringLiteral("Shared with build 11."))) << summary.toStdString();
    }
    Screenshot::capture(*view, QStringLiteral("crashes-list-second-read"));
}

// Each row is laid out once, at its own height: a row added to the list
// doesn't squeeze the rows already shown (laying each out again) until the
// block they stand in has grown.
TEST(CrashesList, ARowAddedLeavesTheRowsShownAsTheyStand) {
    struct Heights : QObject {
        QHash<QObject *, QList<int>> of;   // the heights each row was given, in turn
        bool eventFilter(QObject *object, QEvent *event) override {
            if (event->type() == QEvent::Resize && qobject_cast<CrashRow *>(object)) {
                const auto *resize = static_cast<QResizeEvent *>(event);
                if (resize->size().height() != resize->oldSize().height()) of[object].append(resize->size().height());
            }
            return false;
        }
    } heights;
    CrashServers s;
    auto view = openView(s);
    qApp->installEventFilter(&heights);
    awaitSync(view->refresh());
    waitWhole(*view);
    qApp->removeEventFilter(&heights);
    const auto rows = rowList(*view)->rows();
    ASSERT_EQ(rows.size(), 5);
    for (auto *row : rows) {
        EXPECT_EQ(heights.of.value(row), QList<int>{row->height()}) << row->row().build.buildID.toStdString();
    }
}

// No build has a signature of the type: there is no top signature to show, not one of weight 0.
TEST(CrashesList, TopSignatureIsUnknownWithoutSignatures) {
    CrashServers s;
    for (const char *build : {"b12", "b11"})
        s.asc.on("GET", "/v1/builds/" + QByteArray(build) + "/diagnosticSignatures", FakeServer::json(jsonList({})));
    auto view = openView(s);
    awaitSync(view->refresh());
    waitWhole(*view);
    EXPECT_EQ(tileValue(*view, QStringLiteral("Top signature")), QStringLiteral("—"));
    EXPECT_FALSE(tileSaysPartial(*view, QStringLiteral("Top signature")));
    EXPECT_EQ(tileValue(*view, QStringLiteral("Total crashes")), QStringLiteral("8"));
}

// A walk that waits before its first app (the hour's allowance spent by
// another tool) has no figure to sum, but it knows the account's apps: the
// count of apps tracked is the one the status line gives.
TEST(CrashesList, AppsTrackedIsKnownBeforeAnyAppIsRead) {
    CrashServers s;
    CrashesModel::Options options{s.asc.url(), true, &s.store.defaults, &s.notifier, nullptr};
    options.walkGate = [](const ASCCredentials &) { return std::optional<QDateTime>(QDateTime::currentDateTimeUtc().addSecs(3600)); };
    CrashesView view(CrashesView::Options{options, [] { return testCredentials(); }});
    view.resize(1100, 900);
    view.show();
    awaitSync(view.refresh());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.model().status() == CrashesModel::Status::paused; }, patientMs));
    ASSERT_TRUE(view.model().rows().isEmpty());
    EXPECT_EQ(view.model().progressText(), QStringLiteral("0 of 3 apps read"));
    // The screen shows the pause once it has laid out what the model says.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tileValue(view, QStringLiteral("Apps tracked")) == QStringLiteral("3"); }, patientMs))
        << tileValue(view, QStringLiteral("Apps tracked")).toStdString();
    for (const char *figure : {"Total crashes", "Affected builds", "Top signature"})
        EXPECT_EQ(tileValue(view, QString::fromLatin1(figure)), QStringLiteral("—")) << figure;
}

// An app read with no build isn't tracked: Quiet has none.
TEST(CrashesList, AppsTrackedLeavesOutAppsWithoutBuilds) {
    CrashServers s;
    s.asc.onHandler("GET", "/v1/builds", [](const FakeServer::Request &request) {
        if (request.query.contains("filter[app]=app1")) return FakeServer::json(crashfixture::buildList({{"b12", "2.1", "2024-05-03T10:00:00Z"}}));
        if (request.query.contains("filter[app]=app2")) return FakeServer::json(crashfixture::buildList({{"b20", "1.0", "2024-05-04T10:00:00Z"}}));
        return FakeServer::json(crashfixture::buildList({}));
    });
    auto view = openView(s);
    awaitSync(view->refresh());
    waitWhole(*view);
    EXPECT_EQ(view->model().progressText(), QStringLiteral("3 of 3 apps read"));
    EXPECT_EQ(tileValue(*view, QStringLiteral("Apps tracked")), QStringLiteral("2"));
}

// A 2,000-character app name is cut in its middle: the row's title keeps
// the version and build that tell an app's three rows apart.
TEST(CrashesList, ALongAppNameKeepsTheVersionInView) {
    CrashRow row;
    row.resize(500, 80);
    row.show();
    const ASC::BuildCrashStats build{QStringLiteral("b1"), QStringLiteral("app1"), QString(2000, QLatin1Char('W')), QStringLiteral("102"),
                                     QStringLiteral("1.2"), std::nullopt, {}};
    row.set(CrashesModel::Row{build, std::nullopt, {}, {}, 0, 0, {}}, false, ASC::DiagnosticType::hangs, QString(), QDateTime::currentDateTimeUtc());
    QCoreApplication::processEvents();
    const auto labels = row.header()->findChildren<QLabel *>();
    const auto title = std::find_if(labels.cbegin(), labels.cend(), [](QLabel *label) { return label->text().contains(QStringLiteral("WWW")); });
    ASSERT_NE(title, labels.cend());
    EXPECT_TRUE((*title)->text().endsWith(QStringLiteral(" · 1.2 (102)"))) << (*title)->text().right(40).toStdString();
    EXPECT_TRUE((*title)->text().contains(QChar(0x2026)));
}

// A weight reads with at most two decimals, and its column is as wide as
// the widest weight listed: none is cut to other digits.
TEST(CrashesList, SignatureWeightsReadWholeInTheirColumn) {
    const std::pair<double, QString> cases[] = {
        {12.5, "12.5"}, {3, "3"}, {0.123457, "0.12"}, {33.3333, "33.33"}, {0.004, "0"}, {1234567.5, "1,234,567.5"}};
    ASC::BuildCrashStats build{QStringLiteral("b1"), QStringLiteral("app1"), QStringLiteral("Focus"), QStringLiteral("102"),
                               QStringLiteral("1.2"), std::nullopt, {}};
    for (const auto &[weight, text] : cases) {
        EXPECT_EQ(CrashesModel::weightText(weight), text) << weight;
        build.signatures.append(ASC::DiagnosticSignature{QString::number(weight), QStringLiteral("HANGS"), QStringLiteral("frame"), weight});
    }
    CrashRow row;
    row.resize(700, 400);
    row.show();
    row.set(CrashesModel::Row{build, 4, {}, {}, 1, 1, {}}, true, ASC::DiagnosticType::hangs, QString(), QDateTime::currentDateTimeUtc());
    QCoreApplication::processEvents();
    auto *list = row.findChild<QWidget *>(QStringLiteral("signatures"));
    ASSERT_NE(list, nullptr);
    int found = 0;
    for (auto *label : list->findChildren<QLabel *>()) {
        for (const auto &[weight, text] : cases) {
            if (label->text() != text) continue;
            ++found;
            EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(text)) << text.toStdString();
        }
    }
    EXPECT_EQ(found, int(std::size(cases)));
}

TEST(CrashesList, SharedBuildsAreNamedAsASentence) {
    const std::pair<QStringList, QString> cases[] = {
        {{}, QString()},
        {{"999"}, "Shared with build 999."},
        {{"999", "998"}, "Shared with builds 999 and 998."},
        {{"999", "998", "997"}, "Shared with builds 999, 998 and 997."},
    };
    for (const auto &[builds, text] : cases) EXPECT_EQ(CrashRowList::sharedText(builds), text) << builds.join(',').toStdString();
}

// Tab walks the rows top to bottom right after the controls above them, also
// once rows moved or were added between others; Space opens a row's signatures.
TEST(CrashesList, TabFollowsTheRowsAndSpaceOpensOne) {
    CrashServers s;
    auto view = openView(s);
    awaitSync(view->refresh());
    waitWhole(*view);
    const auto rows = rowList(*view)->rows();
    ASSERT_EQ(rows.size(), 5);
    QWidget *stop = view->findChild<QWidget *>(QStringLiteral("spikeSwitch"));
    ASSERT_TRUE(stop);
    QStringList reached;
    for (int i = 0; i < 200 && reached.size() < rows.size(); ++i) {
        stop = stop->nextInFocusChain();
        if ((stop->focusPolicy() & Qt::TabFocus) && stop->isVisible())
            if (auto *row = qobject_cast<CrashRow *>(stop->parentWidget())) reached.append(row->row().build.buildID);
    }
    EXPECT_EQ(reached, shownBuilds(*view));

    QWidget *second = rows[1]->header();
    second->setFocus(Qt::TabFocusReason);
    QTest::keyClick(second, Qt::Key_Space);
    EXPECT_EQ(view->model().expandedBuildID(), rows[1]->row().build.buildID);

    // In a short window, the signatures a row opens come into view.
    const auto withSignatures = std::find_if(rows.cbegin(), rows.cend(), [](CrashRow *row) { return row->row().build.signatures.size() > 3; });
    ASSERT_NE(withSignatures, rows.cend());
    CrashRow *row = *withSignatures;
    view->resize(900, 420);
    auto *area = view->findChild<QScrollArea *>();
    ASSERT_TRUE(area);
    settleEvents();
    area->verticalScrollBar()->setValue(0);
    ASSERT_GT(row->mapTo(area->viewport(), QPoint(0, row->height())).y(), area->viewport()->height() - 100) << "the row's foot is in view already";
    row->header()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(row->header(), Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return row->findChild<QWidget *>(QStringLiteral("signatures")) != nullptr; }, patientMs));
    QWidget *signatures = row->findChild<QWidget *>(QStringLiteral("signatures"));
    // The row in view whole, or from its top where it is taller than the view.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QRect shown(signatures->mapTo(area->viewport(), QPoint(0, 0)), signatures->size());
            const int rowTop = row->mapTo(area->viewport(), QPoint(0, 0)).y();
            return rowTop >= 0 && (shown.bottom() < area->viewport()->height() || rowTop <= 12);
        },
        patientMs))
        << row->mapTo(area->viewport(), QPoint(0, 0)).y() << " " << row->height() << " in " << area->viewport()->height();
}

// The rows say how old their figures are as time goes on, also when
// nothing is read meanwhile (a walk waiting for the hour's allowance).
TEST(CrashesList, ARowsAgeFollowsTheClock) {
    CrashServers s;
    FixedClock clock{QDateTime(QDate(2024, 5, 5), QTime(12, 0), QTimeZone::utc())};
    auto view = openView(s, &clock);
    awaitSync(view->refresh());
    waitWhole(*view);
    const auto summaries = [&] {
        QStringList texts;
        for (auto *row : rowList(*view)->rows()) texts.append(row->findChild<QLabel *>(QStringLiteral("summary"))->toolTip());
        return texts;
    };
    ASSERT_FALSE(summaries().isEmpty());
    for (const auto &text : summaries()) EXPECT_FALSE(text.contains(QStringLiteral("Read "))) << text.toStdString();
    clock.advance(2 * 3600 + 60);
    auto *tick = view->findChild<QTimer *>(QStringLiteral("ageTick"));
    ASSERT_NE(tick, nullptr);
    tick->setSingleShot(true);   // the minute's tick, now
    tick->start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto texts = summaries();
        return std::all_of(texts.cbegin(), texts.cend(), [](const QString &text) { return text.contains(QStringLiteral("Read 2 hours ago.")); });
    }, patientMs)) << summaries().join(QLatin1Char('|')).toStdString();
}

// A visit after the figures went stale shows the rows held while it reads
// the apps anew: the "Pulling" card never stands over listed rows, and the
// tiles sum what is listed.
TEST(CrashesList, ARevisitShowsTheRowsHeldWhileItReads) {
    CrashServers s;
    FixedClock clock{QDateTime(QDate(2024, 5, 5), QTime(12, 0), QTimeZone::utc())};
    {
        auto first = openView(s, &clock);
        awaitSync(first->refresh());
        waitWhole(*first);
    }
    clock.advance(KeptAnswers::freshSeconds + 60);
    auto back = openView(s, &clock);
    const auto pulling = [&] {
        const auto labels = back->findChildren<QLabel *>();
        return std::any_of(labels.cbegin(), labels.cend(), [](const QLabel *label) {
            return label->isVisible() && label->text().startsWith(QStringLiteral("Pulling crash diagnostics"));
        });
    };
    bool pullingOverRows = false, readingWithRows = false;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        if (!shownBuilds(*back).isEmpty() && back->isListWhole()) {
            pullingOverRows = pullingOverRows || pulling();
            if (back->model().status() == CrashesModel::Status::loading) {
                readingWithRows = true;
                EXPECT_NE(tileValue(*back, QStringLiteral("Total crashes")), QStringLiteral("—"));
            }
        }
        return back->model().status() == CrashesModel::Status::ok && back->isListWhole();
    }, patientMs));
    EXPECT_FALSE(pullingOverRows);
    EXPECT_EQ(shownBuilds(*back).size(), 5);
    if (readingWithRows) Screenshot::capture(*back, QStringLiteral("crashes-list-revisit"));
}
