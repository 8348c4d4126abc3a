/*
 * Edits an event's localizations as a column of cards, one for each entry in the model's list.
 * Typed text stays in a card's own widgets until Save passes it to the model, so the tab reuses
 * cards by localization id when the list changes instead of rebuilding them. An AI draft only
 * fills those same widgets, and nothing reaches the model until Save. A new locale is chosen in a
 * small dialog that offers just the codes the event lacks; the model creates it, and its card
 * appears with the next list change. All cards share the tab's one AI service.
 */
#include "events/views/EventLocalizationsTab.h"

#include "ai/AIService.h"
#include "events/views/EventWidgets.h"
#include "listing/views/ListingWidgets.h"
#include "platform/TextUnits.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"
#include "ui/views/ScreenColumn.h"
#include "ui/views/SheetFit.h"
#include "ui/views/WrappingLabel.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace {

// Height follows the font: with a line spacing of 16 and `lines` of 2, the box is at least 16 × 2
// + 14 = 46 pixels high and at most 16 × 5 + 14 = 94; longer text scrolls.
QPlainTextEdit *textBox(const QString &text, const QString &prompt, int lines, QWidget *parent) {
    auto *box = new QPlainTextEdit(text, parent);
    box->setPlaceholderText(prompt);
    // Tab moves on to the next field, as in the single-line name, instead of being typed into the
    // text.
    box->setTabChangesFocus(true);
    const int line = box->fontMetrics().lineSpacing();
    box->setMinimumHeight(line * lines + 14);
    box->setMaximumHeight(line * (lines + 3) + 14);
    return box;
}

QLabel *counter(QWidget *parent) {
    auto *label = new QLabel(parent);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(TextStyle::caption().pointSizeF());
    label->setFont(font);
    // Room for three digits on each side, so the text field beside it keeps its width when "9/30"
    // becomes "10/30".
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("000/000")));
    return label;
}

// Counts what a reader sees as characters, so an emoji built from several code points counts once.
// The limit itself is still allowed: 30/30 stays grey and 31/30 turns red. This only warns; the
// text is not cut.
void showCount(QLabel *label, const QString &text, int limit) {
    const int count = TextUnits::graphemeCount(text);
    label->setText(QString::number(count) + QLatin1Char('/') + QString::number(limit));
    TextStyle::setForeground(label, count > limit ? ListingColors::red(label->palette()) : TextStyle::secondary(label->palette()));
}

}

// ---- A card ---------------------------------------------------------------------------------

LocalizationCard::LocalizationCard(EventSheetModel &model, const ASCService::ASCEventLocalization &localization, AIService &ai,
                                   QWidget *parent)
    : QWidget(parent), m_model(model), m_localization(localization), m_ai(ai) {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *box = new QGroupBox(this);
    outer->addWidget(box);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(8);

    auto *header = new QHBoxLayout;
    auto *code = new QLabel(localization.locale, box);
    code->setTextFormat(Qt::PlainText);
    QFont codeFont = TextStyle::callout();
    codeFont.setWeight(QFont::DemiBold);
    code->setFont(codeFont);
    header->addWidget(code);
    header->addStretch(1);
    m_draft = symbolButton(QStringLiteral("wand.and.stars"), QStringLiteral("AI draft"), box);
    m_draft->setToolTip(QStringLiteral("Generate event name + short + long description in this locale using on-device AI."));
    connect(m_draft, &QPushButton::clicked, this, &LocalizationCard::draft);
    header->addWidget(m_draft);
    m_delete = new QPushButton(SymbolIcon::icon(QStringLiteral("trash"), ListingColors::red(palette())), QString(), box);
    m_delete->setFlat(true);
    m_delete->setToolTip(QStringLiteral("Delete this localization"));
    // The card doesn't remove itself. It goes when the model's list no longer holds its id and
    // syncCards() runs.
    connect(m_delete, &QPushButton::clicked, this, [this] {
        EventWidgets::ask(this, EventVocabulary::deleteLocalizationConfirmation(m_localization.locale),
                          [this] { QCoro::connect(m_model.deleteLocalization(m_localization.id), this, [](bool) {}); });
    });
    header->addWidget(m_delete);
    column->addLayout(header);

    m_aiError = new WrappingLabel(QString(), box);   // may quote the model's server
    m_aiError->setTextFormat(Qt::PlainText);
    m_aiError->setWordWrap(true);
    m_aiError->setFont(TextStyle::caption());
    TextStyle::setForeground(m_aiError, ListingColors::orange(palette()));
    m_aiError->hide();
    column->addWidget(m_aiError);

    auto *grid = new QGridLayout;
    grid->setColumnMinimumWidth(0, 110);
    grid->setColumnStretch(1, 1);
    // The same 110 as the column's minimum width, so the fields of all cards line up.
    const auto rowLabel = [box](const QString &text) {
        auto *label = new QLabel(text, box);
        label->setMinimumWidth(110);
        return label;
    };
    m_name = new QLineEdit(localization.name, box);
    m_name->setPlaceholderText(QStringLiteral("Event name (\u2264 30 chars)"));
    m_nameCounter = counter(box);
    grid->addWidget(rowLabel(QStringLiteral("Name")), 0, 0);
    grid->addWidget(m_name, 0, 1);
    grid->addWidget(m_nameCounter, 0, 2);
    m_short = textBox(localization.shortDescription, QStringLiteral("Short description (\u2264 50 chars)"), 2, box);
    m_shortCounter = counter(box);
    grid->addWidget(rowLabel(QStringLiteral("Short")), 1, 0, Qt::AlignTop);
    grid->addWidget(m_short, 1, 1);
    grid->addWidget(m_shortCounter, 1, 2, Qt::AlignTop);
    m_long = textBox(localization.longDescription, QStringLiteral("Long description (\u2264 120 chars)"), 3, box);
    m_longCounter = counter(box);
    grid->addWidget(rowLabel(QStringLiteral("Long")), 2, 0, Qt::AlignTop);
    grid->addWidget(m_long, 2, 1);
    grid->addWidget(m_longCounter, 2, 2, Qt::AlignTop);
    column->addLayout(grid);

    m_notSaved = new QLabel(box);
    m_notSaved->setTextFormat(Qt::PlainText);
    m_notSaved->setWordWrap(true);
    m_notSaved->setFont(TextStyle::caption());
    TextStyle::setForeground(m_notSaved, ListingColors::orange(palette()));
    m_notSaved->hide();
    column->addWidget(m_notSaved);

    auto *footer = new QHBoxLayout;
    footer->addStretch(1);
    m_save = symbolButton(QStringLiteral("checkmark"), QStringLiteral("Save"), box);
    makeProminent(m_save);
    connect(m_save, &QPushButton::clicked, this, &LocalizationCard::save);
    footer->addWidget(m_save);
    column->addLayout(footer);

    // textChanged, unlike textEdited, also fires when draft() fills the fields, so the counters
    // follow an AI draft as well.
    connect(m_name, &QLineEdit::textChanged, this, &LocalizationCard::syncCounters);
    connect(m_short, &QPlainTextEdit::textChanged, this, &LocalizationCard::syncCounters);
    connect(m_long, &QPlainTextEdit::textChanged, this, &LocalizationCard::syncCounters);
    connect(&m_ai, &AIService::availabilityChanged, this, &LocalizationCard::syncDraft);
    connect(&m_model, &EventSheetModel::notSavedChanged, this, &LocalizationCard::syncNotSaved);
    // Goes to syncDraft() because that method also sets the Save button's label, which depends on
    // readsFirst().
    connect(&m_model, &EventSheetModel::readingFirstChanged, this, &LocalizationCard::syncDraft);
    // The signals only report later changes, so the first state is set by hand.
    syncCounters();
    syncDraft();
    syncNotSaved();
}

// The label keeps the text of an earlier failure after it is hidden, so hidden has to count as no
// error.
QString LocalizationCard::aiError() const { return m_aiError->isHidden() ? QString() : m_aiError->text(); }

QString LocalizationCard::notSavedNote() const { return m_notSaved->isHidden() ? QString() : m_notSaved->text(); }

// The signal doesn't say which localization it concerns, so each card looks up its own id; without
// a note the line takes no space.
void LocalizationCard::syncNotSaved() {
    const auto note = m_model.notSavedNote(m_localization.id);
    m_notSaved->setText(note.value_or(QString()));
    m_notSaved->setVisible(note.has_value());
}

void LocalizationCard::syncCounters() {
    showCount(m_nameCounter, m_name->text(), EventSheetModel::nameLimit);
    showCount(m_shortCounter, m_short->toPlainText(), EventSheetModel::shortLimit);
    showCount(m_longCounter, m_long->toPlainText(), EventSheetModel::longLimit);
}

// Updates both buttons from the two busy flags, the AI service and the model. It has to run after
// each change of m_drafting or m_saving, as nothing else carries a flag to the screen.
void LocalizationCard::syncDraft() {
    m_draft->setVisible(m_ai.availability().isAvailable());
    m_draft->setText(m_drafting ? QStringLiteral("Drafting\u2026") : QStringLiteral("AI draft"));
    // The reference name is part of what the draft is generated from, so there is no drafting
    // without one.
    m_draft->setEnabled(!m_drafting && !m_model.referenceName.isEmpty());
    // Three cases in order: idle shows "Save"; busy while the model first reads the server's state
    // shows the reading label; busy otherwise shows "Saving…".
    m_save->setText(!m_saving ? QStringLiteral("Save") : m_model.readsFirst() ? UnansweredWrite::readingLabel() : QStringLiteral("Saving\u2026"));
    ScreenColumn::setEnabledKeepingPlace(m_save, !m_saving);   // pressed, it keeps the focus while it saves
}

// Takes the texts as they are at the click; typing during the save goes on in the widgets and
// needs another save. The flag turns away a second call while one is running.
void LocalizationCard::save() {
    if (m_saving) return;
    m_saving = true;
    syncDraft();
    QCoro::connect(m_model.saveLocalization(m_localization.id, m_name->text(), m_short->toPlainText(), m_long->toPlainText()), this,
                   [this](bool) {
                       // Reset whether or not the save succeeded, so the user can try again. The
                       // card is the callback's context, so this doesn't run once the card is
                       // deleted.
                       m_saving = false;
                       syncDraft();
                   });
}

// Asks the AI service for a name and two descriptions in this card's locale and puts them into the
// fields in place of what was there. If it fails with an AIError, the fields keep their text and
// the error line says why.
void LocalizationCard::draft() {
    if (m_drafting) return;
    m_drafting = true;
    // Clears away the last attempt's error, so a message on screen belongs to the latest draft.
    m_aiError->hide();
    syncDraft();
    using namespace EventVocabulary;
    QPointer self(this);
    // Has no captures, since the coroutine outlives this local lambda; its parameters are kept for
    // it until it ends.
    auto run = [](QPointer<LocalizationCard> card, AIService *ai, EventSheetModel *model, QString locale) -> QCoro::Task<> {
        try {
            const auto copy = co_await ai->generateEventCopy(model->appName(), model->referenceName, rawValue(model->badge),
                                                             rawValue(model->purpose), rawValue(model->purchaseReq), locale);
            // The card may have been deleted during the wait, for instance because its
            // localization was removed.
            if (!card) co_return;
            card->m_name->setText(copy.name);
            card->m_short->setPlainText(copy.shortDescription);
            card->m_long->setPlainText(copy.longDescription);
        } catch (const AIError &error) {
            if (!card) co_return;
            card->m_aiError->setText(QStringLiteral("AI drafting failed: ") + error.description());
            card->m_aiError->show();
        }
        // Success and failure meet here, so the button is released in both cases.
        if (!card) co_return;
        card->m_drafting = false;
        card->syncDraft();
    };
    QCoro::connect(run(self, &m_ai, &m_model, m_localization.locale), this, [] {});
}

// ---- The add-locale sheet ------------------------------------------------------------------

EventAddLocaleSheet::EventAddLocaleSheet(const QSet<QString> &existing, QWidget *parent) : QDialog(parent), m_existing(existing) {
    setWindowTitle(QStringLiteral("Add a locale"));
    setFixedWidth(380);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    auto *title = new QLabel(QStringLiteral("Add a locale"), this);
    // A small sheet's title: between the body and a sheet's main title.
    QFont font = TextStyle::body();
    font.setPointSizeF(font.pointSizeF() * 1.15);
    font.setBold(true);
    title->setFont(font);
    column->addWidget(title);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Locale"), this));
    m_picker = new QComboBox(this);
    m_picker->setAccessibleName(QStringLiteral("Locale"));
    // Codes the event already has are left out, so the same locale can't be picked twice.
    for (const auto &code : EventSheetModel::localeChoices())
        if (!existing.contains(code)) m_picker->addItem(code);
    // Starts on en-US; when the event has it, on nothing until a code is picked.
    m_picker->setCurrentIndex(m_picker->findText(QStringLiteral("en-US")));
    row->addWidget(m_picker, 1);
    column->addLayout(row);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    m_add = new QPushButton(QStringLiteral("Add"), this);
    makeProminent(m_add);
    connect(m_add, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(m_add);
    column->addLayout(buttons);
    // Run once by hand as well, because the starting index was set before the connection. With
    // en-US taken, the picker starts blank and Add starts disabled.
    const auto sync = [this] { m_add->setEnabled(!selection().isEmpty()); };
    connect(m_picker, &QComboBox::currentIndexChanged, this, sync);
    sync();
    SheetFit::holdToContent(this);
}

// Empty when nothing is picked, which is what keeps Add disabled. The check against the existing
// codes repeats the constructor's filter, so a duplicate isn't returned even if it got into the
// list.
QString EventAddLocaleSheet::selection() const {
    const QString code = m_picker->currentIndex() >= 0 ? m_picker->currentText() : QString();
    return m_existing.contains(code) ? QString() : code;
}

// ---- The tab ----------------------------------------------------------------------------------

EventLocalizationsTab::EventLocalizationsTab(EventSheetModel &model, QWidget *parent)
    : QWidget(parent), m_model(model), m_ai(new AIService(this)) {
    auto *column = new QVBoxLayout(this);
    column->setSpacing(14);
    auto *header = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("Localizations"), this);
    title->setFont(TextStyle::headline());
    header->addWidget(title);
    header->addStretch(1);
    m_add = symbolButton(QStringLiteral("plus"), QStringLiteral("Add locale"), this);
    connect(m_add, &QPushButton::clicked, this, &EventLocalizationsTab::openAddSheet);
    header->addWidget(m_add);
    column->addLayout(header);

    // The label is rich text, so the locale is escaped before it is put between the tags.
    m_hint = new QLabel(QStringLiteral("Apple requires at least the <b>primary locale</b> (<code>") + m_model.primaryLocale.toHtmlEscaped() +
                            QStringLiteral("</code>) to publish."),
                        this);
    m_hint->setTextFormat(Qt::RichText);
    m_hint->setWordWrap(true);
    m_hint->setFont(TextStyle::callout());
    TextStyle::makeSecondary(m_hint);
    column->addWidget(m_hint);
    // A layout of its own that holds nothing but cards, so cards() and syncCards() can go through
    // it from end to end without meeting the header or the stretch.
    m_cards = new QVBoxLayout;
    m_cards->setSpacing(14);
    column->addLayout(m_cards);
    column->addStretch(1);

    connect(&m_model, &EventSheetModel::localizationsChanged, this, &EventLocalizationsTab::syncCards);
    connect(&m_model, &EventSheetModel::creatingLocaleChanged, this, [this] { m_add->setEnabled(!m_model.isCreatingLocale()); });
    m_add->setEnabled(!m_model.isCreatingLocale());
    syncCards();
}

EventLocalizationsTab::~EventLocalizationsTab() = default;

bool EventLocalizationsTab::showsHint() const { return !m_hint->isHidden(); }

// In the order shown, which syncCards() takes from the model's list.
QList<LocalizationCard *> EventLocalizationsTab::cards() const {
    QList<LocalizationCard *> list;
    for (int i = 0; i < m_cards->count(); ++i)
        if (auto *card = qobject_cast<LocalizationCard *>(m_cards->itemAt(i)->widget())) list.append(card);
    return list;
}

void EventLocalizationsTab::openAddSheet() {
    // One sheet at a time, and none while a locale is still being created: the list of existing
    // codes below is taken at opening and wouldn't yet include it.
    if (m_sheet || m_model.isCreatingLocale()) return;
    QSet<QString> existing;
    for (const auto &localization : m_model.localizations()) existing.insert(localization.locale);
    m_sheet = new EventAddLocaleSheet(existing, this);
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    // The selection is read while the sheet still exists; WA_DeleteOnClose disposes of it after
    // closing. Cancel emits no `accepted`, so nothing is created.
    connect(m_sheet, &QDialog::accepted, this, [this] {
        if (m_sheet) QCoro::connect(m_model.createLocale(m_sheet->selection()), this, [] {});
    });
    // Returns at once, unlike exec(), so the choice arrives through the handler above.
    m_sheet->open();
}

// Matches the cards to the model's list by id. With cards A and B and a new list of B and C, both
// cards leave the layout hidden, B is taken from m_byID and shown again, C is created, and A, the
// one left in m_byID, is deleted.
void EventLocalizationsTab::syncCards() {
    const auto &list = m_model.localizations();
    m_hint->setVisible(list.isEmpty());
    // Cards of localizations still listed keep what was typed in them.
    QHash<QString, LocalizationCard *> kept;
    while (m_cards->count() > 0) {
        auto *item = m_cards->takeAt(0);
        // Taking an item out of the layout doesn't hide its widget; a removed card would stay on
        // screen until its deletion.
        if (auto *card = qobject_cast<LocalizationCard *>(item->widget())) card->hide();
        delete item;
    }
    for (const auto &localization : list) {
        // Removes the entry as it is found, so that m_byID ends up holding just the cards no
        // longer listed. An unknown id gives a null pointer.
        auto *card = m_byID.take(localization.id);
        if (!card) card = new LocalizationCard(m_model, localization, *m_ai, this);
        kept.insert(localization.id, card);
        m_cards->addWidget(card);
        card->show();
    }
    // Has to come before m_byID is replaced, which would lose the pointers to these cards.
    // Deletion is deferred because a removed card may still be handling a signal.
    for (auto *gone : std::as_const(m_byID)) gone->deleteLater();
    m_byID = std::move(kept);
}
