/*
 * Passes the chart's making to a function looked up in a library at run time; null without it.
 */
#include "search/views/RankChart.h"

#include "platform/LazyLibrary.h"

QWidget *createRankChart(const RankChartData &data, QWidget *parent, QString *error) {
    auto *create = LazyLibrary::function<CreateRankChartFunction>(QStringLiteral("search_charts"), "tolvaren_createRankChart", error);
    return create ? create(&data, parent) : nullptr;
}
