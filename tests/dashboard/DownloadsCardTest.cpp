// The downloads card's slice, personal-best condition, caption and share link.
#include "DashboardFixture.h"

#include "dashboard/DownloadsCard.h"

#include <QUrlQuery>

TEST(DownloadsCard, SliceBestCaptionAndShareLink) {
    QList<SalesPoint> days;
    // Each day's units equal its index, so the ends of the slice show which days were kept: of 30
    // days the last 14 run from index 16 to 29.
    for (int i = 0; i < 30; ++i) {
        SalesPoint p;
        p.units = i;
        days.append(p);
    }
    const auto slice = DownloadsCard::chartSlice(days);
    ASSERT_EQ(slice.size(), 14);
    EXPECT_EQ(slice.first().units, 16);
    EXPECT_EQ(slice.last().units, 29);
    // A list shorter than the slice comes back whole.
    EXPECT_EQ(DownloadsCard::chartSlice(days.mid(0, 5)).size(), 5);
    EXPECT_TRUE(DownloadsCard::chartSlice({}).isEmpty());

    // Two equal zeros are no best, while 42 against 42 is one.
    EXPECT_FALSE(DownloadsCard::showsPersonalBest(0, 0));
    EXPECT_TRUE(DownloadsCard::showsPersonalBest(42, 42));
    EXPECT_FALSE(DownloadsCard::showsPersonalBest(42, 43));

    EXPECT_EQ(DownloadsCard::averageCaption(0), QStringLiteral("vs 0 average / 7 days"));
    // 6.9 is cut to 6, not rounded to 7.
    EXPECT_EQ(DownloadsCard::averageCaption(6.9), QStringLiteral("vs 6 average / 7 days"));

    const QUrl url = DownloadsCard::personalBestShareUrl(1234);
    EXPECT_EQ(url.scheme(), QStringLiteral("https"));
    EXPECT_EQ(url.path(), QStringLiteral("/intent/post"));
    EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded),
              QStringLiteral("🎉 New personal best: 1234 downloads today. Tracking with Tolvaren."));
    // A count of 1 takes the singular "download".
    EXPECT_EQ(QUrlQuery(DownloadsCard::personalBestShareUrl(1)).queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded),
              QStringLiteral("🎉 New personal best: 1 download today. Tracking with Tolvaren."));
    // The raw bytes are compared too, because decoding hides how the spaces were written: they
    // must be %20.
    const QByteArray encoded = url.toEncoded();
    EXPECT_TRUE(encoded.contains("text=%F0%9F%8E%89%20New%20personal%20best")) << encoded.toStdString();
}
