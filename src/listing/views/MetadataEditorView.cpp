/*
 * Builds the draft editing screen once and from then on only updates it from MetadataEditorModel.
 * User actions go from the child widgets to the model, its changed signal runs sync(), and sync()
 * ends in syncForm(), which replaces the assistant card and the form only when what they were
 * built for has changed. The sheets share one tracked slot, so opening one closes the one before
 * it, and the model is flushed before a sheet is built. It is flushed again when the screen hides
 * and when it is destroyed.
 */
#include "listing/views/MetadataEditorView.h"

#include "ai/views/AIAssistantCard.h"
#include "listing/views/AddLocaleSheet.h"
#include "listing/views/ListingFieldForm.h"
#include "listing/views/ListingSyncSheets.h"
#include "listing/views/ListingWidgets.h"
#include "listing/views/LocaleStrip.h"
#include "listing/views/TranslateSheet.h"
#include "store/ObjectStore.h"
#include "ui/SidebarSelectionStore.h"
#include "ui/SymbolIcon.h"
#include "ui/views/FeatureHeader.h"
#include "ui/views/GlassCard.h"
#include "ui/views/ProjectPickerBar.h"
#include "ui/views/StatusLine.h"
#include "ui/views/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QString pullTooltip = QStringLiteral(
    "Import an existing app's listing (name, subtitle, description, keywords, promo, what's new) and optionally its marketing icon.");
const QString syncMissing = QStringLiteral("App Store Connect sync isn't part of this build yet.");

}

// The store and clock pointers are dereferenced here, so both must be set in the environment.
// Sidebar selection comes from the shared store, while the other constructor lets a caller pass
// its own.
MetadataEditorView::MetadataEditorView(const ScreenEnvironment &environment, QWidget *parent)
    : MetadataEditorView(*environment.store, SidebarSelectionStore::shared(), *environment.clock, parent) {}

MetadataEditorView::MetadataEditorView(ObjectStore &store, SidebarSelectionStore &navigation, const Clock &clock, QWidget *parent)
    : BackgroundGradient(parent), m_store(store), m_model(std::make_unique<MetadataEditorModel>(store, navigation, clock)) {
    setObjectName(QStringLiteral("metadataEditor"));
    build();
    // Connected after build() because sync() writes to widgets that build() creates. The direct
    // call that follows fills in the first state without waiting for a signal.
    connect(m_model.get(), &MetadataEditorModel::changed, this, &MetadataEditorView::sync);
    sync();
}

MetadataEditorView::~MetadataEditorView() {
    // The widgets outlive the model by a moment: nothing may reach them from it.
    m_model->disconnect(this);
    // Child widgets are normally deleted by the QWidget base destructor, which runs after m_model
    // is gone. The sheet may hold a reference to the model, as AddLocaleSheet does, so it has to
    // go first. With no sheet open the pointer is null and the delete does nothing.
    delete m_sheet;
    // The flush follows the disconnect, so a change it reports can no longer run sync() on a
    // screen that is being torn down.
    m_model->flush();
}

void MetadataEditorView::build() {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_scroll);

    auto *content = new QWidget(m_scroll);
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    m_scroll->setWidget(content);
    // QScrollArea::setWidget() switches auto-fill on for the widget it takes, so it must be
    // switched off again after that call, not just before it.
    content->setAutoFillBackground(false);   // the backdrop shows through

    column->addWidget(new FeatureHeader(QStringLiteral("Metadata Editor"),
                                        QStringLiteral("Draft App Store metadata once, then localize with on-device AI."),
                                        QStringLiteral("text.alignleft"), content));

    m_picker = new ProjectPickerBar(QStringLiteral("Draft"), content);
    const Clock &clock = m_model->edits().clock();
    // The lambda refers to the clock object itself and not to a copy, so that clock has to live as
    // long as the picker may ask for the time.
    m_picker->setNow([&clock] { return clock.now(); });
    column->addWidget(m_picker);
    connect(m_picker, &ProjectPickerBar::selectedIDChanged, m_model.get(), &MetadataEditorModel::select);
    connect(m_picker, &ProjectPickerBar::newRequested, m_model.get(), &MetadataEditorModel::createDraft);
    connect(m_picker, &ProjectPickerBar::duplicateRequested, m_model.get(), &MetadataEditorModel::duplicateSelectedDraft);
    // Rename and delete arrive with the whole list entry while the model works on ids, hence the
    // lambdas; the signals above fit the model's slots directly.
    connect(m_picker, &ProjectPickerBar::renameRequested, this,
            [this](const ProjectListEntry &item, const QString &name) { m_model->renameDraft(item.id, name); });
    connect(m_picker, &ProjectPickerBar::deleteRequested, this,
            [this](const ProjectListEntry &item) { m_model->deleteDraft(item.id); });

    auto *pullRow = new QHBoxLayout;
    pullRow->addStretch(1);
    m_pull = symbolButton(QStringLiteral("tray.and.arrow.down"), QStringLiteral("Pull from App Store Connect"), content);
    m_pull->setObjectName(QStringLiteral("pullButton"));
    connect(m_pull, &QPushButton::clicked, this, &MetadataEditorView::showPull);
    pullRow->addWidget(m_pull);
    column->addLayout(pullRow);

    m_status = new StatusLine(content);
    column->addWidget(m_status);

    // The shown draft: strip, assistant card, form.
    m_draftArea = new QWidget(content);
    auto *draftColumn = new QVBoxLayout(m_draftArea);
    draftColumn->setContentsMargins(0, 0, 0, 0);
    draftColumn->setSpacing(16);
    m_strip = new LocaleStrip(m_draftArea);
    connect(m_strip, &LocaleStrip::chipSelected, m_model.get(), &MetadataEditorModel::setActiveLocale);
    connect(m_strip, &LocaleStrip::removeRequested, this, &MetadataEditorView::removeLocale);
    connect(m_strip, &LocaleStrip::addRequested, this, &MetadataEditorView::showAddLocale);
    connect(m_strip, &LocaleStrip::translateRequested, this, &MetadataEditorView::showTranslate);
    connect(m_strip, &LocaleStrip::pushRequested, this, &MetadataEditorView::showPush);
    draftColumn->addWidget(m_strip);
    // An empty holder that keeps the card's place between the strip and the form. Like m_formSlot
    // below, it is filled by syncForm(), which can then swap the contents without disturbing the
    // order of the column.
    m_assistantSlot = new QWidget(m_draftArea);
    auto *assistantLayout = new QVBoxLayout(m_assistantSlot);
    assistantLayout->setContentsMargins(0, 0, 0, 0);
    draftColumn->addWidget(m_assistantSlot);
    m_formSlot = new QVBoxLayout;
    draftColumn->addLayout(m_formSlot);
    m_hint = new QLabel(QStringLiteral("Pick a locale above."), m_draftArea);
    m_hint->setFont(TextStyle::callout());
    m_hint->setContentsMargins(20, 20, 20, 20);
    TextStyle::makeSecondary(m_hint);
    draftColumn->addWidget(m_hint);
    column->addWidget(m_draftArea);

    // No draft at all: the way in.
    auto *empty = new GlassCard(20, content);
    empty->setObjectName(QStringLiteral("emptyState"));
    empty->setMinimumHeight(320);
    auto *emptyColumn = empty->contentLayout();
    emptyColumn->setSpacing(14);
    emptyColumn->addStretch(1);
    auto *icon = new QLabel(empty);
    icon->setPixmap(SymbolIcon::icon(QStringLiteral("tray.and.arrow.down"), TextStyle::accent(palette())).pixmap(48, 48));
    icon->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(icon);
    auto *title = new QLabel(QStringLiteral("Start with your live App Store listings"), empty);
    // Title-3: a step below a sheet's title.
    QFont titleFont = TextStyle::body();
    // A 13 point body font, for example, gives a 15.6 point title.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    titleFont.setWeight(QFont::Bold);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(title);
    auto *body = new QLabel(QStringLiteral("Pull any app you've already shipped to App Store Connect \u2014 name, subtitle, description, "
                                           "keywords, what's new, plus the marketing icon and screenshots \u2014 in one click."),
                            empty);
    body->setFont(TextStyle::callout());
    body->setWordWrap(true);
    body->setAlignment(Qt::AlignCenter);
    body->setMaximumWidth(540);
    body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    TextStyle::makeSecondary(body);
    auto *bodyRow = new QHBoxLayout;
    bodyRow->addStretch(1);
    // With a stretch of 100 against 1 on each side, the text takes nearly the whole row until it
    // meets its 540 limit. In a row 1000 wide it stops at 540, and the two stretches share the
    // remaining 460, which keeps it centred.
    bodyRow->addWidget(body, 100);
    bodyRow->addStretch(1);
    emptyColumn->addLayout(bodyRow);
    auto *emptyButtons = new QHBoxLayout;
    emptyButtons->addStretch(1);
    auto *emptyPull = symbolButton(QStringLiteral("tray.and.arrow.down"), QStringLiteral("Pull from App Store Connect"), empty);
    emptyPull->setObjectName(QStringLiteral("emptyPullButton"));
    makeProminent(emptyPull);
    connect(emptyPull, &QPushButton::clicked, this, &MetadataEditorView::showPull);
    emptyButtons->addWidget(emptyPull);
    m_blank = new QPushButton(QStringLiteral("Or start a blank draft"), empty);
    m_blank->setAutoDefault(false);
    connect(m_blank, &QPushButton::clicked, m_model.get(), &MetadataEditorModel::createDraft);
    emptyButtons->addWidget(m_blank);
    emptyButtons->addStretch(1);
    emptyColumn->addLayout(emptyButtons);
    emptyColumn->addStretch(1);
    m_emptyState = empty;
    column->addWidget(empty);
    column->addStretch(1);

    // The import and push sheets come with listing sync; until then their buttons say so.
    const bool canPull = bool(ListingSyncSheets::shared().pullSheet);
    for (auto *button : {m_pull, emptyPull}) {
        button->setEnabled(canPull);
        button->setToolTip(canPull ? pullTooltip : syncMissing);
    }
    const bool canPush = bool(ListingSyncSheets::shared().pushSheet);
    m_strip->setPushAvailable(canPush, canPush ? QString() : syncMissing);
}

// Safe to run at any time after build(), since it reads everything afresh from the model and keeps
// no state of its own. The draft area and the empty state are exact opposites, so one of the two
// is shown at a time.
void MetadataEditorView::sync() {
    const auto draft = m_model->selectedDraft();
    m_picker->setProjects(m_model->drafts());
    m_picker->setSelectedID(draft ? std::optional<PersistentId>(draft->id) : std::nullopt);

    m_draftArea->setVisible(draft.has_value());
    m_emptyState->setVisible(!draft.has_value());
    if (draft) {
        // Skipped without a draft: the strip keeps its old slots then, but it sits inside the
        // hidden draft area.
        m_strip->setSlots(m_model->localeSlots(), m_model->currentLocaleCode());
        m_strip->setCanTranslate(m_model->canTranslate());
    }

    const QString error = m_model->saveError();
    if (error.isEmpty())
        m_status->clear();
    else
        m_status->setStatus(error, StatusLine::Kind::failure);
    // Hidden rather than left blank, so that the line takes no room in the column while there is
    // no error.
    m_status->setVisible(!error.isEmpty());

    syncForm();
}

// Describes what should be shown as a key of draft, form kind and locale, and compares it with the
// key of the widgets on screen. Moving from one further locale to another in the same draft keeps
// the card and replaces the form; moving to another draft replaces both; having no draft leaves
// neither.
void MetadataEditorView::syncForm() {
    const auto draft = m_model->selectedDraft();
    FormKey key;
    if (draft) {
        key.draft = draft->id;
        key.kind = m_model->formKind();
        if (const auto locale = m_model->formLocale()) key.locale = locale->id;
    }

    // The assistant card belongs to the shown draft.
    if (!m_formKey || m_formKey->draft != key.draft) {
        auto *layout = m_assistantSlot->layout();
        while (auto *item = layout->takeAt(0)) {
            if (auto *widget = item->widget()) {
            // Hidden at once because deleteLater() waits for the event loop, and the old card
            // would otherwise stay visible beside the new one. Deleting the layout item afterwards
            // doesn't delete the widget it held.
            widget->hide();
            widget->deleteLater();
        }
            delete item;
        }
        if (key.draft) layout->addWidget(new AIAssistantCard(m_store, *key.draft, m_model->edits().clock(), m_assistantSlot));
    }

    // An equal key keeps the same editor widgets and only refreshes them. When the kind is none
    // there is no form to refresh, so even an equal key runs on and merely sets the hint again.
    if (m_formKey && *m_formKey == key && m_form) {
        m_form->sync();
        return;
    }
    m_formKey = key;
    if (m_form) {
        m_formSlot->removeWidget(m_form);
        m_form->hide();
        // The change being handled may have started in this very form, so it isn't destroyed while
        // its own code could still be on the call stack.
        m_form->deleteLater();
        m_form = nullptr;
    }
    switch (key.kind) {
    case MetadataEditorModel::FormKind::primary: m_form = new ListingFieldForm(*m_model, m_draftArea); break;
    // The model may report the kind additional only while formLocale() returns a record, because
    // key.locale is dereferenced here.
    case MetadataEditorModel::FormKind::additional: m_form = new ListingFieldForm(*m_model, *key.locale, m_draftArea); break;
    case MetadataEditorModel::FormKind::none: break;
    }
    if (m_form) m_formSlot->addWidget(m_form);
    // Only a draft whose form kind is none gets the hint; with no draft the surrounding area is
    // hidden anyway.
    m_hint->setVisible(draft && !m_form);
}

// A screen can be shown many times, for instance on each return to it. Only the first time adopts
// the initial selection, so a later visit doesn't override the draft chosen since.
void MetadataEditorView::showEvent(QShowEvent *event) {
    BackgroundGradient::showEvent(event);
    if (m_appeared) return;
    m_appeared = true;
    m_model->adoptInitialSelection();
}

void MetadataEditorView::hideEvent(QHideEvent *event) {
    // Pending edits are handed over on leaving the screen, since the view itself may live on for
    // long before its destructor flushes.
    m_model->flush();
    BackgroundGradient::hideEvent(event);
}

// Looks the record up again by id, because the slot only describes a chip. A slot without a
// record, or one whose record is gone, is ignored; a locale without content is removed straight
// away.
void MetadataEditorView::removeLocale(const LocaleSlot &slot) {
    if (!slot.localeID) return;
    std::optional<LocaleMetadata> record;
    for (const auto &locale : m_model->locales())
        if (locale.id == *slot.localeID) record = locale;
    if (!record) return;
    if (!MetadataEditorModel::hasContent(*record)) {
        m_model->removeLocale(record->id);
        return;
    }
    // A locale with texts is only removed after asking.
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Remove %1?").arg(slot.id),
                                QStringLiteral("The %1 texts of this draft will be deleted. This can't be undone.").arg(slot.id),
                                QMessageBox::Cancel, this);
    box->setObjectName(QStringLiteral("confirmRemoveLocale"));
    // Plain text keeps characters in the slot id from being read as markup.
    box->setTextFormat(Qt::PlainText);
    auto *remove = box->addButton(QStringLiteral("Remove"), QMessageBox::DestructiveRole);
    box->setDefaultButton(QMessageBox::Cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The id is copied because open() returns at once, and the local record is gone by the time
    // the user answers.
    const PersistentId id = record->id;
    connect(box, &QMessageBox::buttonClicked, this, [this, remove, id](QAbstractButton *clicked) {
        // Comparing with the one destructive button means that Cancel, or dismissing the box,
        // removes nothing. Cancel is also the default, so pressing Enter is harmless.
        if (clicked == remove) m_model->removeLocale(id);
    });
    box->open();
}

// Takes a freshly built, non-null sheet that hasn't been opened. Since sheets delete themselves on
// close, the QPointer in m_sheet turns null on its own. open() doesn't block, so callers can't
// expect a result when this returns.
void MetadataEditorView::openSheetDialog(QDialog *sheet) {
    if (m_sheet) m_sheet->close();
    m_sheet = sheet;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

void MetadataEditorView::showAddLocale() {
    if (!m_model->selectedDraft()) return;
    m_model->flush();
    openSheetDialog(new AddLocaleSheet(*m_model, this));
}

void MetadataEditorView::showTranslate() {
    const auto draft = m_model->selectedDraft();
    if (!draft) return;
    m_model->flush();   // the run reads the primary fields from the store
    openSheetDialog(new TranslateSheet(m_store, draft->id, m_model->edits().clock(), this));
}

void MetadataEditorView::showPush() {
    const auto draft = m_model->selectedDraft();
    // Checked here too because the method is public and can be called without going through the
    // strip's button.
    if (!draft || !ListingSyncSheets::shared().pushSheet) return;
    m_model->flush();
    openSheetDialog(ListingSyncSheets::shared().pushSheet(this, m_store, m_model->edits().clock(), draft->id));
}

void MetadataEditorView::showPull() {
    // Unlike the other sheets this one needs no selected draft, as the import brings its own; that
    // is what lets the empty state offer it.
    if (!ListingSyncSheets::shared().pullSheet) return;
    m_model->flush();
    // The import reports back later, perhaps after this view is gone. The QPointer is null by
    // then, and the callback does nothing.
    QPointer<MetadataEditorView> self(this);
    openSheetDialog(ListingSyncSheets::shared().pullSheet(this, m_store, m_model->edits().clock(), [self](const PersistentId &draft) {
        if (self) self->m_model->selectImportedDraft(draft);
    }));
}
