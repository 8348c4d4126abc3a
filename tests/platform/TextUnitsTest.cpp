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
        if (next == -1) return text;
        position = next;
    }
    return text.left(position);
}

}

TEST(TextUnits, APrefixReadsOnlyAsFarAsItReachesAndAgreesWithTheWholeText) {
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
        for (const int count : {1, 2, 3, 4, 30, 400, 100'001}) {
            EXPECT_EQ(TextUnits::graphemePrefix(text, count), wholeTextPrefix(text, count)) << count;
        }
    }
    EXPECT_TRUE(TextUnits::graphemePrefix(QStringLiteral("abc"), 0).isEmpty());
}
