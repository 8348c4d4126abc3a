/*
 * Builds the tree of help sections and topics and narrows it to the topics that match a query. The
 * model stores each topic's folded page text on its row when it is constructed; the filter splits
 * the query into folded words and looks for each of them in that text. topicAt, indexOf and
 * visibleTopics work on the proxy's rows, so the two searches see just what the current query
 * leaves.
 */
#include "app/help/HelpTopicFilter.h"

#include "app/help/HelpPages.h"
#include "app/help/HelpSymbols.h"

namespace {

QStringList wordsOf(const QString &query) {
    return query.toCaseFolded().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Words match as substrings and in any order: "key" is found in "keyword". With no words the
// result is true.
bool containsAll(const QString &haystack, const QStringList &words) {
    for (const auto &word : words) {
        if (!haystack.contains(word)) return false;
    }
    return true;
}

// Folded in the same way as wordsOf folds the query; the case-sensitive contains above depends on
// it.
QString foldedSearchText(HelpTopic topic) {
    return Help::searchableText(topic).toCaseFolded();
}

}  // namespace

HelpTopicModel::HelpTopicModel(QObject *parent) : QStandardItemModel(parent) {
    for (const auto section : Help::allSections()) {
        auto *heading = new QStandardItem(Help::rawValue(section));
        heading->setFlags(Qt::ItemIsEnabled);
        heading->setAccessibleText(Help::rawValue(section));
        for (const auto topic : Help::topics(section)) {
            auto *row = new QStandardItem(Help::symbolIcon(Help::symbol(topic)), Help::title(topic));
            row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            // topicAt tells topics from headings by the presence of this value.
            row->setData(static_cast<int>(topic), TopicRole);
            row->setData(foldedSearchText(topic), SearchTextRole);
            row->setToolTip(Help::title(topic));
            heading->appendRow(row);
        }
        appendRow(heading);
    }
}

HelpTopicFilter::HelpTopicFilter(QObject *parent) : QSortFilterProxyModel(parent) {}

void HelpTopicFilter::setQuery(const QString &query) {
    if (query == m_query) return;
    m_query = query;
    // Has to be up to date before the invalidation, which makes the proxy ask filterAcceptsRow
    // again.
    m_words = wordsOf(query);
    invalidateRowsFilter();
}

// The same test without a model; it builds the page text anew on each call instead of reading the
// stored copy.
bool HelpTopicFilter::matches(HelpTopic topic, const QString &query) {
    return containsAll(foldedSearchText(topic), wordsOf(query));
}

bool HelpTopicFilter::topicRowMatches(const QModelIndex &sourceIndex) const {
    if (m_words.isEmpty()) return true;
    return containsAll(sourceIndex.data(HelpTopicModel::SearchTextRole).toString(), m_words);
}

bool HelpTopicFilter::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const {
    const auto index = sourceModel()->index(sourceRow, 0, sourceParent);
    // A valid parent means a topic row, since the tree has two levels.
    if (sourceParent.isValid()) return topicRowMatches(index);
    // A heading: shown while one of its topics is.
    const auto count = sourceModel()->rowCount(index);
    for (int row = 0; row < count; ++row) {
        if (topicRowMatches(sourceModel()->index(row, 0, index))) return true;
    }
    return false;
}

std::optional<HelpTopic> HelpTopicFilter::topicAt(const QModelIndex &index) const {
    const auto value = index.data(HelpTopicModel::TopicRole);
    if (!index.isValid() || !value.isValid()) return std::nullopt;
    return static_cast<HelpTopic>(value.toInt());
}

QModelIndex HelpTopicFilter::indexOf(HelpTopic topic) const {
    for (int s = 0; s < rowCount(); ++s) {
        const auto heading = index(s, 0);
        for (int t = 0; t < rowCount(heading); ++t) {
            const auto row = index(t, 0, heading);
            // An optional is compared with a topic here, so a row without one is simply no match.
            if (topicAt(row) == topic) return row;
        }
    }
    return {};
}

QList<HelpTopic> HelpTopicFilter::visibleTopics() const {
    QList<HelpTopic> topics;
    for (int s = 0; s < rowCount(); ++s) {
        const auto heading = index(s, 0);
        for (int t = 0; t < rowCount(heading); ++t) {
            if (const auto topic = topicAt(index(t, 0, heading))) topics.append(*topic);
        }
    }
    return topics;
}
