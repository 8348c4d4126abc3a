// The keyword opportunity screen's state over a real store file: choosing the
// draft, the run on its worker thread, and what the results' actions write.
#include "search/KeywordOpportunityModel.h"

#include "store/ObjectStore.h"
#include "store/SavedKeyword.h"
#include "support/Temp.h"
#include "ui/SidebarSelectionStore.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>

#include <gtest/gtest.h>

// Failures print texts, not code units.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

#include <qcoro/qcorotask.h>

namespace {

// A real file is needed because the model's worker opens the store a second time. The folder is
// declared before the store so that it is destroyed after it, once the store has let go of the
// file. An empty result from `open`, `insert`, `save` or `remove` means success.
struct Fixture {
    TempFolder folder;
    ObjectStore store;
    Fixture() { EXPECT_FALSE(store.open(folder.path("store.sqlite")).has_value()); }

    // Drafts are ranked by their update time, so a larger `minutesAgo` makes an older draft. The
    // time is set before the insert so that the stored row carries it too.
    MetadataDraft draft(const QString &name, const QString &appName, int minutesAgo, const QString &keywords = {}) {
        auto d = MetadataDraft::create(name);
        d.appName = appName;
        d.keywords = keywords;
        d.updatedAt = QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo);
        EXPECT_FALSE(store.insert(d).has_value());
        return d;
    }

    // A competitor with a snapshot per description, the last one newest.
    TrackedCompetitor competitor(const QString &name, int minutesAgo, const QStringList &descriptions) {
        // The bundle id is built from the name, so an empty name still leaves "com.example.",
        // which the chip test relies on.
        auto c = TrackedCompetitor::create(1, QStringLiteral("com.example.") + name, name, QStringLiteral("us"), QStringLiteral("Seller"));
        c.addedAt = QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo);
        EXPECT_FALSE(store.insert(c).has_value());
        for (qsizetype i = 0; i < descriptions.size(); ++i) {
            CompetitorSnapshot s;
            // Dates count back from the end of the list: of two descriptions the first is two days
            // old and the second one day old.
            s.capturedAt = QDateTime::currentDateTimeUtc().addDays(-(descriptions.size() - i));
            s.appDescription = descriptions[i];
            s.competitor = c.id;
            EXPECT_FALSE(store.insert(s).has_value());
        }
        return c;
    }
};

// Keeps the order of the list, so comparing its result checks the ranking as well as the terms.
QStringList terms(const QList<KeywordOpportunity> &list) {
    QStringList out;
    for (const auto &o : list) out.append(o.term);
    return out;
}

// This toggles, so a row that is already ticked gets unticked; clear the selection first unless
// that is wanted. Terms missing from the results are skipped without a failure.
void tick(KeywordOpportunityModel &model, const QStringList &wanted) {
    for (const auto &o : model.opportunities())
        if (wanted.contains(o.term)) model.toggleSelection(o.id);
}

}

TEST(KeywordOpportunityModel, ChoosesThePendingDraftElseKeepsOrTakesTheNewest) {
    Fixture f;
    f.draft("Old", "", 30);
    const auto middle = f.draft("Middle", "Habit", 20);
    const auto newest = f.draft("Newest", "Mood", 10);
    SidebarSelectionStore navigation;
    KeywordOpportunityModel model(f.store);

    model.appear(navigation);
    // Nothing is pending and nothing was chosen before, so the draft updated last is taken.
    EXPECT_EQ(model.selectedDraftID(), newest.id);
    EXPECT_FALSE(model.canRun());   // no competitor ticked

    navigation.setPendingDraftID(middle.id.toString());
    model.appear(navigation);
    EXPECT_EQ(model.selectedDraftID(), middle.id);
    // Reading the pending id uses it up. Were it left in place, each later visit to the screen
    // would force the same draft again and override the user's own choice.
    EXPECT_FALSE(navigation.pendingDraftID().has_value());
    model.appear(navigation);   // nothing pending: the choice stays
    EXPECT_EQ(model.selectedDraftID(), middle.id);

    // The app name leads and the draft name follows in brackets; without an app name the draft
    // name stands alone. The list runs from newest to oldest, so its last entry is "Old".
    EXPECT_EQ(KeywordOpportunityModel::draftEntryText(middle), QStringLiteral("Habit (Middle)"));
    EXPECT_EQ(KeywordOpportunityModel::draftEntryText(model.drafts().last()), QStringLiteral("Old"));

    // The chosen draft deleted: the newest one stands in; no drafts: none.
    auto stored = *f.store.fetch<MetadataDraft>(middle.id);
    ASSERT_FALSE(f.store.remove(stored).has_value());
    // The selection is resolved against the store, without another call to `appear`, so an id
    // whose draft is gone falls back and does not yield a stale draft.
    EXPECT_EQ(model.selectedDraft()->id, newest.id);
    for (auto d : f.store.fetch<MetadataDraft>()) ASSERT_FALSE(f.store.remove(d).has_value());
    EXPECT_FALSE(model.selectedDraft().has_value());
}

TEST(KeywordOpportunityModel, CompetitorChipsAndFilters) {
    Fixture f;
    // No snapshots are needed here, since choosing competitors does not read their descriptions.
    const auto a = f.competitor("Alpha", 30, {});
    const auto b = f.competitor("", 20, {});
    KeywordOpportunityModel model(f.store);
    ASSERT_EQ(model.competitors().size(), 2);
    EXPECT_EQ(model.competitors().first().id, b.id);   // newest added first
    EXPECT_EQ(KeywordOpportunityModel::chipText(model.competitors().first()), QStringLiteral("com.example."));

    model.selectAllCompetitors();
    // Everything is ticked at this point, so the toggle takes Alpha out and leaves only the other
    // one.
    model.toggleCompetitor(a.id);
    EXPECT_EQ(model.selectedCompetitorIDs(), QSet<PersistentId>{b.id});
    model.clearCompetitors();
    EXPECT_TRUE(model.selectedCompetitorIDs().isEmpty());

    // The word length is held between 3 and 8: 2 is raised to 3, 9 is lowered to 8, and 6 passes
    // unchanged.
    for (const auto &[asked, kept] : {std::pair{2, 3}, {9, 8}, {6, 6}}) {
        model.setMinWordLength(asked);
        EXPECT_EQ(model.minWordLength(), kept);
    }
    EXPECT_EQ(model.maxResults(), 50);
}

TEST(KeywordOpportunityModel, RunReadsEachCompetitorsNewestSnapshot) {
    Fixture f;
    f.draft("Draft", "Mood", 5, QStringLiteral("journal"));
    const auto a = f.competitor("Alpha", 30, {QStringLiteral("Outdated wording."), QStringLiteral("Habit tracker. Gratitude journal.")});
    const auto b = f.competitor("Beta", 20, {QStringLiteral("Habit tracker for mood.")});
    // This competitor is never ticked. If it were read by mistake, its repeated phrase would
    // change the score checked below.
    const auto ignored = f.competitor("Gamma", 10, {QStringLiteral("Habit tracker habit tracker habit tracker.")});
    // Saved with a capital letter, while the results are in lower case, so the term is left out
    // only if case is ignored. It is stored for "de", and the test sets no country on the model.
    SavedKeyword saved = SavedKeyword::create(QStringLiteral("Gratitude"), QStringLiteral("de"), 0, 0, 0, 0, 0, {}, {});
    ASSERT_FALSE(f.store.insert(saved).has_value());

    SidebarSelectionStore navigation;
    KeywordOpportunityModel model(f.store);
    model.appear(navigation);
    model.toggleCompetitor(a.id);
    model.toggleCompetitor(b.id);
    ASSERT_TRUE(model.canRun());

    // The call comes back while the worker is still busy, so the running state can be checked
    // here. `canRun` is false meanwhile, which keeps a second run from being offered.
    auto run = model.findOpportunities();
    EXPECT_TRUE(model.isRunning());
    EXPECT_FALSE(model.canRun());
    // The task is moved because it can be awaited only once. The wait keeps the event loop
    // turning, which lets the worker's result reach the model.
    QCoro::waitFor(std::move(run));
    EXPECT_FALSE(model.isRunning());
    // "habit tracker" in both, 2 × 1; "outdated" is from an older snapshot; "gratitude" is saved; "journal" in the draft.
    EXPECT_EQ(terms(model.opportunities()), (QStringList{"habit tracker", "tracker", "habit"}));
    EXPECT_EQ(model.opportunities().first().score, 20 + 4 + 4 + 10);
    EXPECT_EQ(model.status(), QStringLiteral("Found 3 terms used by your competitors but not your draft."));
    Q_UNUSED(ignored);

    // Changing inputs keeps the results; Clear empties them and the status.
    model.clearCompetitors();
    // The results belong to the finished run, so emptying the competitor choice does not touch
    // them.
    EXPECT_EQ(model.opportunities().size(), 3);
    model.clearResults();
    EXPECT_TRUE(model.opportunities().isEmpty());
    EXPECT_FALSE(model.status().has_value());
}

TEST(KeywordOpportunityModel, AnUnreadableStoreIsAFailureNotAnEmptyResult) {
    Fixture f;
    f.draft("Draft", "", 5);
    const auto a = f.competitor("Alpha", 30, {QStringLiteral("Habit tracker. Journaling.")});
    SidebarSelectionStore navigation;
    KeywordOpportunityModel model(f.store);
    model.appear(navigation);
    model.toggleCompetitor(a.id);
    // The worker opens the file a second time; with the file gone that open fails.
    ASSERT_TRUE(QFile::remove(f.folder.path("store.sqlite")));
    // Draft and competitor were chosen before the file went away, so the run does start and the
    // failure comes from the worker's own attempt to read.
    QCoro::waitFor(model.findOpportunities());
    EXPECT_TRUE(model.opportunities().isEmpty());
    ASSERT_TRUE(model.status().has_value());
    // Only the fixed beginning is compared, because the rest carries the store's own error text.
    EXPECT_TRUE(model.status()->startsWith(QStringLiteral("Couldn't read the competitors' listings: "))) << model.status()->toStdString();
    // The running state has to be reset on failure as well, or no further run could be started.
    EXPECT_FALSE(model.isRunning());
}

TEST(KeywordOpportunityModel, CopyAppendAndSaveReportTheRealCounts) {
    Fixture f;
    // The phrase is already among the draft's keywords, yet it is still listed as an opportunity.
    // The append step below uses that to show a duplicate being skipped.
    const auto draft = f.draft("Draft", "", 5, QStringLiteral("planner, Habit Tracker"));
    const auto a = f.competitor("Alpha", 30, {QStringLiteral("Habit tracker. Journaling. Breathing exercises. Sleep sounds.")});

    SidebarSelectionStore navigation;
    KeywordOpportunityModel model(f.store);
    model.appear(navigation);
    model.toggleCompetitor(a.id);
    QCoro::waitFor(model.findOpportunities());
    ASSERT_GE(model.opportunities().size(), 4);

    // Copy with nothing ticked copies every row; with two ticked, those two in table order.
    const auto all = model.copyCSV();
    // The header and the rows are joined by line breaks with none at the end, so the number of
    // breaks equals the number of rows.
    EXPECT_EQ(all.count(QLatin1Char('\n')), model.opportunities().size());
    EXPECT_EQ(model.status(), QStringLiteral("Copied %1 terms to clipboard as CSV.").arg(model.opportunities().size()));
    // Ticked in one order and copied in another: after the alphabetical sort "habit tracker" comes
    // first, which shows that the table decides the order of the rows.
    tick(model, {"journaling", "habit tracker"});
    model.setSortBy(KeywordOpportunityModel::SortBy::alphabetical);
    // The scores come from the scoring function itself, so this check covers the format and
    // survives a change of the weights.
    EXPECT_EQ(model.copyCSV(), QStringLiteral("term,score,competitors,frequency,context\n"
                                              "\"habit tracker\",%1,1,1,\"\"\n"
                                              "\"journaling\",%2,1,1,\"Journaling\"")
                                   .arg(KeywordOpportunities::score("habit tracker", 1, 1))
                                   .arg(KeywordOpportunities::score("journaling", 1, 1)));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), model.copyCSV());
    EXPECT_EQ(model.status(), QStringLiteral("Copied 2 terms to clipboard as CSV."));
    EXPECT_EQ(model.selected().size(), 2);

    // Append: "habit tracker" is held already (in another case); one term is new.
    model.appendToDraftKeywords();
    // The new term goes after the old text with a comma and a space, and the existing entries keep
    // their spelling.
    EXPECT_EQ(f.store.fetch<MetadataDraft>(draft.id)->keywords, QStringLiteral("planner, Habit Tracker, journaling"));
    EXPECT_EQ(model.status(), QStringLiteral("Added 1 term to “Draft” keywords field."));
    EXPECT_EQ(model.selected().size(), 2);

    // Past 100 characters the status says so.
    model.selectAllResults();
    // The draft is fetched again because the append has just changed the stored row. The 95
    // letters match no term, so every result is new, and "journaling" alone with its separator
    // already makes 107 characters.
    auto stored = *f.store.fetch<MetadataDraft>(draft.id);
    stored.keywords = QString(95, QLatin1Char('k'));
    ASSERT_FALSE(f.store.save(stored).has_value());
    // The model must read the draft from the store at this moment, since the text was replaced
    // behind its back.
    model.appendToDraftKeywords();
    const auto after = f.store.fetch<MetadataDraft>(draft.id)->keywords;
    EXPECT_EQ(model.status(), QStringLiteral("Added %1 terms to “Draft” keywords field. It now holds %2 characters; "
                                             "the App Store accepts 100.")
                                  .arg(model.opportunities().size())
                                  .arg(after.size()));

    // Save in gb, then again with a term saved meanwhile: it keeps its metrics.
    model.setCountry(QStringLiteral("gb"));
    // All rows are still ticked from the append step. Without this reset the toggling below would
    // untick the three wanted terms and leave the others selected.
    model.selectNoResults();
    tick(model, {"journaling", "habit tracker", "sleep sounds"});
    model.saveSelectedAsKeywords();
    EXPECT_EQ(model.status(), QStringLiteral("Saved 3 opportunities to your Keyword Research list."));
    // Saving empties the selection, whereas copying and appending keep it. The next `tick`
    // therefore starts from nothing.
    EXPECT_TRUE(model.selected().isEmpty());
    auto journaling = f.store.fetch(Query<SavedKeyword>().where(&SavedKeyword::term, QStringLiteral("journaling"))).value(0);
    // A value set by hand marks this row, so an overwrite by the second save would show.
    journaling.opportunity = 33;
    ASSERT_FALSE(f.store.save(journaling).has_value());

    // One term is stored already and one is new, so the second save adds a single row: 3 + 1 = 4
    // in total.
    tick(model, {"journaling", "breathing exercises"});
    model.saveSelectedAsKeywords();
    EXPECT_EQ(model.status(), QStringLiteral("Saved 1 opportunity to your Keyword Research list. 1 already saved, left as they were."));
    const auto keywords = f.store.fetch<SavedKeyword>();
    EXPECT_EQ(keywords.size(), 4);
    for (const auto &k : keywords) {
        // The key ends with the country, so this confirms that both saves used the "gb" set on the
        // model.
        EXPECT_TRUE(k.compositeKey.endsWith(QStringLiteral("|gb")));
        if (k.term == QStringLiteral("journaling")) {
            EXPECT_EQ(k.opportunity, 33);
        }
    }
}
