/*
 * Checks how names and folder parts from outside become paths that stay inside a chosen folder. A
 * name is first reduced to a single component, with a fallback when nothing usable is left;
 * folders are then created part by part below the chosen one, and a free file name is found beside
 * existing entries. Fixed tables pin exact results, a seeded random run checks general rules
 * through one shared helper, and the folder tests work on real temporary folders, links and files.
 */
#include "platform/SafePath.h"
#include "support/Temp.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <random>

TEST(SafePath, NamesFromOutsideBecomeOneHarmlessComponent) {
    // Separators turn into dashes and leading dots go: "../../etc/passwd" becomes
    // "..-..-etc-passwd" and then "-..-etc-passwd". Dots further in may stay, since without a
    // separator they are no step upwards.
    const struct {
        QString name;
        QString component;
    } cases[] = {
        {"screenshot 1.png", "screenshot 1.png"},
        {"../../etc/passwd", "-..-etc-passwd"},
        {"..", "untitled"},
        {".", "untitled"},
        {"", "untitled"},
        {"   ", "untitled"},
        {".hidden", "hidden"},
        {"a\\b/c", "a-b-c"},
        {QStringLiteral("line\nbreak\u0000nul"), "linebreaknul"},
        {QStringLiteral("gnp.\u202Eexe"), "gnp.exe"},   // no right-to-left override
        {"zh-Hans", "zh-Hans"},
        {QStringLiteral("Fokus \u2014 Zeit 🎯"), QStringLiteral("Fokus \u2014 Zeit 🎯")},
    };
    for (const auto &c : cases) EXPECT_EQ(SafePath::component(c.name), c.component) << c.name.toStdString();
    // The second argument stands in only when nothing is left of the name. "/" still yields "-",
    // so in the next check the fallback "../x" isn't used.
    EXPECT_EQ(SafePath::component(QStringLiteral(".."), QStringLiteral("App")), QStringLiteral("App"));
    EXPECT_EQ(SafePath::component(QStringLiteral("/"), QStringLiteral("../x")), QStringLiteral("-"));

    // Long names fit a file system's 255 bytes and keep their extension.
    const QString cut = SafePath::component(QString(300, QChar(0x00E9)) + QStringLiteral(".mov"));
    // The limit counts UTF-8 bytes, not characters: 300 two-byte letters and ".mov" make 604
    // bytes. With 4 kept for the extension, 251 remain, which hold at most 125 whole letters.
    EXPECT_LE(cut.toUtf8().size(), 255);
    EXPECT_TRUE(cut.endsWith(QStringLiteral(".mov")));
}

namespace {

// What every component must be, whatever came in.
void expectHarmless(const QString &name, const QString &result) {
    const std::string trace = name.toStdString();
    // An assertion in a helper leaves only the helper, not the calling test. It must come before
    // first() and last() below, which need at least one character.
    ASSERT_FALSE(result.isEmpty()) << trace;
    // Fails on half a surrogate pair, whether it came in with the name or was left by cutting a
    // pair at the byte limit.
    EXPECT_TRUE(result.isValidUtf16()) << trace;
    EXPECT_FALSE(result.contains(u'/') || result.contains(u'\\')) << trace;
    EXPECT_NE(result, QStringLiteral(".")) << trace;
    EXPECT_NE(result, QStringLiteral("..")) << trace;
    EXPECT_FALSE(result.startsWith(u'.')) << trace;
    EXPECT_LE(result.toUtf8().size(), 255) << trace;
    // Whole code points are needed here, because a character beyond U+FFFF would otherwise be seen
    // as two surrogates with the wrong category.
    const auto chars = result.toUcs4();
    for (const char32_t c : chars) EXPECT_NE(QChar::category(c), QChar::Other_Control) << trace;
    // Neither end shows as nothing: no space, separator, format (but a flag's tags) or filler character.
    for (const char32_t end : {chars.first(), chars.last()}) {
        const auto category = QChar::category(end);
        EXPECT_FALSE(QChar::isSpace(end)) << trace;
        // The tag characters U+E0020 to U+E007F have the format category too, but the flag of
        // England ends in U+E007F and would break without it.
        EXPECT_FALSE(category == QChar::Separator_Space || category == QChar::Separator_Line ||
                     category == QChar::Separator_Paragraph ||
                     (category == QChar::Other_Format && (end < 0xE0020 || end > 0xE007F)))
            << trace << " ends in U+" << std::hex << quint32(end);
        // These fillers look blank but count as letters or symbols in Unicode, so the category
        // checks above let them through.
        EXPECT_FALSE(end == 0x3164 || end == 0x115F || end == 0x1160 || end == 0xFFA0 || end == 0x2800) << trace;
    }
}

}

// Dots and blanks of any kind in any mix at the start can't leave a hidden
// name or a relative step behind, for any input.
TEST(SafePath, EveryComponentIsHarmlessWhateverTheInput) {
    // Dots and blanks have to be stripped together: taking first one kind and then the other would
    // turn ". .hidden" into ".hidden". At the end only blanks go, so "notes." keeps its dot.
    const struct {
        QString name;
        QString component;
    } cases[] = {
        {". ..", "untitled"},
        {". .hidden", "hidden"},
        {QStringLiteral("\u2028.hidden"), "hidden"},
        {QStringLiteral(".\u2028.."), "untitled"},
        {QStringLiteral("\u200B..\u3164.x"), "x"},
        {QStringLiteral("\uFEFF. .\u00A0.config"), "config"},
        {QStringLiteral(" . . . "), "untitled"},
        {QStringLiteral("Plan \u200B"), "Plan"},
        {QStringLiteral("notes.\u2029"), "notes."},
        {"...a/..b", "a-..b"},
        // Emoji keep what belongs to them at the end.
        {QStringLiteral("Love \u2764\uFE0F"), QStringLiteral("Love \u2764\uFE0F")},
        {QStringLiteral("\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F"),
         QStringLiteral("\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F")},
    };
    for (const auto &c : cases) {
        const QString result = SafePath::component(c.name);
        EXPECT_EQ(result, c.component) << c.name.toStdString();
        expectHarmless(c.name, result);
    }
    // The fallback is cleaned by the same rules as the name, and if it comes to nothing as well,
    // "untitled" is the last resort.
    EXPECT_EQ(SafePath::component(QStringLiteral(". .."), QStringLiteral(" . .hidden")), QStringLiteral("hidden"));
    EXPECT_EQ(SafePath::component(QStringLiteral(". .."), QStringLiteral("\u2028..")), QStringLiteral("untitled"));

    // Random names built from the pieces that have caused trouble, short and far over the byte cap.
    const QStringList pieces{
        QStringLiteral("."), QStringLiteral(".."), QStringLiteral(" "), QStringLiteral("\t"), QStringLiteral("\n"),
        QStringLiteral("\u00A0"), QStringLiteral("\u2028"), QStringLiteral("\u2029"), QStringLiteral("\u200B"),
        QStringLiteral("\u200D"), QStringLiteral("\uFEFF"), QStringLiteral("\u3000"), QStringLiteral("\u3164"),
        QStringLiteral("\u2800"), QStringLiteral("\u00AD"), QStringLiteral("\u202E"), QStringLiteral("\u0085"),
        QStringLiteral("/"), QStringLiteral("\\"), QString(QChar(u'\0')), QStringLiteral("\x1b"), QStringLiteral("\x7f"),
        QString(QChar(0xD800)), QString(QChar(0xDC00)), QStringLiteral("\U0001F3AF"), QStringLiteral("\u00E9"),
        QStringLiteral("e\u0301"), QStringLiteral("\uFE0F"), QStringLiteral("a"), QStringLiteral("Zeit"),
        QStringLiteral(".png"), QStringLiteral("\u6F22")};
    // The fixed seed gives the same names on each run, so a failure can be repeated.
    std::mt19937 random(20240611);
    for (int run = 0; run < 20000; ++run) {
        // Each tenth name has 150 to 449 pieces to get past the byte limit; the others have 0 to
        // 11, which includes the empty name.
        const int length = run % 10 == 0 ? 150 + int(random() % 300) : int(random() % 12);
        QString name;
        for (int i = 0; i < length; ++i) name += pieces.at(int(random() % pieces.size()));
        expectHarmless(name, SafePath::component(name));
        // Stops at the first bad name instead of reporting thousands; the helper's own assertions
        // can't end this loop.
        if (testing::Test::HasFailure()) return;
    }
}

TEST(SafePath, FoldersAreMadeInsideTheChosenFolderOnly) {
    TempFolder chosen, elsewhere;
    QString error;
    QStringList created;
    const auto made = SafePath::makeFolderInside(chosen.path(), {"App", "en-US", "APP_IPHONE_67"}, &error, &created);
    ASSERT_TRUE(made) << error.toStdString();
    EXPECT_EQ(*made, QDir::cleanPath(chosen.path() + "/App/en-US/APP_IPHONE_67"));
    EXPECT_EQ(created.size(), 3);
    EXPECT_TRUE(SafePath::isInside(chosen.path(), *made));
    EXPECT_TRUE(SafePath::isInside(chosen.path(), *made + "/file.mov"));   // not there yet
    // The folder itself is not inside itself unless the third argument allows it.
    EXPECT_FALSE(SafePath::isInside(chosen.path(), chosen.path()));
    EXPECT_TRUE(SafePath::isInside(chosen.path(), chosen.path(), true));
    EXPECT_FALSE(SafePath::isInside(chosen.path(), chosen.path() + "/../x"));
    EXPECT_FALSE(SafePath::isInside(chosen.path() + "-sibling", chosen.path()));

    // A link that leads out of the folder is outside, and nothing is made through it.
    ASSERT_TRUE(QFile::link(elsewhere.path(), chosen.path("Linked")));
    EXPECT_FALSE(SafePath::isInside(chosen.path(), chosen.path("Linked/file.mov")));
    created.clear();
    EXPECT_FALSE(SafePath::makeFolderInside(chosen.path(), {"Linked", "en-US"}, &error, &created));
    EXPECT_TRUE(error.endsWith("it lies outside the chosen folder")) << error.toStdString();
    // Looks at the link's target directly, since "en-US" would have appeared there if the link had
    // been followed.
    EXPECT_TRUE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

    // Unsafe parts are refused rather than followed; a file in the way is named.
    EXPECT_FALSE(SafePath::makeFolderInside(chosen.path(), {".."}, &error));
    QFile blocker(chosen.path("Blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(SafePath::makeFolderInside(chosen.path(), {"Blocked", "x"}, &error));
    EXPECT_TRUE(error.contains("a file of that name is in the way")) << error.toStdString();
}

TEST(SafePath, UnusedNamesNeverReplaceAnEntry) {
    TempFolder folder;
    EXPECT_EQ(SafePath::unusedName(folder.path(), "clip.mov"), QStringLiteral("clip.mov"));
    for (const char *name : {"clip.mov", "clip 2.mov", "notes"}) {
        QFile file(folder.path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // "clip 2.mov" is taken as well, so counting goes on to 3. The number goes before the
    // extension, or at the end of a name that has none.
    EXPECT_EQ(SafePath::unusedName(folder.path(), "clip.mov"), QStringLiteral("clip 3.mov"));
    EXPECT_EQ(SafePath::unusedName(folder.path(), "notes"), QStringLiteral("notes 2"));
    // A dangling link is an entry too.
    ASSERT_TRUE(QFile::link(folder.path("missing-target"), folder.path("poster.jpg")));
    // QFile::exists follows links and reports false for a dangling one, so that test alone would
    // offer "poster.jpg" again.
    EXPECT_EQ(SafePath::unusedName(folder.path(), "poster.jpg"), QStringLiteral("poster 2.jpg"));
}

TEST(SafePath, UnusedNamesStayWithinTheLengthOfAFileName) {
    // With a stem of one byte and an extension of 254 with its dot, even " 2" alone doesn't fit
    // beside it, so this extension can't be kept whole.
    const QString longExtension = QStringLiteral("a.") + QString(253, QLatin1Char('b'));   // 255 bytes
    const QString longStem = QString(251, QLatin1Char('s')) + QStringLiteral(".png");      // 255 bytes
    const QString wide = QString(200, QChar(0x00E9)) + QStringLiteral(".txt");             // 404 bytes
    for (const QString &name : {longExtension, longStem, wide}) {
        TempFolder folder;
        QStringList made;
        // Each round creates the file it was offered, so the next call finds that name taken and
        // must both number and shorten.
        for (int i = 0; i < 3; ++i) {
            const QString candidate = SafePath::unusedName(folder.path(), name);
            EXPECT_LE(candidate.toUtf8().size(), 255) << candidate.toStdString();
            EXPECT_FALSE(made.contains(candidate));
            QFile file(folder.path(candidate));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << file.errorString().toStdString();
            made.append(candidate);
        }
        if (name == longStem) {
            // 255 bytes less 4 for ".png" and 2 for " 2" leave 249 for the stem.
            EXPECT_EQ(made[1], QString(249, QLatin1Char('s')) + QStringLiteral(" 2.png"));
        }
    }
}
