/*
 * Shows one saved keyword as a list row, with a sparkline of its ranks and a popup that charts its
 * history. The row's constructor lays out the fixed parts, then calls showRank() and
 * refreshTimes(); later changes go through the same two methods instead of rebuilding the row.
 * showRank() creates, updates or removes what depends on the number of snapshots, and
 * refreshTimes() renews the texts that depend on the clock. Snapshots must come oldest first,
 * because the last one is read as the latest.
 */
#include "search/views/SavedKeywordRow.h"

#include "search/KeywordInsight.h"
#include "search/KeywordTracking.h"
#include "search/views/RankChart.h"
#include "search/views/ViewHelpers.h"
#include "ui/views/ElidingLabel.h"
#include "ui/views/PlainLabel.h"

#include "platform/Clock.h"
#include "platform/CountText.h"
#include "ui/views/CapsuleLabel.h"

#include <QGuiApplication>

#include <algorithm>

#include <QHBoxLayout>
#include <QScreen>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

using namespace SearchViews;

namespace {

// Painted, not styled: a style sheet per row costs more than the rest of the row.
QWidget *countryChip(const QString &country, QWidget *parent) {
    auto *chip = new CapsuleLabel(country.toUpper(), parent);
    chip->setFont(semibold(caption2()));
    chip->setColors(parent->palette().color(QPalette::WindowText), withAlpha(TextStyle::secondary(parent->palette()), 0.15));
    chip->setPadding(6, 2);
    return chip;
}

QToolButton *symbolButton(const QString &symbol, const QString &tooltip, QWidget *parent) {
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(SymbolIcon::icon(symbol, parent->palette().color(QPalette::ButtonText)));
    button->setIconSize(QSize(16, 16));
    button->setToolTip(tooltip);
    // The button shows only an icon, so the tooltip also serves as the name a screen reader
    // speaks.
    button->setAccessibleName(tooltip);
    return button;
}

// Both rank charts join their points with straight segments: a curve would
// suggest ranks between two measurements that were never seen.
QPainterPath polyline(const QList<QPointF> &points) {
    QPainterPath path;
    // first() needs at least one point; an empty path draws nothing.
    if (points.isEmpty()) return path;
    path.moveTo(points.first());
    for (qsizetype i = 1; i < points.size(); ++i) path.lineTo(points[i]);
    return path;
}

}

Tint difficultyTint(const SavedKeyword &keyword) { return difficultyTint(keyword.difficulty); }

RankSparkline::RankSparkline(QList<KeywordRankSnapshot> history, QColor tint, QWidget *parent)
    : QWidget(parent), m_history(std::move(history)), m_tint(std::move(tint)) {
    // The same 80 by 26 as sizeHint(); change both together.
    setFixedSize(80, 26);
}

void RankSparkline::setHistory(QList<KeywordRankSnapshot> history, QColor tint) {
    m_history = std::move(history);
    m_tint = std::move(tint);
    update();
}

// Works in two passes: the first finds the extremes of time and rank, the second scales each
// snapshot between them. Fewer than two snapshots give no points, so nothing is painted.
QList<QPointF> RankSparkline::points() const {
    QList<QPointF> points;
    if (m_history.size() < 2) return points;
    qint64 first = m_history.first().capturedAt.toMSecsSinceEpoch(), last = first;
    // Each value starts at the opposite end, so that the measured ranks pull it in: plotted ranks
    // 12 and 30 leave best at 12 and worst at 30.
    int best = 51, worst = 1;
    for (const auto &s : m_history) {
        first = std::min(first, s.capturedAt.toMSecsSinceEpoch());
        last = std::max(last, s.capturedAt.toMSecsSinceEpoch());
        best = std::min(best, KeywordTracking::plottedRank(s.position));
        worst = std::max(worst, KeywordTracking::plottedRank(s.position));
    }
    // The margin of 3 leaves room for the dots, whose radius is 2.25, at the outermost points.
    const QRectF area = QRectF(rect()).adjusted(3, 3, -3, -3);
    for (const auto &s : m_history) {
        // The area is 74 wide and starts at 3, so a snapshot a quarter of the way through the
        // period stands at 3 + 74 * 0.25 = 21.5. Equal times would divide by zero, so they go to
        // the centre.
        const qreal x = last == first ? area.center().x()
                                      : area.left() + area.width() * (s.capturedAt.toMSecsSinceEpoch() - first) / qreal(last - first);
        // y grows downwards, so the best rank gets the top edge. With best 10 and worst 30, rank
        // 15 stands at 3 + 20 * 5 / 20 = 8; equal ranks make a level line at 13.
        const qreal y = worst == best ? area.center().y()
                                      : area.top() + area.height() * (KeywordTracking::plottedRank(s.position) - best) / qreal(worst - best);
        points.append({x, y});
    }
    return points;
}

void RankSparkline::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto pts = points();
    painter.setPen(QPen(m_tint, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(polyline(pts));
    // Dropping the pen keeps the dots at their radius, without an outline of 1.5. The brush is set
    // only now, because drawPath() would have filled the shape under the line with it.
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_tint);
    for (const auto &p : pts) painter.drawEllipse(p, 2.25, 2.25);
}

RankHistoryPopover::RankHistoryPopover(const SavedKeyword &keyword, QList<KeywordRankSnapshot> history, const QDateTime &now, QWidget *parent)
    : QWidget(parent, Qt::Popup) {
    // Closing the popup also deletes it, which is why the row holds it in a QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->addWidget(PlainLabel::eliding(keyword.term, TextStyle::headline(), this), 1);
    header->addWidget(countryChip(keyword.country, this));
    header->addStretch(1);
    header->addWidget(secondaryLabel(CountText::counted(history.size(), QStringLiteral("snapshot"), QStringLiteral("snapshots")), TextStyle::caption(), this));
    column->addLayout(header);

    RankChartData data;
    // x is the time in milliseconds since the epoch, y the same plotted rank that the sparkline
    // uses.
    for (const auto &s : history) data.points.append(QPointF(qreal(s.capturedAt.toMSecsSinceEpoch()), KeywordTracking::plottedRank(s.position)));
    // One snapshot still gets 2 ticks, three get 3, and forty get 5.
    data.dateTicks = std::clamp<int>(static_cast<int>(history.size()), 2, 5);
    if (!history.isEmpty()) {
        data.first = history.first().capturedAt;
        data.last = history.last().capturedAt;
        // A single moment has no width to draw, so the range grows by 12 hours on both sides and
        // the point stands in the middle of one day.
        if (data.first == data.last) {
            data.first = data.first.addSecs(-43'200);
            data.last = data.last.addSecs(43'200);
        }
    }
    data.accent = palette().color(QPalette::Highlight);
    data.labels = TextStyle::secondary(palette());
    data.grid = withAlpha(palette().color(QPalette::WindowText), 0.12);
    data.labelFont = TextStyle::caption();
    QString problem;
    m_chart = createRankChart(data, this, &problem);
    if (!m_chart) {
        // Without the chart library the popover still tells the change and the last measurement.
        m_chart = secondaryLabel(QStringLiteral("The chart can't be shown: ") + problem, TextStyle::caption(), this);
        m_chart->setFixedWidth(420);
    }
    column->addWidget(m_chart);

    auto *summary = new QHBoxLayout;
    summary->setSpacing(16);
    const auto change = KeywordTracking::changeLabel(history);
    const auto changeTint = tintColor(change.tint, palette());
    summary->addWidget(iconLabel(change.symbol, changeTint, 14, this));
    auto *changeText = textLabel(change.text, semibold(TextStyle::callout()), this);
    TextStyle::setForeground(changeText, changeTint);
    summary->addWidget(changeText);
    summary->addStretch(1);
    // Without a measurement m_last and m_lastCaptured stay unset; lastText() then returns an empty
    // text and setNow() does nothing.
    if (!history.isEmpty()) {
        m_lastCaptured = history.last().capturedAt;
        // Created empty: setNow() below writes the text, in the same way as at later refreshes.
        m_last = secondaryLabel(QString(), TextStyle::caption(), this);
        summary->addWidget(m_last);
        setNow(now);
    }
    column->addLayout(summary);
}

QString RankHistoryPopover::lastText() const { return m_last ? m_last->text() : QString(); }

void RankHistoryPopover::setNow(const QDateTime &now) {
    if (m_last && m_lastCaptured) m_last->setText(QStringLiteral("Last ") + KeywordTracking::relativeDateText(*m_lastCaptured, now));
}

SavedKeywordRow::SavedKeywordRow(SavedKeyword entry, QList<KeywordRankSnapshot> snapshots, std::function<void(const QString &)> open,
                                 std::function<void()> remove, const Clock *clock, QWidget *parent)
    : QWidget(parent), m_entry(std::move(entry)), m_snapshots(std::move(snapshots)), m_clock(clock) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 7, 0, 7);
    row->setSpacing(12);

    auto *identity = new QVBoxLayout;
    identity->setSpacing(2);
    auto *termLine = new QHBoxLayout;
    termLine->setSpacing(6);
    termLine->addWidget(PlainLabel::eliding(m_entry.term, semibold(TextStyle::callout()), this));
    termLine->addWidget(countryChip(m_entry.country, this));
    termLine->addStretch(1);
    identity->addLayout(termLine);
    if (!m_entry.topAppNamesCSV.isEmpty()) {
        auto *names = PlainLabel::eliding(m_entry.topAppNames().mid(0, 3).join(QStringLiteral(" \u00B7 ")), TextStyle::caption(), this);
        TextStyle::makeSecondary(names);
        // The names' own width is ignored, so long ones are elided instead of widening the row.
        names->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        identity->addWidget(names);
    }
    row->addLayout(identity, 1);

    // Left empty here; showRank() fills it, since its contents change with the history.
    m_rankBlock = new QHBoxLayout;
    m_rankBlock->setSpacing(8);
    row->addLayout(m_rankBlock);
    auto *facts = new QVBoxLayout;
    facts->setSpacing(2);
    auto *difficulty = textLabel(QStringLiteral("Diff %1").arg(m_entry.difficulty), semibold(TextStyle::caption()), this);
    TextStyle::setForeground(difficulty, tintColor(difficultyTint(m_entry), palette()));
    difficulty->setAlignment(Qt::AlignRight);
    m_age = secondaryLabel(QString(), caption2(), this);
    m_age->setAlignment(Qt::AlignRight);
    facts->addWidget(difficulty);
    facts->addWidget(m_age);
    row->addLayout(facts);

    // Both m_row and m_rerunButton must be set before showRank() runs, which places the history
    // button by them.
    m_row = row;
    m_rerunButton = symbolButton(QStringLiteral("arrow.up.right.square"), QStringLiteral("Re-run search"), this);
    // The callback is copied into the connection. It may be empty, and calling an empty
    // std::function would throw, hence the check.
    connect(m_rerunButton, &QToolButton::clicked, this, [this, open] {
        if (open) open(m_entry.term);
    });
    row->addWidget(m_rerunButton);
    m_removeButton = symbolButton(QStringLiteral("trash"), QStringLiteral("Remove"), this);
    connect(m_removeButton, &QToolButton::clicked, this, [remove] {
        if (remove) remove();
    });
    row->addWidget(m_removeButton);
    showRank();
    refreshTimes();
}

QDateTime SavedKeywordRow::now() const { return (m_clock ? *m_clock : Clock::system()).now(); }

QString SavedKeywordRow::ageText() const { return m_age->text(); }

void SavedKeywordRow::refreshTimes() {
    const auto current = now();
    const auto age = KeywordTracking::relativeDateText(m_entry.savedAt, current);
    if (m_age->text() != age) m_age->setText(age);
    // Only a stale rank has this tooltip. It names the age of the measurement, so it has to be
    // renewed along with the other times.
    if (m_stale && m_rank && !m_snapshots.isEmpty()) {
        m_rank->setToolTip(QStringLiteral("The last refresh couldn't check this keyword; this rank is from ") +
                           KeywordTracking::relativeDateText(m_snapshots.last().capturedAt, current) + QLatin1Char('.'));
    }
    // The pointer is null again once a closed popover has been deleted.
    if (m_popover) m_popover->setNow(current);
}

void SavedKeywordRow::setStale(bool stale) {
    if (stale == m_stale) return;
    m_stale = stale;
    // showRank() changes the word under the rank and clears the tooltip of a fresh one;
    // refreshTimes() then writes the tooltip of a stale one.
    showRank();
    refreshTimes();
}

// Compares the fields the row displays, and the id. A field newly shown in the row belongs here
// too, or a change to it would go unnoticed.
bool SavedKeywordRow::shows(const SavedKeyword &other) const {
    return m_entry.id == other.id && m_entry.term == other.term && m_entry.country == other.country &&
           m_entry.difficulty == other.difficulty && m_entry.topAppNamesCSV == other.topAppNamesCSV && m_entry.savedAt == other.savedAt;
}

void SavedKeywordRow::setHistory(QList<KeywordRankSnapshot> snapshots) {
    // The sizes are compared first, because this form of std::equal reads as many elements from
    // the second list as the first one has.
    if (snapshots.size() == m_snapshots.size() &&
        std::equal(snapshots.begin(), snapshots.end(), m_snapshots.begin(), [](const auto &a, const auto &b) {
            return a.position == b.position && a.capturedAt == b.capturedAt;
        }))
        return;
    m_snapshots = std::move(snapshots);
    showRank();
}

void SavedKeywordRow::setDividerAbove(bool divider) {
    if (divider == m_dividerAbove) return;
    m_dividerAbove = divider;
    update();
}

void SavedKeywordRow::paintEvent(QPaintEvent *) {
    if (!m_dividerAbove) return;
    QPainter painter(this);
    painter.setPen(QPen(withAlpha(palette().color(QPalette::WindowText), 0.12), 1));
    // At half a pixel the line, 1 wide, covers the top pixel row; at 0 its upper half would fall
    // outside the widget.
    painter.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
}

// The latest rank with its trend and the history button; built once and kept
// up to date, so a new measurement doesn't rebuild the row.
void SavedKeywordRow::showRank() {
    const bool any = !m_snapshots.isEmpty();
    const bool trend = m_snapshots.size() >= 2;
    // With no snapshot 0 is only a filler: the rank label is hidden below.
    const int latest = any ? m_snapshots.last().position : 0;
    const auto tint = tintColor(KeywordTracking::rankTint(latest), palette());
    // The sparkline exists only while there are two snapshots or more. It goes in at index 0,
    // because the rank column may already be there from a time with one snapshot.
    if (trend && !m_sparkline) {
        m_sparkline = new RankSparkline(m_snapshots, tint, this);
        m_rankBlock->insertWidget(0, m_sparkline);
    } else if (trend) {
        m_sparkline->setHistory(m_snapshots, tint);
    } else if (m_sparkline) {
        // Deleting the widget also takes it out of the layout. The pointer must be cleared, as it
        // decides whether the sparkline is built again.
        delete m_sparkline;
        m_sparkline = nullptr;
    }
    // Built at the first snapshot and from then on only hidden or shown, unlike the sparkline and
    // the history button, which are deleted.
    if (any && !m_rank) {
        auto *rankColumn = new QVBoxLayout;
        rankColumn->setSpacing(1);
        m_rank = textLabel(QString(), monospacedDigits(semibold(TextStyle::callout())), this);
        QFont bold = m_rank->font();
        bold.setWeight(QFont::Bold);
        m_rank->setFont(bold);
        m_rank->setAlignment(Qt::AlignRight);
        m_rankWord = secondaryLabel(QStringLiteral("rank"), caption2(), this);
        m_rankWord->setAlignment(Qt::AlignRight);
        rankColumn->addWidget(m_rank);
        rankColumn->addWidget(m_rankWord);
        m_rankBlock->addLayout(rankColumn);
    }
    if (m_rank) {
        m_rank->setVisible(any);
        m_rankWord->setVisible(any);
        m_rank->setText(KeywordTracking::rankText(latest));
        TextStyle::setForeground(m_rank, tint);
        // A rank the last refresh couldn't check is the earlier one, and says so.
        m_rankWord->setText(m_stale ? QStringLiteral("not refreshed") : QStringLiteral("rank"));
        if (!m_stale) m_rank->setToolTip(QString());
    }
    if (trend && !m_historyButton) {
        m_historyButton = symbolButton(QStringLiteral("chart.line.uptrend.xyaxis"), QStringLiteral("Show rank history"), this);
        connect(m_historyButton, &QToolButton::clicked, this, &SavedKeywordRow::toggleHistory);
        // Looked up by the button rather than by a fixed index, so the place holds when the row
        // gains other items.
        m_row->insertWidget(m_row->indexOf(m_rerunButton), m_historyButton);
    } else if (!trend && m_historyButton) {
        // Closed along with the button that opened it.
        if (m_popover) m_popover->close();
        delete m_historyButton;
        m_historyButton = nullptr;
    }
}

QRect SavedKeywordRow::screenArea(const QPoint &point) {
    const auto *screen = QGuiApplication::screenAt(point);
    // No screen holds a point that lies in a gap between monitors. If there is no primary screen
    // either, the result is an invalid rectangle, and placePopover() then skips its limits.
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QPoint SavedKeywordRow::placePopover(const QSize &size, const QPoint &anchor, int anchorHeight, const QRect &area) {
    // Below the button, centred on it; above it when there is no room below; always inside the screen.
    QPoint top(anchor.x() - size.width() / 2, anchor.y() + 6);
    if (area.isValid()) {
        // QRect::bottom() is top + height - 1, hence the + 1. For an area ending at 1000, an
        // anchor at y 900, a button 24 high and a popover 300 high, 906 + 300 is too far, so the
        // top becomes 900 - 24 - 6 - 300 = 570.
        if (top.y() + size.height() > area.bottom() + 1) top.setY(anchor.y() - anchorHeight - 6 - size.height());
        // std::clamp needs an upper bound that isn't below the lower one. For a popover wider than
        // the area the std::max ensures that, and the popover starts at the left edge; the next
        // line does the same for the height.
        top.setX(std::clamp(top.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
        top.setY(std::clamp(top.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
    }
    return top;
}

void SavedKeywordRow::toggleHistory() {
    if (m_popover) {
        m_popover->close();
        return;
    }
    m_popover = new RankHistoryPopover(m_entry, m_snapshots, now(), this);
    // The size has to be settled before showing, since the placement below depends on it.
    m_popover->adjustSize();
    const QPoint anchor = m_historyButton ? m_historyButton->mapToGlobal(QPoint(m_historyButton->width() / 2, m_historyButton->height()))
                                          : mapToGlobal(QPoint(width() / 2, height()));
    // Inside the window when it has the room, and always on the screen.
    QRect area = screenArea(anchor);
    // Cut to the screen's area first, so a window that is partly off the screen counts only with
    // the part on it.
    const QRect frame = window()->frameGeometry().intersected(area);
    if (frame.width() >= m_popover->width() && frame.height() >= m_popover->height()) area = frame;
    m_popover->move(placePopover(m_popover->size(), anchor, m_historyButton ? m_historyButton->height() : height(), area));
    m_popover->show();
}
