/*
 * Checks two text helpers: one cuts a prefix by grapheme clusters, the other removes terminal
 * escape sequences. The prefix is compared with a plain reference that walks the whole text with
 * Qt's boundary finder, over texts chosen to strain a reader that looks at only part of it. The
 * escapes are checked against a table of exact results.
 */
#include "platform/TextUnits.h"

#include <QStringList>
#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

namespace {

// The prefix of `count` clusters found over the whole text at once.
QString wholeTextPrefix(const QString &text, int count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype position = 0;
    for (int seen = 0; seen < count; ++seen) {
        const auto next = finder.toNextBoundary();
        // The finder returns -1 when no boundary is left, so a count beyond the last cluster gives
        // the whole text.
        if (next == -1) return text;
        position = next;
    }
    return text.left(position);
}

}

TEST(TextUnits, APrefixReadsOnlyAsFarAsItReachesAndAgreesWithTheWholeText) {
    // Combining accents join the letter before them, so "e" with these is a single cluster of 1001
    // UTF-16 units.
    const QString accent = QString(1000, QChar(0x0301));
    const QString flag = QString::fromUtf8("\U0001F1E9\U0001F1EA");
    const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    const QStringList texts{
        QString(100'000, QLatin1Char('a')),
        (QStringLiteral("e") + accent).repeated(3),          // clusters far longer than any window
        flag.repeated(300) + QStringLiteral("x"),             // pairs that must not split at a window's edge
        (family + QStringLiteral(" ")).repeated(50),
        QString::fromUtf8("\U0001F600").repeated(200),
        QString(),
    };
    for (const auto &text : texts) {
        // 100'001 is one more than the longest text has clusters, so every text is also asked for
        // more than it holds.
        for (const int count : {1, 2, 3, 4, 30, 400, 100'001}) {
            EXPECT_EQ(TextUnits::graphemePrefix(text, count), wholeTextPrefix(text, count)) << count;
        }
    }
    EXPECT_TRUE(TextUnits::graphemePrefix(QStringLiteral("abc"), 0).isEmpty());
}

// Escape sequences go whole, with their parameters; the text around them stays.
TEST(TextUnits, TerminalEscapeSequencesGoWhole) {
    // A control sequence runs up to its final letter: "l" ends "[?25l", and "q" ends "[1 q" after
    // the space. In the short sequence, ESC takes only the first "c"; the literal is split there
    // because \x1b would otherwise read both as hex digits.
    const struct {
        const char *name;
        QString text, expected;
    } cases[] = {
        {"colour on and off", QStringLiteral("Bad \x1b[31mthing\x1b[0m happened"), QStringLiteral("Bad thing happened")},
        {"private parameters and an intermediate", QStringLiteral("a\x1b[?25lb\x1b[1 qc"), QStringLiteral("abc")},
        {"the one-character CSI", QStringLiteral("a\u009B1;2Hb"), QStringLiteral("ab")},
        {"a title ended by BEL", QStringLiteral("x\x1b]0;window title\x07y"), QStringLiteral("xy")},
        {"a link ended by ESC \\", QStringLiteral("see \x1b]8;;http://127.0.0.1/\x1b\\here\x1b]8;;\x1b\\ now"), QStringLiteral("see here now")},
        {"an unterminated command runs to the end", QStringLiteral("ok\x1b]0;never ended"), QStringLiteral("ok")},
        {"a short sequence", QStringLiteral("a\x1b(Bb\x1b" "cc"), QStringLiteral("abc")},
        {"a lone escape at the end", QStringLiteral("done\x1b"), QStringLiteral("done")},
        {"an unfinished control sequence", QStringLiteral("cut\x1b[3"), QStringLiteral("cut")},
        {"no escape at all", QStringLiteral("[31m stays: it was never an escape"), QStringLiteral("[31m stays: it was never an escape")},
    };
    for (const auto &c : cases) EXPECT_EQ(TextUnits::withoutTerminalEscapes(c.text), c.expected) << c.name;
}
