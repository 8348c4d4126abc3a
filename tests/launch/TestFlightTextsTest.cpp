// How builds, reviews and testers read: the state tables, title case, the
// expiry day count and its colour, and the invitation's e-mail rule.
#include "TestFlightFixture.h"
#include <QTimeZone>

#include "launch/TestFlightTexts.h"

using namespace TestFlightTexts;

// Case doesn't matter, so "valid" reads like "VALID"; a dash or an unknown state gets the gray
// question mark and can't be promoted.
TEST(TestFlightTexts, ProcessingStatesReadUpperCasedWithAGrayFallback) {
    const struct {
        const char *state, *symbol;
        Tone tone;
        bool promotable;
    } cases[] = {
        {"VALID", "checkmark.seal.fill", Tone::green, true},
        {"valid", "checkmark.seal.fill", Tone::green, true},
        {"PROCESSING", "hourglass", Tone::blue, false},
        {"FAILED", "xmark.octagon.fill", Tone::red, false},
        {"Invalid", "xmark.octagon.fill", Tone::red, false},
        {"\u2014", "questionmark.circle", Tone::gray, false},
        {"SOMETHING_NEW", "questionmark.circle", Tone::gray, false},
    };
    for (const auto &c : cases) {
        // Read as UTF-8, since the dash in the table takes several bytes in a char literal.
        const auto look = processingLook(QString::fromUtf8(c.state));
        EXPECT_EQ(look.symbol, QString::fromUtf8(c.symbol)) << c.state;
        EXPECT_EQ(look.tone, c.tone) << c.state;
        ASC::ASCBuild build;
        build.processingState = QString::fromUtf8(c.state);
        EXPECT_EQ(canPromote(build), c.promotable) << c.state;
        // The same build again, now expired: this overrides the state, which shows in the VALID
        // rows, where the answer turns from true to false.
        build.expired = true;
        EXPECT_FALSE(canPromote(build)) << c.state;
    }
}

TEST(TestFlightTexts, BetaReviewPillsAndTitleCase) {
    const struct {
        const char *state, *label;
        Tone tone;
    } cases[] = {
        {"WAITING_FOR_REVIEW", "Waiting for Beta Review", Tone::orange},
        {"in_review", "In Beta Review", Tone::blue},
        {"APPROVED", "Approved \u00B7 live to testers", Tone::green},
        {"REJECTED", "Beta Review Rejected", Tone::red},
        {"METADATA_REJECTED", "Metadata Rejected", Tone::gray},
    };
    // METADATA_REJECTED has a gray pill whose label is what titleCase() would make of the state,
    // while the other four have wording of their own.
    for (const auto &c : cases) {
        const auto pill = betaReviewPill(QString::fromUtf8(c.state));
        EXPECT_EQ(pill.label, QString::fromUtf8(c.label)) << c.state;
        EXPECT_EQ(pill.tone, c.tone) << c.state;
    }
    EXPECT_EQ(titleCase(QStringLiteral("PROCESSING")), QStringLiteral("Processing"));
    EXPECT_EQ(titleCase(QStringLiteral("\u2014")), QStringLiteral("\u2014"));
    // Underscores become spaces, each word gets a capital and the rest goes lower case; the two
    // spaces stay two.
    EXPECT_EQ(titleCase(QStringLiteral("iN_bETA  x")), QStringLiteral("In Beta  X"));
    EXPECT_EQ(titleCase(QString()), QString());
}

// Without a version the title shows a dash in its place, but the name used in a status falls back
// to the build number, 45.
TEST(TestFlightTexts, BuildTitlesAndTheVersionAStatusNames) {
    ASC::ASCBuild build;
    build.buildNumber = QStringLiteral("45");
    EXPECT_EQ(buildTitle(build), QStringLiteral("v\u2014 (45)"));
    EXPECT_EQ(buildVersionName(build), QStringLiteral("45"));
    build.versionString = QStringLiteral("1.2");
    EXPECT_EQ(buildTitle(build), QStringLiteral("v1.2 (45)"));
    EXPECT_EQ(buildVersionName(build), QStringLiteral("1.2"));
}

// The count is of full days, cut toward zero: 14 days less an hour gives 13, and a day and a
// minute ago gives -1, not -2. Orange begins at 13 and covers 0 and negative counts.
TEST(TestFlightTexts, ExpiryCountsWholeCalendarDaysAndTurnsOrangeAtThirteen) {
    const QDateTime now(QDate(2026, 12, 13), QTime(10, 0), QTimeZone::utc());
    const QTimeZone utc = QTimeZone::utc();
    const struct {
        qint64 seconds;
        int days;
        Tone tone;
    } cases[] = {
        {14 * 86400, 14, Tone::secondary},
        {14 * 86400 - 3600, 13, Tone::orange},   // 13 days and 23 hours
        {86400 - 1, 0, Tone::orange},
        {0, 0, Tone::orange},
        {-86400 - 60, -1, Tone::orange},
        {90 * 86400, 90, Tone::secondary},
    };
    for (const auto &c : cases) {
        const int days = daysUntil(now, now.addSecs(c.seconds), utc);
        EXPECT_EQ(days, c.days) << c.seconds;
        EXPECT_EQ(expiryTone(days), c.tone) << c.seconds;
    }
    // Across a change to summer time a calendar day has 23 hours: it still counts whole.
    const QTimeZone berlin("Europe/Berlin");
    // Clocks go forward between these two noons, so only 82,800 seconds pass; dividing by 86,400
    // would give 0.
    const QDateTime march(QDate(2027, 3, 27), QTime(12, 0), berlin);
    EXPECT_EQ(daysUntil(march, QDateTime(QDate(2027, 3, 28), QTime(12, 0), berlin), berlin), 1);

    ASC::ASCBuild build;
    EXPECT_FALSE(expiryText(build, now, utc));
    // The 5 seconds over are dropped, leaving 12.
    build.expirationDate = now.addSecs(12 * 86400 + 5);
    EXPECT_EQ(expiryText(build, now, utc), QStringLiteral("Expires in 12d"));
    // The date still lies ahead, yet the flag alone silences the text.
    build.expired = true;
    EXPECT_FALSE(expiryText(build, now, utc));
    EXPECT_FALSE(uploadText(build, now));
    build.uploadedDate = now.addDays(-1);
    EXPECT_EQ(uploadText(build, now), QStringLiteral("Uploaded yesterday"));
}

// A missing e-mail reads as a dash but a missing name as an empty string. The space goes in only
// between two names, so a lone last name has none in front.
TEST(TestFlightTexts, TesterNamesSkipWhatIsAbsent) {
    ASC::ASCBetaTester tester;
    EXPECT_EQ(testerEmail(tester), QStringLiteral("\u2014"));
    EXPECT_EQ(testerName(tester), QString());
    tester.firstName = QStringLiteral("Ana");
    EXPECT_EQ(testerName(tester), QStringLiteral("Ana"));
    tester.lastName = QStringLiteral("Lee");
    EXPECT_EQ(testerName(tester), QStringLiteral("Ana Lee"));
    tester.firstName.reset();
    EXPECT_EQ(testerName(tester), QStringLiteral("Lee"));
}

// The typed text is trimmed first and what is left is judged, so " @ " fails as a bare at sign.
// The result is the trimmed address, or nothing.
TEST(TestFlightTexts, AnInvitationNeedsOneAtSignWithTextOnBothSides) {
    const struct {
        const char *typed;
        std::optional<const char *> sent;
    } cases[] = {
        {"ana@example.com", "ana@example.com"},
        {"  ana@example.com\t", "ana@example.com"},
        {"\n ana@example.com \n", "ana@example.com"},
        {"", std::nullopt},
        {" \t ", std::nullopt},
        {"ana.example.com", std::nullopt},
        {"@example.com", std::nullopt},
        {"ana@", std::nullopt},
        {"ana@@example.com", std::nullopt},
        {"a@b@c", std::nullopt},
        {" @ ", std::nullopt},
    };
    for (const auto &c : cases) {
        const auto sent = invitationEmail(QString::fromUtf8(c.typed));
        // A nullopt row expects an unset optional, not an empty string.
        if (c.sent)
            EXPECT_EQ(sent, QString::fromUtf8(*c.sent)) << c.typed;
        else
            EXPECT_FALSE(sent) << c.typed;
    }
}
