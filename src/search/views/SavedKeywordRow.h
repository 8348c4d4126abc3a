#pragma once

#include "search/Tint.h"

#include "store/KeywordRankSnapshot.h"
#include "store/SavedKeyword.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class Clock;
class QHBoxLayout;
class QLabel;
class QToolButton;

// The colour of a saved keyword's difficulty: green to 34, orange to 64, red from 65.
Tint difficultyTint(const SavedKeyword &keyword);

// A small trend line of a keyword's recent ranks, better ranks higher, drawn
// in one tint; a rank of 0 (not among the first 50) lies below every rank.
class RankSparkline : public QWidget {
    Q_OBJECT
public:
    RankSparkline(QList<KeywordRankSnapshot> history, QColor tint, QWidget *parent = nullptr);
    void setHistory(QList<KeywordRankSnapshot> history, QColor tint);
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
    // "Last 3 minutes ago": the latest measurement against `now` (empty without one).
    QString lastText() const;
    void setNow(const QDateTime &now);

private:
    QWidget *m_chart;
    QLabel *m_last = nullptr;
    std::optional<QDateTime> m_lastCaptured;
};

// One saved keyword in the research screen's list: term and storefront, the
// first top-app names, the latest rank of the tracked app with its trend, the
// difficulty and the age, and buttons for the history, a new search and removal.
class SavedKeywordRow : public QWidget {
    Q_OBJECT
public:
    // Its times read against `clock` (none: the system clock) when shown and at every refreshTimes().
    SavedKeywordRow(SavedKeyword entry, QList<KeywordRankSnapshot> snapshots, std::function<void(const QString &)> open,
                    std::function<void()> remove, const Clock *clock = nullptr, QWidget *parent = nullptr);

    const SavedKeyword &entry() const { return m_entry; }
    bool showsHistory() const { return m_popover && m_popover->isVisible(); }
    QToolButton *historyButton() const { return m_historyButton; }
    QToolButton *rerunButton() const { return m_rerunButton; }
    QToolButton *removeButton() const { return m_removeButton; }
    RankSparkline *sparkline() const { return m_sparkline; }

    void toggleHistory();
    // Shows another rank history (the same keyword, measured again); cheap when nothing changed.
    void setHistory(QList<KeywordRankSnapshot> snapshots);
    // The age and the popover's last measurement, again against the clock's now.
    void refreshTimes();
    // Marks the latest rank as older than the last refresh, which couldn't check the keyword.
    void setStale(bool stale);
    bool isStale() const { return m_stale; }
    QString ageText() const;
    RankHistoryPopover *popover() const { return m_popover; }
    // A hairline above the row, between it and the one before.
    void setDividerAbove(bool divider);
    // Whether the row shows `other` as it is (the same record with the same figures).
    bool shows(const SavedKeyword &other) const;
    // Where a popover of `size` opens for a button whose bottom centre is
    // `anchor` (global): below it, or above when there is no room, inside `area`.
    static QPoint placePopover(const QSize &size, const QPoint &anchor, int anchorHeight, const QRect &area);
    static QRect screenArea(const QPoint &point);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showRank();

    QDateTime now() const;

    SavedKeyword m_entry;
    QList<KeywordRankSnapshot> m_snapshots;
    const Clock *m_clock;
    QLabel *m_age = nullptr;
    bool m_stale = false;
    QToolButton *m_historyButton = nullptr;
    QToolButton *m_rerunButton = nullptr;
    QToolButton *m_removeButton = nullptr;
    RankSparkline *m_sparkline = nullptr;
    QLabel *m_rank = nullptr;
    QLabel *m_rankWord = nullptr;
    QHBoxLayout *m_row = nullptr;
    QHBoxLayout *m_rankBlock = nullptr;
    bool m_dividerAbove = false;
    QPointer<RankHistoryPopover> m_popover;
};
