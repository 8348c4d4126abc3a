#include "ui/views/FlowLayout.h"

#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

#include <limits>

TEST(FlowLayout, SizeThatFits) {
    struct Case {
        const char *name;
        std::optional<qreal> width;
        QList<QSizeF> items;
        QSizeF expected;
    };
    const Case cases[] = {
        {"no items, finite width", 100, {}, {100, 0}},
        {"no items, open width", std::nullopt, {}, {0, 0}},
        {"open width: one row with a trailing gap per item", std::nullopt, {{30, 10}, {20, 12}}, {30 + 6 + 20 + 6, 12}},
        {"an item exactly filling the rest stays", 56, {{30, 10}, {20, 10}}, {56, 10}},
        {"one point more wraps", 55, {{30, 10}, {20, 10}}, {55, 10 + 6 + 10}},
        {"a too-wide first item still moves down by the spacing", 50, {{80, 10}}, {50, 6 + 10}},
        {"the next row starts below the tallest item", 60, {{20, 10}, {20, 30}, {40, 8}}, {60, 30 + 6 + 8}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FlowLayout::sizeThatFits(c.width, c.items, 6), c.expected);
    }
}

TEST(FlowLayout, PlacementMatchesTheSize) {
    const QList<QSizeF> items{{20, 10}, {20, 30}, {40, 8}, {100, 5}};
    const QRectF bounds(10, 5, 60, 200);
    const auto points = FlowLayout::placements(bounds, items, 6);
    EXPECT_EQ(points, (QList<QPointF>{{10, 5}, {36, 5}, {10, 41}, {10, 55}}));
    const auto size = FlowLayout::sizeThatFits(bounds.width(), items, 6);
    EXPECT_EQ(bounds.top() + size.height(), points.last().y() + items.last().height());
    // Rows aligned right end at the right edge; an item wider than the bounds still starts at the left.
    EXPECT_EQ(FlowLayout::placements(bounds, items, 6, Qt::AlignRight), (QList<QPointF>{{24, 5}, {50, 5}, {30, 41}, {10, 55}}));
}

TEST(FlowLayout, LaysOutRealWidgets) {
    QWidget host;
    auto *flow = new FlowLayout(&host, 6);
    for (const auto *text : {"focus", "study timer", "pomodoro", "deep work"}) flow->addWidget(new QLabel(QString::fromLatin1(text)));
    const auto hint = flow->sizeHint();
    // Wide enough: one row; narrow: several rows and more height.
    EXPECT_EQ(flow->heightForWidth(hint.width()), hint.height());
    const int narrow = flow->minimumSize().width();
    EXPECT_GT(flow->heightForWidth(narrow), hint.height());
    host.resize(narrow, flow->heightForWidth(narrow));
    flow->setGeometry(host.rect());
    for (int i = 0; i < flow->count(); ++i) EXPECT_EQ(flow->itemAt(i)->geometry().x(), 0) << i;   // one chip per row
    flow->clear();
    EXPECT_EQ(flow->count(), 0);
}
