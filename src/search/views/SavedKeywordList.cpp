#include "search/views/SavedKeywordList.h"

#include "search/views/SavedKeywordRow.h"
#include "platform/OffThread.h"

#include <QAbstractScrollArea>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSet>
#include <QTimer>

#include <utility>

SavedKeywordList::SavedKeywordList(std::function<void(const QString &)> open, std::function<void(const SavedKeyword &)> remove,
                                   const Clock *clock, QWidget *parent)
    : QWidget(parent), m_open(std::move(open)), m_remove(std::move(remove)), m_clock(clock), m_times(new QTimer(this)) {
    m_times->setInterval(kTimesInterval);
    connect(m_times, &QTimer::timeout, this, &SavedKeywordList::refreshTimes);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Not as the list is made: the screen opens without waiting for a sample row, and a list
// that never gets an entry never makes one.
void SavedKeywordList::measureRowHeight() {
    // The tallest kind of row: top-app names and a rank trend.
    auto probe = SavedKeyword::create(QStringLiteral("probe"), QStringLiteral("us"), 0, 0, 0, 0, 0, {}, {QStringLiteral("App")});
    QList<KeywordRankSnapshot> trend{KeywordRankSnapshot::create(probe.term, probe.country, QString(), 1, 50),
                                     KeywordRankSnapshot::create(probe.term, probe.country, QString(), 2, 50)};
    SavedKeywordRow sample(probe, trend, {}, {}, m_clock, this);
    m_rowHeight = sample.sizeHint().height();
}

int SavedKeywordList::rowHeight() const {
    if (m_rowHeight == 0) const_cast<SavedKeywordList *>(this)->measureRowHeight();
    return m_rowHeight;
}

QSize SavedKeywordList::sizeHint() const { return {400, int(m_entries.size()) * m_rowHeight}; }
QSize SavedKeywordList::minimumSizeHint() const { return {200, int(m_entries.size()) * m_rowHeight}; }

void SavedKeywordList::setEntries(QList<Entry> entries) {
    const bool resized = entries.size() != m_entries.size();
    // The rows made keep what they show; the thousands of rank histories no row holds are let go of on a
    // worker: freeing them took most of this turn.
    OffThread::pool()->start([previous = std::exchange(m_entries, std::move(entries))] {});
    if (m_rowHeight == 0 && !m_entries.isEmpty()) measureRowHeight();
    m_indexOf.clear();
    m_indexOf.reserve(m_entries.size());
    for (int i = 0; i < m_entries.size(); ++i) m_indexOf.insert(m_entries[i].keyword.compositeKey, i);
    // Rows of keywords gone, or changed, go; the others take their new history.
    for (auto it = m_made.begin(); it != m_made.end();) {
        const auto at = m_indexOf.constFind(it.key());
        if (at != m_indexOf.constEnd() && (*it)->shows(m_entries[*at].keyword)) {
            (*it)->setHistory(m_entries[*at].history);
            (*it)->setStale(m_entries[*at].stale);
            ++it;
            continue;
        }
        (*it)->hide();
        (*it)->deleteLater();   // its own button may have asked for this
        it = m_made.erase(it);
    }
    if (resized) updateGeometry();
    place();
}

QList<SavedKeywordRow *> SavedKeywordList::rows() const {
    QList<std::pair<int, SavedKeywordRow *>> placed;
    for (auto it = m_made.begin(); it != m_made.end(); ++it) placed.append({m_indexOf.value(it.key()), *it});
    std::sort(placed.begin(), placed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<SavedKeywordRow *> list;
    for (const auto &[index, row] : placed) list.append(row);
    return list;
}

std::pair<int, int> SavedKeywordList::wanted() const {
    const int total = int(m_entries.size());
    int first = 0, last = std::min(total, kAlwaysMade) - 1;
    if (isVisible() && m_rowHeight > 0) {
        const QRect seen = visibleRegion().boundingRect();
        if (!seen.isEmpty()) {
            const int top = std::max(0, seen.top() / m_rowHeight - kAround);
            const int bottom = std::min(total - 1, seen.bottom() / m_rowHeight + kAround);
            if (top > last + 1) first = top;   // the always-made rows are out of view: only the rows in view
            last = std::max(last, bottom);
        }
    }
    return {first, last};
}

void SavedKeywordList::place() {
    m_placeQueued = false;
    const auto [first, last] = wanted();
    const auto inRange = [&](int index) { return (index >= first && index <= last) || index < kAlwaysMade; };
    // Rows far from the view go.
    for (auto it = m_made.begin(); it != m_made.end();) {
        if (inRange(m_indexOf.value(it.key(), -1))) {
            ++it;
            continue;
        }
        (*it)->hide();
        (*it)->deleteLater();
        it = m_made.erase(it);
    }
    for (int i = first; i <= last && i < m_entries.size(); ++i) {
        if (!inRange(i)) continue;
        const auto &entry = m_entries[i];
        auto *row = m_made.value(entry.keyword.compositeKey);
        if (!row && m_madeThisTurn >= kRowsPerTurn) {
            // The rest on the next turns of the event loop: a screenful of new rows never holds it up for long.
            queuePlace();
            break;
        }
        if (!row) {
            // The turn's count starts again on the next turn (posted first, it runs before the queued placing).
            if (m_madeThisTurn++ == 0) QTimer::singleShot(0, this, [this] { m_madeThisTurn = 0; });
            row = new SavedKeywordRow(entry.keyword, entry.history, m_open, [remove = m_remove, keyword = entry.keyword] {
                if (remove) remove(keyword);
            }, m_clock, this);
            row->setStale(entry.stale);
            m_made.insert(entry.keyword.compositeKey, row);
        }
        row->setDividerAbove(i > 0);
        row->setGeometry(0, i * m_rowHeight, width(), m_rowHeight);
        if (!row->isVisible() && isVisible()) row->show();
    }
}

void SavedKeywordList::queuePlace() {
    if (m_placeQueued) return;
    m_placeQueued = true;
    QTimer::singleShot(0, this, &SavedKeywordList::place);
}

void SavedKeywordList::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    place();
}

void SavedKeywordList::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The page scrolls this list: follow its scroll bar, so rows come as they come into view.
    for (auto *up = parentWidget(); up; up = up->parentWidget()) {
        if (auto *area = qobject_cast<QAbstractScrollArea *>(up)) {
            follow(area);
            break;
        }
    }
    // Ages move on while the list is shown; coming back shows them as they are now.
    refreshTimes();
    m_times->start();
    place();
}

void SavedKeywordList::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    m_times->stop();
}

void SavedKeywordList::refreshTimes() {
    for (auto *row : std::as_const(m_made)) row->refreshTimes();
}

void SavedKeywordList::follow(QAbstractScrollArea *area) {
    if (m_followed == area) return;
    if (m_followed) m_followed->verticalScrollBar()->disconnect(this);
    m_followed = area;
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &SavedKeywordList::place);
}

void SavedKeywordList::paintEvent(QPaintEvent *event) {
    // The list came into view some other way (the page above it grew or shrank): make its rows.
    if (m_rowHeight <= 0 || m_placeQueued) return;
    const int top = event->rect().top() / m_rowHeight, bottom = event->rect().bottom() / m_rowHeight;
    for (int i = top; i <= bottom && i < m_entries.size(); ++i) {
        if (!m_made.contains(m_entries[i].keyword.compositeKey)) {
            queuePlace();
            return;
        }
    }
}
