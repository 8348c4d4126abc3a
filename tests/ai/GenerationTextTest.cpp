// Pure functions: output cleaning, prompt lines, language names, actions.
#include "ai/AIAction.h"
#include "ai/AIService.h"
#include "ai/LanguageNames.h"

#include <gtest/gtest.h>

namespace {
// Narrow literals must reach the compiler as UTF-8 bytes, otherwise the flags, emoji and ≤ signs
// below would decode to other characters.
QString utf8(const char *utf8) { return QString::fromUtf8(utf8); }
}

TEST(CleanOutput, TrimsUnquotesAndCutsByUserPerceivedCharacters) {
    struct Case {
        const char *name;
        QString text;
        // Counted in user-perceived characters, not in QChars.
        int limit;
        QString expected;
    };
    // Twenty characters, so under the limit of 30 nothing is cut and only the handling of quotes
    // can change the result.
    const QString twenty = QStringLiteral("Count anything, fast");
    // One visible flag is two code points and four QChars. Thirty-one of them are 124 QChars and
    // must come back as thirty flags, 120 QChars; a cut by QChar would keep seven and a half.
    const QString flag = utf8("\U0001F1E9\U0001F1EA");
    // The rows pin the order of the steps: outer white space goes first, then at most one straight
    // quote at each end, then the cut, then spaces the cut left at the end. "Focus timer for deep
    // work and " is exactly 30 characters, so its last space survives the cut and is dropped after
    // it, leaving 29. That last step takes spaces only, so a line feed in 30th place stays.
    const Case cases[] = {
        {"quoted answer loses its quotes", QStringLiteral("\"") + twenty + QStringLiteral("\""), 30, twenty},
        {"a closing quote alone goes", twenty + QStringLiteral("\""), 30, twenty},
        {"typographic quotes stay", utf8("“") + twenty + utf8("”"), 30, utf8("“") + twenty + utf8("”")},
        {"one quote at each end only", QStringLiteral("\"\"a\"\""), 30, QStringLiteral("\"a\"")},
        {"white space and line breaks around", QStringLiteral("\n\t  a b \n\n"), 30, QStringLiteral("a b")},
        {"only quotes and spaces", QStringLiteral("  \"\"  "), 30, QString()},
        {"cut, then trailing spaces dropped", QStringLiteral("Focus timer for deep work and ") + QString(15, QLatin1Char('x')), 30,
         QStringLiteral("Focus timer for deep work and")},
        {"a line feed at the cut stays", QString(29, QLatin1Char('a')) + QStringLiteral("\nbbbbbbbbbbbbbbb"), 30,
         QString(29, QLatin1Char('a')) + QStringLiteral("\n")},
        {"exactly the limit", QString(30, QLatin1Char('a')), 30, QString(30, QLatin1Char('a'))},
        {"flags count once", flag.repeated(31), 30, flag.repeated(30)},
        {"combining accents count once", QStringLiteral("e\u0301").repeated(31), 30, QStringLiteral("e\u0301").repeated(30)},
    };
    for (const auto &c : cases) {
        // The rows share one assertion, so the trace tells which of them failed.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AIService::cleanOutput(c.text, c.limit), c.expected);
    }
}

TEST(PromptLines, KeywordCompetitorOcrAndReviewLines) {
    // The fields are given as difficulty, opportunity, popularity but printed popularity first;
    // three different numbers expose a swap.
    EXPECT_EQ(AIService::keywordLine({QStringLiteral("todo"), 40, 55, 62}), QStringLiteral("  - todo: popularity 62, difficulty 40, opportunity 55"));

    // One character but two QChars: of the 601 characters passed in, the emoji and 599 letters
    // remain, which is 600 characters in 601 QChars.
    const QString emoji = utf8("\U0001F600");
    const auto block = AIService::competitorBlock(0, {QStringLiteral("Things"), QStringLiteral("To-do lists"), emoji + QString(600, QLatin1Char('d'))});
    EXPECT_EQ(block, QStringLiteral("Competitor 1: Things\n  Subtitle: To-do lists\n  Description (first 600 chars): ") + emoji + QString(599, QLatin1Char('d')));

    // The index counts from 0 and the printed number from 1. Only an empty text gets the
    // placeholder; the white space in the next check is passed through as it is.
    EXPECT_EQ(AIService::ocrBlock(2, {QStringLiteral("Timer"), {}}), QStringLiteral("[Competitor 3] Timer\n(no text extracted)"));
    EXPECT_EQ(AIService::ocrBlock(0, {QStringLiteral("Timer"), QStringLiteral(" \n")}), QStringLiteral("[Competitor 1] Timer\n \n"));
    EXPECT_EQ(AIService::ocrBlock(0, {QStringLiteral("T"), QString(2001, QLatin1Char('o'))}), QStringLiteral("[Competitor 1] T\n") + QString(2000, QLatin1Char('o')));

    // An empty title still leaves its space before the colon, and a line break within a review is
    // kept.
    EXPECT_EQ(AIService::reviewLines({{4, QStringLiteral("Great"), QStringLiteral("Love it"), QStringLiteral("FRA")},
                                      {1, {}, QStringLiteral("Crashes\noften"), QStringLiteral("USA")}}),
              (QStringList{QStringLiteral("[1] (4/5, FRA) Great: Love it"), QStringLiteral("[2] (1/5, USA) : Crashes\noften")}));
    EXPECT_TRUE(AIService::reviewLines({}).isEmpty());
}

TEST(PromptLines, PriceTextIsTheShortestDecimal) {
    // Zero and negative prices both read "Free". A whole price keeps one decimal, and 1299.5 gets
    // neither a padding zero nor a thousands separator.
    const QPair<double, const char *> cases[] = {{0, "Free"}, {-1, "Free"}, {0.99, "$0.99"}, {4.99, "$4.99"}, {2.99, "$2.99"},
                                                 {3.0, "$3.0"}, {12.0, "$12.0"}, {1299.5, "$1299.5"}};
    for (const auto &[price, expected] : cases) EXPECT_EQ(AIService::priceText(price), QString::fromLatin1(expected)) << price;
}

TEST(LanguageNames, TerritoryTable) {
    const QPair<const char *, const char *> named[] = {
        {"deu", "German"}, {"HKG", "Traditional Chinese"}, {"AND", "Spanish (Spain)"}, {"Fra", "French"}, {"BRA", "Portuguese (Brazilian)"},
        {"MEX", "Spanish (Latin American)"}, {"VAT", "Italian"}, {"GRL", "Danish"}, {"KAZ", "Russian"}, {"JPN", "Japanese"},
    };
    for (const auto &[code, name] : named) EXPECT_EQ(languageName(QString::fromLatin1(code)), std::optional<QString>(QString::fromLatin1(name))) << code;
    // English-speaking territories have no name here, and neither do two-letter or locale codes,
    // which this lookup doesn't resolve.
    for (const auto *code : {"USA", "GBR", "CAN", "AUS", "NZL", "IRL", "ZAF", "SGP", "IND", "", "FR", "fr-FR", "DE"}) {
        EXPECT_EQ(languageName(QString::fromLatin1(code)), std::nullopt) << code;
    }
}

TEST(LanguageNames, LocaleCodesFallBackToTheirLanguage) {
    // The region is dropped, so pt-BR is plain "Portuguese" where the territory BRA gives
    // "Portuguese (Brazilian)". Chinese still differs by script or region, and an underscore
    // separates as well as a hyphen.
    const QPair<const char *, const char *> named[] = {
        {"de-DE", "German"}, {"fr-CA", "French"}, {"ja", "Japanese"}, {"pt-BR", "Portuguese"}, {"zh-Hans", "Simplified Chinese"},
        {"zh-Hant", "Traditional Chinese"}, {"zh_TW", "Traditional Chinese"}, {"DEU", "German"}, {"es-MX", "Spanish"},
    };
    for (const auto &[code, name] : named) {
        EXPECT_EQ(languageNameForLocale(QString::fromLatin1(code)), std::optional<QString>(QString::fromLatin1(name))) << code;
    }
    // English yields none in every form, just like unknown, empty and numeric codes.
    for (const auto *code : {"en-US", "en", "USA", "IND", "xx-YY", "", "123"}) {
        EXPECT_EQ(languageNameForLocale(QString::fromLatin1(code)), std::nullopt) << code;
    }
}

TEST(AIAction, LabelsAndParsing) {
    QStringList labels;
    for (const auto action : AIActions::allCases()) labels.append(AIActions::label(action));
    // The order counts too: it is the order in which allCases lists the actions.
    EXPECT_EQ(labels, (QStringList{utf8("Subtitle (≤30 chars)"), QStringLiteral("Keywords"), utf8("Promo text (≤170 chars)"),
                                   QStringLiteral("Description"), QStringLiteral("Screenshot headline")}));
    EXPECT_EQ(AIActions::fromLabel(QStringLiteral("Keywords")), AIAction::keywords);
    EXPECT_EQ(AIActions::fromLabel(utf8("Promo text (≤170 chars)")), AIAction::promo);
    // Only the whole label matches, case included, so "Subtitle" without its length note finds
    // nothing.
    EXPECT_EQ(AIActions::fromLabel(QStringLiteral("keywords")), std::nullopt);
    EXPECT_EQ(AIActions::fromLabel(QStringLiteral("Subtitle")), std::nullopt);
}
