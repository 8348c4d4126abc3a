#include "search/views/FlowLayout.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace {

// A widget that asks for exactly the given size.
class Fixed : public QWidget {
public:
    explicit Fixed(QSize size) : m_size(size) {}
    QSize sizeHint() const override { return m_size; }

private:
    QSize m_size;
};

const QList<QSizeF> kThree = {{50, 20}, {60, 20}, {70, 20}};

}

TEST(FlowLayout, SizesAndPlacesByTheWorkedExamples) {
    // Spacing 8, widths 50, 60, 70 in 130: two on the first line, the third below.
    EXPECT_EQ(FlowLayout::sizeThatFits(130, kThree, 8), QSizeF(130, 48));
    EXPECT_EQ(FlowLayout::placements(QRectF(0, 0, 130, 100), kThree, 8), (QList<QPointF>{{0, 0}, {58, 0}, {0, 28}}));
    // Open width: one line with one spacing per item.
    EXPECT_EQ(FlowLayout::sizeThatFits(std::nullopt, kThree, 8), QSizeF(204, 20));
    // No items.
    EXPECT_EQ(FlowLayout::sizeThatFits(130, {}, 8), QSizeF(130, 0));
    EXPECT_EQ(FlowLayout::sizeThatFits(std::nullopt, {}, 8), QSizeF(0, 0));
    EXPECT_TRUE(FlowLayout::placements(QRectF(0, 0, 130, 10), {}, 8).isEmpty());
    // An item exactly as wide as the room left stays on the line: 50 + 8 + 72 = 130.
    EXPECT_EQ(FlowLayout::placements(QRectF(10, 5, 130, 100), {{50, 20}, {72, 20}}, 8), (QList<QPointF>{{10, 5}, {68, 5}}));
    EXPECT_EQ(FlowLayout::sizeThatFits(130, {{50, 20}, {72, 20}}, 8), QSizeF(130, 20));
    // A first item wider than the width moves down one spacing and overflows.
    EXPECT_EQ(FlowLayout::sizeThatFits(130, {{150, 24}}, 6), QSizeF(130, 30));
    EXPECT_EQ(FlowLayout::placements(QRectF(0, 0, 130, 100), {{150, 24}}, 6), (QList<QPointF>{{0, 6}}));
    // Mixed heights: the next line starts below the tallest item plus spacing.
    EXPECT_EQ(FlowLayout::placements(QRectF(0, 0, 100, 100), {{40, 10}, {40, 30}, {40, 10}}, 6),
              (QList<QPointF>{{0, 0}, {46, 0}, {0, 36}}));
}

TEST(FlowLayout, LaysOutRealWidgetsAtTheirIdealSizes) {
    QWidget host;
    auto *layout = new FlowLayout(&host, 8);
    QList<QWidget *> chips;
    for (const auto &size : kThree) {
        auto *chip = new Fixed(size.toSize());
        layout->addWidget(chip);
        chips.append(chip);
    }
    EXPECT_TRUE(layout->hasHeightForWidth());
    EXPECT_EQ(layout->heightForWidth(130), 48);
    EXPECT_EQ(layout->heightForWidth(300), 20);
    EXPECT_EQ(layout->sizeHint(), QSize(204, 20));
    EXPECT_EQ(layout->minimumSize(), QSize(70, 20));

    layout->setGeometry(QRect(0, 0, 130, 48));
    EXPECT_EQ(chips[0]->geometry(), QRect(0, 0, 50, 20));
    EXPECT_EQ(chips[1]->geometry(), QRect(58, 0, 60, 20));
    EXPECT_EQ(chips[2]->geometry(), QRect(0, 28, 70, 20));

    // Hidden items take no place.
    chips[1]->hide();
    layout->setGeometry(QRect(0, 0, 130, 48));
    EXPECT_EQ(chips[2]->geometry(), QRect(58, 0, 70, 20));
}
