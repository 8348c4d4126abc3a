#pragma once

#include "store/KeywordRankSnapshot.h"
#include "store/SavedKeyword.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>

class Clock;
class QAbstractScrollArea;
class QTimer;
class SavedKeywordRow;

// The saved keywords of the research screen, one row each, as tall as all of
// them; only the rows in view (and a few around them, and always the first
// kAlwaysMade) exist as widgets, so a list of thousands costs what a screenful
// does. Rows are made as the page scrolls or grows; a row whose keyword is
// unchanged only takes its new history.
class SavedKeywordList : public QWidget {
    Q_OBJECT
public:
    struct Entry {
        SavedKeyword keyword;
        QList<KeywordRankSnapshot> history;
        bool stale = false;   // the last refresh couldn't check it: its latest rank is an earlier one
    };
    static constexpr int kAlwaysMade = 20;
    static constexpr int kAround = 8;   // rows made beyond each end of the view
    static constexpr int kRowsPerTurn = 3;   // rows made in one turn of the event loop, the rest in the next ones
    // How often the rows' ages are read again while the list is shown.
    static constexpr std::chrono::milliseconds kTimesInterval{15'000};

    // Times read against `clock` (none: the system clock).
    SavedKeywordList(std::function<void(const QString &)> open, std::function<void(const SavedKeyword &)> remove,
                     const Clock *clock = nullptr, QWidget *parent = nullptr);

    void setEntries(QList<Entry> entries);
    // Reads every row's times again against the clock (the list does so every kTimesInterval while shown).
    void refreshTimes();
    qsizetype count() const { return m_entries.size(); }
    // Every row that belongs in or near the view is made (none waits for a later turn).
    bool isComplete() const { return !m_placeQueued; }
    // The rows that exist, top to bottom.
    QList<SavedKeywordRow *> rows() const;
    int rowHeight() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Makes the rows in view and lets go of the others.
    void place();
    std::pair<int, int> wanted() const;
    void queuePlace();
    void follow(QAbstractScrollArea *area);
    // Every row is as tall as the tallest kind; measured once, when the first entries come.
    void measureRowHeight();

    std::function<void(const QString &)> m_open;
    std::function<void(const SavedKeyword &)> m_remove;
    QList<Entry> m_entries;
    const Clock *m_clock;
    QTimer *m_times;
    QHash<QString, int> m_indexOf;                 // compositeKey → position
    QHash<QString, SavedKeywordRow *> m_made;      // compositeKey → row
    int m_rowHeight = 0;
    bool m_placeQueued = false;
    // Rows made in this turn of the event loop, whatever asked for them (the
    // queued placing, a resize, a scroll): kRowsPerTurn at most.
    int m_madeThisTurn = 0;
    QPointer<QAbstractScrollArea> m_followed;
};
