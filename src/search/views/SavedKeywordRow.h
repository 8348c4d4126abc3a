#pragma once

#include "search/Tint.h"

#include "store/KeywordRankSnapshot.h"
#include "store/SavedKeyword.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>

class QToolButton;

// The colour of a saved keyword's difficulty: green to 34, orange to 64, red from 65.
Tint difficultyTint(const SavedKeyword &keyword);

// A small trend line of a keyword's recent ranks, better ranks higher, drawn
// in one tint; a rank of 0 (not among the first 50) lies below every rank.
class RankSparkline : public QWidget {
    Q_OBJECT
public:
    RankSparkline(QList<KeywordRankSnapshot> history, QColor tint, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {80, 26}; }
    // The points in widget coordinates, oldest first.
    QList<QPointF> points() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<KeywordRankSnapshot> m_history;
    QColor m_tint;
};

// The rank history of a keyword: every snapshot on a chart with the best rank
// at the top, its change over the period and when it was last measured.
class RankHistoryPopover : public QWidget {
    Q_OBJECT
public:
    RankHistoryPopover(const SavedKeyword &keyword, QList<KeywordRankSnapshot> history, const QDateTime &now, QWidget *parent = nullptr);
    // The chart (drawn by the chart library), or a line saying why it can't be shown.
    QWidget *chart() const { return m_chart; }

private:
    QWidget *m_chart;
};

// One saved keyword in the research screen's list: term and storefront, the
// first top-app names, the latest rank of the tracked app with its trend, the
// difficulty and the age, and buttons for the history, a new search and removal.
class SavedKeywordRow : public QWidget {
    Q_OBJECT
public:
    SavedKeywordRow(SavedKeyword entry, QList<KeywordRankSnapshot> snapshots, std::function<void(const QString &)> open,
                    std::function<void()> remove, const QDateTime &now, QWidget *parent = nullptr);

    const SavedKeyword &entry() const { return m_entry; }
    bool showsHistory() const { return m_popover && m_popover->isVisible(); }
    QToolButton *historyButton() const { return m_historyButton; }
    QToolButton *rerunButton() const { return m_rerunButton; }
    QToolButton *removeButton() const { return m_removeButton; }
    RankSparkline *sparkline() const { return m_sparkline; }

    void toggleHistory();

private:
    SavedKeyword m_entry;
    QList<KeywordRankSnapshot> m_snapshots;
    QDateTime m_now;
    QToolButton *m_historyButton = nullptr;
    QToolButton *m_rerunButton = nullptr;
    QToolButton *m_removeButton = nullptr;
    RankSparkline *m_sparkline = nullptr;
    QPointer<RankHistoryPopover> m_popover;
};
