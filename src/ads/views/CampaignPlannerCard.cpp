/*
 * Shows a campaign planner as a card and holds no plan of its own: the planner keeps the inputs,
 * the budget, the what-if amount and the result. Edits in the widgets go to the planner's setters,
 * its signals call the show methods, and those read the planner again and fill the widgets.
 * Because both directions meet in the same fields, each write back to a widget must avoid looking
 * like a user's edit. The budget takes a longer way, as its text is parsed and committed when
 * editing ends or just before a button uses it.
 */
#include "ads/views/CampaignPlannerCard.h"

#include "ads/CampaignPlanner.h"
#include "ads/SearchAdsDashboard.h"
#include "ads/SearchAdsRecords.h"
#include "platform/CountText.h"
#include "search/views/ViewHelpers.h"
#include "ui/views/CapsuleLabel.h"
#include "ui/views/StatusLine.h"

#include <QClipboard>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using namespace SearchViews;

namespace {

// A symbol and a text side by side; returns the row, the text label through `text`.
QWidget *symbolRow(const QString &symbol, const QColor &tint, const QFont &font, QLabel *&text) {
    // The row has no parent until the caller adds it to a layout. The label becomes a child of the
    // row, and callers rely on that: they hide symbol and text together through the label's
    // parentWidget().
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    line->addWidget(iconLabel(symbol, tint, 16), 0, Qt::AlignTop);
    text = textLabel({}, font);
    text->setWordWrap(true);
    TextStyle::setForeground(text, tint);
    line->addWidget(text, 1);
    return row;
}

// A light rounded panel behind tiles, rows and the what-if box.
QFrame *panel(const QPalette &palette, qreal alpha = 0.06) {
    auto *frame = new QFrame;
    QColor fill = palette.color(QPalette::WindowText);
    fill.setAlphaF(alpha);
    frame->setObjectName(QStringLiteral("panel"));
    // The object name in the selector keeps the fill on this frame. A bare QFrame rule would also
    // match the labels inside, since QLabel is a QFrame. The colour is written as #AARRGGBB so
    // that its alpha survives in the style sheet; 0.06 becomes 0F.
    frame->setStyleSheet(QStringLiteral("QFrame#panel { background: %1; border-radius: 8px; }").arg(fill.name(QColor::HexArgb)));
    return frame;
}

CapsuleLabel *pill(const QString &text, const QColor &tint, const QColor &foreground, const QFont &font, qreal fillAlpha) {
    auto *label = new CapsuleLabel(text);
    label->setFont(font);
    label->setColors(foreground, withAlpha(tint, fillAlpha));
    label->setPadding(6, 2);
    return label;
}

// Orange leaves the switch and shares the last return, so a value outside the enum is drawn orange
// too.
QColor badgeColor(CampaignPlanner::Badge::Tint tint, const QPalette &palette) {
    switch (tint) {
    case CampaignPlanner::Badge::Tint::green: return tintColor(Tint::Green, palette);
    case CampaignPlanner::Badge::Tint::red: return tintColor(Tint::Red, palette);
    case CampaignPlanner::Badge::Tint::orange: break;
    }
    return tintColor(Tint::Orange, palette);
}

QLabel *cell(const QString &text, int width, Qt::Alignment alignment, const QFont &font) {
    auto *label = textLabel(text, font);
    // Width 0 means no fixed width: the cell then takes what its layout's stretch gives it, as the
    // keyword column does.
    if (width > 0) label->setFixedWidth(width);
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}

}

// The planner is kept by reference and must outlive the card. All widgets are built before the
// planner's signals are connected, because the show methods use the member pointers without a null
// check.
CampaignPlannerCard::CampaignPlannerCard(CampaignPlanner &planner, QWidget *parent) : GlassCard(20, parent), m_planner(planner) {
    auto *stack = contentLayout();
    stack->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->addWidget(iconLabel(QStringLiteral("wand.and.stars"), TextStyle::accent(palette()), 16));
    header->addWidget(textLabel(QStringLiteral("Plan a campaign"), TextStyle::headline()));
    header->addStretch(1);
    header->addWidget(pill(QStringLiteral("On-device AI"), TextStyle::accent(palette()), TextStyle::secondary(palette()), caption2(), 0.15));
    stack->addLayout(header);
    auto *intro = secondaryLabel(QStringLiteral("Give your app + monthly budget, get keyword and bid suggestions tuned to your "
                                                "spend. No data leaves your computer."),
                                 TextStyle::caption());
    intro->setWordWrap(true);
    stack->addWidget(intro);
    stack->addWidget(symbolRow(QStringLiteral("exclamationmark.triangle.fill"), tintColor(Tint::Orange, palette()),
                               TextStyle::caption(), m_unavailable));
    stack->addWidget(buildInputs());

    auto *buttons = new QHBoxLayout;
    m_generate = new QPushButton(SymbolIcon::icon(QStringLiteral("sparkles")), QStringLiteral("Generate plan"));
    makeProminent(m_generate);
    connect(m_generate, &QPushButton::clicked, this, [this] {
        // The typed amount may not have been committed yet, for example when the click doesn't
        // move the focus out of the field. Without this step the plan would be made for the
        // previous budget. An entry that can't be read leaves that budget in place, and planning
        // is still requested.
        commitBudget();
        m_planner.generatePlan();
    });
    m_clear = new QPushButton(QStringLiteral("Clear"));
    connect(m_clear, &QPushButton::clicked, this, [this] { m_planner.clear(); });
    buttons->addWidget(m_generate);
    buttons->addWidget(m_clear);
    buttons->addStretch(1);
    stack->addLayout(buttons);
    stack->addWidget(symbolRow(QStringLiteral("exclamationmark.octagon.fill"), TextStyle::failure(palette()), TextStyle::callout(), m_error));
    stack->addWidget(buildResults());

    connect(&m_planner, &CampaignPlanner::inputsChanged, this, &CampaignPlannerCard::showInputs);
    connect(&m_planner, &CampaignPlanner::availabilityChanged, this, &CampaignPlannerCard::showAvailability);
    connect(&m_planner, &CampaignPlanner::planningChanged, this, &CampaignPlannerCard::showPlanning);
    connect(&m_planner, &CampaignPlanner::planChanged, this, &CampaignPlannerCard::showPlan);
    // The first fill, needed because the connections above report later changes only. It comes
    // after the parts are in the stack: setVisible(true) on a widget that has no parent would open
    // it as a window.
    showInputs();
    showAvailability();
    showPlanning();
    showPlan();
}

QWidget *CampaignPlannerCard::buildInputs() {
    auto *box = new QWidget;
    auto *form = new QFormLayout(box);
    form->setContentsMargins(0, 0, 0, 0);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_appName = new QLineEdit;
    m_appName->setPlaceholderText(QStringLiteral("Vepsil Mail"));
    // textEdited fires for the user's typing but not for setText, so showInputs can write this
    // field without sending the text back to the planner.
    connect(m_appName, &QLineEdit::textEdited, this, [this](const QString &text) { m_planner.setAppName(text); });
    form->addRow(QStringLiteral("App name"), m_appName);

    m_category = new QComboBox;
    // The list is filled before the signal is connected. Adding the first items selects one and
    // emits currentTextChanged, which would otherwise overwrite the planner's category while the
    // card is being built.
    m_category->addItems(CampaignPlanner::categories());
    m_category->setMaxVisibleItems(14);
    connect(m_category, &QComboBox::currentTextChanged, this, [this](const QString &text) { m_planner.setCategory(text); });
    form->addRow(QStringLiteral("Category"), m_category);

    m_description = new QPlainTextEdit;
    m_description->setPlaceholderText(QStringLiteral("A focused inbox for indie devs."));
    m_description->setTabChangesFocus(true);
    m_description->setFixedHeight(m_description->fontMetrics().lineSpacing() * 2 + 14);
    // QPlainTextEdit has no signal for user edits alone, so this one also fires when showInputs
    // sets the text. The comparison there stops the two from calling each other without end.
    connect(m_description, &QPlainTextEdit::textChanged, this, [this] { m_planner.setDescription(m_description->toPlainText()); });
    form->addRow(QStringLiteral("Short description / hook"), m_description);

    auto *budgetRow = new QHBoxLayout;
    budgetRow->addStretch(1);
    m_budget = new QLineEdit;
    m_budget->setFixedWidth(120);
    m_budget->setAlignment(Qt::AlignRight);
    m_budget->setAccessibleName(QStringLiteral("Monthly budget"));
    // editingFinished comes on Return or when the field loses focus, so half-typed amounts don't
    // reach the planner.
    connect(m_budget, &QLineEdit::editingFinished, this, &CampaignPlannerCard::commitBudget);
    budgetRow->addWidget(m_budget);
    for (const auto &[symbol, steps, tip] : {std::tuple{"chevron.down", -1, "Lower the budget by $5"}, std::tuple{"chevron.up", 1, "Raise the budget by $5"}}) {
        auto *step = new QToolButton;
        step->setIcon(SymbolIcon::icon(QString::fromLatin1(symbol)));
        step->setToolTip(QString::fromLatin1(tip));
        step->setAccessibleName(QString::fromLatin1(tip));
        // A click on a tool button doesn't take the focus from the field, so the typed amount is
        // committed here first. With 40 typed over a budget of 20, the step then starts from the
        // 40 handed to the planner, not from 20. The init-capture copies the value out of the
        // loop's structured binding.
        connect(step, &QToolButton::clicked, this, [this, steps = steps] {
            commitBudget();
            m_planner.stepBudget(steps);
        });
        budgetRow->addWidget(step);
    }
    form->addRow(QStringLiteral("Monthly budget"), budgetRow);
    m_budgetProblem = new StatusLine;
    // Typing again removes the old message. commitBudget rewrites the field with setText, which
    // doesn't emit textEdited, so the message it sets stays.
    connect(m_budget, &QLineEdit::textEdited, m_budgetProblem, &StatusLine::clear);
    form->addRow(m_budgetProblem);
    return box;
}

QWidget *CampaignPlannerCard::buildResults() {
    m_results = new QWidget;
    auto *column = new QVBoxLayout(m_results);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *figures = new QHBoxLayout;
    figures->setSpacing(16);
    // The order of the tiles is fixed by index: showPlan and figureTexts take 0 as the daily
    // budget, 1 as the daily spend and 2 as the keyword count.
    const std::tuple<const char *, const char *> tiles[] = {{"Daily budget", "calendar"}, {"Est. daily spend", "checkmark.circle.fill"}, {"Keywords", "tag.fill"}};
    for (int i = 0; i < 3; ++i) {
        auto *tile = panel(palette());
        auto *tileColumn = new QVBoxLayout(tile);
        tileColumn->setContentsMargins(6, 8, 6, 8);
        tileColumn->setSpacing(2);
        auto *icon = iconLabel(QString::fromLatin1(std::get<1>(tiles[i])), TextStyle::accent(palette()), 16);
        // Only this icon is kept, because showPlan swaps it between a check mark and a warning
        // triangle.
        if (i == 1) m_spendIcon = icon;
        tileColumn->addWidget(icon, 0, Qt::AlignHCenter);
        m_figureValues[i] = textLabel({}, monospacedDigits(TextStyle::headline()));
        m_figureValues[i]->setAlignment(Qt::AlignHCenter);
        tileColumn->addWidget(m_figureValues[i]);
        auto *caption = secondaryLabel(QString::fromLatin1(std::get<0>(tiles[i])), caption2());
        caption->setAlignment(Qt::AlignHCenter);
        tileColumn->addWidget(caption);
        figures->addWidget(tile, 1);
    }
    column->addLayout(figures);
    column->addWidget(buildWhatIf());

    // symbolRow's row sits inside this frame, so the frame is two parents above m_warning.
    // showPlan climbs exactly that far to hide the coloured box with its text; another widget in
    // between would break it.
    auto *warningPanel = new QFrame;
    QColor fill = tintColor(Tint::Orange, palette());
    fill.setAlphaF(0.10);
    warningPanel->setObjectName(QStringLiteral("warning"));
    warningPanel->setStyleSheet(QStringLiteral("QFrame#warning { background: %1; border-radius: 8px; }").arg(fill.name(QColor::HexArgb)));
    auto *warningLine = new QVBoxLayout(warningPanel);
    warningLine->setContentsMargins(8, 8, 8, 8);
    warningLine->addWidget(symbolRow(QStringLiteral("info.circle"), tintColor(Tint::Orange, palette()), TextStyle::caption(), m_warning));
    column->addWidget(warningPanel);

    column->addWidget(textLabel(QStringLiteral("Strategy"), semibold(TextStyle::subheadline())));
    m_strategy = secondaryLabel({}, TextStyle::callout());
    m_strategy->setWordWrap(true);
    column->addWidget(m_strategy);

    // The margins of 8, the spacing of 8 and the widths 60, 60, 70 and 80 are the same as in
    // rebuildRows. The header and the rows are separate layouts, so the columns line up only while
    // both places agree.
    auto *tableHeader = new QHBoxLayout;
    tableHeader->setContentsMargins(8, 0, 8, 0);
    tableHeader->setSpacing(8);
    const QFont headerFont = semibold(TextStyle::caption());
    const std::tuple<const char *, int, Qt::Alignment> headers[] = {
        {"Keyword", 0, Qt::AlignLeft}, {"Diff.", 60, Qt::AlignLeft}, {"Bid", 60, Qt::AlignRight}, {"Taps/day", 70, Qt::AlignRight}, {"Cost/day", 80, Qt::AlignRight}};
    for (const auto &[text, width, alignment] : headers) {
        auto *label = cell(QString::fromLatin1(text), width, alignment, headerFont);
        TextStyle::makeSecondary(label);
        tableHeader->addWidget(label, width == 0 ? 1 : 0);
    }
    column->addLayout(tableHeader);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(6);
    column->addLayout(m_rows);

    column->addSpacing(4);
    column->addWidget(textLabel(QStringLiteral("Advice"), semibold(TextStyle::subheadline())));
    m_advice = secondaryLabel({}, TextStyle::callout());
    m_advice->setWordWrap(true);
    column->addWidget(m_advice);

    column->addSpacing(4);
    auto *copyRow = new QHBoxLayout;
    auto *copyCSV = new QPushButton(SymbolIcon::icon(QStringLiteral("doc.on.clipboard")), QStringLiteral("Copy as CSV"));
    auto *copyKeywords = new QPushButton(SymbolIcon::icon(QStringLiteral("tag")), QStringLiteral("Copy keywords only"));
    connect(copyCSV, &QPushButton::clicked, this, &CampaignPlannerCard::copyPlanCSV);
    connect(copyKeywords, &QPushButton::clicked, this, &CampaignPlannerCard::copyPlanKeywords);
    copyRow->addWidget(copyCSV);
    copyRow->addWidget(copyKeywords);
    copyRow->addStretch(1);
    column->addLayout(copyRow);
    return m_results;
}

QWidget *CampaignPlannerCard::buildWhatIf() {
    auto *box = panel(palette());
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);
    auto *header = new QHBoxLayout;
    header->addWidget(iconLabel(QStringLiteral("slider.horizontal.3"), palette().color(QPalette::WindowText), 16));
    header->addWidget(textLabel(QStringLiteral("What if?"), semibold(TextStyle::subheadline())));
    header->addStretch(1);
    m_amount = textLabel({}, semibold(monospacedDigits(TextStyle::callout())));
    TextStyle::setForeground(m_amount, TextStyle::accent(palette()));
    header->addWidget(m_amount);
    m_reset = new QPushButton(QStringLiteral("Reset"));
    m_reset->setFlat(true);
    m_reset->setFont(TextStyle::caption());
    connect(m_reset, &QPushButton::clicked, this, [this] { m_planner.resetWhatIf(); });
    header->addWidget(m_reset);
    column->addLayout(header);

    auto *sliderRow = new QHBoxLayout;
    sliderRow->addWidget(secondaryLabel(SearchAdsDashboard::money(CampaignPlanner::sliderMinimum, QStringLiteral("USD"), QLocale(), 0), caption2()));
    m_slider = new QSlider(Qt::Horizontal);
    // The slider counts budget steps, not dollars, so it can stop only at multiples of budgetStep.
    // If the step were 5, position 8 would stand for 40. The range is set before valueChanged is
    // connected: raising the minimum above the initial 0 moves the value, and that would reach the
    // planner as a what-if amount nobody chose.
    m_slider->setRange(static_cast<int>(CampaignPlanner::sliderMinimum / CampaignPlanner::budgetStep),
                       static_cast<int>(CampaignPlanner::sliderMaximum / CampaignPlanner::budgetStep));
    m_slider->setAccessibleName(QStringLiteral("Monthly budget"));
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) { m_planner.setWhatIfMonthly(value * CampaignPlanner::budgetStep); });
    sliderRow->addWidget(m_slider, 1);
    sliderRow->addWidget(secondaryLabel(SearchAdsDashboard::money(CampaignPlanner::sliderMaximum, QStringLiteral("USD"), QLocale(), 0), caption2()));
    column->addLayout(sliderRow);
    auto *note = secondaryLabel(QStringLiteral("Drag to see how many more keywords activate at higher spend. Doesn't re-run the AI "
                                               "\u2014 just re-allocates the original plan to a new budget."),
                                caption2());
    note->setWordWrap(true);
    column->addWidget(note);
    return box;
}

// Shared by commitBudget and showInputs, so both judge the field by the same rules. The region's
// own currency symbol is accepted beside the dollar forms, but no conversion is made here: the
// number counts as dollars whichever symbol stands with it.
NumberEntry::Reading CampaignPlannerCard::readBudget(const QString &text) {
    const QLocale locale;
    return NumberEntry::read(text, locale,
                             {.wholeNumber = false,
                              .grouped = true,
                              .units = {locale.currencySymbol(QLocale::CurrencySymbol), QStringLiteral("US$"), QStringLiteral("USD"),
                                        QStringLiteral("$")}});
}

// Must write what readBudget can read back, because showInputs compares the parsed field with the
// planner's budget.
QString CampaignPlannerCard::budgetText(double budget) { return SearchAdsDashboard::money(budget, QStringLiteral("USD")); }

// The field is read before anything changes, since setBudget may signal and run showInputs, which
// can rewrite the text. Afterwards the field is filled from the planner and not from the reading,
// so it shows the amount the planner really holds. With a budget of 20 and "abc" typed, no value
// is read, the field returns to the text for 20 and the problem is shown below it.
void CampaignPlannerCard::commitBudget() {
    // An entry that doesn't read as an amount leaves the budget as it was, and says why.
    // Either way the field then shows the budget as read, in the region's writing.
    const auto reading = readBudget(m_budget->text());
    if (reading.value) m_planner.setBudget(*reading.value);
    m_budget->setText(budgetText(m_planner.budget()));
    if (reading.value) m_budgetProblem->clear();
    else m_budgetProblem->setStatus(reading.problem, StatusLine::Kind::warning);
}

// Each field is written only when it differs. Setting the same text again would move the cursor to
// the end while the user types, and for the category and description it could send another change
// to the planner.
void CampaignPlannerCard::showInputs() {
    if (m_appName->text() != m_planner.appName()) m_appName->setText(m_planner.appName());
    if (m_category->currentText() != m_planner.category()) m_category->setCurrentText(m_planner.category());
    if (m_description->toPlainText() != m_planner.description()) m_description->setPlainText(m_planner.description());
    // Compares amounts, not texts, so "50" is left alone when the budget is 50 even though
    // budgetText writes it differently. Text that doesn't read has no value, which compares
    // unequal to any budget, and is replaced.
    if (readBudget(m_budget->text()).value != m_planner.budget()) m_budget->setText(budgetText(m_planner.budget()));
    showPlanning();
    showPlan();   // "Reset" follows the typed budget
}

void CampaignPlannerCard::showAvailability() {
    m_unavailable->setText(QStringLiteral("On-device AI unavailable: ") + m_planner.unavailableReason());
    // Hides the whole row made by symbolRow, symbol included. Hiding the label alone would leave
    // the triangle standing.
    m_unavailable->parentWidget()->setVisible(!m_planner.isModelAvailable());
    // Whether a plan can be generated is asked again here, so the button is up to date when the
    // model comes or goes.
    showPlanning();
}

// Sets the button and the error line together from the planner's present state. It is also called
// after input and availability changes, so it must stay correct in whatever order the signals
// arrive.
void CampaignPlannerCard::showPlanning() {
    m_generate->setText(m_planner.isPlanning() ? QStringLiteral("Planning\u2026") : QStringLiteral("Generate plan"));
    m_generate->setEnabled(m_planner.canGenerate());
    m_error->setText(m_planner.planError());
    m_error->parentWidget()->setVisible(!m_planner.planError().isEmpty());
}

void CampaignPlannerCard::showPlan() {
    const auto &plan = m_planner.planResult();
    m_clear->setVisible(plan.has_value());
    m_results->setVisible(plan.has_value());
    // Without a plan the results are only hidden. The figures and rows of the last plan stay in
    // the widgets until the next one replaces them, so figureTexts and keywordRowTexts can still
    // return them.
    if (!plan) return;
    const bool fits = m_planner.fitsBudget();
    m_figureValues[0]->setText(CampaignPlanner::dollars(m_planner.dailyBudget()));
    m_figureValues[1]->setText(CampaignPlanner::dollars(m_planner.dailySpend()));
    // Active keywords against all in the plan: 3 active out of 10 reads "3 / 10".
    m_figureValues[2]->setText(CountText::of(m_planner.activeKeywordCount()) + QStringLiteral(" / ") + CountText::of(plan->keywords.size()));
    const QColor spendTint = tintColor(fits ? Tint::Green : Tint::Orange, palette());
    m_spendIcon->setPixmap(SymbolIcon::icon(fits ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("exclamationmark.triangle.fill"), spendTint)
                               .pixmap(16, 16));
    m_amount->setText(CampaignPlanner::monthlyAmount(m_planner.whatIfMonthly()));
    m_reset->setVisible(m_planner.showsReset());
    {
        // Moving the slider from code must not count as a drag. With a step of 5 and an amount of
        // 33, the position is round(6.6) = 7, and an unblocked signal would set the planner's
        // amount to 35.
        const QSignalBlocker blocker(m_slider);
        // An amount beyond the slider's range parks the handle at the end, while m_amount still
        // shows the real figure. The clamp works on doubles before the cast, so a huge amount
        // can't overflow the int.
        m_slider->setValue(static_cast<int>(std::clamp(std::round(m_planner.whatIfMonthly() / CampaignPlanner::budgetStep),
                                                       double(m_slider->minimum()), double(m_slider->maximum()))));
    }
    const int unfit = m_planner.unfitKeywordCount();
    m_warning->setText(CampaignPlanner::unfitWarning(unfit));
    m_warning->parentWidget()->parentWidget()->setVisible(unfit >= 1);
    m_strategy->setText(plan->strategy);
    m_advice->setText(plan->advice);
    rebuildRows();
}

// Replaces all rows instead of updating them. showPlan calls it whenever there is a plan, so it
// also runs after input changes and slider moves, and nothing should keep a pointer to a row.
void CampaignPlannerCard::rebuildRows() {
    while (auto *item = m_rows->takeAt(0)) {
        if (auto *widget = item->widget()) {
            // Taking an item from the layout leaves its widget a child of the results. It is
            // hidden at once so that it doesn't stay visible over the new rows until deleteLater
            // takes effect.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt hands the item to the caller, and deleting the item doesn't delete the widget it
        // held.
        delete item;
    }
    const auto &plan = m_planner.planResult();
    if (!plan) return;
    const QFont numbers = monospacedDigits(TextStyle::callout());
    QFont keywordFont = TextStyle::callout();
    keywordFont.setWeight(QFont::Medium);
    for (const auto &k : plan->keywords) {
        auto *row = panel(palette(), 0.04);
        // The row carries its own texts, joined by "|", so keywordRowTexts needn't search the
        // labels. They are built apart from the cells below, so a change to a column has to be
        // made in both. The last one is the bid times the taps: $0.80 with 5 taps a day gives
        // $4.00.
        row->setProperty("rowTexts", QStringList{k.keyword, CampaignPlanner::difficultyBadge(k.difficulty).text,
                                                 CampaignPlanner::dollars(k.suggestedBidUSD), CountText::of(k.estDailyTaps),
                                                 CampaignPlanner::dollars(k.suggestedBidUSD * static_cast<double>(k.estDailyTaps))}
                                         .join(QLatin1Char('|')));
        auto *rowColumn = new QVBoxLayout(row);
        rowColumn->setContentsMargins(8, 8, 8, 8);
        rowColumn->setSpacing(2);
        auto *cells = new QHBoxLayout;
        cells->setSpacing(8);
        auto *keyword = cell(k.keyword, 0, Qt::AlignLeft, keywordFont);
        keyword->setWordWrap(true);
        keyword->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);   // a long word never widens the card
        // With the Ignored policy the text no longer claims any width, so this minimum keeps the
        // column from shrinking to nothing in a narrow card.
        keyword->setMinimumWidth(60);
        cells->addWidget(keyword, 1);
        const auto badge = CampaignPlanner::difficultyBadge(k.difficulty);
        const QColor badgeTint = badgeColor(badge.tint, palette());
        QFont badgeFont = caption2();
        badgeFont.setBold(true);
        // The holder has the fixed column width and the pill keeps its natural size at the left,
        // so short and long badges start at the same place and the next columns stay aligned.
        auto *badgeHolder = new QWidget;
        badgeHolder->setFixedWidth(60);
        auto *badgeLine = new QHBoxLayout(badgeHolder);
        badgeLine->setContentsMargins(0, 0, 0, 0);
        // The same tint serves as text and fill; at 0.18 the fill is pale enough for the text to
        // stand out.
        badgeLine->addWidget(pill(badge.text, badgeTint, badgeTint, badgeFont, 0.18));
        badgeLine->addStretch(1);
        cells->addWidget(badgeHolder);
        cells->addWidget(cell(CampaignPlanner::dollars(k.suggestedBidUSD), 60, Qt::AlignRight, numbers));
        cells->addWidget(cell(CountText::of(k.estDailyTaps), 70, Qt::AlignRight, numbers));
        cells->addWidget(cell(CampaignPlanner::dollars(k.suggestedBidUSD * static_cast<double>(k.estDailyTaps)), 80, Qt::AlignRight, numbers));
        rowColumn->addLayout(cells);
        auto *rationale = secondaryLabel(k.rationale, TextStyle::caption());
        rationale->setWordWrap(true);
        rationale->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        rowColumn->addWidget(rationale);
        m_rows->addWidget(row);
    }
}

QStringList CampaignPlannerCard::figureTexts() const {
    return {QStringLiteral("Daily budget|") + m_figureValues[0]->text(), QStringLiteral("Est. daily spend|") + m_figureValues[1]->text(),
            QStringLiteral("Keywords|") + m_figureValues[2]->text()};
}

QStringList CampaignPlannerCard::keywordRowTexts() const {
    QStringList texts;
    // Rows waiting for deletion aren't counted, because rebuildRows has already taken them out of
    // this layout.
    for (int i = 0; i < m_rows->count(); ++i) {
        if (auto *widget = m_rows->itemAt(i)->widget()) texts.append(widget->property("rowTexts").toString());
    }
    return texts;
}

void CampaignPlannerCard::copyPlanCSV() {
    // Without a plan the clipboard keeps its contents. csv is given the plan alone, not the
    // what-if amount.
    if (const auto &plan = m_planner.planResult()) QGuiApplication::clipboard()->setText(CampaignPlanner::csv(*plan));
}

void CampaignPlannerCard::copyPlanKeywords() {
    if (const auto &plan = m_planner.planResult()) QGuiApplication::clipboard()->setText(CampaignPlanner::keywordLine(*plan));
}
