/*
 * Checks how typed text becomes a number: first NumberEntry::read alone, then a NumberField that
 * the text is typed into. A reading holds either a value or a problem text that tells the user why
 * the entry was refused. The locale matters where a lone mark stands before three digits and could
 * be a group or a decimal mark; options for whole numbers, grouping and units change what is
 * accepted. The field keeps its last good value when an entry is refused and shows the problem in
 * a separate line.
 */
#include "ui/NumberEntry.h"
#include "ui/views/NumberField.h"
#include "ui/views/StatusLine.h"

#include "support/DefaultLocale.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// NaN marks a refusal in the table. It compares unequal even to itself, so the loop must test for
// it with std::isnan.
constexpr double refused = std::numeric_limits<double>::quiet_NaN();
const char *const regions[] = {"en_US", "de_DE", "fr_FR", "de_CH", "hi_IN"};

std::string shown(const NumberEntry::Reading &reading) {
    return reading.value ? QString::number(*reading.value, 'g', 12).toStdString() : "refused: " + reading.problem.toStdString();
}

}

// What each entry reads as in each region: en_US, de_DE, fr_FR, de_CH, hi_IN.
TEST(NumberEntry, ReadsEveryRegionsWritingAndNeverAHundredfold) {
    struct Case {
        QString typed;
        double expected[5];
    };
    // U+202F is the narrow no-break space, which French writing puts between groups of digits.
    const QString narrow(QChar(0x202F));
    // For "1,234", en_US and hi_IN group with the comma, giving 1234; de_DE and fr_FR use it as
    // the decimal mark, giving 1.234; de_CH uses it for neither and refuses. "0,500" and
    // "1234,567" escape the doubt, since no group follows a lone zero or four ungrouped digits.
    const QList<Case> cases{
        // One or two digits after a lone mark: the decimal mark everywhere.
        {"12.50", {12.5, 12.5, 12.5, 12.5, 12.5}},
        {"12,50", {12.5, 12.5, 12.5, 12.5, 12.5}},
        {"12,5", {12.5, 12.5, 12.5, 12.5, 12.5}},
        {"12.", {12, 12, 12, 12, 12}},
        {"0,5000", {0.5, 0.5, 0.5, 0.5, 0.5}},
        {".5", {0.5, 0.5, 0.5, 0.5, 0.5}},
        // Both marks: the last one is the decimal mark.
        {"1.234,56", {1234.56, 1234.56, 1234.56, 1234.56, 1234.56}},
        {"1,234.56", {1234.56, 1234.56, 1234.56, 1234.56, 1234.56}},
        // Spaces and apostrophes only group.
        {"1" + narrow + "234,56", {1234.56, 1234.56, 1234.56, 1234.56, 1234.56}},
        {"1 234", {1234, 1234, 1234, 1234, 1234}},
        {"1'234.50", {1234.5, 1234.5, 1234.5, 1234.5, 1234.5}},
        {"1\u2019234.50", {1234.5, 1234.5, 1234.5, 1234.5, 1234.5}},
        {"1,23,456.78", {123456.78, 123456.78, 123456.78, 123456.78, 123456.78}},
        {"1.234.567", {1234567, 1234567, 1234567, 1234567, 1234567}},
        {"1234", {1234, 1234, 1234, 1234, 1234}},
        {"-4,37", {-4.37, -4.37, -4.37, -4.37, -4.37}},
        {"\u22124.37", {-4.37, -4.37, -4.37, -4.37, -4.37}},
        // A lone mark before three digits: as the region writes it, refused where it means nothing there.
        {"1,234", {1234, 1.234, 1.234, refused, 1234}},
        {"1.234", {1.234, 1234, refused, 1.234, 1.234}},
        // ... unless no group can stand there.
        {"0,500", {0.5, 0.5, 0.5, 0.5, 0.5}},
        {"1234,567", {1234.567, 1234.567, 1234.567, 1234.567, 1234.567}},
        // Not numbers.
        {"abc", {refused, refused, refused, refused, refused}},
        {"1.2.3", {refused, refused, refused, refused, refused}},
        {"12 50", {refused, refused, refused, refused, refused}},
        {"1,234,56", {refused, refused, refused, refused, refused}},
        {"12,5.0", {refused, refused, refused, refused, refused}},
        {"1..2", {refused, refused, refused, refused, refused}},
        {"12a", {refused, refused, refused, refused, refused}},
        {".", {refused, refused, refused, refused, refused}},
        {"", {refused, refused, refused, refused, refused}},
    };
    for (const auto &c : cases) {
        for (int r = 0; r < 5; ++r) {
            const auto reading = NumberEntry::read(c.typed, QLocale(QString::fromLatin1(regions[r])));
            const std::string where = regions[r] + std::string(" \"") + c.typed.toStdString() + "\" read " + shown(reading);
            if (std::isnan(c.expected[r])) {
                EXPECT_FALSE(reading.value) << where;
                EXPECT_FALSE(reading.problem.isEmpty()) << where;
            } else {
                // This must be an ASSERT, as the next check dereferences the value. It ends the
                // whole test, so later cases don't run after such a failure.
                ASSERT_TRUE(reading.value) << where;
                EXPECT_DOUBLE_EQ(*reading.value, c.expected[r]) << where;
            }
        }
    }
}

TEST(NumberEntry, ARefusalSaysWhatWasReadAndWhatCouldBeMeant) {
    const QLocale swiss("de_CH"), french("fr_FR");
    // Both readings are offered without groups and with the region's own decimal mark: a point for
    // de_CH here, a comma for fr_FR below.
    EXPECT_EQ(NumberEntry::read("1,234", swiss).problem, "\u201C1,234\u201D could be 1234 or 1.234; type the one you mean.");
    EXPECT_EQ(NumberEntry::read("-1.234", french).problem, "\u201C-1.234\u201D could be -1234 or -1,234; type the one you mean.");
    // The spaces around the entry are dropped before it is quoted, and an entry of spaces alone
    // counts as empty.
    EXPECT_EQ(NumberEntry::read(" abc ", swiss).problem, "\u201C" "abc\u201D isn't a number.");
    EXPECT_EQ(NumberEntry::read("  ", swiss).problem, "Type a number.");
    // Each reading it offers is read back as itself.
    EXPECT_DOUBLE_EQ(*NumberEntry::read("1.234", swiss).value, 1.234);
    EXPECT_DOUBLE_EQ(*NumberEntry::read("-1,234", french).value, -1.234);
}

TEST(NumberEntry, WholeNumbersUnitsAndUngroupedFields) {
    const QLocale german("de_DE"), us("en_US");
    const NumberEntry::Options whole{.wholeNumber = true, .grouped = true, .units = {}};
    // In a whole-number field three digits after a mark are a group.
    EXPECT_DOUBLE_EQ(*NumberEntry::read("1,234", german, whole).value, 1234);
    // A fraction of zeros still makes a whole number, so "12,00" gives 12, while the 12.5 below is
    // refused rather than rounded.
    EXPECT_DOUBLE_EQ(*NumberEntry::read("12,00", german, whole).value, 12);
    EXPECT_EQ(NumberEntry::read("12,5", us, whole).problem, "\u201C" "12,5\u201D isn't a whole number.");

    // A listed unit may stand before or after the number, with or without a space, and even before
    // the minus sign. A unit alone, or one not in the list such as the euro sign, is refused.
    const NumberEntry::Options money{.units = {"$", "USD", "US$"}};
    EXPECT_DOUBLE_EQ(*NumberEntry::read("20,00\u00A0$", german, money).value, 20);
    EXPECT_DOUBLE_EQ(*NumberEntry::read("US$ 1,234.50", german, money).value, 1234.5);
    EXPECT_DOUBLE_EQ(*NumberEntry::read("$-3", us, money).value, -3);
    EXPECT_FALSE(NumberEntry::read("$", us, money).value);
    EXPECT_FALSE(NumberEntry::read("\u20AC20", us, money).value);

    // A coordinate is never grouped: a lone mark is always its decimal mark.
    const NumberEntry::Options coordinate{.wholeNumber = false, .grouped = false, .units = {}};
    // With grouping allowed, the German point before three digits would make this -74006, and the
    // US comma below would make 51507.
    EXPECT_DOUBLE_EQ(*NumberEntry::read("-74.006", german, coordinate).value, -74.006);
    EXPECT_DOUBLE_EQ(*NumberEntry::read("51,507", us, coordinate).value, 51.507);
    EXPECT_FALSE(NumberEntry::read("1.234,5", us, coordinate).value);
    EXPECT_FALSE(NumberEntry::read("1 234", us, coordinate).value);
}

// Typed into a real field, as a user types: select all, the text, Tab.
TEST(NumberField, TypedEntriesBecomeTheValueOrAreRefusedWithALine) {
    // The default locale is set before the field is made; the field then shows 12.5 as "12,50" and
    // takes "1.234,56" as 1234.56.
    const DefaultLocale german("de_DE");
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *field = new NumberField(2, &window);
    field->setRange(-1000, 100000);
    field->setValue(9.99);
    auto *line = NumberField::problemLine(field, &window);
    auto *next = new QLineEdit(&window);
    column->addWidget(field);
    column->addWidget(line);
    column->addWidget(next);
    window.show();
    window.activateWindow();
    // Widgets get keyboard focus only in an active window, so typing has to wait for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    const auto type = [&](const QString &text) {
        field->setFocus();
        // Selecting all makes the typed text replace the old one; Tab then leaves for the next
        // field, which ends the entry.
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Tab);
    };
    type("12.50");
    EXPECT_DOUBLE_EQ(field->value(), 12.5);
    EXPECT_EQ(field->text(), "12,50");
    EXPECT_TRUE(line->isHidden());
    type("1.234,56");
    EXPECT_DOUBLE_EQ(field->value(), 1234.56);

    // Refused: the value stays, the line says why, until the next entry.
    type("12a");
    EXPECT_DOUBLE_EQ(field->value(), 1234.56);
    // The refused text doesn't stay in the field: the kept value is written back, without a group
    // mark.
    EXPECT_EQ(field->text(), "1234,56");
    EXPECT_FALSE(line->isHidden());
    EXPECT_EQ(line->text(), "\u201C" "12a\u201D isn't a number.");
    // This reads as a number but lies above the maximum of 100000. It is refused, not cut down to
    // the limit, and its reason replaces the one for "12a".
    type("200000");
    EXPECT_DOUBLE_EQ(field->value(), 1234.56);
    EXPECT_EQ(line->text(), "\u201C" "200000\u201D is more than 100000,00, the most this field takes.");
    type("12,5");
    EXPECT_DOUBLE_EQ(field->value(), 12.5);
    EXPECT_TRUE(line->isHidden());
}
