// The pre-flight checks built from their facts: every row's text and weight,
// the counts line, the verdict and the note beside the submit button, and
// the draft rules (store limits in user-perceived characters).
#include "launch/PreFlightChecks.h"
#include "store/MetadataDraft.h"

#include <gtest/gtest.h>

namespace {

// A fact set every check passes, to change one part at a time.
PreFlightFacts passing() {
    PreFlightFacts facts;
    facts.credentialsComplete = true;
    facts.ascValid = true;
    facts.iconProjects = facts.readyIcons = 1;
    facts.readyScreenshots = 2;
    facts.readyPresets = {CanvasPreset::iPhone69, CanvasPreset::iPad13};
    facts.drafts = facts.completeDrafts = 1;
    facts.checklistItems = facts.checklistDone = 3;
    return facts;
}

struct RowCase {
    const char *name;
    std::function<void(PreFlightFacts &)> change;
    int index;
    QString title, detail;
    CheckSeverity severity;
};

}

TEST(PreFlightChecks, EachRowFollowsItsFacts) {
    using S = CheckSeverity;
    const QList<RowCase> cases{
        {"credentials missing", [](auto &f) { f.credentialsComplete = false; f.ascValid = true; }, 0, "App Store Connect credentials",
         "Not configured. Submissions, sales, reviews, and TestFlight need this.", S::warn},
        {"never tested", [](auto &f) { f.ascValid.reset(); }, 0, "App Store Connect connection", "Credentials present, run Test Connection to verify.", S::info},
        {"test failed", [](auto &f) { f.ascValid = false; }, 0, "App Store Connect connection",
         "Credentials present but auth failed. Re-check Issuer ID / Key ID / .p8.", S::fail},
        {"two icons", [](auto &f) { f.iconProjects = f.readyIcons = 2; }, 1, "App icon",
         "2 projects with a 1024 master. Variants + .appiconset ready to export.", S::pass},
        {"icon without master", [](auto &f) { f.readyIcons = 0; }, 1, "App icon", "Icon project exists but no 1024 master loaded yet.", S::fail},
        {"no icon", [](auto &f) { f.iconProjects = f.readyIcons = 0; }, 1, "App icon", "No icon projects yet. Drop a 1024\u00D71024 PNG in Icon Lab.", S::fail},
        {"no screenshots", [](auto &f) { f.readyScreenshots = 0; f.readyPresets.clear(); }, 2, "Screenshots",
         "No screenshot projects with source images yet.", S::fail},
        {"both presets missing", [](auto &f) { f.readyPresets = {CanvasPreset::iPhone65, CanvasPreset::macBook}; }, 2, "Screenshots",
         "2 projects ready. Missing presets: iPhone 6.9\", iPad 13\"", S::warn},
        {"iPad only", [](auto &f) { f.readyScreenshots = 1; f.readyPresets = {CanvasPreset::iPad13}; }, 2, "Screenshots",
         "1 project ready. Missing preset: iPhone 6.9\"", S::warn},
        {"presets covered", [](auto &) {}, 2, "Screenshots", "2 screenshot projects covering required device sizes.", S::pass},
        {"no drafts", [](auto &f) { f.drafts = f.completeDrafts = 0; }, 3, "Metadata", "No drafts yet. Create one in Metadata Editor.", S::fail},
        {"no complete draft", [](auto &f) { f.drafts = 1; f.completeDrafts = 0; }, 3, "Metadata",
         "1 draft exists but doesn't have name + subtitle + description filled in.", S::fail},
        {"over a limit", [](auto &f) { f.drafts = f.completeDrafts = 3; f.draftsOverLimit = 2; f.draftsWithLocales = 1; }, 3,
         "Metadata length limits", "2 drafts exceed App Store limits. Fix in Metadata Editor.", S::fail},
        {"with locales", [](auto &f) { f.drafts = f.completeDrafts = 3; f.draftsWithLocales = 2; }, 3, "Metadata",
         "3 drafts ready. 2 with additional locales.", S::pass},
        {"primary only", [](auto &) {}, 3, "Metadata", "1 draft ready, primary locale only.", S::pass},
        {"no checklist", [](auto &f) { f.checklistItems = f.checklistDone = 0; }, 4, "Launch checklist", "No items yet.", S::info},
        {"all done", [](auto &) {}, 4, "Launch checklist", "All 3 items done. \U0001F389", S::pass},
        {"half done fails", [](auto &f) { f.checklistItems = 2; f.checklistDone = 1; }, 4, "Launch checklist",
         "1/2 items done (50%). Finish remaining items for a clean ship.", S::fail},
        {"3 of 6 fails", [](auto &f) { f.checklistItems = 6; f.checklistDone = 3; }, 4, "Launch checklist",
         "3/6 items done (50%). Finish remaining items for a clean ship.", S::fail},
        {"2 of 3 truncates and warns", [](auto &f) { f.checklistItems = 3; f.checklistDone = 2; }, 4, "Launch checklist",
         "2/3 items done (66%). Finish remaining items for a clean ship.", S::warn},
        {"3 of 4 warns", [](auto &f) { f.checklistItems = 4; f.checklistDone = 3; }, 4, "Launch checklist",
         "3/4 items done (75%). Finish remaining items for a clean ship.", S::warn},
        {"sparkle without key", [](auto &f) { f.outsideStore = true; f.sparkleConfigs = 1; f.firstSparkleSignature = "sig"; }, 5,
         "Sparkle release", "Config exists but no key. Generate one in Sparkle view.", S::warn},
        {"sparkle signed", [](auto &f) { f.outsideStore = true; f.sparkleConfigs = 2; f.sparkleKeyPresent = true; f.firstSparkleSignature = "sig"; }, 5,
         "Sparkle release", "Key + signature ready. Update appcast.xml then upload to your CDN.", S::pass},
        {"sparkle unsigned", [](auto &f) { f.outsideStore = true; f.sparkleConfigs = 1; f.sparkleKeyPresent = true; }, 5, "Sparkle release",
         "Key generated, but no release signed yet. Sign your DMG/ZIP in the Sparkle view.", S::warn},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto facts = passing();
        c.change(facts);
        const auto checks = PreFlight::runChecks(facts);
        ASSERT_GT(checks.size(), c.index);
        EXPECT_EQ(checks[c.index].title, c.title);
        EXPECT_EQ(checks[c.index].detail, c.detail);
        EXPECT_EQ(checks[c.index].severity, c.severity);
        EXPECT_FALSE(checks[c.index].fixAction);
        EXPECT_FALSE(checks[c.index].fixLabel);
    }
}

TEST(PreFlightChecks, TheSparkleRowNeedsBothOutsideStoreDistributionAndAFeed) {
    auto facts = passing();
    facts.sparkleKeyPresent = true;
    facts.outsideStore = true;
    EXPECT_EQ(PreFlight::runChecks(facts).size(), 5);   // no feed
    facts.outsideStore = false;
    facts.sparkleConfigs = 1;
    facts.firstSparkleSignature = QStringLiteral("signed");
    EXPECT_EQ(PreFlight::runChecks(facts).size(), 5);   // not distributed outside the store
    facts.outsideStore = true;
    EXPECT_EQ(PreFlight::runChecks(facts).size(), 6);
    // Each build draws new identifiers.
    EXPECT_NE(PreFlight::runChecks(facts).first().id, PreFlight::runChecks(facts).first().id);
}

TEST(PreFlightChecks, CountsVerdictAndTheSubmitNoteFollowTheWeights) {
    // Nothing known: one warning (credentials), three failures, the checklist as info.
    const auto empty = PreFlight::runChecks(PreFlightFacts{});
    ASSERT_EQ(empty.size(), 5);
    EXPECT_EQ(PreFlight::severityCounts(empty), (SeverityCounts{0, 1, 3}));
    EXPECT_EQ(PreFlight::verdict(PreFlight::severityCounts(empty)), Verdict::notReady);

    // Untested credentials are info: with every other check passing the verdict is ready.
    auto facts = passing();
    facts.ascValid.reset();
    const auto counts = PreFlight::severityCounts(PreFlight::runChecks(facts));
    EXPECT_EQ(counts, (SeverityCounts{4, 0, 0}));
    EXPECT_EQ(PreFlight::verdict(counts), Verdict::ready);
    facts.ascValid = false;
    EXPECT_EQ(PreFlight::verdict(PreFlight::severityCounts(PreFlight::runChecks(facts))), Verdict::notReady);

    struct TextCase {
        SeverityCounts counts;
        QString line, title, note;
    };
    const QList<TextCase> texts{
        {{4, 1, 0}, "4 passed \u00B7 1 warning \u00B7 0 failures", "Ship-able with warnings", "1 warning \u2014 submit anyway?"},
        {{0, 0, 1}, "0 passed \u00B7 0 warnings \u00B7 1 failure", "Not ready", "Fix the 1 failure above first."},
        {{1, 3, 1}, "1 passed \u00B7 3 warnings \u00B7 1 failure", "Not ready", "Fix the 1 failure above first."},
        {{2, 2, 0}, "2 passed \u00B7 2 warnings \u00B7 0 failures", "Ship-able with warnings", "2 warnings \u2014 submit anyway?"},
        {{5, 0, 2}, "5 passed \u00B7 0 warnings \u00B7 2 failures", "Not ready", "Fix the 2 failures above first."},
        {{5, 0, 0}, "5 passed \u00B7 0 warnings \u00B7 0 failures", "Ready to ship", ""},
    };
    for (const auto &t : texts) {
        EXPECT_EQ(PreFlight::countsLine(t.counts), t.line);
        EXPECT_EQ(PreFlight::verdictTitle(PreFlight::verdict(t.counts)), t.title);
        const auto note = PreFlight::validatorMessage(t.counts);
        EXPECT_EQ(note ? note->text : QString(), t.note);
        if (note) {
            EXPECT_EQ(note->severity, t.counts.failures ? CheckSeverity::fail : CheckSeverity::warn);
        }
    }
}

TEST(PreFlightChecks, DraftsAreMeasuredInUserPerceivedCharactersAgainstTheStoreLimits) {
    const auto draft = [](QString name, QString subtitle, QString description) {
        auto d = MetadataDraft::create(QStringLiteral("d"));
        d.appName = std::move(name);
        d.subtitle = std::move(subtitle);
        d.appDescription = std::move(description);
        d.id = PersistentId::create(ModelType::MetadataDraft);
        return d;
    };
    const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");   // one character, four UTF-16 units
    struct Case {
        const char *name;
        MetadataDraft draft;
        bool over;
    };
    auto promo = draft("A", "B", "C");
    promo.promoText = QString(171, u'p');
    auto keywords = draft("A", "B", "C");
    keywords.keywords = QString(100, u'k');
    const QList<Case> cases{
        {"30-character name", draft(QString(30, u'n'), "B", "C"), false},
        {"31-character name", draft(QString(31, u'n'), "B", "C"), true},
        {"30 flags", draft(flag.repeated(30), "B", "C"), false},
        {"31 flags", draft(flag.repeated(31), "B", "C"), true},
        {"4,000-character description", draft("A", "B", QString(4000, u'd')), false},
        {"4,001-character description", draft("A", "B", QString(4001, u'd')), true},
        {"a megabyte of description", draft("A", "B", QString(1 << 20, u'd')), true},
        {"171-character promo text", promo, true},
        {"100-character keywords", keywords, false},
    };
    for (const auto &c : cases) EXPECT_EQ(PreFlight::exceedsLimits(c.draft), c.over) << c.name;

    // Completeness needs name, subtitle and description as stored (spaces count).
    auto withLocales = draft("A", " ", "C");
    auto over = draft(QString(31, u'n'), "B", "C");
    const QList<MetadataDraft> drafts{draft("A", "", "C"), withLocales, over, draft("A", "B", "")};
    const auto counts = PreFlight::countDrafts(drafts, [&](const PersistentId &id) { return id == withLocales.id || id == over.id; });
    EXPECT_EQ(counts.drafts, 4);
    EXPECT_EQ(counts.complete, 2);
    EXPECT_EQ(counts.overLimit, 1);
    EXPECT_EQ(counts.withLocales, 2);
}
