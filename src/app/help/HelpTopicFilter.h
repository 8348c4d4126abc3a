#pragma once

#include "app/help/HelpTopic.h"

#include <QSortFilterProxyModel>
#include <QStandardItemModel>

// The help sidebar as a two-level model: one row per section heading (not selectable), its
// topics beneath it, in the manual's order.
class HelpTopicModel : public QStandardItemModel {
    Q_OBJECT
public:
    enum Role {
        TopicRole = Qt::UserRole + 1,   // int(HelpTopic) on topic rows; absent on headings
        SearchTextRole,                 // the topic's page as lower-case plain text
    };
    explicit HelpTopicModel(QObject *parent = nullptr);
};

// Filters the sidebar by a search text: a topic stays when every word of the query occurs
// (ignoring case) in its title, its section's heading or anywhere on its page; a heading
// stays while at least one of its topics does. An empty query shows everything.
class HelpTopicFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit HelpTopicFilter(QObject *parent = nullptr);

    void setQuery(const QString &query);
    QString query() const { return m_query; }

    static bool matches(HelpTopic topic, const QString &query);

    // The topic of a (proxy) index, if it is a topic row.
    std::optional<HelpTopic> topicAt(const QModelIndex &index) const;
    // The proxy index of a topic; invalid while the topic is filtered out.
    QModelIndex indexOf(HelpTopic topic) const;
    // The topics that pass the filter, in the sidebar's order.
    QList<HelpTopic> visibleTopics() const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    bool topicRowMatches(const QModelIndex &sourceIndex) const;

    QString m_query;
    QStringList m_words;
};
