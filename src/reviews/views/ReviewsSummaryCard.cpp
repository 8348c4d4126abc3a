/*
 * Shows a generated summary of the chosen app's recent reviews, with a picker for the number of
 * days and a button that starts a run. generate() hands the windowed reviews to the summary model,
 * and that model's change signal leads back to rebuildSummary(), which replaces the widgets of the
 * summary area. refresh() only rewrites texts, visibility and the button's state, so it also
 * serves the reviews model's signals and a new window. The two share the pointer to the
 * "Generated" label, which is null while no such label is shown.
 */
#include "reviews/views/ReviewsSummaryCard.h"

#include "reviews/ReviewsModel.h"
#include "reviews/ReviewsSummaryModel.h"

#include "ai/AIService.h"
#include "search/views/ViewHelpers.h"
#include "ui/ProjectPickerBar.h"
#include "ui/TextStyle.h"
#include "ui/views/PlainLabel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimeZone>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

using namespace SearchViews;

namespace {

constexpr int shownPhrases = 5;

// One of the three panels: its title in its colour, then up to five phrases (or "—").
class SummaryPanel : public QWidget {
public:
    SummaryPanel(const QString &title, const QString &symbol, const QColor &color, const QStringList &phrases, QWidget *parent)
        : QWidget(parent), m_color(color) {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(10, 10, 10, 10);
        layout->setSpacing(6);
        auto *head = new QHBoxLayout;
        head->setSpacing(4);
        head->addWidget(iconLabel(symbol, color, 12, this));
        auto *label = textLabel(title, semibold(TextStyle::caption()), this);
        TextStyle::setForeground(label, color);
        head->addWidget(label);
        head->addStretch(1);
        layout->addLayout(head);
        if (phrases.isEmpty()) {
            layout->addWidget(secondaryLabel(QStringLiteral("\u2014"), TextStyle::callout(), this));
        } else {
            // Seven phrases show the first five; mid() returns the whole list when there are
            // fewer.
            for (const QString &phrase : phrases.mid(0, shownPhrases)) {
                auto *line = textLabel(QStringLiteral("\u2022 ") + phrase, TextStyle::callout(), this);
                line->setWordWrap(true);
                layout->addWidget(line);
            }
        }
        // The stretch takes up spare height, keeping the phrases at the top when a neighbouring
        // panel is taller.
        layout->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(m_color, 0.08));
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }

private:
    QColor m_color;
};

}

ReviewsSummaryCard::ReviewsSummaryCard(ReviewsModel &reviews, ReviewsSummaryModel &summary, std::function<QDateTime()> now,
                                       std::function<QTimeZone()> zone, QWidget *parent)
    : GlassCard(20, parent), m_reviews(reviews), m_summary(summary), m_now(std::move(now)), m_zone(std::move(zone)),
      m_window(ReviewsSummaryModel::defaultWindow) {
    auto *layout = contentLayout();
    layout->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(iconLabel(QStringLiteral("sparkles"), TextStyle::accent(palette()), 16, this));
    header->addWidget(textLabel(QStringLiteral("AI weekly summary"), TextStyle::headline(), this));
    header->addStretch(1);
    m_picker = new QComboBox(this);
    m_picker->setAccessibleName(QStringLiteral("Window"));
    m_picker->setFixedWidth(110);
    for (int days : ReviewsSummaryModel::windowOptions) m_picker->addItem(QString::number(days) + QStringLiteral(" days"), days);
    m_picker->setCurrentIndex(int(ReviewsSummaryModel::windowOptions.indexOf(m_window)));
    // Connected only after the picker is filled and set: adding the first item already changes the
    // current index, and setWindow() could then reach refresh() before the caption and button
    // exist.
    connect(m_picker, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The index is -1 when nothing is chosen, and its data would read as a window of 0 days.
        if (index >= 0) setWindow(m_picker->itemData(index).toInt());
    });
    header->addWidget(m_picker);
    m_generate = new QPushButton(SymbolIcon::icon(QStringLiteral("wand.and.stars")), QString(), this);
    makeProminent(m_generate);
    connect(m_generate, &QPushButton::clicked, this, &ReviewsSummaryCard::generate);
    header->addWidget(m_generate);
    layout->addLayout(header);

    m_caption = secondaryLabel(QString(), TextStyle::caption(), this);
    m_caption->setWordWrap(true);
    layout->addWidget(m_caption);

    m_errorRow = new QWidget(this);
    auto *errorLayout = new QHBoxLayout(m_errorRow);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    errorLayout->setSpacing(6);
    errorLayout->addWidget(iconLabel(QStringLiteral("exclamationmark.triangle.fill"), TextStyle::warning(palette()), 14, m_errorRow), 0,
                           Qt::AlignTop);
    m_error = PlainLabel::wrapping(QString(), TextStyle::callout(), m_errorRow);   // may quote the model's server
    m_error->setWordWrap(true);
    TextStyle::setForeground(m_error, TextStyle::warning(palette()));
    errorLayout->addWidget(m_error, 1);
    layout->addWidget(m_errorRow);

    m_summaryArea = new QWidget(this);
    m_summaryLayout = new QVBoxLayout(m_summaryArea);
    m_summaryLayout->setContentsMargins(0, 0, 0, 0);
    m_summaryLayout->setSpacing(12);
    layout->addWidget(m_summaryArea);

    // rebuildSummary() returns early when there is no summary, so refresh() is called here as
    // well; otherwise the button and the error row would miss the start of a run or its failure.
    connect(&m_summary, &ReviewsSummaryModel::changed, this, [this] {
        rebuildSummary();
        refresh();
    });
    for (auto change : {&ReviewsModel::reviewsChanged, &ReviewsModel::selectedAppIDChanged, &ReviewsModel::isLoadingReviewsChanged,
                        &ReviewsModel::appsStateChanged})
        connect(&m_reviews, change, this, &ReviewsSummaryCard::refresh);
    connect(&m_reviews, &ReviewsModel::reviewsAppended, this, &ReviewsSummaryCard::refresh);
    // The summary model outlives no state in this card: whatever it already holds is shown at
    // once, without waiting for a signal.
    rebuildSummary();
    refresh();
}

// Serves both the picker and callers in code. The window is stored before the picker moves,
// because moving it calls back into this method, where the first line then ends the round trip. A
// number of days the picker does not offer still takes effect, with the picker left as it was. A
// summary already shown stays until the next run.
void ReviewsSummaryCard::setWindow(int days) {
    if (days == m_window) return;
    m_window = days;
    const int index = m_picker->findData(days);
    if (index >= 0 && index != m_picker->currentIndex()) m_picker->setCurrentIndex(index);
    refresh();
}

// Filters with the same arguments as generate(), so the count in the caption is the number of
// reviews a run would be given.
qsizetype ReviewsSummaryCard::windowedCount() const {
    return ReviewsSummaryModel::windowedReviews(m_reviews.reviews(), m_window, m_now(), m_zone()).size();
}

void ReviewsSummaryCard::refresh() {
    // Until the chosen app's reviews are read, no count of them is a fact.
    const bool known = m_reviews.holdsSelectedAppReviews();
    const qsizetype count = known ? windowedCount() : 0;
    m_generate->setText(m_summary.isGenerating() ? QStringLiteral("Summarizing\u2026") : QStringLiteral("Generate"));
    // Unknown reviews count as 0, so the button stays off both before they are read and when the
    // window holds none.
    m_generate->setEnabled(!m_summary.isGenerating() && count > 0);
    const bool loading = m_reviews.isLoadingReviews() || m_reviews.appsState() == ReviewsModel::AppsState::loading;
    // The app list's loading counts too, since no app's reviews can be expected before it.
    m_caption->setText(known     ? ReviewsSummaryModel::captionText(count, m_window)
                       : loading ? QStringLiteral("Loading reviews\u2026")
                                 : QStringLiteral("No reviews loaded yet."));
    const auto error = m_summary.error();
    m_error->setText(error.value_or(QString()));
    m_errorRow->setVisible(error.has_value());
    // How long ago moves on while the screen stays open: it is written afresh with every refresh.
    if (m_generatedAt && m_summary.generatedAt())
        m_generatedAt->setText(QStringLiteral("Generated ") + ProjectPickerBar::relativeDescription(*m_summary.generatedAt(), m_now()));
}

void ReviewsSummaryCard::generate() {
    auto reviews = ReviewsSummaryModel::windowedReviews(m_reviews.reviews(), m_window, m_now(), m_zone());
    // The continuation is empty because the card takes the outcome from the model when it signals
    // a change.
    QCoro::connect(m_summary.generate(m_reviews.selectedAppName(), std::move(reviews), m_now()), this, [] {});
}

void ReviewsSummaryCard::rebuildSummary() {
    // Cleared before the old label goes, since refresh() writes through this pointer whenever it
    // is set.
    m_generatedAt = nullptr;
    // takeAt() hands over the layout item but not the widget, which still belongs to the summary
    // area and would stay on screen if only the item were deleted. One nested level is enough, as
    // the sentence row and the panel row hold their widgets directly.
    while (auto *item = m_summaryLayout->takeAt(0)) {
        if (auto *widget = item->widget()) widget->deleteLater();
        if (auto *inner = item->layout()) {
            while (auto *child = inner->takeAt(0)) {
                if (auto *w = child->widget()) w->deleteLater();
                delete child;
            }
        }
        delete item;
    }
    const auto &summary = m_summary.summary();
    m_summaryArea->setVisible(summary.has_value());
    if (!summary) return;

    auto *sentiment = new QHBoxLayout;
    sentiment->setSpacing(8);
    sentiment->addWidget(iconLabel(QStringLiteral("quote.opening"), TextStyle::accent(palette()), 22, m_summaryArea), 0, Qt::AlignTop);
    QFont italic = title3();
    italic.setItalic(true);
    auto *sentence = textLabel(summary->sentiment, italic, m_summaryArea);
    sentence->setWordWrap(true);
    sentiment->addWidget(sentence, 1);
    m_summaryLayout->addLayout(sentiment);

    auto *panels = new QHBoxLayout;
    panels->setSpacing(14);
    const QPalette &p = palette();
    // An equal stretch of 1 shares the spare width evenly among the three panels.
    panels->addWidget(new SummaryPanel(QStringLiteral("Users are loving"), QStringLiteral("heart.fill"), TextStyle::success(p),
                                       summary->loving, m_summaryArea), 1);
    panels->addWidget(new SummaryPanel(QStringLiteral("Complaints"), QStringLiteral("exclamationmark.bubble.fill"), TextStyle::failure(p),
                                       summary->complaints, m_summaryArea), 1);
    panels->addWidget(new SummaryPanel(QStringLiteral("Feature requests"), QStringLiteral("lightbulb.fill"), TextStyle::warning(p),
                                       summary->requests, m_summaryArea), 1);
    m_summaryLayout->addLayout(panels);

    if (m_summary.generatedAt()) {
        // Created empty; the refresh() at the end fills in the age, so the wording is kept in one
        // place.
        m_generatedAt = secondaryLabel(QString(), caption2(), m_summaryArea);
        m_summaryLayout->addWidget(m_generatedAt);
    }
    refresh();
}
