/*
 * Checks how numbers become text for people: whole counts, decimals, percentages and fractions
 * shown as counts. The first test sets a default locale for each region and compares all four
 * functions with that region's spelling; the second feeds in ties, values that aren't finite and
 * one far too large.
 */
#include "platform/CountText.h"

#include "support/DefaultLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Figures as each region writes them: grouped, with its decimal mark and percent sign.
TEST(CountText, DecimalsAndPercentsFollowTheRegion) {
    // The narrow no-break space, which French puts between groups; an ordinary space would look
    // alike but fail the comparison.
    const QString narrow(QChar(0x202F));
    struct Case {
        const char *region;
        QString count, decimal, percent, rounded;
    };
    const QList<Case> cases{
        {"en_US", "1,234,567", "1,234.6", "12.5%", "1,234"},
        {"de_DE", "1.234.567", "1.234,6", "12,5%", "1.234"},
        {"fr_FR", "1" + narrow + "234" + narrow + "567", "1" + narrow + "234,6", "12,5%", "1" + narrow + "234"},
        {"de_CH", "1\u2019234\u2019567", "1\u2019234.6", "12.5%", "1\u2019234"},
        {"hi_IN", "12,34,567", "1,234.6", "12.5%", "1,234"},
        {"C", "1,234,567", "1,234.6", "12.5%", "1,234"},   // C groups too
    };
    for (const auto &c : cases) {
        // Set anew for each region, and it must live until the four checks are done, since they
        // take no locale themselves.
        const DefaultLocale locale(c.region);
        EXPECT_EQ(CountText::of(1234567), c.count) << c.region;
        EXPECT_EQ(CountText::decimal(1234.56, 1), c.decimal) << c.region;
        EXPECT_EQ(CountText::percent(12.5, 1), c.percent) << c.region;
        // 1234.5 lies halfway, so it goes to the even 1234, not 1235.
        EXPECT_EQ(CountText::ofRounded(1234.5), c.rounded) << c.region;
    }
}

// A fraction said as a count rounds half to even, as "%.0f" does.
TEST(CountText, RoundedCountsTieToEvenAndStayFinite) {
    const struct {
        double value;
        const char *text;
    } cases[] = {{2.5, "2"}, {3.5, "4"}, {2.4999, "2"}, {-2.5, "-2"}, {-0.4, "0"}, {0, "0"},
                 {std::numeric_limits<double>::quiet_NaN(), "0"}, {std::numeric_limits<double>::infinity(), "0"},
                 {1e300, "9,000,000,000,000,000,000"}};
    for (const auto &c : cases) EXPECT_EQ(CountText::ofRounded(c.value), c.text) << c.value;
    EXPECT_EQ(CountText::decimal(std::nan(""), 1), "0.0");
    // The value is already in percent: 7 means 7%, not 700%.
    EXPECT_EQ(CountText::percent(7, 0), "7%");
}
