#include "listing/ListingField.h"
#include "listing/LocaleLabels.h"
#include "listing/LocalizationGridModel.h"

#include <gtest/gtest.h>

namespace {
QString repeated(const QString &unit, int count) { return unit.repeated(count); }
}

TEST(ListingField, FormCountersCountUserPerceivedCharacters) {
    struct Case {
        ListingField field;
        QString text;
        QString counter;
        bool over;
    };
    const QString flag = QStringLiteral("\U0001F1EB\U0001F1F7");
    const QString family = QStringLiteral("\U0001F469\u200D\U0001F469\u200D\U0001F467");
    const QList<Case> cases{
        {ListingField::appName, {}, QStringLiteral("0 / 30"), false},
        {ListingField::appName, repeated(QStringLiteral("a"), 30), QStringLiteral("30 / 30"), false},
        {ListingField::appName, repeated(QStringLiteral("a"), 31), QStringLiteral("31 / 30"), true},
        {ListingField::subtitle, repeated(QStringLiteral("e\u0301"), 30), QStringLiteral("30 / 30"), false},
        {ListingField::subtitle, repeated(flag, 31), QStringLiteral("31 / 30"), true},
        {ListingField::promoText, repeated(family, 170), QStringLiteral("170 / 170"), false},
        {ListingField::promoText, repeated(QStringLiteral("x"), 171), QStringLiteral("171 / 170"), true},
        {ListingField::keywords, repeated(QStringLiteral("k"), 100), QStringLiteral("100 / 100"), false},
        {ListingField::keywords, repeated(QStringLiteral("k"), 101), QStringLiteral("101 / 100"), true},
        {ListingField::appDescription, repeated(QStringLiteral("d"), 4000), QStringLiteral("4000 / 4000"), false},
        {ListingField::whatsNew, repeated(QStringLiteral("\r\n"), 4001), QStringLiteral("4001 / 4000"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.counter.toStdString());
        const auto counter = Listing::formCounter(c.field, c.text);
        EXPECT_EQ(counter.text(), c.counter);
        EXPECT_EQ(counter.isOver(), c.over);
    }
    EXPECT_EQ(Listing::length(repeated(flag, 3)), 3);
    EXPECT_EQ(Listing::length(QStringLiteral("e\u0301")), 1);
}

TEST(ListingField, GridCounterTones) {
    using Tone = LocalizationGridModel::CounterTone;
    const QList<std::tuple<int, int, Tone>> cases{
        {0, 30, Tone::secondary},      {25, 30, Tone::secondary}, {26, 30, Tone::warning},  {30, 30, Tone::warning},
        {31, 30, Tone::over},          {85, 100, Tone::secondary}, {86, 100, Tone::warning}, {3400, 4000, Tone::secondary},
        {3401, 4000, Tone::warning},   {4001, 4000, Tone::over},
    };
    for (const auto &[count, limit, tone] : cases) {
        SCOPED_TRACE(std::to_string(count) + "/" + std::to_string(limit));
        EXPECT_EQ(LocalizationGridModel::counterTone(count, limit), tone);
    }
}

TEST(ListingField, GridRepeatedKeywordWords) {
    struct Case {
        QString appName, subtitle, keywords;
        int wasted;
    };
    const QList<Case> cases{
        {QStringLiteral("Photo Fix"), QStringLiteral("Edit pics fast"), QStringLiteral("photo,editor,pics;fix,AI"), 3},
        {QStringLiteral("Photo-Lab!"), {}, QStringLiteral("photo, lab, photo-lab"), 1},
        {QStringLiteral("Photo"), {}, QStringLiteral("photo,photo,photo"), 1},
        {QStringLiteral("AI Art"), {}, QStringLiteral("ai,art"), 1},
        {QStringLiteral("Photo Editor Pro"), {}, QStringLiteral("photo,editor"), 2},
        {QStringLiteral("AI Art"), {}, QStringLiteral("ai"), 0},
        {QStringLiteral("\u00abCaf\u00e9\u00bb"), {}, QStringLiteral("(cafe\u0301)"), 1},
        {QStringLiteral("C++ Notes"), {}, QStringLiteral("c++"), 1},   // symbols are no punctuation
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keywords.toStdString());
        EXPECT_EQ(LocalizationGridModel::wastedKeywordCount(c.keywords, c.appName, c.subtitle), c.wasted);
    }
    EXPECT_EQ(LocalizationGridModel::keywordTokens(QStringLiteral("photo,,  lab;\"x-ray\"\ttea\nab")),
              (QSet<QString>{QStringLiteral("photo"), QStringLiteral("lab"), QStringLiteral("x-ray"), QStringLiteral("tea")}));
}

TEST(LocaleLabels, LabelsAndCodePointOrder) {
    const QString fr = QStringLiteral("\U0001F1EB\U0001F1F7");
    EXPECT_EQ(Listing::chipText(QStringLiteral("fr-FR")), fr + QStringLiteral(" fr-FR"));
    EXPECT_EQ(Listing::chipText(QStringLiteral("xx-XX")), QStringLiteral("xx-XX"));
    EXPECT_EQ(Listing::flaggedCode(QStringLiteral("xx-XX")), QStringLiteral("\U0001F310 xx-XX"));
    EXPECT_EQ(Listing::translationRowLabel(QStringLiteral("xx-XX")), QStringLiteral("\U0001F310 xx-XX"));
    // The tests run with an English system locale.
    EXPECT_EQ(Listing::menuLabel(AppStoreLocale::frFR), fr + QStringLiteral("  French (France) (fr-FR)"));
    EXPECT_EQ(Listing::gridPickerLabel(AppStoreLocale::frFR), fr + QStringLiteral(" fr-FR \u2014 French (France)"));
    EXPECT_EQ(Listing::translationRowLabel(QStringLiteral("de-DE")), QStringLiteral("\U0001F1E9\U0001F1EA German (Germany)"));
    EXPECT_EQ(Listing::localeDisplayName(QStringLiteral("zh-Hans")), QStringLiteral("Chinese (Simplified)"));
    EXPECT_EQ(Listing::localeDisplayName(QStringLiteral("xx-XX")), QStringLiteral("xx-XX"));
    EXPECT_EQ(Listing::localeDisplayName(QStringLiteral("not a code!")), QStringLiteral("not a code!"));

    QStringList codes{QStringLiteral("zh-Hans"), QStringLiteral("ja"), QStringLiteral("fr-FR"), QStringLiteral("en-GB"),
                      QStringLiteral("de-DE"), QStringLiteral("Zz"), QStringLiteral("\U0001F600"), QStringLiteral("\uFF21")};
    std::sort(codes.begin(), codes.end(), Listing::codePointLess);
    EXPECT_EQ(codes, (QStringList{QStringLiteral("Zz"), QStringLiteral("de-DE"), QStringLiteral("en-GB"), QStringLiteral("fr-FR"),
                                  QStringLiteral("ja"), QStringLiteral("zh-Hans"), QStringLiteral("\uFF21"), QStringLiteral("\U0001F600")}));
}
