/*
 * Shows the assistant card and keeps it in step with its model, which holds the action, the
 * running state, the result and the error. build() creates the widgets once and wires clicks and
 * edits to the model; the model's changed signal then brings control back to refresh(), which
 * copies the state into the widgets. Sections are shown and hidden rather than recreated, so what
 * they contain survives. The keyword chips are the exception: showChips() rebuilds them when the
 * list differs.
 */
#include "ai/views/AIAssistantCard.h"

#include "ui/SymbolIcon.h"
#include "ui/views/FlowLayout.h"
#include "ui/views/PlainLabel.h"
#include "ui/views/StatusLine.h"
#include "ui/views/SymbolLabel.h"
#include "ui/views/TextStyle.h"

#include <QAbstractTextDocumentLayout>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString rgba(const QColor &color, qreal alpha) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(qRound(alpha * 255));
}

}

// Passes no endpoint on to the other constructor; note that the clock and the parent change places
// between the two.
AIAssistantCard::AIAssistantCard(ObjectStore &store, PersistentId draft, const Clock &clock, QWidget *parent)
    : AIAssistantCard(store, std::move(draft), std::nullopt, parent, clock) {}

// The model is created with the card as its parent. build() has to come before refresh(), which
// uses the widget pointers without checking them, and the direct refresh() shows the starting
// state without waiting for a first change.
AIAssistantCard::AIAssistantCard(ObjectStore &store, PersistentId draft, std::optional<AIEndpoint> endpoint, QWidget *parent,
                                 const Clock &clock)
    : GlassCard(18, parent), m_model(new AIAssistantCardModel(store, std::move(draft), std::move(endpoint), this, clock)) {
    build();
    connect(m_model, &AIAssistantCardModel::changed, this, &AIAssistantCard::refresh);
    refresh();
}

void AIAssistantCard::build() {
    auto *stack = contentLayout();
    stack->setSpacing(12);
    stack->setAlignment(Qt::AlignTop);
    const auto buttonText = palette().color(QPalette::ButtonText);

    // Header.
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    // The symbol takes its height from the title font's metrics, so it scales with the text rather
    // than having a fixed pixel size.
    header->addWidget(SymbolLabel::image(QStringLiteral("sparkles"), TextStyle::accent(palette()), QFontMetrics(TextStyle::title2()).height(), this));
    header->addWidget(PlainLabel::make(QStringLiteral("AI Assistant"), TextStyle::headline(), this));
    header->addStretch(1);
    auto *engine = PlainLabel::make(QStringLiteral("On-device · local model"), TextStyle::caption(), this);
    TextStyle::makeSecondary(engine);
    header->addWidget(engine);
    stack->addLayout(header);

    // Unavailable: the reason, nothing else.
    m_unavailable = new QWidget(this);
    auto *unavailable = new QVBoxLayout(m_unavailable);
    unavailable->setContentsMargins(0, 0, 0, 0);
    unavailable->setSpacing(6);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    const auto orange = TextStyle::warning(palette());
    QFont calloutBold = TextStyle::callout();
    calloutBold.setWeight(QFont::DemiBold);
    titleRow->addWidget(SymbolLabel::image(QStringLiteral("sparkles.slash"), orange, QFontMetrics(calloutBold).height(), m_unavailable));
    auto *title = PlainLabel::make(QStringLiteral("On-device model unavailable"), calloutBold, m_unavailable);
    TextStyle::setForeground(title, orange);
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    unavailable->addLayout(titleRow);
    m_reason = PlainLabel::wrapping({}, TextStyle::caption(), m_unavailable);   // the reason may quote the model's server
    m_reason->setWordWrap(true);
    TextStyle::makeSecondary(m_reason);
    unavailable->addWidget(m_reason);
    stack->addWidget(m_unavailable);

    // Available: the controls.
    m_controls = new QWidget(this);
    auto *controls = new QVBoxLayout(m_controls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(10);

    auto *pickerRow = new QHBoxLayout;
    auto *pickerLabel = PlainLabel::make(QStringLiteral("Generate"), TextStyle::body(), m_controls);
    m_picker = new QComboBox(m_controls);
    // Each item carries its action's value as data, so the handler below and refresh() go by value
    // and do not depend on the order of the rows.
    for (const auto action : AIActions::allCases()) m_picker->addItem(AIActions::label(action), static_cast<int>(action));
    pickerLabel->setBuddy(m_picker);
    pickerRow->addWidget(pickerLabel);
    pickerRow->addWidget(m_picker);
    pickerRow->addStretch(1);
    controls->addLayout(pickerRow);
    // Connected after the items are added, because the first item put into an empty combo box
    // becomes current and emits this signal. Connected earlier, it would overwrite the model's
    // action with the first one in the list.
    connect(m_picker, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_model->setAction(static_cast<AIAction>(m_picker->itemData(index).toInt())); });

    m_context = new QPlainTextEdit(m_controls);
    // Tab moves on to the next control instead of typing a tab character, so keyboard users can
    // leave the field.
    m_context->setTabChangesFocus(true);
    m_context->setFont(TextStyle::body());
    m_context->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid %1; border-radius: 6px; padding: 2px; }")
                                 .arg(rgba(palette().color(QPalette::Mid), 0.8)));
    // A fixed name for assistive technology, as the placeholder changes with the chosen action.
    m_context->setAccessibleName(QStringLiteral("Context"));
    controls->addWidget(m_context);
    // Text flows one way, from the editor to the model. refresh() sets only the placeholder and
    // never writes the text back, so a change in the model does not move the cursor while the user
    // types.
    connect(m_context, &QPlainTextEdit::textChanged, this, [this] {
        m_model->setExtraContext(m_context->toPlainText());
        fitContextHeight();
    });
    // No textChanged has fired for the empty editor, so its starting height of two lines is set
    // here.
    fitContextHeight();

    auto *generateRow = new QHBoxLayout;
    m_generate = new QPushButton(SymbolIcon::icon(QStringLiteral("wand.and.stars"), buttonText), QStringLiteral("Generate"), m_controls);
    m_generate->setDefault(true);
    connect(m_generate, &QPushButton::clicked, m_model, &AIAssistantCardModel::generate);
    generateRow->addWidget(m_generate);
    m_hint = PlainLabel::make({}, TextStyle::caption(), m_controls);
    TextStyle::makeSecondary(m_hint);
    generateRow->addWidget(m_hint);
    generateRow->addStretch(1);
    controls->addLayout(generateRow);
    stack->addWidget(m_controls);

    // A generation under way, its answer and its error stay in view until
    // they end or are dismissed, even when the model becomes unavailable
    // meanwhile (its address changed, its server stopped).
    m_progress = new QWidget(this);
    auto *progress = new QHBoxLayout(m_progress);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(10);
    auto *spinner = new QProgressBar(m_progress);
    spinner->setRange(0, 0);   // busy
    spinner->setTextVisible(false);
    spinner->setFixedSize(48, 8);
    progress->addWidget(spinner);
    auto *thinking = PlainLabel::make(QStringLiteral("Thinking on-device…"), TextStyle::body(), m_progress);
    TextStyle::makeSecondary(thinking);
    progress->addWidget(thinking);
    progress->addStretch(1);
    stack->addWidget(m_progress);

    m_resultArea = new QWidget(this);
    auto *result = new QVBoxLayout(m_resultArea);
    result->setContentsMargins(0, 0, 0, 0);
    result->setSpacing(8);
    auto *divider = new QFrame(m_resultArea);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    result->addWidget(divider);
    result->addWidget(PlainLabel::make(QStringLiteral("Result"), TextStyle::subheadline(), m_resultArea));
    // Chips and text are separate views of an answer, and refresh() shows each one only when it
    // has content.
    m_chips = new QWidget(m_resultArea);
    m_chipLayout = new FlowLayout(m_chips, 6);
    result->addWidget(m_chips);
    m_resultText = PlainLabel::make({}, TextStyle::callout(), m_resultArea);
    m_resultText->setWordWrap(true);
    // Labels are not selectable by default; these flags let the user mark and copy part of the
    // answer.
    m_resultText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_resultText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_resultText->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_resultText->setStyleSheet(QStringLiteral("QLabel { background-color: %1; border-radius: 10px; padding: 10px; }")
                                    .arg(rgba(palette().color(QPalette::WindowText), 0.06)));
    result->addWidget(m_resultText);
    auto *buttons = new QHBoxLayout;
    m_apply = new QPushButton(SymbolIcon::icon(QStringLiteral("checkmark.circle.fill"), buttonText), QStringLiteral("Apply"), m_resultArea);
    m_regenerate = new QPushButton(SymbolIcon::icon(QStringLiteral("arrow.clockwise"), buttonText), QStringLiteral("Regenerate"), m_resultArea);
    m_dismiss = new QPushButton(QStringLiteral("Dismiss"), m_resultArea);
    m_dismiss->setFlat(true);
    connect(m_apply, &QPushButton::clicked, m_model, &AIAssistantCardModel::apply);
    // Regenerate runs the same model call as Generate, so it uses the action and context current
    // at the click, not those that produced the shown answer.
    connect(m_regenerate, &QPushButton::clicked, m_model, &AIAssistantCardModel::generate);
    connect(m_dismiss, &QPushButton::clicked, m_model, &AIAssistantCardModel::dismiss);
    buttons->addWidget(m_apply);
    buttons->addWidget(m_regenerate);
    buttons->addStretch(1);
    buttons->addWidget(m_dismiss);
    result->addLayout(buttons);
    stack->addWidget(m_resultArea);

    // Sits in the card itself, outside the controls and the result area, so an error can show
    // while both are hidden.
    m_error = new StatusLine(this);
    stack->addWidget(m_error);
}

// Counts lines as displayed, not paragraphs: one paragraph wrapped over two lines followed by an
// empty one makes three. The count is then held between two and four, so an empty editor still
// gets two lines and ten lines get the height of four.
void AIAssistantCard::fitContextHeight() {
    // Grows with its text from two to four lines, then scrolls.
    int lines = 0;
    for (auto block = m_context->document()->begin(); block.isValid(); block = block.next()) {
        const auto *layout = block.layout();
        // A block that has not been laid out yet reports no lines and is counted as one.
        lines += layout && layout->lineCount() > 0 ? layout->lineCount() : 1;
    }
    lines = std::clamp(lines, 2, 4);
    const QFontMetrics metrics(m_context->font());
    const auto margins = m_context->contentsMargins();
    // What the editor needs around its text: the widget's own margins, and the document margin
    // twice, for top and bottom. Left out, the last line would be cut off.
    const int chrome = margins.top() + margins.bottom() + static_cast<int>(2 * m_context->document()->documentMargin()) + 2;
    m_context->setFixedHeight(lines * metrics.lineSpacing() + chrome);
}

void AIAssistantCard::showChips(const QStringList &keywords) {
    // refresh() comes here on every model change, so an unchanged list returns early and the
    // existing chips stay. m_shownChips has to match what the layout holds, or a needed rebuild
    // would be skipped.
    if (keywords == m_shownChips) return;
    m_shownChips = keywords;
    m_chipLayout->clear();
    const auto fill = rgba(TextStyle::accent(palette()), 0.15);
    for (const auto &keyword : keywords) {
        auto *chip = PlainLabel::make(keyword, TextStyle::callout(), m_chips);
        chip->setObjectName(QStringLiteral("keywordChip"));
        // The 8 is the 4px padding above and below the text. Half the total as radius gives round
        // ends: a text height of 17 makes 25, and the whole-number division gives 12, never more
        // than half the height.
        const int height = QFontMetrics(chip->font()).height() + 8;
        chip->setStyleSheet(QStringLiteral("QLabel { background-color: %1; border-radius: %2px; padding: 4px 10px; }").arg(fill).arg(height / 2));
        m_chipLayout->addWidget(chip);
    }
}

// Reads the whole state from the model each time instead of tracking what changed, so it can be
// called at any moment after build().
void AIAssistantCard::refresh() {
    const auto availability = m_model->ai().availability();
    // Exactly one of these two sections is visible. Hiding the controls keeps the typed context
    // for when the model becomes available again.
    m_unavailable->setVisible(!availability.isAvailable());
    m_controls->setVisible(availability.isAvailable());
    m_reason->setText(availability.reason());

    const int index = m_picker->findData(static_cast<int>(m_model->action()));
    // Moving the picker emits currentIndexChanged, which calls setAction() with the action the
    // model already has. The check avoids touching the picker when it already agrees, as it does
    // after the user's own choice.
    if (index != m_picker->currentIndex()) m_picker->setCurrentIndex(index);
    m_context->setPlaceholderText(AIAssistantCardModel::placeholder(m_model->action()));

    const bool generating = m_model->isGenerating();
    m_generate->setText(generating ? QStringLiteral("Generating…") : QStringLiteral("Generate"));
    m_generate->setEnabled(m_model->canGenerate());
    // Generate disappears with the controls when the model is unavailable, but the result area can
    // stay in view, so Regenerate needs the availability check as well.
    m_regenerate->setEnabled(m_model->canGenerate() && availability.isAvailable());
    m_hint->setText(m_model->hint());
    m_progress->setVisible(generating);

    m_resultArea->setVisible(m_model->hasResult());
    showChips(m_model->keywordResult());
    m_chips->setVisible(!m_model->keywordResult().isEmpty());
    m_resultText->setText(m_model->result());
    // An empty label would still draw its padded, tinted background, so it is hidden when the
    // answer has no text.
    m_resultText->setVisible(!m_model->result().isEmpty());

    // No message means the line is cleared, so an earlier error does not outlive the model's own
    // state.
    if (const auto error = m_model->errorMessage()) {
        m_error->setStatus(*error, StatusLine::Kind::failure);
    } else {
        m_error->clear();
    }
}
