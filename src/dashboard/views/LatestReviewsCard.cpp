/*
 * Lists recent customer reviews, or says in their place why there are none. Each setReviews call
 * throws the body away and builds it again, as either one message row or a row per review under an
 * optional note, and records in fields what it built. Presses leave the card in two ways: "All"
 * and "Reply" switch the shared sidebar selection to the reviews, and Retry sends a signal for the
 * owner to load again.
 */
#include "dashboard/views/LatestReviewsCard.h"

#include "analytics/views/AnalyticsWidgets.h"
#include "dashboard/DashboardCards.h"
#include "dashboard/views/DashboardColors.h"
#include "platform/RelativeDate.h"
#include "ui/views/PlainLabel.h"
#include "ui/views/ElidingLabel.h"
#include "ui/SidebarSelectionStore.h"
#include "ui/views/TextStyle.h"
#include "ui/views/RetryRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace W = AnalyticsWidgets;

namespace {

// Outside text in the secondary colour on at most `lines` lines, the last cut with "…" (whole in the tooltip).
ElidingLabel *clipped(const QString &text, const QFont &font, int lines, QWidget *parent) {
    auto *label = PlainLabel::eliding(text, font, parent);
    TextStyle::makeSecondary(label);
    label->setMaximumLines(lines);
    // The ignored width keeps a long text from widening the card: the label takes what the layout
    // gives it and cuts there.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

// A step below the caption font: 10 points become 9.
QFont caption2() {
    QFont font = TextStyle::caption();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    return font;
}

}

LatestReviewsCard::LatestReviewsCard(SidebarSelectionStore &selection, std::function<QDateTime()> now, QWidget *parent)
    : GlassCard(20, parent), m_selection(selection), m_now(std::move(now)) {
    contentLayout()->setSpacing(10);
    auto *header = new QHBoxLayout;
    header->addWidget(W::iconText(QStringLiteral("bubble.left.fill"), QStringLiteral("Latest reviews"), TextStyle::headline(), {}, this));
    header->addStretch(1);
    auto *all = new QToolButton(this);
    all->setAutoRaise(true);
    all->setText(QStringLiteral("All →"));
    all->setFont(TextStyle::caption());
    connect(all, &QToolButton::clicked, this, [this] { m_selection.setSelection(SidebarItem::reviews); });
    header->addWidget(all);
    contentLayout()->addLayout(header);
    m_body = new QVBoxLayout;
    m_body->setSpacing(0);
    contentLayout()->addLayout(m_body);
    // Puts the empty message in place before any reviews arrive; m_body must exist by then.
    setReviews({}, false);
}

// With reviews in hand only absence.kept counts, as a note above the rows; failed, loading and
// reason matter only when the list is empty. A caller that wants a failure shown beside older rows
// must therefore put it into kept.
void LatestReviewsCard::setReviews(const QList<CustomerReview> &reviews, bool appSelected, const Absence &absence) {
    W::clear(m_body);
    // These fields describe the widgets just cleared, so they are all reset before either path
    // fills them; the early return below relies on it to report no rows.
    m_rowIDs.clear();
    m_replyChips = 0;
    m_dividers = 0;
    m_emptyText.clear();
    m_reasonText.clear();
    m_showsRetry = false;
    if (reviews.isEmpty()) {
        const bool failed = absence.failed;
        const QString waiting = absence.reason.isEmpty() ? QStringLiteral("Loading\u2026") : absence.reason;
        // The first case that holds wins: a failure comes before loading, loading before a kept
        // note, and the plain "no reviews" text is last. With both failed and loading set, the row
        // says that the load failed.
        m_emptyText = failed                     ? (absence.appsFailed ? QStringLiteral("Couldn't load apps.") : QStringLiteral("Couldn't load reviews."))
                      : absence.loading         ? waiting
                      : !absence.kept.isEmpty() ? absence.kept
                                                : DashboardCards::noReviewsText(appSelected);
        auto *empty = new QWidget(this);
        auto *layout = new QHBoxLayout(empty);
        layout->setContentsMargins(0, 10, 0, 10);
        layout->setSpacing(8);
        const QColor tint = failed ? W::Tint::orange() : TextStyle::secondary(palette());
        layout->addWidget(W::icon(QStringLiteral("bubble.left.slash"), tint, QFontMetrics(TextStyle::callout()).height(), empty), 0,
                          Qt::AlignTop);
        if (failed) {
            // What failed, why, and a way to ask again.
            auto *texts = new QVBoxLayout;
            texts->setSpacing(2);
            texts->addWidget(W::tinted(m_emptyText, TextStyle::callout(), tint, empty));
            // Kept in full here, although the label may cut it after three lines.
            m_reasonText = absence.reason;
            if (!m_reasonText.isEmpty()) {
                // Three lines at most; a long answer is cut with "…", not a card that grows without end.
                auto *reason = clipped(m_reasonText, TextStyle::caption(), 3, empty);
                texts->addWidget(reason);
            }
            layout->addLayout(texts, 1);
            // With waits set, the row gives its reason without a button, and m_showsRetry stays
            // false.
            if (!absence.waits) {
                auto *retry = RetryRow::button(empty);
                connect(retry, &QPushButton::clicked, this, &LatestReviewsCard::pressRetry);
                layout->addWidget(retry, 0, Qt::AlignTop);
                m_showsRetry = true;
            }
        } else {
            auto *text = W::secondary(m_emptyText, TextStyle::callout(), empty);
            // A waiting reason or a kept note can be longer than one line, so this text wraps
            // instead of being cut.
            text->setWordWrap(true);
            layout->addWidget(text, 1);
        }
        m_body->addWidget(empty);
        return;
    }
    if (!absence.kept.isEmpty()) {
        // Rows of an earlier read say so first: they may be older than what App Store Connect lists now.
        m_reasonText = absence.kept;
        auto *note = clipped(absence.kept, TextStyle::caption(), 3, this);
        note->setObjectName(QStringLiteral("keptNote"));
        TextStyle::setForeground(note, W::Tint::orange());
        m_body->addWidget(note);
    }
    // The loop runs over the chosen reviews, not the full list passed in, so the recorded ids
    // match the rows on screen.
    const auto shown = DashboardCards::latestReviews(reviews);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        m_body->addWidget(row(shown[i]));
        m_rowIDs.append(shown[i].id);
        // Dividers go between rows only, with none after the last: three rows get two.
        if (i + 1 < shown.size()) {
            m_body->addWidget(W::divider(0.3, this));
            ++m_dividers;
        }
    }
}

// Builds one review's row: stars on the left, the texts in the middle taking the spare width, and
// a Reply chip on the right when there is no response yet. It also adds to m_replyChips, so it is
// meant to run only from a rebuild that has set that count to 0.
QWidget *LatestReviewsCard::row(const CustomerReview &review) {
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(10);
    auto *stars = W::tinted(DashboardCards::stars(review.rating), TextStyle::callout(), W::Tint::yellow(), row);
    // As wide as five stars, so the texts of every row start in one column.
    stars->setFixedWidth(QFontMetrics(stars->font()).horizontalAdvance(DashboardCards::stars(5)));
    layout->addWidget(stars, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // A review without a title gets no label for it, so its body moves up instead of leaving a
    // blank line.
    if (!review.title.isEmpty()) {
        auto *title = PlainLabel::eliding(review.title, TextStyle::weighted(TextStyle::callout(), QFont::DemiBold), row);
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);   // one line, cut by the layout
        texts->addWidget(title);
    }
    texts->addWidget(clipped(review.body, TextStyle::caption(), 2, row));   // two lines at most
    auto *meta = new QHBoxLayout;
    meta->setSpacing(6);
    meta->addWidget(PlainLabel::eliding(review.reviewerNickname, TextStyle::weighted(caption2(), QFont::DemiBold), row));
    const QString when = RelativeDate::phrase(review.createdDate, m_now ? m_now() : QDateTime::currentDateTime());   // unset: the real time
    for (const QString &part : {QStringLiteral("·"), review.territory, QStringLiteral("·"), when})
        meta->addWidget(W::secondary(part, caption2(), row));
    // Takes up the spare width, so the name, territory and age stay together on the left.
    meta->addStretch(1);
    texts->addLayout(meta);
    layout->addLayout(texts, 1);

    // An answered review has no chip, and its texts use that width.
    if (!review.response) {
        const QColor blue = W::Tint::blue();
        auto *chip = new FilledButton(DashboardColors::faded(blue, 0.18), -1, blue, row);
        chip->setText(QStringLiteral("Reply"));
        chip->setFont(TextStyle::weighted(caption2(), QFont::DemiBold));
        // Opens the reviews as a whole; which review was pressed isn't passed on.
        connect(chip, &QPushButton::clicked, this, [this] { m_selection.setSelection(SidebarItem::reviews); });
        layout->addWidget(chip, 0, Qt::AlignTop);
        ++m_replyChips;
    }
    return row;
}

// These answers come from the recorded fields, since the labels themselves are replaced at each
// rebuild.
QString LatestReviewsCard::emptyText() const { return m_emptyText; }
QString LatestReviewsCard::reasonText() const { return m_reasonText; }
bool LatestReviewsCard::showsRetry() const { return m_showsRetry; }
// Queued: the button that was pressed goes with the rows the reload replaces.
void LatestReviewsCard::pressRetry() { QMetaObject::invokeMethod(this, &LatestReviewsCard::retryRequested, Qt::QueuedConnection); }
