/*
 * Pins down how the store's model types behave on their own: how raw text becomes enum values, how
 * slugs and keys are built, when promo codes expire, which snapshot is newest, how images are
 * encoded and what a new record holds. Plain TEST cases build records in memory and call accessors
 * on them; the TEST_F cases need stored identifiers or fetch order, so they insert through the
 * fixture's `store` and read back. Several tests rely on declaration order: locales, presets and
 * palettes are compared or indexed by position, so reordering an enum or the palette list fails
 * here even if each value is still right.
 */
#include "StoreFixture.h"
#include <QTimeZone>

#include "store/ProjectListable.h"
#include "support/FixedClock.h"

#include <QBuffer>
#include <QPainter>

#include <cmath>

namespace {
// Turns a two-letter region into its flag by mapping each letter to a regional indicator symbol,
// counted from U+1F1E6 for 'A'. "SE" gives 'S' - 'A' = 18, so U+1F1F8, then 'E' - 'A' = 4, so
// U+1F1EA. The letters must be ASCII capitals, since the offset is taken from 'A' unchecked.
QString flagOf(const char *region) {
    QString flag;
    for (const char *letter = region; *letter; ++letter) {
        const char32_t indicator = 0x1F1E6 + char32_t(*letter - 'A');
        // These code points lie beyond 16 bits, so each becomes two QChars; a plain QChar append
        // would cut the value short.
        flag += QString::fromUcs4(&indicator, 1);
    }
    return flag;
}
// The expected result for a code that matches no locale.
const QString globe = QString::fromUcs4(U"\U0001F310");
}

// Checked at compile time: a project type that stops meeting the concept breaks the build here,
// before a test runs.
static_assert(ProjectListable<MetadataDraft> && ProjectListable<ScreenshotProject> && ProjectListable<IconProject> &&
              ProjectListable<PromoGraphicProject> && ProjectListable<SiteProject> && ProjectListable<PromoCodeBatch>);
// The other half of the check. A concept loosened until it accepts any type would still pass the
// assertion above, but not this one.
static_assert(!ProjectListable<LocaleMetadata> && !ProjectListable<ScreenshotLocaleEntry> && !ProjectListable<TrackedCompetitor> &&
              !ProjectListable<SparkleConfig> && !ProjectListable<BlogPost> && !ProjectListable<DocPage> &&
              !ProjectListable<SavedKeyword> && !ProjectListable<ChecklistItem>);

// Each reader below writes raw text straight into the field, past the setter, so the accessor
// meets whatever a store could hold. The table then gives the value expected for exact text, for
// near misses in case or spacing, and for a null string.
TEST(RawEnumerations, ReadStoredTextExactlyAndFallBackOtherwise) {
    struct Case {
        const char *accessor;
        QString stored;
        QString reads;   // raw value (or palette id) of what the accessor gives
    };
    // A default-constructed record per call, so no value carries over from the row before.
    const auto checklist = [](const QString &raw) { ChecklistItem item; item.categoryRaw = raw; return rawValue(item.category()); };
    const auto shotPreset = [](const QString &raw) { ScreenshotProject p; p.presetRaw = raw; return rawValue(p.preset()); };
    const auto position = [](const QString &raw) { ScreenshotProject p; p.headlinePositionRaw = raw; return rawValue(p.headlinePosition()); };
    // A palette is a struct, not an enum, so it is compared by its id.
    const auto shotPalette = [](const QString &raw) { ScreenshotProject p; p.paletteID = raw; return p.palette().id; };
    const auto promoPreset = [](const QString &raw) { PromoGraphicProject p; p.presetRaw = raw; return rawValue(p.preset()); };
    const auto alignment = [](const QString &raw) { PromoGraphicProject p; p.alignmentRaw = raw; return rawValue(p.alignment()); };
    const auto promoPalette = [](const QString &raw) { PromoGraphicProject p; p.paletteID = raw; return p.palette().id; };
    const auto theme = [](const QString &raw) { SiteProject s; s.themeRaw = raw; return rawValue(s.theme()); };
    // Locales have no fallback: parsing gives an empty optional for unknown text, shown here as
    // "(none)" so that it can sit in the same table as the others.
    const auto locale = [](const QString &raw) {
        const auto parsed = fromRawValue<AppStoreLocale>(raw);
        return parsed ? rawValue(*parsed) : QStringLiteral("(none)");
    };
    // The std::function wrapper gives the lambdas, each of a type of its own, one signature to
    // share a list. Fallbacks differ by accessor and need not be the first case: an unknown canvas
    // preset reads as the first one declared, an unknown checklist category as the last.
    const QList<std::pair<std::function<QString(const QString &)>, QList<Case>>> table{
        {checklist,
         {{"category", QStringLiteral("App Store"), QStringLiteral("App Store")},
          {"category", QStringLiteral("Direct Download"), QStringLiteral("Direct Download")},
          {"category", QStringLiteral("Product Hunt"), QStringLiteral("Product Hunt")},
          {"category", QStringLiteral("product hunt"), QStringLiteral("Press & Comms")},
          {"category", QStringLiteral("App Store "), QStringLiteral("Press & Comms")},
          {"category", QString(), QStringLiteral("Press & Comms")}}},
        {shotPreset,
         {{"preset", QStringLiteral("iPhone 6.5\""), QStringLiteral("iPhone 6.5\"")},
          {"preset", QStringLiteral("iPad 13\""), QStringLiteral("iPad 13\"")},
          {"preset", QStringLiteral("Mac"), QStringLiteral("Mac")},
          {"preset", QStringLiteral("mac"), QStringLiteral("iPhone 6.9\"")},
          {"preset", QStringLiteral("iPhone 6.7\""), QStringLiteral("iPhone 6.9\"")},
          {"preset", QStringLiteral("iPhone 6.5 \""), QStringLiteral("iPhone 6.9\"")},
          {"preset", QStringLiteral("iPad 13"), QStringLiteral("iPhone 6.9\"")},
          {"preset", QString(), QStringLiteral("iPhone 6.9\"")}}},
        {position,
         {{"headlinePosition", QStringLiteral("bottom"), QStringLiteral("bottom")},
          {"headlinePosition", QStringLiteral("Bottom"), QStringLiteral("top")},
          {"headlinePosition", QString(), QStringLiteral("top")}}},
        {shotPalette,
         {{"palette", QStringLiteral("Plum"), QStringLiteral("Plum")},
          {"palette", QStringLiteral("plum"), QStringLiteral("Sunset")},
          {"palette", QStringLiteral("Ocean "), QStringLiteral("Sunset")},
          {"palette", QString(), QStringLiteral("Sunset")}}},
        {promoPreset,
         {{"preset", QStringLiteral("X / Twitter post"), QStringLiteral("X / Twitter post")},
          {"preset", QStringLiteral("Product Hunt cover"), QStringLiteral("Product Hunt cover")},
          {"preset", QStringLiteral("open graph"), QStringLiteral("Open Graph")},
          {"preset", QStringLiteral("Instagram Square"), QStringLiteral("Open Graph")},
          {"preset", QString(), QStringLiteral("Open Graph")}}},
        {alignment,
         {{"alignment", QStringLiteral("center"), QStringLiteral("center")},
          {"alignment", QStringLiteral("trailing"), QStringLiteral("trailing")},
          {"alignment", QStringLiteral("Center"), QStringLiteral("leading")},
          {"alignment", QString(), QStringLiteral("leading")}}},
        {promoPalette, {{"palette", QStringLiteral("Slate"), QStringLiteral("Slate")}, {"palette", QStringLiteral("Midnight"), QStringLiteral("Sunset")}}},
        {theme,
         {{"theme", QStringLiteral("Liquid Glass"), QStringLiteral("Liquid Glass")},
          {"theme", QStringLiteral("Minimal"), QStringLiteral("Minimal")},
          {"theme", QStringLiteral("Dark"), QStringLiteral("Dark")},
          {"theme", QStringLiteral("liquid glass"), QStringLiteral("Apple-style")},
          {"theme", QStringLiteral("Neon"), QStringLiteral("Apple-style")},
          {"theme", QString(), QStringLiteral("Apple-style")}}},
        {locale,
         {{"AppStoreLocale", QStringLiteral("sv"), QStringLiteral("sv")},
          {"AppStoreLocale", QStringLiteral("zh-Hant"), QStringLiteral("zh-Hant")},
          {"AppStoreLocale", QStringLiteral("SV"), QStringLiteral("(none)")},
          {"AppStoreLocale", QStringLiteral("sv-SE"), QStringLiteral("(none)")},
          {"AppStoreLocale", QStringLiteral("en-us"), QStringLiteral("(none)")},
          {"AppStoreLocale", QString(), QStringLiteral("(none)")}}},
    };
    // EXPECT lets the remaining rows run after a mismatch; the message names the accessor and the
    // stored text, as the rows carry no other label.
    for (const auto &[read, cases] : table)
        for (const auto &testCase : cases)
            EXPECT_EQ(read(testCase.stored), testCase.reads) << testCase.accessor << " of \"" << testCase.stored << "\"";

    // Reading leaves the stored text as it was; writers store the raw value.
    ScreenshotProject project;
    // This text matches no preset, so preset() answers with the fallback. The field must still
    // hold the unknown text afterwards, or merely looking at a record and saving it would
    // overwrite what was stored.
    project.presetRaw = QStringLiteral("iPhone 6.7\"");
    (void)project.preset();
    EXPECT_EQ(project.presetRaw, QStringLiteral("iPhone 6.7\""));
    // What gets stored is the raw value, not the enumerator's name: macBook becomes "Mac", and
    // xPost below becomes "X / Twitter post".
    project.setPreset(CanvasPreset::macBook);
    EXPECT_EQ(project.presetRaw, QStringLiteral("Mac"));
    PromoGraphicProject promo;
    promo.setPreset(PromoPreset::xPost);
    EXPECT_EQ(promo.presetRaw, QStringLiteral("X / Twitter post"));
    SiteProject site;
    site.setTheme(SiteTheme::glass);
    EXPECT_EQ(site.themeRaw, QStringLiteral("Liquid Glass"));
    EXPECT_EQ(site.theme(), SiteTheme::glass);
    EXPECT_EQ(ChecklistItem::create(QStringLiteral("Hunt"), {}, ChecklistCategory::productHunt, 0).categoryRaw, QStringLiteral("Product Hunt"));
}

// Order matters as much as content here: the lists are compared element by element, and other
// tests in this file index into them.
TEST(RawEnumerations, ListTheirCasesInDeclarationOrderWithTheirSizes) {
    QStringList labels;
    for (auto category : allCases<ChecklistCategory>()) labels << rawValue(category);
    EXPECT_EQ(labels, (QStringList{QStringLiteral("App Store"), QStringLiteral("Direct Download"), QStringLiteral("Product Hunt"),
                                   QStringLiteral("Press & Comms")}));

    const auto locales = allCases<AppStoreLocale>();
    // Stops the test if the count is off, because mid(36) below is the last three entries only
    // when there are 39. The locales in between are checked by raw value in the flag test.
    ASSERT_EQ(locales.size(), 39);
    EXPECT_EQ(locales.mid(0, 4), (QList{AppStoreLocale::enUS, AppStoreLocale::enGB, AppStoreLocale::enAU, AppStoreLocale::enCA}));
    EXPECT_EQ(locales.mid(36), (QList{AppStoreLocale::elGR, AppStoreLocale::caCA, AppStoreLocale::hrHR}));

    EXPECT_EQ(allCases<CanvasPreset>(), (QList{CanvasPreset::iPhone69, CanvasPreset::iPhone65, CanvasPreset::iPad13, CanvasPreset::macBook}));
    EXPECT_EQ(pixelSize(CanvasPreset::iPhone69), QSize(1290, 2796));
    EXPECT_EQ(pixelSize(CanvasPreset::iPhone65), QSize(1242, 2688));
    EXPECT_EQ(pixelSize(CanvasPreset::iPad13), QSize(2064, 2752));
    EXPECT_EQ(pixelSize(CanvasPreset::macBook), QSize(2880, 1800));
    EXPECT_TRUE(isPhone(CanvasPreset::iPhone65));
    EXPECT_FALSE(isPhone(CanvasPreset::iPad13));

    QList<QSize> promoSizes;
    for (auto preset : allCases<PromoPreset>()) promoSizes << pixelSize(preset);
    // Sizes stand in the order of the PromoPreset cases, so two swapped cases fail here although
    // each keeps its own size.
    EXPECT_EQ(promoSizes, (QList<QSize>{{1270, 760}, {1200, 630}, {1200, 675}, {2400, 1200}, {1080, 1080}}));

    const auto &palettes = BackgroundPalette::all();
    // Guards the indexing below, where 5 is the last valid position.
    ASSERT_EQ(palettes.size(), 6);
    QStringList names;
    for (const auto &palette : palettes) names << palette.id;
    EXPECT_EQ(names, (QStringList{QStringLiteral("Sunset"), QStringLiteral("Ocean"), QStringLiteral("Forest"), QStringLiteral("Plum"),
                                  QStringLiteral("Slate"), QStringLiteral("Cream")}));
    // Positions follow the names just checked: 3 is Plum, 5 is Cream.
    EXPECT_EQ(palettes[3].top, (RgbaColor{0.56, 0.32, 0.82, 1}));
    EXPECT_EQ(palettes[5].bottom, (RgbaColor{0.95, 0.85, 0.74, 1}));
}

// Walks the locales and a hand-written table side by side. The region has to be spelled out
// because the code often lacks it: "sv" belongs to SE, "da" to DK, and "zh-Hans" carries a script
// where others carry a region.
TEST(AppStoreLocales, EveryOneOfThe39HasItsFlag) {
    const QList<std::pair<QString, const char *>> flags{
        {u"en-US"_qs, "US"}, {u"en-GB"_qs, "GB"}, {u"en-AU"_qs, "AU"}, {u"en-CA"_qs, "CA"}, {u"es-ES"_qs, "ES"},
        {u"es-MX"_qs, "MX"}, {u"fr-FR"_qs, "FR"}, {u"fr-CA"_qs, "CA"}, {u"de-DE"_qs, "DE"}, {u"it-IT"_qs, "IT"},
        {u"pt-BR"_qs, "BR"}, {u"pt-PT"_qs, "PT"}, {u"nl-NL"_qs, "NL"}, {u"sv"_qs, "SE"},    {u"da"_qs, "DK"},
        {u"no"_qs, "NO"},    {u"fi"_qs, "FI"},    {u"pl"_qs, "PL"},    {u"ru"_qs, "RU"},    {u"tr"_qs, "TR"},
        {u"ja"_qs, "JP"},    {u"ko"_qs, "KR"},    {u"zh-Hans"_qs, "CN"}, {u"zh-Hant"_qs, "TW"}, {u"ar-SA"_qs, "SA"},
        {u"he"_qs, "IL"},    {u"th"_qs, "TH"},    {u"vi"_qs, "VN"},    {u"id"_qs, "ID"},    {u"ms"_qs, "MY"},
        {u"hi"_qs, "IN"},    {u"uk"_qs, "UA"},    {u"cs"_qs, "CZ"},    {u"sk"_qs, "SK"},    {u"hu"_qs, "HU"},
        {u"ro"_qs, "RO"},    {u"el"_qs, "GR"},    {u"ca"_qs, "CA"},    {u"hr"_qs, "HR"},
    };
    const auto locales = allCases<AppStoreLocale>();
    // Must stop on a mismatch: the loop uses one index for both lists, and a shorter list of
    // locales would be read past its end.
    ASSERT_EQ(flags.size(), locales.size());
    for (qsizetype i = 0; i < flags.size(); ++i) {
        EXPECT_EQ(rawValue(locales[i]), flags[i].first);   // the table is in declaration order
        // flagEmoji takes either the enum or the code's text; both forms have to agree for the
        // same locale.
        EXPECT_EQ(flagEmoji(locales[i]), flagOf(flags[i].second)) << flags[i].first;
        EXPECT_EQ(flagEmoji(QStringView(flags[i].first)), flagOf(flags[i].second)) << flags[i].first;
    }
    // Wrong case, an unknown language, an unlisted region and a null string all give the globe.
    // "de-AT" does not borrow the flag of "de-DE", so there is no matching by language alone.
    for (const auto &code : {u"EN-US"_qs, u"xx"_qs, u"de-AT"_qs, QString()}) EXPECT_EQ(flagEmoji(QStringView(code)), globe) << code;
}

TEST(Slugs, FollowTheTitleRules) {
    // Letters, numbers and combining marks are kept in lower case; a run of anything else becomes
    // one hyphen, and none is left at either end. In "Version 2.0 (beta)" the space, the dot and
    // the pair " (" each give one hyphen, while the closing bracket gives none, hence
    // "version-2-0-beta".
    const QList<std::pair<QString, QString>> cases{
        {u"Untitled post"_qs, u"untitled-post"_qs},
        {u"  Hello,   World  "_qs, u"hello-world"_qs},
        {u"Hello--World"_qs, u"hello-world"_qs},
        {u"Hello - World"_qs, u"hello-world"_qs},
        {u"--- ?!, ..."_qs, QString()},
        {u"   "_qs, QString()},
        {u"Version 2.0 (beta)"_qs, u"version-2-0-beta"_qs},
        {u"Ça marche déjà"_qs, u"ça-marche-déjà"_qs},
        {u"日本語 ガイド"_qs, u"日本語-ガイド"_qs},
        {u"Cafe\u0301 menu"_qs, u"cafe\u0301-menu"_qs},   // combining marks stay
        {u"Launch 🚀 day"_qs, u"launch-day"_qs},          // symbols become hyphens
        {u"½ price"_qs, u"½-price"_qs},                   // every number stays
        {u"İstanbul"_qs, u"i\u0307stanbul"_qs},            // locale-independent lower case
    };
    for (const auto &[title, slug] : cases) EXPECT_EQ(makeSlug(title), slug) << title;

    auto post = BlogPost::create(QStringLiteral("Hello, World"));
    EXPECT_EQ(post.slug, QStringLiteral("hello-world"));
    post.title = QStringLiteral("Another title");   // the slug is made once
    EXPECT_EQ(post.slug, QStringLiteral("hello-world"));
    EXPECT_EQ(DocPage::create(QStringLiteral("Untitled page")).slug, QStringLiteral("untitled-page"));
    // A title with nothing to keep gives an empty slug; no substitute text is made up, so users of
    // the slug have to expect an empty one.
    EXPECT_EQ(DocPage::create(QStringLiteral("!!!")).slug, QString());
}

TEST(SavedKeywords, KeyAndListsFollowTheirRules) {
    // The key is the term in lower case, a bar, then the country as given. Two spellings of a term
    // that differ only in case therefore share a key within one storefront, while "FR" and "fr"
    // would not.
    const QList<std::tuple<QString, QString, QString>> keys{
        {u"Focus Timer"_qs, u"us"_qs, u"focus timer|us"_qs},
        {u" Focus "_qs, u"us"_qs, u" focus |us"_qs},   // nothing trimmed
        {u"ÉTÉ"_qs, u"FR"_qs, u"été|FR"_qs},           // the storefront keeps its case
    };
    for (const auto &[term, country, key] : keys) EXPECT_EQ(SavedKeyword::makeCompositeKey(term, country), key);

    const auto keyword = SavedKeyword::create(u"Focus Timer"_qs, u"gb"_qs, 40, 60, 3, 200, 4.25, {u"pomodoro"_qs, u"study timer"_qs},
                                              {u"Flow"_qs, u"Forest · Focus"_qs, u"Be Focused"_qs});
    EXPECT_EQ(keyword.compositeKey, u"focus timer|gb"_qs);
    EXPECT_EQ(keyword.relatedTermsCSV, u"pomodoro,study timer"_qs);
    // The names are joined with " · ", which the second name also contains. Reading back splits
    // there too, so three names go in and four come out below.
    EXPECT_EQ(keyword.topAppNamesCSV, u"Flow · Forest · Focus · Be Focused"_qs);
    EXPECT_EQ(keyword.topAppNames(), (QStringList{u"Flow"_qs, u"Forest"_qs, u"Focus"_qs, u"Be Focused"_qs}));   // split at every " · "
    // Splitting empty text yields one empty string, not an empty list, so a count of the names is
    // 1 for a keyword that has none.
    EXPECT_EQ(SavedKeyword().topAppNames(), QStringList{QString()});
    EXPECT_EQ(SavedKeyword().country, u"us"_qs);
}

TEST(PromoCodeBatches, ExpireAfter28CalendarDaysAcrossDaylightSavingChanges) {
    const QTimeZone berlin("Europe/Berlin");
    // The zone comes from the system's time zone data; without it the local times below would mean
    // nothing, so the test stops here.
    ASSERT_TRUE(berlin.isValid());
    // Builds a wall-clock time in Berlin, so the expectations can be written as people there read
    // them.
    const auto local = [&](int month, int day, int hour) { return QDateTime(QDate(2026, month, day), QTime(hour, 0), berlin); };

    // Spring: 1 March 10:00 → 29 March 10:00, one hour short of 28 × 24 h (clocks go forward on 29 March).
    FixedClock clock(local(3, 1, 10), berlin);
    auto batch = PromoCodeBatch::create(u"Batch 1"_qs, clock);
    EXPECT_EQ(batch.name, u"Batch 1"_qs);
    // The 28 days are counted on the calendar in the clock's zone, so the hour of day stays 10:00
    // even though the time elapsed does not come to 28 times 24 hours.
    EXPECT_EQ(batch.expiresAt, local(3, 29, 10));
    EXPECT_EQ(batch.expiresAt.toTimeZone(berlin).time(), QTime(10, 0));
    // 28 × 86,400 is 2,419,200 seconds; the hour lost in spring leaves 2,415,600.
    EXPECT_EQ(batch.generatedAt.secsTo(batch.expiresAt), 28 * 86'400 - 3'600);
    EXPECT_EQ(batch.createdAt, clock.now());
    // Only 27 days and 23 hours really remain, yet the answer is 28: the remaining days are
    // counted on the calendar too, not by dividing seconds.
    EXPECT_EQ(batch.daysUntilExpiry(clock), 28);
    clock.advance(1);
    EXPECT_EQ(batch.daysUntilExpiry(clock), 27);   // less than 28 whole days remain

    // Autumn: 10 October → 7 November, one hour longer (clocks go back on 25 October).
    FixedClock autumn(local(10, 10, 10), berlin);
    const auto later = PromoCodeBatch::create(u"Batch 2"_qs, autumn);
    EXPECT_EQ(later.expiresAt, local(11, 7, 10));
    // The hour gained in autumn makes it 2,422,800 seconds.
    EXPECT_EQ(later.generatedAt.secsTo(later.expiresAt), 28 * 86'400 + 3'600);

    // After expiry, whole days count towards zero.
    const QList<std::pair<int, int>> afterExpiry{{-3'600, 0}, {12 * 3'600, 0}, {24 * 3'600, -1}, {36 * 3'600, -1}, {49 * 3'600, -2}};
    // The first number is seconds relative to expiry, so the first row lies an hour before it.
    // Part days are dropped towards zero: 36 hours after expiry is a day and a half and gives -1,
    // not -2, and 49 hours gives -2. A result of 0 therefore occurs on both sides of expiry and
    // can't tell by itself whether the codes have expired.
    for (const auto &[seconds, days] : afterExpiry) {
        clock.set(batch.expiresAt.addSecs(seconds));
        EXPECT_EQ(batch.daysUntilExpiry(clock), days) << seconds << " s after expiry";
    }
}

// The counts are not kept on the batch: both functions work on the list of codes the caller has
// fetched, so they are as fresh as that list.
TEST_F(StoreFixture, PromoBatchesCountTheirCodes) {
    auto batch = PromoCodeBatch::create(u"Batch 1"_qs);
    // The batch goes in first because inserting is what gives it an identifier, and the codes
    // below refer to it by that identifier.
    ASSERT_STORED(store.insert(batch));
    EXPECT_EQ(PromoCodeBatch::totalCount(store.children<PromoCode>(batch.id)), 0);
    EXPECT_EQ(PromoCodeBatch::redeemedCount(store.children<PromoCode>(batch.id)), 0);
    QList<PromoCode> codes;
    for (int i = 0; i < 10; ++i) {
        auto code = PromoCode::create(QStringLiteral("CODE%1").arg(i));
        EXPECT_FALSE(code.isRedeemed);
        EXPECT_FALSE(code.redeemedAt);
        // A new code belongs to no batch until the caller links it.
        EXPECT_FALSE(code.batch);
        code.batch = batch.id;
        // True for i = 0, 4 and 8, which is where the 3 redeemed codes below come from. redeemedAt
        // stays unset on them, so the count has to go by this flag.
        code.isRedeemed = i % 4 == 0;
        codes << code;
    }
    ASSERT_STORED(store.insert(codes));
    const auto stored = store.children<PromoCode>(batch.id);
    EXPECT_EQ(PromoCodeBatch::totalCount(stored), 10);
    EXPECT_EQ(PromoCodeBatch::redeemedCount(stored), 3);
}

// Snapshots are picked from a fetched list by capture time. The test grows that list from none to
// one to several, as "previous" exists only from the second snapshot on.
TEST_F(StoreFixture, CompetitorsFindTheirNewestAndPreviousSnapshots) {
    auto competitor = TrackedCompetitor::create(123456789, u"com.rival.focus"_qs, u"Rival Focus"_qs, u"de"_qs, u"Rival GmbH"_qs);
    EXPECT_EQ(competitor.trackID, 123456789);
    EXPECT_EQ(competitor.country, u"de"_qs);
    EXPECT_FALSE(competitor.lastCheckedAt);
    ASSERT_STORED(store.insert(competitor));
    // Fetches anew on each call, so each expectation sees the snapshots added just before it.
    const auto snapshotsOf = [&] { return store.children<CompetitorSnapshot>(competitor.id); };
    EXPECT_FALSE(TrackedCompetitor::latestSnapshot(snapshotsOf()));
    EXPECT_FALSE(TrackedCompetitor::previousSnapshot(snapshotsOf()));

    const auto t1 = QDateTime::fromString(u"2026-03-01T10:00:00.001Z"_qs, Qt::ISODateWithMs);
    const auto add = [&](const QDateTime &at, const QString &version) {
        CompetitorSnapshot snapshot;
        snapshot.capturedAt = at;
        snapshot.version = version;
        snapshot.competitor = competitor.id;
        EXPECT_STORED(store.insert(snapshot));
    };
    add(t1.addMSecs(1), u"2.0"_qs);
    EXPECT_EQ(TrackedCompetitor::latestSnapshot(snapshotsOf())->version, u"2.0"_qs);
    EXPECT_FALSE(TrackedCompetitor::previousSnapshot(snapshotsOf()));
    add(t1.addMSecs(2), u"3.0"_qs);   // a millisecond apart still counts
    // Inserted last but captured first. It must come out as neither latest nor previous, which
    // shows that capture time decides and not the order of insertion.
    add(t1, u"1.0"_qs);
    EXPECT_EQ(TrackedCompetitor::latestSnapshot(snapshotsOf())->version, u"3.0"_qs);
    EXPECT_EQ(TrackedCompetitor::previousSnapshot(snapshotsOf())->version, u"2.0"_qs);
    // Equal capture times keep the order the store yields them in: insertion order.
    add(t1.addSecs(60), u"4.0-a"_qs);
    add(t1.addSecs(60), u"4.0-b"_qs);
    // Of two equal times the one stored first counts as latest and the other as previous, so
    // choosing between them must not disturb the order of the list.
    EXPECT_EQ(TrackedCompetitor::latestSnapshot(snapshotsOf())->version, u"4.0-a"_qs);
    EXPECT_EQ(TrackedCompetitor::previousSnapshot(snapshotsOf())->version, u"4.0-b"_qs);
}

TEST(ChecklistItems, NextOrderIsOneAboveTheHighestOfItsCategory) {
    QList<ChecklistItem> items{ChecklistItem::create(u"a"_qs, {}, ChecklistCategory::direct, 0),
                               ChecklistItem::create(u"b"_qs, {}, ChecklistCategory::direct, 1),
                               ChecklistItem::create(u"c"_qs, {}, ChecklistCategory::direct, 3),
                               ChecklistItem::create(u"d"_qs, {}, ChecklistCategory::appStore, 9)};
    // One above the highest order, not the number of items: direct holds 0, 1 and 3, so the next
    // is 4, whereas a count would give 3 and collide with "c". The 9 belongs to another category
    // and plays no part.
    EXPECT_EQ(ChecklistItem::nextOrder(items, ChecklistCategory::direct), 4);
    // A category without items starts at 0.
    EXPECT_EQ(ChecklistItem::nextOrder(items, ChecklistCategory::productHunt), 0);
    EXPECT_FALSE(items[0].isDone);
}

TEST(ModelImages, EncodePngReadBackAndKeepThePreviousBytesWhenEncodingFails) {
    // A JPEG-decoded picture is stored as PNG.
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(20, 120, 220));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // Saving fails where Qt has no JPEG support, and the rest of this part would then have no
    // picture to decode.
    ASSERT_TRUE(picture.save(&buffer, "JPG"));
    ScreenshotProject project;
    EXPECT_FALSE(project.screenshotImage());
    ASSERT_TRUE(project.setScreenshotImage(QImage::fromData(jpeg)));
    // The eight bytes that open a PNG file: whatever the picture was decoded from, the stored
    // bytes are PNG.
    EXPECT_TRUE(project.screenshotData.bytes().startsWith("\x89PNG\r\n\x1a\n"));
    ASSERT_TRUE(project.screenshotImage());
    EXPECT_EQ(project.screenshotImage()->size(), QSize(64, 48));
    // Kept to compare with after the failed attempt below.
    const auto png = project.screenshotData.bytes();

    // PNG can't hold an image this wide: the previous bytes stay and the caller learns it.
    QImage tooWide(2'000'001, 1, QImage::Format_Mono);
    // One bit per pixel keeps the row at about 250 KB, so it can be allocated. A null image would
    // count as "no image" and clear the data, so the test has to know that this one is real before
    // it expects the encoder to refuse it.
    ASSERT_FALSE(tooWide.isNull());
    // A new QImage holds uninitialised pixels until it is filled.
    tooWide.fill(0);
    EXPECT_FALSE(project.setScreenshotImage(tooWide));
    EXPECT_EQ(project.screenshotData.bytes(), png);

    // No image clears; bytes that are no image read as none and stay.
    EXPECT_TRUE(project.setScreenshotImage(std::nullopt));
    EXPECT_TRUE(project.screenshotData.isNull());
    BlogPost post;
    // Assigned directly to the field, past the setter that would have encoded a picture.
    post.heroImageData = QByteArray("not an image");
    EXPECT_FALSE(post.heroImage());
    EXPECT_EQ(post.heroImageData.bytes(), QByteArray("not an image"));
    IconProject icon;
    EXPECT_TRUE(icon.setMasterImage(picture));
    // A null QImage means the same as no image, so it clears the icon stored on the line before
    // and succeeds.
    EXPECT_TRUE(icon.setMasterImage(QImage()));
    EXPECT_TRUE(icon.masterImageData.isNull());
    PromoGraphicProject promo;
    EXPECT_TRUE(promo.setArtwork(picture));
    EXPECT_EQ(promo.artwork()->size(), QSize(64, 48));
}

TEST(ModelColours, KeepTheirComponentsAndChooseTheGradientStops) {
    IconProject icon;
    EXPECT_EQ(icon.tint(), (RgbaColor{0.376, 0.353, 0.945, 1}));
    const RgbaColor violet{0.1234567891, 0.2, 0.3, 0.75};
    icon.setTint(violet);
    // The components come back exactly, with more digits than a 16-bit channel could hold.
    EXPECT_EQ(icon.tint(), violet);
    const auto viaQColor = RgbaColor::fromQColor(violet.toQColor());
    // QColor keeps 16 bits a channel, so a trip through it rounds: 0.1234567891 × 65,535 is about
    // 8,090.74, which has to become a whole number. The tolerance is one such step.
    EXPECT_NEAR(viaQColor.red, violet.red, 1.0 / 65535);
    EXPECT_NEAR(viaQColor.alpha, violet.alpha, 1.0 / 65535);

    ScreenshotProject project;
    EXPECT_EQ(project.textColor(), (RgbaColor{1, 1, 1, 1}));
    project.paletteID = u"Ocean"_qs;
    project.customTopRed = 0.5;
    // Index 1 is Ocean, the palette chosen above.
    EXPECT_EQ(project.topColor(), BackgroundPalette::all()[1].top);   // custom colours only count when switched on
    EXPECT_EQ(project.bottomColor(), BackgroundPalette::all()[1].bottom);
    project.customTopRed = 0;
    // Once switched on, the custom components replace the palette altogether, with no mixing:
    // paletteID still says Ocean, but the untouched components give opaque black.
    project.useCustomPalette = true;
    EXPECT_EQ(project.topColor(), (RgbaColor{0, 0, 0, 1}));
    EXPECT_EQ(project.bottomColor(), (RgbaColor{0, 0, 0, 1}));
    project.setTextColor(violet);
    EXPECT_EQ(project.textAlpha, 0.75);
}

TEST(ModelDefaults, NewRecordsCarryTheDeclaredDefaults) {
    const auto before = QDateTime::currentDateTimeUtc();
    const auto draft = MetadataDraft::create(u"Focus Timer"_qs);
    EXPECT_EQ(draft.name, u"Focus Timer"_qs);
    EXPECT_EQ(draft.locale, u"en-US"_qs);
    EXPECT_TRUE(draft.appName.isEmpty() && draft.whatsNew.isEmpty());
    EXPECT_TRUE(draft.cachedIconData.isNull());
    EXPECT_FALSE(draft.cachedBundleID);
    // A second of leeway, since the two times are taken at separate moments; the same goes for
    // createdAt and updatedAt below.
    EXPECT_LE(before.msecsTo(draft.createdAt), 1000);
    EXPECT_LE(draft.createdAt.msecsTo(draft.updatedAt), 1000);
    // The default constructor supplies a placeholder name, which create() replaces with the one it
    // is given.
    EXPECT_EQ(MetadataDraft().name, u"Untitled draft"_qs);

    const ScreenshotProject shot;
    EXPECT_EQ(shot.name, u"Untitled screenshot"_qs);
    EXPECT_EQ(shot.headline, u"The fastest way to ship."_qs);
    EXPECT_EQ(shot.subheadline, u"Beautiful, native, and built for indie devs."_qs);
    EXPECT_EQ(shot.preset(), CanvasPreset::iPhone69);
    EXPECT_EQ(shot.paletteID, u"Sunset"_qs);
    EXPECT_TRUE(shot.deviceFrame);
    EXPECT_EQ(shot.primaryLocale, u"en-US"_qs);

    const PromoGraphicProject promo;
    EXPECT_EQ(promo.name, u"Untitled promo"_qs);
    EXPECT_EQ(promo.headline, u"Ship something beautiful."_qs);
    EXPECT_EQ(promo.preset(), PromoPreset::ogImage);
    EXPECT_EQ(promo.alignment(), HeadlineAlignment::leading);

    const SiteProject site;
    EXPECT_EQ(site.name, u"Untitled site"_qs);
    EXPECT_EQ(site.ctaText, u"Download on the App Store"_qs);
    EXPECT_EQ(site.theme(), SiteTheme::apple);
    EXPECT_TRUE(site.includePrivacy && site.includeChangelog && site.includeLocales);
    // Joined with "or", so a single one of these switches being on by default fails the line.
    EXPECT_FALSE(site.aiRefinePrivacy || site.includeReviews || site.useAppStoreBadge || site.isPortfolio);
    EXPECT_EQ(site.homeLinkLabel, u"Home"_qs);
    EXPECT_EQ(site.blogSubtitle, u"Updates, releases, and news"_qs);
    EXPECT_EQ(site.docsSubtitle, u"Guides and reference"_qs);
    // Unset rather than some early date, so a site that has not been built can be told apart.
    EXPECT_FALSE(site.lastBuiltAt);

    EXPECT_EQ(IconProject().name, u"Untitled icon"_qs);
    EXPECT_EQ(PromoCodeBatch().name, u"Untitled batch"_qs);
    EXPECT_EQ(BlogPost().title, u"Untitled post"_qs);
    EXPECT_EQ(DocPage().title, u"Untitled page"_qs);

    const SparkleConfig feed;
    // Only the beginning and the end of the feed link are fixed here; what stands between them may
    // change without failing the test.
    EXPECT_TRUE(feed.feedLink.startsWith(u"https://example.com"_qs) && feed.feedLink.endsWith(u"/appcast.xml"_qs));
    EXPECT_TRUE(feed.downloadURL.endsWith(u"/MyApp-1.0.zip"_qs));
    EXPECT_EQ(feed.feedDescription, u"Most recent changes."_qs);
    EXPECT_EQ(feed.minimumSystemVersion, u"14.0"_qs);

    const auto run = NotarizationSubmission::create(u"Focus.zip"_qs, u"/home/me/Focus.zip"_qs);
    EXPECT_EQ(run.fileName, u"Focus.zip"_qs);
    EXPECT_EQ(run.filePath, u"/home/me/Focus.zip"_qs);
    // The status is plain text in this record, so the exact spelling and capital matter to
    // whatever compares it.
    EXPECT_EQ(run.status, u"Pending"_qs);
    EXPECT_EQ(run.fileSize, 0);
    EXPECT_FALSE(run.finishedAt || run.stapled);

    const auto snapshot = KeywordRankSnapshot::create(u"focus"_qs, u"us"_qs, u"com.me"_qs, 0, 120);
    EXPECT_EQ(snapshot.position, 0);
    EXPECT_EQ(ScreenshotLocaleEntry::create(u"de-DE"_qs).locale, u"de-DE"_qs);
    EXPECT_EQ(LocaleMetadata::create(u"ja"_qs).locale, u"ja"_qs);
}

// Names need not be unique: two projects called the same must give two entries, told apart by
// their identifiers.
TEST_F(StoreFixture, ProjectsListForThePickerBar) {
    auto first = IconProject::create(u"Icon A"_qs);
    auto second = IconProject::create(u"Icon A"_qs);   // same name, another project
    ASSERT_STORED(store.insert(first));
    ASSERT_STORED(store.insert(second));
    // Inserting has filled in the identifiers of `first` and `second`, which is why they can be
    // compared with the entries. The list keeps the order of the fetch, and that is the order of
    // insertion.
    const auto entries = projectListEntries(store.fetch<IconProject>());
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].id, first.id);
    EXPECT_EQ(entries[1].id, second.id);
    EXPECT_EQ(entries[1].name, u"Icon A"_qs);
    EXPECT_EQ(entries[1].updatedAt, second.updatedAt);
}
