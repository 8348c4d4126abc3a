/*
 * Shows the promo code tracker and the sheet for pasting codes into it. User edits go from the
 * widgets to PromoCodesModel, and its changed signal runs sync(), which copies the current batch
 * back into the widgets. Because the data travels in a circle, sync() writes a field only when its
 * content differs and holds back signals that would count as new edits. The code list keeps three
 * things in step: the row widgets, m_rows and m_codeTexts. Row edits that can destroy or restyle
 * their own sender are queued.
 */
#include "pricing/views/PromoCodesView.h"

#include "analytics/views/AnalyticsWidgets.h"
#include "listing/views/ListingWidgets.h"
#include "platform/Clock.h"
#include "platform/CountText.h"
#include "platform/RelativeDate.h"
#include "pricing/views/PricingWidgets.h"
#include "store/ObjectStore.h"
#include "ui/FeatureHeader.h"
#include "ui/GlassCard.h"
#include "ui/ProjectPickerBar.h"
#include "ui/ShellRegistry.h"
#include "ui/TextStyle.h"
#include "platform/UiLocale.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDateEdit>
#include <QGuiApplication>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>

using namespace AnalyticsWidgets;

namespace {

QFont monospace(QFont font) {
    // The style hint lets Qt pick another fixed-width font where this family is not installed.
    font.setFamily(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    return font;
}


QToolButton *iconButton(const QString &symbol, const QString &tip, const QColor &tint, QWidget *parent) {
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(PricingWidgets::symbol(symbol, tint));
    button->setToolTip(tip);
    // The button has no text, so the tip also serves as the name that screen readers announce.
    button->setAccessibleName(tip);
    return button;
}

// Moves a moment to another day but keeps its time of day as seen in the zone. For example, 10
// March 14:30 with the day 20 March gives 20 March 14:30. The conversion comes first because the
// original may be held in another zone, where both its hour and its day can differ.
QDateTime atSameTime(const QDateTime &original, const QDate &day, const QTimeZone &zone) {
    const QDateTime local = original.toTimeZone(zone);
    return QDateTime(day, local.time(), zone);
}

}

// ---- The paste sheet ------------------------------------------------------------------------------

PasteCodesSheet::PasteCodesSheet(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Paste promo codes"));
    setFixedSize(560, 460);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    QFont title = TextStyle::title2();
    title.setWeight(QFont::Bold);
    column->addWidget(text(QStringLiteral("Paste promo codes"), title, this));
    auto *explanation = secondary(QStringLiteral("Paste the CSV or text from App Store Connect. One code per line. Lines that don't "
                                                 "look like a code (too short, contain spaces, etc.) are ignored."),
                                  TextStyle::callout(), this);
    explanation->setWordWrap(true);
    column->addWidget(explanation);
    m_editor = new QPlainTextEdit(this);
    m_editor->setFont(monospace(TextStyle::callout()));
    m_editor->setMinimumHeight(220);
    m_editor->setAccessibleName(QStringLiteral("Pasted codes"));
    column->addWidget(m_editor, 1);
    auto *footer = new QHBoxLayout;
    m_count = secondary(QString(), TextStyle::caption(), this);
    footer->addWidget(m_count);
    footer->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    footer->addWidget(cancel);
    m_import = new QPushButton(this);
    makeProminent(m_import);
    m_import->setDefault(true);
    connect(m_import, &QPushButton::clicked, this, &QDialog::accept);
    footer->addWidget(m_import);
    column->addLayout(footer);
    connect(m_editor, &QPlainTextEdit::textChanged, this, &PasteCodesSheet::refresh);
    // An empty editor sends no textChanged, so this first call gives the count and the button
    // their text and starts Import disabled.
    refresh();
}

// Parses the whole text again at each change, only to preview the result; the codes found here are
// not kept. With three codes and one rejected line, the summary has two parts joined by a middle
// dot, while the button names just the three codes.
void PasteCodesSheet::refresh() {
    const auto parsed = PastedCodes::parse(m_editor->toPlainText());
    const qsizetype count = parsed.codes.size();
    const QString codes = CountText::counted(count, QStringLiteral("code"), QStringLiteral("codes"));
    QString summary = count > 0 ? codes + QStringLiteral(" detected") : QStringLiteral("Nothing detected yet");
    if (parsed.rejected > 0)
        summary += QStringLiteral(" \u00B7 ") + CountText::counted(parsed.rejected, QStringLiteral("line"), QStringLiteral("lines")) +
                   QStringLiteral(" skipped");
    m_count->setText(summary);
    m_import->setText(QStringLiteral("Import ") + codes);
    // With no codes found the Import button is disabled, so pressing it cannot accept a sheet that
    // would import nothing.
    m_import->setEnabled(count > 0);
}

QString PasteCodesSheet::countText() const { return m_count->text(); }

// ---- The screen ----------------------------------------------------------------------------------

PromoCodesView::PromoCodesView(const ScreenEnvironment &environment, QWidget *parent)
    : PromoCodesView(*environment.store, *environment.clock, parent) {}

PromoCodesView::PromoCodesView(ObjectStore &store, const Clock &clock, QWidget *parent)
    : QWidget(parent), m_model(new PromoCodesModel(store, clock, this)) {
    setObjectName(QStringLiteral("promoCodesView"));
    // The widgets must exist before sync() touches them, so build() runs first. The sync() at the
    // end is needed because the signal reports later changes only, not the state the model already
    // has.
    build();
    connect(m_model, &PromoCodesModel::changed, this, &PromoCodesView::sync);
    sync();
}

// Defined here and not in the header because destroying the list of tiles needs the full Tile
// type, which the header only declares.
PromoCodesView::~PromoCodesView() = default;

void PromoCodesView::build() {
    auto *column = makeScaffold(this, 16);
    // The blocks are parented to the widget that owns the scaffold's layout, not to the view
    // itself.
    auto *content = column->parentWidget();
    column->addWidget(new FeatureHeader(QStringLiteral("Promo Codes"),
                                        QStringLiteral("Track Apple promo codes locally \u2014 Apple's public API doesn't expose code "
                                                       "generation, so paste them in after generating in App Store Connect."),
                                        QStringLiteral("ticket.fill"), content));
    m_bar = new ProjectPickerBar(QStringLiteral("Batch"), content);
    // The bar gets a function and not a fixed time, so each call reads the model's clock afresh,
    // and a clock supplied by a test governs the bar as well.
    m_bar->setNow([this] { return m_model->clock().now(); });
    // These handlers only tell the model what was asked; the bar and the rest of the screen are
    // updated by sync(). Rename and delete act on the model's current batch and do not use the
    // entry the bar passes.
    connect(m_bar, &ProjectPickerBar::selectedIDChanged, this, [this](const PersistentId &id) { m_model->select(id); });
    connect(m_bar, &ProjectPickerBar::newRequested, this, [this] { m_model->newBatch(); });
    connect(m_bar, &ProjectPickerBar::duplicateRequested, this, [this] { m_model->duplicateCurrent(); });
    connect(m_bar, &ProjectPickerBar::renameRequested, this,
            [this](const ProjectListEntry &, const QString &name) { m_model->renameCurrent(name); });
    connect(m_bar, &ProjectPickerBar::deleteRequested, this, [this](const ProjectListEntry &) { m_model->deleteCurrent(); });
    column->addWidget(m_bar);

    // Everything that needs a batch sits in this one widget, so sync() can swap it for the "No
    // batches yet" card with two calls. The how-to card is added outside it and stays visible in
    // both states.
    m_batchBlocks = new QWidget(content);
    auto *blocks = new QVBoxLayout(m_batchBlocks);
    blocks->setContentsMargins(0, 0, 0, 0);
    blocks->setSpacing(16);
    blocks->addWidget(buildEditor(m_batchBlocks));
    blocks->addWidget(buildTiles(m_batchBlocks));
    blocks->addWidget(buildCodesCard(m_batchBlocks));
    blocks->addWidget(buildNotesCard(m_batchBlocks));
    column->addWidget(m_batchBlocks);
    m_noBatches = buildNoBatchesCard(content);
    column->addWidget(m_noBatches);
    column->addWidget(buildHowToCard(content));
    column->addStretch(1);
}

QWidget *PromoCodesView::buildEditor(QWidget *parent) {
    auto *card = AnalyticsWidgets::card(20, 12, parent);
    auto *top = new QHBoxLayout;
    top->setSpacing(14);
    const int size = QFontMetrics(TextStyle::largeTitle()).height();
    top->addWidget(PricingWidgets::symbolLabel(QStringLiteral("ticket.fill"), TextStyle::accent(palette()), size, card));
    auto *fields = new QVBoxLayout;
    fields->setSpacing(2);
    m_appName = new QLineEdit(card);
    m_appName->setFrame(false);
    m_appName->setFont(TextStyle::headline());
    m_appName->setPlaceholderText(QStringLiteral("App name"));
    // textEdited fires for typing but not for setText(), so sync() can fill this field without the
    // value coming back as an edit. The bundle ID field and the row fields rely on the same
    // difference.
    connect(m_appName, &QLineEdit::textEdited, this, [this](const QString &text) { m_model->setAppName(text); });
    fields->addWidget(m_appName);
    m_bundleId = new QLineEdit(card);
    m_bundleId->setFrame(false);
    m_bundleId->setFont(TextStyle::caption());
    m_bundleId->setPlaceholderText(QStringLiteral("Bundle ID (optional)"));
    connect(m_bundleId, &QLineEdit::textEdited, this, [this](const QString &text) { m_model->setBundleId(text); });
    fields->addWidget(m_bundleId);
    top->addLayout(fields, 1);
    card->contentLayout()->addLayout(top);

    auto *dates = new QHBoxLayout;
    dates->setSpacing(16);
    // Adds a labelled date field to the row of dates and returns it, so both fields share the same
    // format and locale.
    const auto dateEdit = [this, card, dates](const QString &label) {
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(text(label, TextStyle::callout(), card));
        auto *edit = new QDateEdit(card);
        edit->setCalendarPopup(true);
        edit->setLocale(UiLocale::dates());
        edit->setDisplayFormat(edit->locale().dateFormat(QLocale::ShortFormat));
        edit->setAccessibleName(label);
        row->addWidget(edit);
        dates->addLayout(row);
        return edit;
    };
    m_generated = dateEdit(QStringLiteral("Generated"));
    m_expires = dateEdit(QStringLiteral("Expires"));
    dates->addStretch(1);
    // The field holds only a day, while the batch stores a full date and time. The new day is
    // therefore combined with the batch's present time, read at the moment of the edit. This
    // signal also follows setDate() from code, which is why sync() blocks it.
    connect(m_generated, &QDateEdit::userDateChanged, this, [this](const QDate &day) {
        if (const auto batch = m_model->currentBatch())
            m_model->setGeneratedAt(atSameTime(batch->generatedAt, day, m_model->clock().timeZone()));
    });
    connect(m_expires, &QDateEdit::userDateChanged, this, [this](const QDate &day) {
        if (const auto batch = m_model->currentBatch())
            m_model->setExpiresAt(atSameTime(batch->expiresAt, day, m_model->clock().timeZone()));
    });
    card->contentLayout()->addLayout(dates);
    return card;
}

QWidget *PromoCodesView::buildTiles(QWidget *parent) {
    // The order matters: syncCodes() finds the tiles by index, 0 total, 1 redeemed, 2 remaining
    // and 3 expiry. A tile added or moved here must be changed there too. The expiry tile gets no
    // caption below because its caption and tint depend on the batch.
    auto *strip = PricingWidgets::tileStrip({{QStringLiteral("Total"), QStringLiteral("number.circle.fill"), Tint::blue()},
                                             {QStringLiteral("Redeemed"), QStringLiteral("checkmark.circle.fill"), Tint::green()},
                                             {QStringLiteral("Remaining"), QStringLiteral("circle.dotted"), Tint::orange()},
                                             {QStringLiteral("Expires"), QStringLiteral("clock.fill"), Tint::green()}},
                                            m_tiles, parent);
    m_tiles[0].caption->setText(QStringLiteral("Codes in batch"));
    m_tiles[1].caption->setText(QStringLiteral("Marked used"));
    m_tiles[2].caption->setText(QStringLiteral("Unredeemed"));
    return strip;
}

QWidget *PromoCodesView::buildCodesCard(QWidget *parent) {
    auto *card = AnalyticsWidgets::card(20, 10, parent);
    auto *header = new QHBoxLayout;
    m_codesTitle = text(QString(), TextStyle::headline(), card);
    header->addWidget(m_codesTitle);
    header->addStretch(1);
    auto *paste = symbolButton(QStringLiteral("doc.on.clipboard.fill"), QStringLiteral("Paste codes"), card);
    paste->setIcon(PricingWidgets::symbol(QStringLiteral("doc.on.clipboard.fill"), Qt::white));
    makeProminent(paste);
    connect(paste, &QPushButton::clicked, this, &PromoCodesView::openPasteSheet);
    header->addWidget(paste);
    m_copyNext = new QPushButton(PricingWidgets::symbol(QStringLiteral("doc.on.doc"), palette().color(QPalette::ButtonText)),
                                 QStringLiteral("Copy next unused"), card);
    // The next unused code is looked up at the click, not when the screen is drawn, so it reflects
    // ticks made since. Nothing is copied when there is no batch or no unused code. Copying does
    // not mark the code as redeemed, so a second click can give the same one.
    connect(m_copyNext, &QPushButton::clicked, this, [this] {
        if (const auto batch = m_model->currentBatch()) {
            if (const auto code = m_model->nextUnused(batch->id)) copyCode(code->code);
        }
    });
    header->addWidget(m_copyNext);
    card->contentLayout()->addLayout(header);

    // This placeholder and the code list below it are alternatives in the same card; syncCodes()
    // shows one of them, depending on whether the batch has codes.
    m_noCodes = new QWidget(card);
    m_noCodes->setMinimumHeight(140);
    auto *empty = new QVBoxLayout(m_noCodes);
    empty->setSpacing(8);
    empty->addStretch(1);
    empty->addWidget(PricingWidgets::symbolLabel(QStringLiteral("ticket"), TextStyle::secondary(palette()), 36, m_noCodes), 0,
                     Qt::AlignHCenter);
    auto *emptyText = secondary(QStringLiteral("No codes yet \u2014 generate them in App Store Connect, then paste."),
                                TextStyle::callout(), m_noCodes);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setWordWrap(true);
    empty->addWidget(emptyText);
    empty->addStretch(1);
    card->contentLayout()->addWidget(m_noCodes);

    m_codeList = new QWidget(card);
    auto *list = new QVBoxLayout(m_codeList);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(6);
    card->contentLayout()->addWidget(m_codeList);
    return card;
}

QWidget *PromoCodesView::buildNotesCard(QWidget *parent) {
    auto *card = AnalyticsWidgets::card(20, 8, parent);
    auto *title = new QHBoxLayout;
    title->setSpacing(6);
    const int size = QFontMetrics(TextStyle::headline()).height();
    title->addWidget(PricingWidgets::symbolLabel(QStringLiteral("note.text"), palette().color(QPalette::WindowText), size, card));
    title->addWidget(text(QStringLiteral("Batch notes"), TextStyle::headline(), card));
    title->addStretch(1);
    card->contentLayout()->addLayout(title);
    m_notes = new QPlainTextEdit(card);
    m_notes->setFont(TextStyle::body());
    m_notes->setMinimumHeight(80);
    m_notes->setMaximumHeight(160);
    m_notes->setAccessibleName(QStringLiteral("Batch notes"));
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this] {
        const auto batch = m_model->currentBatch();
        // QPlainTextEdit has no signal for typing alone, so textChanged also reports text set from
        // code. Comparing with the stored notes drops a change that brings nothing new and avoids
        // a needless write.
        if (batch && batch->notes != m_notes->toPlainText()) m_model->setNotes(m_notes->toPlainText());
    });
    card->contentLayout()->addWidget(m_notes);
    return card;
}

QWidget *PromoCodesView::buildHowToCard(QWidget *parent) {
    auto *card = AnalyticsWidgets::card(20, 10, parent);
    card->contentLayout()->addWidget(iconText(QStringLiteral("questionmark.circle.fill"), QStringLiteral("How to get promo codes"),
                                              TextStyle::headline(), QColor(), card));
    auto *steps = new QVBoxLayout;
    steps->setSpacing(4);
    // The backslash before each full stop keeps Markdown from reading the number as the start of a
    // list. Each step is its own label, and the number stays ordinary text.
    const QStringList texts{
        QStringLiteral("1\\. Go to **App Store Connect \u2192 My Apps \u2192 your app \u2192 In-App Purchases or App** \u2192 \"...\" "
                       "menu \u2192 \"Request Promotional Codes\"."),
        QStringLiteral("2\\. Apple gives you up to 100 codes per app per version. They expire 4 weeks after generation."),
        QStringLiteral("3\\. Download or copy the CSV/text. Click **Paste codes** above and drop it in \u2014 Tolvaren auto-detects codes "
                       "line by line."),
        QStringLiteral("4\\. Tag a code as redeemed by checking it. Add the recipient + notes so you remember who got what."),
    };
    for (const auto &step : texts) {
        auto *label = PricingWidgets::markdown(step, card);
        label->setFont(TextStyle::callout());
        TextStyle::makeSecondary(label);
        steps->addWidget(label);
    }
    card->contentLayout()->addLayout(steps);
    auto *docs = PricingWidgets::link(QStringLiteral("Open Apple's docs on promo codes"), card);
    PricingWidgets::setLink(docs, QStringLiteral("Open Apple's docs on promo codes"),
                            QStringLiteral("https://developer.apple.com/help/app-store-connect/manage-app-information/generate-promo-codes"));
    card->contentLayout()->addWidget(docs);
    return card;
}

QWidget *PromoCodesView::buildNoBatchesCard(QWidget *parent) {
    auto *card = AnalyticsWidgets::card(20, 12, parent);
    card->setMinimumHeight(280);
    card->contentLayout()->addStretch(1);
    card->contentLayout()->addWidget(PricingWidgets::symbolLabel(QStringLiteral("ticket"), TextStyle::accent(palette()), 48, card), 0,
                                     Qt::AlignHCenter);
    card->contentLayout()->addWidget(text(QStringLiteral("No batches yet"), TextStyle::headline(), card), 0, Qt::AlignHCenter);
    auto *create = new QPushButton(QStringLiteral("Create one"), card);
    makeProminent(create);
    connect(create, &QPushButton::clicked, this, [this] { m_model->newBatch(); });
    card->contentLayout()->addWidget(create, 0, Qt::AlignHCenter);
    card->contentLayout()->addStretch(1);
    return card;
}

void PromoCodesView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The selection is settled when the screen is shown, not when it is constructed. This runs
    // again at each later show, so it must stay harmless to repeat.
    m_model->ensureSelection();
}

void PromoCodesView::openPasteSheet() {
    // At most one sheet exists. A closed sheet is kept until the next opening or the end of the
    // view, so pasteSheet() still points to a live object; deleting the null pointer on first use
    // does nothing.
    delete m_sheet;
    m_sheet = new PasteCodesSheet(this);
    // open() returns at once without waiting for the user, so the import hangs on the accepted
    // signal. The model gets the raw text, not the codes the sheet counted for its preview. Cancel
    // ends in reject and imports nothing.
    connect(m_sheet, &QDialog::accepted, this, [this] { m_model->importCodes(m_sheet->editor()->toPlainText()); });
    m_sheet->open();
}

void PromoCodesView::copyCode(const QString &code) {
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(code);
}

// Brings every widget in line with the model and may be run at any time, also when nothing has
// changed. The current batch is optional, and without one only the picker and the choice between
// the two areas are updated.
void PromoCodesView::sync() {
    const auto batches = m_model->batches();
    const auto current = m_model->currentBatch();
    m_bar->setProjects(batches);
    m_bar->setSelectedID(current ? std::optional(current->id) : std::nullopt);
    m_batchBlocks->setHidden(!current);
    m_noBatches->setHidden(bool(current));
    if (!current) {
        // Forgets which batch the rows belong to, so the next batch shown gets its list built
        // anew. The hidden widgets keep their last contents until then.
        m_listBatch = PersistentId();
        return;
    }
    // Writing equal text would still move the cursor to the end of the field, which would disturb
    // someone typing when their own edit comes back from the model.
    const auto setText = [](QLineEdit *field, const QString &text) {
        if (field->text() != text) field->setText(text);
    };
    setText(m_appName, current->appName);
    setText(m_bundleId, current->bundleId);
    const QTimeZone zone = m_model->clock().timeZone();
    // Compares days in the clock's zone, the one the edit handlers use. A batch dated 10 March
    // 23:30 UTC shows as 11 March in a zone two hours ahead. Signals are blocked while the day is
    // set, because otherwise loading a batch would write its date back to the model.
    const auto setDay = [&zone](QDateEdit *edit, const QDateTime &date) {
        const QDate day = date.toTimeZone(zone).date();
        if (edit->date() == day) return;
        const QSignalBlocker blocker(edit);
        edit->setDate(day);
    };
    setDay(m_generated, current->generatedAt);
    setDay(m_expires, current->expiresAt);
    if (m_notes->toPlainText() != current->notes) {
        // Without the blocker, loading another batch's notes would set off the handler meant for
        // typing.
        const QSignalBlocker blocker(m_notes);
        m_notes->setPlainText(current->notes);
    }
    syncCodes(*current);
}

// Updates the figures, then changes the row list as little as possible: remove rows whose code is
// gone, check the order of the rest, append what is new, and refresh each row. With rows A, B, C
// and codes A, C, D, row B goes, A and C stay, and D is appended. With codes D, A, C, the first
// row no longer matches and the list is rebuilt.
void PromoCodesView::syncCodes(const PromoCodeBatch &batch) {
    const auto codes = m_model->codes(batch.id);
    const int total = PromoCodeBatch::totalCount(codes);
    const int redeemed = PromoCodeBatch::redeemedCount(codes);
    m_tiles[0].value->setText(CountText::of(total));
    m_tiles[1].value->setText(CountText::of(redeemed));
    m_tiles[2].value->setText(CountText::of(total - redeemed));
    const auto expiry = m_model->expiryTile(batch);
    const QColor expiryColor = expiry.tint == PromoCodesModel::ExpiryTint::red      ? Tint::red()
                               : expiry.tint == PromoCodesModel::ExpiryTint::orange ? Tint::orange()
                                                                                    : Tint::green();
    m_tiles[3].setTint(QStringLiteral("clock.fill"), expiryColor);
    m_tiles[3].value->setText(expiry.value);
    m_tiles[3].caption->setText(expiry.caption);

    m_codesTitle->setText(QStringLiteral("Codes (") + CountText::of(total) + QLatin1Char(')'));
    // Hides the button when nothing is left to copy. An empty batch is covered too, as 0 is not
    // less than 0.
    m_copyNext->setVisible(redeemed < total);
    m_noCodes->setVisible(codes.isEmpty());
    m_codeList->setVisible(!codes.isEmpty());

    // Rows are kept across edits: a tick, a removal or an import changes the
    // rows it concerns, so a long list stays quick and a field being typed in
    // keeps its cursor. Only another batch or another order builds them anew.
    bool rebuild = batch.id != m_listBatch;
    // The map points into the local list of codes, so that list must stay unmodified until the
    // function ends, and these pointers must not be stored in a row.
    QHash<QString, const PromoCode *> byID;
    for (const auto &code : codes) byID.insert(code.id.toString(), &code);
    if (!rebuild) {
        // Runs from the end so that a removal does not shift the rows still to be checked.
        // Deleting the frame takes its child widgets with it and removes it from the layout; the
        // matching entry in m_codeTexts has to go as well.
        for (qsizetype i = m_rows.size() - 1; i >= 0; --i) {
            if (byID.contains(m_rows[i].id.toString())) continue;
            delete m_rows[i].frame;
            m_rows.removeAt(i);
            m_codeTexts.removeAt(i);
        }
        // By now each remaining row has a code in the new list, so there are no more rows than
        // codes and the index stays in range. The loop stops at the first row out of place.
        for (qsizetype i = 0; i < m_rows.size() && !rebuild; ++i) rebuild = m_rows[i].id != codes[i].id;
    }
    if (rebuild) {
        m_listBatch = batch.id;
        // The rows are plain pointers to widgets in this layout, so the records have to be dropped
        // along with the layout's contents.
        m_rows.clear();
        m_codeTexts.clear();
        AnalyticsWidgets::clear(m_codeList->layout());
    }
    // Starts after the kept rows. Following a rebuild there are none, so the same loop then
    // creates the whole list.
    for (qsizetype i = m_rows.size(); i < codes.size(); ++i) {
        m_rows.append(codeRow(codes[i], m_codeList));
        m_codeList->layout()->addWidget(m_rows.last().frame);
        // A child widget created under a parent already on screen starts hidden, so the new row is
        // shown explicitly.
        m_rows.last().frame->setVisible(true);
        m_codeTexts.append(codes[i].code);
    }
    // The lookup cannot come back null here: rows without a code were removed above, and new rows
    // were made from this same list.
    for (auto &row : m_rows) updateRow(row, *byID.value(row.id.toString()));
}

// Refreshes a row in place from its code, leaving alone whatever already matches. The code's own
// text is not among the things refreshed; it is set once when the row is made.
void PromoCodesView::updateRow(CodeRow &row, const PromoCode &code) {
    if (row.check->isChecked() != code.isRedeemed) {
        // setChecked() sends toggled just as a click does, and without the blocker the model's own
        // value would be queued back to it as an edit.
        const QSignalBlocker blocker(row.check);
        row.check->setChecked(code.isRedeemed);
    }
    // The styled flag matters for a new row: its redeemed field starts false, so an unredeemed
    // code would look unchanged and miss its first styling.
    if (row.redeemed != code.isRedeemed || !row.styled) {
        row.redeemed = code.isRedeemed;
        row.styled = true;
        // Green while redeemed.
        QColor green = Tint::green();
        green.setAlphaF(0.08);
        // An invalid colour makes the panel return to its shade derived from the window colour.
        row.frame->setFill(code.isRedeemed ? green : QColor());
        QFont font = row.code->font();
        font.setStrikeOut(code.isRedeemed);
        row.code->setFont(font);
        TextStyle::setForeground(row.code, code.isRedeemed ? TextStyle::secondary(palette()) : palette().color(QPalette::WindowText));
    }
    // A field being typed in keeps what the user typed.
    if (!row.recipient->hasFocus() && row.recipient->text() != code.recipient) row.recipient->setText(code.recipient);
    if (!row.note->hasFocus() && row.note->text() != code.note) row.note->setText(code.note);
    // The phrase is relative to the clock's time at this call. Without a redemption date the label
    // is hidden, so text left from an earlier redemption does not show.
    if (code.redeemedAt) row.redeemedAt->setText(RelativeDate::phrase(*code.redeemedAt, m_model->clock().now()));
    row.redeemedAt->setVisible(bool(code.redeemedAt));
}

// Creates the widgets of one row and connects them to the model. The handlers capture the id or
// the text by value, because the code passed in belongs to a list that is gone by the time the
// user clicks. The redeemed look is left to updateRow(), which syncCodes() calls next.
PromoCodesView::CodeRow PromoCodesView::codeRow(const PromoCode &code, QWidget *parent) {
    auto *frame = new PricingWidgets::Panel(8, parent);
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(10);
    const PersistentId id = code.id;

    auto *check = new QCheckBox(frame);
    // Set before the signal is connected, so the initial state does not reach the model as an
    // edit.
    check->setChecked(code.isRedeemed);
    check->setAccessibleName(QStringLiteral("Redeemed"));
    // The store's change comes back into this row: run the edit once the button's own signal has returned.
    connect(check, &QCheckBox::toggled, this, [this, id](bool on) {
        QMetaObject::invokeMethod(this, [this, id, on] { m_model->setRedeemed(id, on); }, Qt::QueuedConnection);
    });
    row->addWidget(check);

    auto *label = text(code.code, TextStyle::semibold(monospace(TextStyle::callout())), frame);
    label->setFixedWidth(160);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(label);

    auto *recipient = new QLineEdit(code.recipient, frame);
    recipient->setFrame(false);
    recipient->setFont(TextStyle::callout());
    recipient->setPlaceholderText(QStringLiteral("Recipient (name, email, X handle\u2026)"));
    connect(recipient, &QLineEdit::textEdited, this, [this, id](const QString &text) { m_model->setRecipient(id, text); });
    row->addWidget(recipient, 1);

    auto *note = new QLineEdit(code.note, frame);
    note->setFrame(false);
    note->setFont(TextStyle::caption());
    note->setMaximumWidth(200);
    note->setPlaceholderText(QStringLiteral("Notes"));
    connect(note, &QLineEdit::textEdited, this, [this, id](const QString &text) { m_model->setNote(id, text); });
    row->addWidget(note, 1);

    auto *redeemedAt = tinted(QString(), TextStyle::caption(), Tint::green(), frame);
    row->addWidget(redeemedAt);
    auto *copy = iconButton(QStringLiteral("doc.on.doc"), QStringLiteral("Copy code"), palette().color(QPalette::WindowText), frame);
    // From here on this name hides the text() helper that made the label above, so calls to that
    // helper must stay ahead of this line.
    const QString text = code.code;
    connect(copy, &QToolButton::clicked, this, [text] { copyCode(text); });
    row->addWidget(copy);
    auto *remove = iconButton(QStringLiteral("xmark.circle.fill"), QStringLiteral("Remove code"), TextStyle::secondary(palette()), frame);
    connect(remove, &QToolButton::clicked, this, [this, id] {
        // Removing the code leads to syncCodes() deleting the frame that holds this very button.
        // Queuing lets the clicked signal finish before its sender is destroyed, and Qt drops the
        // call if the view goes first.
        QMetaObject::invokeMethod(this, [this, id] { m_model->removeCode(id); }, Qt::QueuedConnection);
    });
    row->addWidget(remove);
    // The last two fields keep their defaults, redeemed and styled both false, which makes the
    // first updateRow() apply the look. The values must follow the order of the struct's members.
    return CodeRow{id, frame, check, label, recipient, note, redeemedAt};
}

// isHidden() reports what sync() chose, even while the window itself is not shown; isVisible()
// would be false until then.
bool PromoCodesView::showsNoBatches() const { return !m_noBatches->isHidden(); }
// Both checks are needed because the placeholder keeps its last state while the batch area around
// it is hidden.
bool PromoCodesView::showsNoCodes() const { return !m_batchBlocks->isHidden() && !m_noCodes->isHidden(); }
// The values come in tile order: total, redeemed, remaining, expiry.
QStringList PromoCodesView::tileValues() const {
    QStringList values;
    for (const auto &tile : m_tiles) values.append(tile.value->text());
    return values;
}
QString PromoCodesView::codesHeader() const { return m_codesTitle->text(); }
// Returns the list kept beside m_rows, so it matches the screen only as long as each change to the
// rows is made to both.
QStringList PromoCodesView::codeTexts() const { return m_codeTexts; }
