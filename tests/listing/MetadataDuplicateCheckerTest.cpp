#include "listing/MetadataDuplicateChecker.h"

#include <gtest/gtest.h>

namespace {

using D = MetadataDuplicate;

struct CheckCase {
    const char *title;
    QString appName;
    QString subtitle;
    QString keywords;
    QList<D> findings;
    int wasted;
};

std::string describe(const QList<D> &findings) {
    std::string text;
    for (const auto &f : findings)
        text += std::to_string(int(f.kind)) + ":" + f.word.toStdString() + (f.where.isEmpty() ? "" : "@" + f.where.toStdString()) + " ";
    return text;
}

const QString appName = QStringLiteral("app name");
const QString subtitle = QStringLiteral("subtitle");

}

TEST(MetadataDuplicateChecker, FindingsKindsOrderAndWastedCharacters) {
    const QList<CheckCase> cases{
        {"an indexed word that also repeats, and a filler word", QStringLiteral("Photo Fix"), {},
         QStringLiteral("photo,photo editor,best"),
         {D::alsoIn(QStringLiteral("photo"), appName), D::repeated(QStringLiteral("photo")), D::filler(QStringLiteral("best"))}, 14},
        {"one word of the app name", QStringLiteral("Photo Editor Pro"), {}, QStringLiteral("photo, filter"),
         {D::alsoIn(QStringLiteral("photo"), appName)}, 5},
        {"a subtitle word repeated", {}, QStringLiteral("Edit photos"), QStringLiteral("photos,photos"),
         {D::alsoIn(QStringLiteral("photos"), subtitle), D::repeated(QStringLiteral("photos"))}, 12},
        {"entries differing only in case", {}, {}, QStringLiteral("Best,best"),
         {D::repeated(QStringLiteral("best")), D::filler(QStringLiteral("best"))}, 8},
        {"a filler word in the name is only reported as indexed", QStringLiteral("My App"), {}, QStringLiteral("App"),
         {D::alsoIn(QStringLiteral("app"), appName)}, 3},
        {"words of one entry count on their own", QStringLiteral("Photo Editor"), {}, QStringLiteral("photo editor"),
         {D::alsoIn(QStringLiteral("photo"), appName), D::alsoIn(QStringLiteral("editor"), appName)}, 11},
        {"the same words as two entries", QStringLiteral("Photo Editor"), {}, QStringLiteral("photo,editor"),
         {D::alsoIn(QStringLiteral("photo"), appName), D::alsoIn(QStringLiteral("editor"), appName)}, 11},
        {"only spaces and commas", QStringLiteral("Photo"), {}, QStringLiteral(" , ,\t ,,"), {}, 0},
        {"an empty field", QStringLiteral("Photo"), QStringLiteral("Edit"), {}, {}, 0},
        {"a hyphen separates and costs nothing", {}, QStringLiteral("Pro editor"), QStringLiteral("photo-editor"),
         {D::alsoIn(QStringLiteral("editor"), subtitle)}, 6},
        {"case never matters", QStringLiteral("Photo"), {}, QStringLiteral("PHOTO"), {D::alsoIn(QStringLiteral("photo"), appName)}, 5},
        {"a word in the name and the subtitle names the app name", QStringLiteral("Snap Notes"), QStringLiteral("Notes for work"),
         QStringLiteral("notes"), {D::alsoIn(QStringLiteral("notes"), appName)}, 5},
        {"canonically equivalent spellings are one word", QStringLiteral("Caf\u00e9 Finder"), {},
         QStringLiteral("cafe\u0301,cafe\u0301s"), {D::alsoIn(QStringLiteral("caf\u00e9"), appName)}, 4},
        {"kinds in order, words by first appearance within a kind", QStringLiteral("Photo"), {},
         QStringLiteral("free, photo, photo, best, free"),
         {D::alsoIn(QStringLiteral("photo"), appName), D::repeated(QStringLiteral("free")), D::repeated(QStringLiteral("photo")),
          D::filler(QStringLiteral("free")), D::filler(QStringLiteral("best"))},
         4 + 5 + 5 + 4 + 4},
        {"a word repeated inside one entry", {}, {}, QStringLiteral("tide tide chart"), {D::repeated(QStringLiteral("tide"))}, 8},
        {"emoji and digits", {}, {}, QStringLiteral("mp3\U0001F3B5mp3, 4k"), {D::repeated(QStringLiteral("mp3"))}, 6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        const auto findings = MetadataDuplicateChecker::analyze(c.appName, c.subtitle, c.keywords);
        EXPECT_EQ(findings, c.findings) << describe(findings);
        EXPECT_EQ(MetadataDuplicateChecker::wastedCharacterCount(c.keywords, findings), c.wasted);
        // Drawing evaluates the analysis several times: it never changes its order.
        EXPECT_EQ(MetadataDuplicateChecker::analyze(c.appName, c.subtitle, c.keywords), findings);
    }
}

TEST(MetadataDuplicateChecker, TokenizeCutsAtEverythingButLettersAndNumbers) {
    const QList<std::pair<QString, QStringList>> cases{
        {QStringLiteral("photo-editor"), {QStringLiteral("photo"), QStringLiteral("editor")}},
        {QStringLiteral("don't"), {QStringLiteral("don"), QStringLiteral("t")}},
        {QStringLiteral("MP3 & AAC/FLAC"), {QStringLiteral("mp3"), QStringLiteral("aac"), QStringLiteral("flac")}},
        {QStringLiteral("\U0001F4F7camera\U0001F1EB\U0001F1F7"), {QStringLiteral("camera")}},
        {QStringLiteral("Gr\u00fc\u00dfe \u00bd"), {QStringLiteral("gr\u00fc\u00dfe"), QStringLiteral("\u00bd")}},
        {QStringLiteral("\u24B6pp"), {QStringLiteral("\u24D0pp")}},   // circled letters are alphabetic
        {QStringLiteral("\u0130stanbul"), {QStringLiteral("i\u0307stanbul")}},   // full lower-case mapping, any user locale
        {QStringLiteral("  ,, "), {}},
    };
    for (const auto &[text, words] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(MetadataDuplicateChecker::tokenize(text), words);
    }
}

TEST(MetadataDuplicateChecker, MessagesAndBadges) {
    EXPECT_EQ(D::alsoIn(QStringLiteral("photo"), appName).message(),
              QStringLiteral("'photo' is already in your app name. Apple indexes those words automatically \u2014 repeating it "
                             "in the keywords field burns characters for no rank gain."));
    EXPECT_EQ(D::alsoIn(QStringLiteral("edit"), subtitle).message().left(34), QStringLiteral("'edit' is already in your subtitle"));
    EXPECT_EQ(D::repeated(QStringLiteral("best")).message(),
              QStringLiteral("'best' appears more than once in your keywords field. Duplicates do nothing."));
    EXPECT_EQ(D::filler(QStringLiteral("best")).message(),
              QStringLiteral("'best' is a generic filler word with no ASO value. Drop it to free up keyword characters."));
    EXPECT_EQ(D::alsoIn({}, appName).badgeText(), QStringLiteral("Wasted characters"));
    EXPECT_EQ(D::repeated({}).badgeText(), QStringLiteral("Duplicate"));
    EXPECT_EQ(D::filler({}).badgeText(), QStringLiteral("Filler"));
    EXPECT_EQ(MetadataDuplicateChecker::fillerWords().size(), 24);
}

TEST(MetadataDuplicateChecker, EqualityAndHashFollowKindAndTexts) {
    EXPECT_EQ(D::alsoIn(QStringLiteral("caf\u00e9"), appName), D::alsoIn(QStringLiteral("cafe\u0301"), appName));
    EXPECT_EQ(qHash(D::alsoIn(QStringLiteral("caf\u00e9"), appName)), qHash(D::alsoIn(QStringLiteral("cafe\u0301"), appName)));
    EXPECT_NE(D::alsoIn(QStringLiteral("photo"), appName), D::alsoIn(QStringLiteral("photo"), subtitle));
    EXPECT_NE(D::repeated(QStringLiteral("photo")), D::filler(QStringLiteral("photo")));
    EXPECT_EQ(D::repeated(QStringLiteral("photo")), (D{D::Kind::repeatedInKeywords, QStringLiteral("photo"), QStringLiteral("x")}));
}
