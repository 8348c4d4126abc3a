/*
 * Shows a competitor's screenshot insights as a header with one button, a progress row and a body
 * that is rebuilt when its content changes. A click starts the model's analysis, and the outcome
 * comes back through insightsChanged, on which refresh() reads the running flag, the progress text
 * and the insights anew. refresh() fills the body with a quoted positioning line and three tinted
 * sections, or with the explanation. Next to the widgets it keeps a list of the body's texts,
 * which has to be cleared and filled in step with them.
 */
#include "competitors/views/CompetitorSpyInsightsCard.h"

#include "competitors/CompetitorSpyModel.h"
#include "search/Tint.h"
#include "search/views/BusyIndicator.h"
#include "search/views/ViewHelpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <qcoro/qcorotask.h>

using namespace SearchViews;

namespace {

// A column of the insights on its own colour at 8 %, rounded 10.
class TintedPanel : public QWidget {
public:
    TintedPanel(const QColor &colour, QWidget *parent) : QWidget(parent), m_colour(colour) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(m_colour, 0.08));
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }

private:
    QColor m_colour;
};

}

const QString CompetitorSpyInsightsCard::explanation = QStringLiteral(
    "Tolvaren downloads each screenshot, runs OCR locally, and asks the on-device model what features, themes, and "
    "positioning the competitor is highlighting. All on-device once images are downloaded.");

CompetitorSpyInsightsCard::CompetitorSpyInsightsCard(CompetitorSpyModel &model, AppDetail detail, QWidget *parent)
    : QWidget(parent), m_model(&model), m_detail(std::move(detail)) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *header = new QHBoxLayout;
    header->addWidget(iconLabel(QStringLiteral("sparkles"), TextStyle::accent(palette()), 18, this));
    header->addWidget(textLabel(QStringLiteral("AI screenshot insights"), TextStyle::headline(), this));
    header->addStretch();
    m_button = new QPushButton(SymbolIcon::icon(QStringLiteral("wand.and.stars"), palette().color(QPalette::HighlightedText)), {}, this);
    makeProminent(m_button);
    connect(m_button, &QPushButton::clicked, this, &CompetitorSpyInsightsCard::analyze);
    header->addWidget(m_button);
    column->addLayout(header);

    // The spinner and the label share one parent widget, so refresh() shows or hides both with a
    // single setVisible().
    m_progressRow = new QWidget(this);
    auto *progress = new QHBoxLayout(m_progressRow);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(6);
    progress->addWidget(new BusyIndicator(14, m_progressRow));
    m_progress = secondaryLabel({}, TextStyle::caption(), m_progressRow);
    progress->addWidget(m_progress, 1);
    column->addWidget(m_progressRow);

    // The body is a layout of its own, so refresh() can empty it without touching the header or
    // the progress row above.
    m_body = new QVBoxLayout;
    m_body->setSpacing(10);
    column->addLayout(m_body);

    // The signal reports later changes only. The call below gives the button its first text and
    // builds the first body, so it has to come after the button, the progress row and the body
    // exist.
    connect(&model, &CompetitorSpyModel::insightsChanged, this, &CompetitorSpyInsightsCard::refresh);
    refresh();
}

QStringList CompetitorSpyInsightsCard::bodyTexts() const { return m_bodyTexts; }

void CompetitorSpyInsightsCard::analyze() {
    // The model is held by a QPointer, which turns null if the model is destroyed before the card.
    // The running check keeps a second analysis from starting while one is under way, whichever
    // app that one is for.
    if (!m_model || m_model->isAnalyzingScreenshots()) return;
    // The callback is empty because the card takes nothing from the finished task itself; it reads
    // the outcome from the model in refresh().
    QCoro::connect(m_model->analyzeScreenshots(m_detail), this, [] {});
}

void CompetitorSpyInsightsCard::refresh() {
    if (!m_model) return;
    const bool running = m_model->isAnalyzingScreenshots();
    const auto insights = m_model->insightsFor(m_detail.base.id);
    m_button->setText(running ? QStringLiteral("Analyzing\u2026")
                              : (insights ? QStringLiteral("Re-analyze") : QStringLiteral("Analyze screenshots")));
    m_button->setEnabled(!running);
    const auto progress = m_model->analysisProgress();
    m_progressRow->setVisible(progress.has_value());
    m_progress->setText(progress.value_or(QString()));

    // During a first analysis there are neither insights nor an explanation, so the body stays
    // empty. During a repeated one the earlier insights stay on show until the model holds others.
    const bool showExplanation = !insights && !running;
    // A refresh that alters only the button or the progress text stops here and leaves the body's
    // widgets alone. The three members record what the body was last built from and must be
    // updated together.
    if (m_bodyBuilt && insights == m_shown && showExplanation == m_showingExplanation) return;
    m_bodyBuilt = true;
    m_shown = insights;
    m_showingExplanation = showExplanation;
    removeLayoutItems(m_body);
    // The texts are cleared along with the widgets; otherwise the entries of the previous body
    // would stay in front of the new ones.
    m_bodyTexts.clear();
    if (insights) {
        auto *positioning = new QHBoxLayout;
        positioning->setSpacing(8);
        positioning->addWidget(iconLabel(QStringLiteral("quote.opening"), TextStyle::accent(palette()), 18, this));
        QFont italic = title3();
        italic.setItalic(true);
        auto *text = textLabel(insights->positioning, italic, this);
        text->setWordWrap(true);
        positioning->addWidget(text, 1);
        auto *holder = new QWidget(this);
        // The labels were created as children of the card; setLayout() makes them children of the
        // holder, so the quote goes into the body, and out of it, as one widget.
        holder->setLayout(positioning);
        positioning->setContentsMargins(0, 0, 0, 0);
        m_body->addWidget(holder);
        m_bodyTexts.append(insights->positioning);

        // insightSection() also appends to m_bodyTexts, so the order of these calls sets the order
        // of the recorded texts: features, headlines, themes.
        auto *columns = new QWidget(this);
        auto *row = new QHBoxLayout(columns);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(14);
        row->addWidget(insightSection(QStringLiteral("Features highlighted"), QStringLiteral("checkmark.circle.fill"),
                                      tintColor(Tint::Green, palette()), insights->features), 1, Qt::AlignTop);
        row->addWidget(insightSection(QStringLiteral("Headlines used"), QStringLiteral("text.quote"), tintColor(Tint::Blue, palette()),
                                      insights->headlines), 1, Qt::AlignTop);
        row->addWidget(insightSection(QStringLiteral("Themes / audience"), QStringLiteral("person.2.fill"),
                                      tintColor(Tint::Purple, palette()), insights->themes), 1, Qt::AlignTop);
        m_body->addWidget(columns);
    } else if (showExplanation) {
        auto *label = secondaryLabel(explanation, TextStyle::caption(), this);
        label->setWordWrap(true);
        m_body->addWidget(label);
        m_bodyTexts.append(explanation);
    }
}

// Builds one tinted column and, as a side effect, appends its title and lines to m_bodyTexts. It
// is meant to be called from refresh() after that list was cleared.
QWidget *CompetitorSpyInsightsCard::insightSection(const QString &title, const QString &symbol, const QColor &colour,
                                                   const QStringList &entries) {
    auto *panel = new TintedPanel(colour, this);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(4);
    heading->addWidget(iconLabel(symbol, colour, 14, panel));
    auto *titleLabel = textLabel(title, semibold(TextStyle::caption()), panel);
    TextStyle::setForeground(titleLabel, colour);
    heading->addWidget(titleLabel, 1);
    column->addLayout(heading);
    m_bodyTexts.append(title);
    if (entries.isEmpty()) {
        column->addWidget(secondaryLabel(QStringLiteral("\u2014"), TextStyle::callout(), panel));
        m_bodyTexts.append(QStringLiteral("\u2014"));
    }
    // A model answer is a handful of phrases; a flood of them is cut.
    for (const auto &entry : entries.mid(0, maxEntries)) {
        // The bullet is part of the label's text, and the text is recorded from the label, so
        // bodyTexts() returns the lines with their bullets.
        auto *line = textLabel(QStringLiteral("\u2022 ") + entry, TextStyle::callout(), panel);
        line->setWordWrap(true);
        column->addWidget(line);
        m_bodyTexts.append(line->text());
    }
    // With 25 entries the column shows the first 20 and then an ellipsis; with exactly 20 there is
    // none. The ellipsis isn't added to m_bodyTexts.
    if (entries.size() > maxEntries) column->addWidget(secondaryLabel(QStringLiteral("\u2026"), TextStyle::callout(), panel));
    column->addStretch();
    return panel;
}
