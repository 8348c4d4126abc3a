/*
 * Builds a form page on top of an EditorialNominationModel and keeps the two in step. Edits go
 * straight into the model's fields, and the model's signals call refresh methods that write its
 * state back to the widgets. A CredentialsWatch drives the app list: its signals redraw the list,
 * clear it or start a load. The refresh methods use the widget pointers unchecked, so build()
 * creates every card before it connects the model's signals and runs the first refresh. Long work
 * runs as coroutines, and the page learns of progress through signals rather than return values.
 */
#include "marketing/views/EditorialNominationView.h"

#include "analytics/views/AnalyticsWidgets.h"
#include "marketing/EditorialNominationModel.h"
#include "ui/CredentialsStore.h"
#include "ui/CredentialsWatch.h"
#include "ui/SymbolIcon.h"
#include "ui/views/ElidingComboBox.h"
#include "ui/views/GlassCard.h"
#include "ui/views/TextStyle.h"
#include "ui/views/RetryRow.h"
#include "platform/UiLocale.h"

#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include <qcoro/qcorotask.h>

using namespace AnalyticsWidgets;

namespace {

// Returns the label it was given, so a label can be created, set to wrap and added to a layout in
// one expression.
QLabel *wrappedLabel(QLabel *label) {
    label->setWordWrap(true);
    return label;
}

// Keeps a plain-text editor and a model field in step without moving the cursor.
void bind(QPlainTextEdit *edit, QString &field, QObject *context) {
    // The lambda holds a reference to the model's string, not a copy, so that string must stay at
    // the same address for as long as the connection lives. The connection ends when the editor or
    // the context object is destroyed. textChanged also fires for changes made by code, which is
    // why showText blocks it.
    QObject::connect(edit, &QPlainTextEdit::textChanged, context, [edit, &field] { field = edit->toPlainText(); });
}

// Writes a model value into an editor only when it differs. setPlainText puts the cursor back at
// the start and clears the undo history, so setting the same text again would disturb someone who
// is typing.
void showText(QPlainTextEdit *edit, const QString &value) {
    if (edit->toPlainText() == value) return;
    // Without the blocker, the new text would come back through bind and be written into the model
    // field it was just read from.
    const QSignalBlocker blocker(edit);
    edit->setPlainText(value);
}

// This overload needs no blocker: the line edits report through textEdited, which setText doesn't
// emit.
void showText(QLineEdit *edit, const QString &value) {
    if (edit->text() != value) edit->setText(value);
}

}

// Both the model and the watcher are made in the initializer list because build() ends with a
// first refreshApps, which reads m_watch->state() as well as the model. The watcher's signals are
// connected after build(), when the widgets they redraw exist.
EditorialNominationView::EditorialNominationView(ObjectStore &store, CredentialsStore &credentials, QUrl ascBaseUrl, AIService *ai,
                                                 QWidget *parent)
    : QWidget(parent), m_credentials(credentials), m_model(new EditorialNominationModel(store, std::move(ascBaseUrl), ai, this)),
      m_watch(new CredentialsWatch(credentials, this, CredentialsWatch::Loads::everyShow)) {
    build();
    connect(m_watch, &CredentialsWatch::changed, this, &EditorialNominationView::refreshApps);
    connect(m_watch, &CredentialsWatch::dropDue, m_model, &EditorialNominationModel::clearApps);
    // A load started by the watcher passes false, while the Retry button passes true to have the
    // list read anew.
    connect(m_watch, &CredentialsWatch::loadDue, this, [this] { loadApps(false); });
}

// Delegates with the shared credentials store, the default service address and no AI service, for
// callers that have only an object store.
EditorialNominationView::EditorialNominationView(ObjectStore &store, QWidget *parent)
    : EditorialNominationView(store, CredentialsStore::shared(), ASCService::defaultBaseUrl(), nullptr, parent) {}

void EditorialNominationView::build() {
    setObjectName(QStringLiteral("editorialNominationView"));
    setWindowTitle(QStringLiteral("Editorial Nomination"));
    auto *column = makeScaffold(this, 16);
    // makeScaffold returns just the layout, so the widget it is installed on is fetched from it.
    // That widget becomes the parent of the cards, and its width limit applies to all of them.
    auto *content = column->parentWidget();
    content->setMaximumWidth(980);

    auto *header = new QVBoxLayout;
    header->setSpacing(4);
    header->addWidget(text(QStringLiteral("Editorial Nomination"), TextStyle::largeTitle(), content));
    header->addWidget(wrappedLabel(secondary(
        QStringLiteral("Draft a Featuring submission Apple's editorial team will actually read. The form below mirrors ASC's nomination form "
                       "exactly \u2014 fill it (or let on-device AI draft it for you), then one click copies everything ready to paste into "
                       "App Store Connect."),
        TextStyle::body(), content)));
    column->addLayout(header);
    column->addWidget(buildSourceCard(content));
    column->addWidget(buildModelCard(content));
    column->addWidget(buildFormCard(content));
    column->addWidget(buildActions(content));
    column->addWidget(buildExplainer(content));
    column->addStretch(1);

    // From here on the model pushes its changes into the page. Run and status changes share
    // refreshRun, which redraws the button, error, hint and status together.
    connect(m_model, &EditorialNominationModel::appsChanged, this, &EditorialNominationView::refreshApps);
    connect(m_model, &EditorialNominationModel::draftsChanged, this, &EditorialNominationView::refreshDrafts);
    connect(m_model, &EditorialNominationModel::fieldsChanged, this, &EditorialNominationView::refreshFields);
    connect(m_model, &EditorialNominationModel::runChanged, this, &EditorialNominationView::refreshRun);
    connect(m_model, &EditorialNominationModel::statusChanged, this, &EditorialNominationView::refreshRun);
    // The first pass shows the state the model already has, without waiting for a signal.
    // refreshApps decides on the source card before the draft row has been set, and refreshDrafts
    // then decides again with both rows known.
    refreshApps();
    refreshDrafts();
    refreshFields();
    refreshRun();
}

void EditorialNominationView::loadApps(bool readAnew) {
    // Starts the task and returns at once. The completion callback is empty because the page hears
    // of the list or its error through appsChanged. The credentials are read at the time of the
    // call, so a retry uses the current ones.
    QCoro::connect(m_model->loadApps(m_credentials.credentials(), readAnew), this, [] {});
}

// Stacks three parts: a status line, the app row and the draft row. Each is shown or hidden
// separately by refreshApps and refreshDrafts, and the card itself disappears when all three are
// hidden.
QWidget *EditorialNominationView::buildSourceCard(QWidget *parent) {
    auto *sourceCard = card(14, 10, parent);
    m_sourceCard = sourceCard;
    // The app list's loading line, or why it failed.
    m_appsStatus = new QWidget(sourceCard);
    auto *statusLayout = new QHBoxLayout(m_appsStatus);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(8);
    m_appsIcon = icon(QStringLiteral("exclamationmark.triangle.fill"), TextStyle::warning(palette()), 14, m_appsStatus);
    statusLayout->addWidget(m_appsIcon, 0, Qt::AlignTop);
    m_appsLine = wrappedLabel(secondary(QString(), TextStyle::callout(), m_appsStatus));
    m_appsLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // An error body may hold one endless word: the line wraps within the card instead of widening it.
    QSizePolicy within(QSizePolicy::Ignored, QSizePolicy::Minimum);
    // A newly made QSizePolicy has height-for-width switched off. It is turned on so the layout
    // can give the wrapped text more height as the card gets narrower, instead of cutting it off.
    within.setHeightForWidth(true);
    m_appsLine->setSizePolicy(within);
    statusLayout->addWidget(m_appsLine, 1);
    m_retry = RetryRow::button(m_appsStatus);
    connect(m_retry, &QPushButton::clicked, this, [this] {
        // A keyring that failed to give the key is asked again; a failed list is asked for again.
        if (m_watch->state() == CredentialsWatch::State::unreadable) m_credentials.retryIfReadFailed();
        else loadApps(true);
    });
    statusLayout->addWidget(m_retry, 0, Qt::AlignTop);
    sourceCard->contentLayout()->addWidget(m_appsStatus);

    // The fixed width makes the App and Draft pickers start at the same horizontal position,
    // however long their titles are.
    const auto rowLabel = [](const QString &symbol, const QString &title, QWidget *owner) {
        auto *label = iconText(symbol, title, TextStyle::weighted(TextStyle::callout(), QFont::DemiBold), QColor(), owner);
        label->setFixedWidth(90);
        return label;
    };
    m_appRow = new QWidget(sourceCard);
    auto *appLayout = new QHBoxLayout(m_appRow);
    appLayout->setContentsMargins(0, 0, 0, 0);
    appLayout->addWidget(rowLabel(QStringLiteral("app.fill"), QStringLiteral("App"), m_appRow));
    m_appPicker = new ElidingComboBox(m_appRow);
    m_appPicker->setMaximumWidth(420);
    m_appPicker->setMinimumContentsLength(24);
    m_appPicker->setAccessibleName(QStringLiteral("App"));
    // activated fires when the user picks a row, not when code changes the index, so refilling the
    // picker never selects an app. The id travels as item data, which keeps this handler
    // independent of the row order.
    connect(m_appPicker, &QComboBox::activated, this, [this](int index) { m_model->selectApp(m_appPicker->itemData(index).toString()); });
    appLayout->addWidget(m_appPicker, 1);
    appLayout->addStretch(0);
    sourceCard->contentLayout()->addWidget(m_appRow);

    m_draftRow = new QWidget(sourceCard);
    auto *draftLayout = new QHBoxLayout(m_draftRow);
    draftLayout->setContentsMargins(0, 0, 0, 0);
    draftLayout->addWidget(rowLabel(QStringLiteral("doc.text"), QStringLiteral("Draft"), m_draftRow));
    m_draftPicker = new ElidingComboBox(m_draftRow);
    m_draftPicker->setMaximumWidth(420);
    m_draftPicker->setMinimumContentsLength(24);
    m_draftPicker->setAccessibleName(QStringLiteral("Draft"));
    connect(m_draftPicker, &QComboBox::activated, this, [this](int index) {
        // Row 0 is the "none" entry that refreshDrafts adds first, so row n stands for draft n -
        // 1. Picking row 3 gives draft 2, the third in the list. Picking row 0 gives -1, which
        // clears the selection, as does an index past the end of the list. The rows must therefore
        // keep the order of drafts().
        const int draft = index - 1;
        if (draft < 0 || draft >= m_model->drafts().size()) {
            m_model->selectDraft(std::nullopt);
        } else {
            m_model->selectDraft(m_model->drafts().at(draft).id);
        }
    });
    draftLayout->addWidget(m_draftPicker, 1);
    auto *note = text(QStringLiteral("Used as AI context for the draft."), TextStyle::caption(), m_draftRow);
    TextStyle::makeSecondary(note);
    draftLayout->addWidget(note);
    draftLayout->addStretch(0);
    sourceCard->contentLayout()->addWidget(m_draftRow);
    return sourceCard;
}

QWidget *EditorialNominationView::buildModelCard(QWidget *parent) {
    auto *modelCard = card(14, 6, parent);
    auto *row = new QHBoxLayout;
    row->setSpacing(14);
    row->addWidget(icon(QStringLiteral("sparkles"), TextStyle::accent(palette()), 24, modelCard));
    auto *words = new QVBoxLayout;
    words->setSpacing(2);
    words->addWidget(text(QStringLiteral("Draft with on-device AI"), TextStyle::weighted(TextStyle::callout(), QFont::DemiBold), modelCard));
    words->addWidget(wrappedLabel(secondary(
        QStringLiteral("Generates the hook, what's-new summary, differentiators, and marketing plans from your draft's name + subtitle + "
                       "description. Always edit before submitting \u2014 Apple's editorial team is reading thousands of these."),
        TextStyle::caption(), modelCard)));
    row->addLayout(words, 1);
    m_generate = new QPushButton(SymbolIcon::icon(QStringLiteral("wand.and.stars")), QStringLiteral("Generate"), modelCard);
    m_generate->setDefault(true);
    // Goes to the view's own generate(), not the model's, so that the question about replacing
    // typed text comes before any drafting.
    connect(m_generate, &QPushButton::clicked, this, &EditorialNominationView::generate);
    row->addWidget(m_generate);
    modelCard->contentLayout()->addLayout(row);
    // The error and the hint below it start empty and are filled, shown or hidden by refreshRun.
    m_generateError = wrappedLabel(tinted(QString(), TextStyle::caption(), TextStyle::warning(palette()), modelCard));
    m_generateError->setTextInteractionFlags(Qt::TextSelectableByMouse);
    modelCard->contentLayout()->addWidget(m_generateError);
    m_generateHint = wrappedLabel(secondary(QString(), TextStyle::caption(), modelCard));
    modelCard->contentLayout()->addWidget(m_generateHint);
    return modelCard;
}

QWidget *EditorialNominationView::buildFormCard(QWidget *parent) {
    auto *form = card(14, 14, parent);
    form->contentLayout()->addWidget(
        iconText(QStringLiteral("doc.text.fill"), QStringLiteral("Nomination form"), TextStyle::headline(), QColor(), form));
    // Lays out one form row: a column of fixed width with title and help text, then the input. The
    // fixed width lines up the inputs of all rows. The title is also set as the input's accessible
    // name, because the visible label isn't tied to the input as its buddy.
    const auto fieldRow = [form](const QString &title, const QString &help, QWidget *input) {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        auto *labels = new QVBoxLayout;
        labels->setSpacing(2);
        labels->addWidget(text(title, TextStyle::weighted(TextStyle::callout(), QFont::DemiBold), form));
        labels->addWidget(wrappedLabel(secondary(help, TextStyle::caption(), form)));
        labels->addStretch(1);
        auto *labelBox = new QWidget(form);
        labelBox->setLayout(labels);
        labels->setContentsMargins(0, 0, 0, 0);
        labelBox->setFixedWidth(180);
        row->addWidget(labelBox, 0, Qt::AlignTop | Qt::AlignLeft);
        input->setAccessibleName(title);
        // Multi-line editors may grow by at most 40 pixels over their minimum, so one with a
        // minimum of 80 stops at 120. Other inputs keep their own height limits.
        if (qobject_cast<QPlainTextEdit *>(input)) input->setMaximumHeight(input->minimumHeight() + 40);
        // Left alignment keeps the date field at its natural width. The other inputs have no
        // horizontal alignment, so they fill the rest of the row.
        row->addWidget(input, 1, qobject_cast<QDateEdit *>(input) ? Qt::AlignTop | Qt::AlignLeft : Qt::AlignTop);
        form->contentLayout()->addLayout(row);
    };
    const auto line = [form](const QString &placeholder) {
        auto *edit = new QLineEdit(form);
        edit->setPlaceholderText(placeholder);
        return edit;
    };

    // The starting date is taken from the model before the signal is connected, so showing it
    // doesn't write it back. refreshFields doesn't cover this field: after this line the date
    // flows from the widget to the model and not the other way.
    m_releaseDate = new QDateEdit(m_model->releaseDate.date(), form);
    m_releaseDate->setCalendarPopup(true);
    m_releaseDate->setLocale(UiLocale::dates());
    m_releaseDate->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // Replaces the date part alone, so the time of day held in the model's value stays as it was.
    connect(m_releaseDate, &QDateEdit::dateChanged, this, [this](QDate date) { m_model->releaseDate.setDate(date); });
    fieldRow(QStringLiteral("Release date"),
             QStringLiteral("When the version goes live. Apple needs \u2265 4 weeks lead time for Today / Apps / Games features."), m_releaseDate);

    m_hook = line(QStringLiteral("e.g. 'The first focus timer that adapts to your meeting calendar.'"));
    // Every edit lands in the model at once. Drafting and copying can then work from the model
    // alone, with no step that collects values from the form first.
    connect(m_hook, &QLineEdit::textEdited, this, [this](const QString &value) { m_model->hookLine = value; });
    fieldRow(QStringLiteral("Hook (1 sentence)"),
             QStringLiteral("The single most compelling reason an editor would pick this app. Think TV pitch."), m_hook);

    m_whatsNew = MarketingWidgets::editor(80, false, form);
    // QPlainTextEdit has no signal for user edits alone, unlike QLineEdit, so the editors go
    // through bind and rely on showText to keep code changes from echoing.
    bind(m_whatsNew, m_model->whatsNewSummary, this);
    fieldRow(QStringLiteral("What's new"),
             QStringLiteral("Concrete new features or improvements in this version. Editors lean on this for the headline copy."), m_whatsNew);

    m_differentiators = MarketingWidgets::editor(80, false, form);
    bind(m_differentiators, m_model->differentiators, this);
    fieldRow(QStringLiteral("Differentiators"),
             QStringLiteral("Why this isn't the 50th app in its category. Be specific \u2014 on-device AI, native APIs used, design choices, "
                            "audience."),
             m_differentiators);

    m_plans = MarketingWidgets::editor(80, false, form);
    bind(m_plans, m_model->marketingPlans, this);
    fieldRow(QStringLiteral("Marketing plans"),
             QStringLiteral("What are you doing to drive launch traction? Press, social, influencer, paid. Editorial weighs this heavily."),
             m_plans);

    m_devices = line(QStringLiteral("iPhone, iPad, Mac, Apple Watch, Apple Vision Pro"));
    connect(m_devices, &QLineEdit::textEdited, this, [this](const QString &value) { m_model->supportedDevices = value; });
    fieldRow(QStringLiteral("Supported devices"), QStringLiteral("Comma-separated."), m_devices);

    m_languages = line(QStringLiteral("English, French, German, Japanese"));
    connect(m_languages, &QLineEdit::textEdited, this, [this](const QString &value) { m_model->languages = value; });
    fieldRow(QStringLiteral("Localised languages"), QStringLiteral("Which markets is this localised for? Apple weighs international reach."),
             m_languages);

    m_press = MarketingWidgets::editor(60, true, form);
    bind(m_press, m_model->pressLinks, this);
    fieldRow(QStringLiteral("Press / preview links"),
             QStringLiteral("One per line. Reviewer codes, TestFlight links, press kit URLs, hero video."), m_press);
    return form;
}

QWidget *EditorialNominationView::buildActions(QWidget *parent) {
    auto *actions = new QWidget(parent);
    auto *row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto *copy = new QPushButton(SymbolIcon::icon(QStringLiteral("doc.on.doc.fill")), QStringLiteral("Copy nomination to clipboard"), actions);
    connect(copy, &QPushButton::clicked, this, &EditorialNominationView::copyNomination);
    row->addWidget(copy);
    auto *open = new QPushButton(SymbolIcon::icon(QStringLiteral("arrow.up.right.square")), QStringLiteral("Open ASC nomination form"), actions);
    // The handler captures nothing: the address comes from a static function of the model, so
    // opening the form depends on neither the selected app nor the text entered.
    connect(open, &QPushButton::clicked, this, [] { QDesktopServices::openUrl(EditorialNominationModel::nominationFormUrl()); });
    row->addWidget(open);
    // The tick and the status text belong together, and refreshRun shows both only while the model
    // has a status message.
    m_statusIcon = icon(QStringLiteral("checkmark.circle.fill"), TextStyle::success(palette()), 14, actions);
    row->addWidget(m_statusIcon);
    m_status = secondary(QString(), TextStyle::caption(), actions);
    row->addWidget(m_status);
    row->addStretch(1);
    return actions;
}

// Holds fixed text, so no pointer to it is kept and no refresh method touches it.
QWidget *EditorialNominationView::buildExplainer(QWidget *parent) {
    auto *explainer = card(12, 6, parent);
    explainer->contentLayout()->addWidget(iconText(QStringLiteral("info.circle"), QStringLiteral("How nominations work"),
                                                   TextStyle::weighted(TextStyle::caption(), QFont::Bold), TextStyle::secondary(palette()), explainer));
    explainer->contentLayout()->addWidget(wrappedLabel(secondary(
        QStringLiteral("Apple's editorial team accepts nominations year-round but reads them roughly 4 weeks before your release date. A strong "
                       "nomination has a specific hook, names real differentiators, and shows marketing momentum. Apple looks especially "
                       "favourably on apps that lean on the latest OS APIs (Live Activities, Foundation Models, App Intents, etc.), are widely "
                       "localized, and ship a polished launch trailer. Submission goes through App Store Connect \u2014 Tolvaren can't POST "
                       "this on your behalf (there's no public API yet) but it gets you to a copy-paste-ready answer."),
        TextStyle::caption(), explainer)));
    return explainer;
}

// Asks before drafting over text the user wrote. The model decides which fields count, and an
// empty list skips the question. If it reports A and B, the question reads "Drafting replaces what
// you wrote in: A, B. Replace it?".
void EditorialNominationView::generate() {
    const QStringList typed = m_model->typedFieldsAGenerateReplaces();
    if (!typed.isEmpty()) {
        const QString question = QStringLiteral("Drafting replaces what you wrote in: ") + typed.join(QStringLiteral(", ")) +
                                 QStringLiteral(". Replace it?");
        // A refusal returns before the model is called, so neither the fields nor the run state
        // change.
        if (!m_confirm(this, QStringLiteral("Draft with on-device AI"), question)) return;
    }
    // The callback is empty because new field values arrive through fieldsChanged, and progress or
    // failure through runChanged.
    QCoro::connect(m_model->generate(), this, [] {});
}

void EditorialNominationView::copyNomination() {
    // The model puts the text together and returns it. Writing to the clipboard stays in the view,
    // so that the model call itself yields a plain string.
    QGuiApplication::clipboard()->setText(m_model->copyNomination());
}

// Redraws the app picker and the status line above it from the model and the watcher together,
// which is why signals from both lead here.
void EditorialNominationView::refreshApps() {
    const auto &apps = m_model->ascApps();
    m_appRow->setVisible(!apps.isEmpty());
    {
        // Clearing and refilling moves the current index several times. The blocker keeps
        // listeners from taking those steps for real changes, and the inner scope lifts it as soon
        // as the picker is complete.
        const QSignalBlocker blocker(m_appPicker);
        m_appPicker->clear();
        for (const auto &app : apps) m_appPicker->addItem(app.name, app.id);
        // Adding the first item to an empty combo box makes it current, so the index is always set
        // explicitly. With no selected app, or one that is no longer in the list, it becomes -1
        // and the picker shows no choice instead of the first app.
        m_appPicker->setCurrentIndex(m_model->selectedApp ? m_appPicker->findData(m_model->selectedApp->id) : -1);
    }
    // Saved credentials whose key the keyring is still reading are loading, like the list itself.
    using State = CredentialsWatch::State;
    const State state = m_watch->state();
    QString line;
    bool failed = false;
    // The order of the branches sets what wins. Keyring problems come first, because without a key
    // the state of the list says little. The loading text needs an empty list: a reload with apps
    // already shown falls through to the next branch, where an error the model still holds remains
    // visible. In any other state the line stays empty.
    if (state == State::unreadable) {
        line = m_watch->keyringError();
        failed = true;
    } else if (state == State::reading) {
        line = CredentialsWatch::readingText();
    } else if (state == State::ready && m_model->isLoadingApps() && apps.isEmpty()) {
        line = QStringLiteral("Loading apps\u2026");
    } else if (state == State::ready && m_model->appsError()) {
        line = *m_model->appsError();
        failed = true;
    }
    m_appsLine->setText(line);
    // An empty line hides the whole status row, while the icon and Retry appear for failures and
    // not for the two waiting texts.
    m_appsStatus->setVisible(!line.isEmpty());
    m_appsIcon->setVisible(failed);
    m_retry->setVisible(failed);
    // Has to come last, since it reads the hidden flags set above.
    refreshSourceCard();
}

void EditorialNominationView::refreshSourceCard() {
    // A card with nothing in it isn't shown.
    m_sourceCard->setVisible(!m_appsStatus->isHidden() || !m_appRow->isHidden() || !m_draftRow->isHidden());
}

void EditorialNominationView::refreshDrafts() {
    const auto &drafts = m_model->drafts();
    m_draftRow->setVisible(!drafts.isEmpty());
    // Lasts to the end of the method, so listeners on the picker get no signals from the refill or
    // from the final index.
    const QSignalBlocker blocker(m_draftPicker);
    m_draftPicker->clear();
    // This fixed first row is the reason the picker's handler subtracts one from the index.
    m_draftPicker->addItem(QStringLiteral("\u2014 none \u2014"));
    const auto source = m_model->draftSource();
    // Starts at the "none" row and stays there when there is no source or its id isn't among the
    // drafts.
    int current = 0;
    for (const auto &draft : drafts) {
        m_draftPicker->addItem(draft.appName.isEmpty() ? draft.name : draft.appName);
        // The row just added is count() - 1. For the second draft the count is 3, so the row is 2,
        // which the handler turns back into draft 1.
        if (source && source->id == draft.id) current = m_draftPicker->count() - 1;
    }
    m_draftPicker->setCurrentIndex(current);
    refreshSourceCard();
    // The Generate button depends on the chosen draft, and its hint on whether there are drafts at
    // all, so both are redrawn when the drafts change.
    refreshRun();
}

// Copies the model's text fields into the form. Fields that already match are left untouched by
// showText, so a change to one field doesn't move the cursor in another.
void EditorialNominationView::refreshFields() {
    showText(m_hook, m_model->hookLine);
    showText(m_whatsNew, m_model->whatsNewSummary);
    showText(m_differentiators, m_model->differentiators);
    showText(m_plans, m_model->marketingPlans);
    showText(m_devices, m_model->supportedDevices);
    showText(m_languages, m_model->languages);
    showText(m_press, m_model->pressLinks);
}

void EditorialNominationView::refreshRun() {
    const bool generating = m_model->isGenerating();
    m_generate->setText(generating ? QStringLiteral("Drafting\u2026") : QStringLiteral("Generate"));
    // Needs an idle model and a source draft. Disabling the button during a run keeps a second
    // click from starting another.
    m_generate->setEnabled(!generating && m_model->draftSource().has_value());
    const auto error = m_model->generateError();
    // Without an error the text is emptied as well as hidden, so an old message can't linger in
    // the label.
    m_generateError->setText(error.value_or(QString()));
    m_generateError->setVisible(error.has_value());
    // A disabled Generate says what it is waiting for.
    QString hint;
    // No hint is given during a run, when the button's own text explains the wait. Otherwise the
    // wording depends on the next step: with no drafts the user has to create one, with two drafts
    // and none chosen the user has to pick one.
    if (!generating && !m_model->draftSource()) {
        hint = m_model->drafts().isEmpty()
                   ? QStringLiteral("Generate needs a listing draft as context. Create one in the Metadata Editor first.")
                   : QStringLiteral("Generate needs a listing draft as context. Choose one in the Draft row above.");
    }
    m_generateHint->setText(hint);
    m_generateHint->setVisible(!hint.isEmpty());
    const QString status = m_model->statusMessage();
    m_status->setText(status);
    m_status->setVisible(!status.isEmpty());
    m_statusIcon->setVisible(!status.isEmpty());
}

// Returns what the page would show: a hidden line counts as empty, whatever text its label holds.
// Like the two methods below, it checks the hidden flag, so it also answers correctly before the
// window is shown.
QString EditorialNominationView::appsLine() const { return m_appsStatus->isHidden() ? QString() : m_appsLine->text(); }
QString EditorialNominationView::generateHint() const { return m_generateHint->isHidden() ? QString() : m_generateHint->text(); }
bool EditorialNominationView::showsSourceCard() const { return !m_sourceCard->isHidden(); }
