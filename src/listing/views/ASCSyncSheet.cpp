/*
 * Shows the sync model's state in a dialog and hands the user's choices back to it. Control runs
 * in a loop: a picker, box or button calls the model, the model or the credentials watch signals a
 * change, and sync() redraws the widgets from their present values, so the widgets hold no
 * decisions of their own. Requests run as coroutines tied to the dialog, and their results are
 * read from the model by the next sync() instead of being returned to the button. A submission
 * takes three steps in order: a read of what would be sent, a question, then the write.
 */
#include "listing/views/ASCSyncSheet.h"
#include "ui/views/OutcomeText.h"
#include "ui/views/QuestionBox.h"

#include "listing/views/ListingWidgets.h"
#include "listing/views/SyncSheetWidgets.h"
#include "store/AppStoreLocale.h"
#include "store/ObjectStore.h"
#include "ui/CredentialsStore.h"
#include "ui/CredentialsWatch.h"
#include "ui/SymbolIcon.h"
#include "ui/views/AppPickerComboBox.h"
#include "ui/views/OutcomeLine.h"
#include "ui/views/ScreenColumn.h"
#include "ui/views/ElidingLabel.h"
#include "ui/views/SymbolLabel.h"
#include "ui/views/TextStyle.h"
#include "platform/CountText.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace {

// These marks are searched for in each locale's report text to choose its colour, so they must
// stay the same characters the model writes. A text with none of them would read as a refusal.
const QString check = QStringLiteral("\u2713");
const QString cross = QStringLiteral("\u2717");
const QString unsure = QStringLiteral("\u26A0");   // a write that got no answer
// Counts as a refusal beside the cross: a report with a check mark and this word reads as partly
// done.
const QString stopped = QStringLiteral("stopped:");

QFrame *divider(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// The same width for both captions lines up the app and version pickers, which sit in separate row
// layouts.
QLabel *fixedLabel(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setFixedWidth(60);
    return label;
}

}

// Builds the model on the shared credentials and the service's default address, then delegates.
// The model has no parent yet; the other constructor adopts it.
ASCSyncSheet::ASCSyncSheet(ObjectStore &store, const PersistentId &draft, const Clock &clock, QWidget *parent)
    : ASCSyncSheet(new ASCSyncSheetModel(store, draft, CredentialsStore::shared(), ASCService::defaultBaseUrl(), clock), store, parent) {}

// Takes ownership of the model but only borrows the store, which must outlive the sheet. The watch
// is made from the model's own credentials store, so both follow the same account.
ASCSyncSheet::ASCSyncSheet(ASCSyncSheetModel *model, ObjectStore &store, QWidget *parent)
    : QDialog(parent), m_model(model), m_store(store), m_watch(new CredentialsWatch(model->credentialsStore(), this)) {
    m_model->setParent(this);
    setObjectName(QStringLiteral("ascSyncSheet"));
    setWindowTitle(QStringLiteral("Push to App Store Connect"));
    setModal(true);
    setFixedSize(720, 620);
    // The widget pointers have no value until build() has run, so it comes before the connections
    // and the first sync(), which use them.
    build();
    // The model and the watch share one slot. sync() reads everything afresh, so it doesn't matter
    // which of them changed or in what order.
    connect(m_model, &ASCSyncSheetModel::changed, this, &ASCSyncSheet::sync);
    connect(m_watch, &CredentialsWatch::changed, this, &ASCSyncSheet::sync);
    connect(m_watch, &CredentialsWatch::dropDue, this, [this] {
        // The question names a version of the old account.
        if (m_confirmation) m_confirmation->close();
        m_model->clear();
    });
    // The dialog is the context of the coroutine, here and for the other requests: if it is
    // destroyed first, the continuation isn't run. The empty continuation is enough because the
    // model's changed signal brings the result to the screen.
    connect(m_watch, &CredentialsWatch::loadDue, this, [this] { QCoro::connect(m_model->loadApps(), this, [] {}); });
    // The locale list follows edits of the draft made elsewhere.
    connect(&m_store, &ObjectStore::changed, this, [this](ModelType type) {
        // The slot gets the type but not which object changed, so edits elsewhere land here too.
        // syncRows() compares its key first and keeps the row widgets when the locales and names
        // read the same.
        if (type == ModelType::MetadataDraft || type == ModelType::LocaleMetadata) syncRows();
    });
    // Gives each conditional widget its first shown or hidden state before the sheet appears. The
    // sheet isn't visible yet, so a status already present is not announced as news.
    sync();
}

// Creates the fixed widgets once and connects them; their changing texts, visibility and enabled
// state are left to sync(). Only the locale rows are made later, in syncRows().
void ASCSyncSheet::build() {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    auto *title = new QLabel(QStringLiteral("Push to App Store Connect"), this);
    QFont titleFont = TextStyle::title2();
    titleFont.setBold(true);
    title->setFont(titleFont);
    column->addWidget(title);

    auto *explanation = new QLabel(this);
    explanation->setTextFormat(Qt::MarkdownText);
    explanation->setText(QStringLiteral("Sends each locale's metadata to App Store Connect. App name + subtitle update **app info**. "
                                        "Description, keywords, promo text update the **selected version**."));
    explanation->setWordWrap(true);
    explanation->setFont(TextStyle::callout());
    TextStyle::makeSecondary(explanation);
    column->addWidget(explanation);

    m_credentialsNotice = new SymbolLabel(QStringLiteral("key.slash"), QStringLiteral("Add App Store Connect credentials in Settings first."), this);
    m_credentialsNotice->setColor(ListingColors::orange(palette()));
    column->addWidget(m_credentialsNotice);

    // One container for everything that needs credentials, so sync() can hide it as a whole while
    // the notice above and the buttons below stay.
    m_targets = new QWidget(this);
    auto *targets = new QVBoxLayout(m_targets);
    targets->setContentsMargins(0, 0, 0, 0);
    targets->setSpacing(14);
    column->addWidget(m_targets, 1);

    // App and version.
    auto *targetArea = new QVBoxLayout;
    targetArea->setSpacing(8);
    auto *appRow = new QHBoxLayout;
    appRow->addWidget(fixedLabel(QStringLiteral("App"), m_targets));
    m_appPicker = new AppPickerComboBox(QStringLiteral("App"), m_targets);
    m_appPicker->setAccessibleName(QStringLiteral("App"));
    m_appPicker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_appPicker->setMinimumContentsLength(20);
    // Qt sends activated only for a choice by the user, not when syncPickers() sets the index, so
    // refilling the list can't choose an app. The placeholder row passes an empty id.
    connect(m_appPicker, &QComboBox::activated, this, [this](int index) {
        QCoro::connect(m_model->chooseApp(m_appPicker->itemData(index).toString()), this, [] {});
    });
    appRow->addWidget(m_appPicker);
    appRow->addStretch(1);
    m_loading = new ProgressLine({}, false, m_targets);
    appRow->addWidget(m_loading);
    targetArea->addLayout(appRow);

    auto *versionRow = new QHBoxLayout;
    versionRow->addWidget(fixedLabel(QStringLiteral("Version"), m_targets));
    m_versionPicker = new QComboBox(m_targets);
    m_versionPicker->setAccessibleName(QStringLiteral("Version"));
    m_versionPicker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_versionPicker->setMinimumContentsLength(20);
    connect(m_versionPicker, &QComboBox::activated, this,
            [this](int index) { m_model->chooseVersion(m_versionPicker->itemData(index).toString()); });
    versionRow->addWidget(m_versionPicker);
    versionRow->addStretch(1);
    targetArea->addLayout(versionRow);

    m_editableCaption = new QLabel(QStringLiteral("Editable states: Prepare for Submission, Rejected, Metadata Rejected, Developer Rejected."), m_targets);
    m_editableCaption->setFont(TextStyle::caption());
    TextStyle::makeSecondary(m_editableCaption);
    targetArea->addWidget(m_editableCaption);
    m_warning = new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"), {}, m_targets);
    m_warning->setTextFont(TextStyle::caption());
    m_warning->setColor(ListingColors::orange(palette()));
    m_warning->setOutcomeLine();
    targetArea->addWidget(m_warning);
    targets->addLayout(targetArea);

    targets->addWidget(divider(m_targets));

    // Field groups.
    auto *groups = new QHBoxLayout;
    groups->setSpacing(16);
    // The order matters: sync() fills these boxes by position from its values array, and
    // groupBox() hands them out by the same index. A group added here needs its value at the same
    // place there.
    const struct {
        const char *text, *symbol;
        void (*set)(ASCSyncSheetModel &, bool);
    } groupRows[] = {
        {"Name + Subtitle (app info)", "person.text.rectangle", [](ASCSyncSheetModel &model, bool on) { model.setIncludeAppInfo(on); }},
        {"Description + Keywords + Promo", "doc.text", [](ASCSyncSheetModel &model, bool on) { model.setIncludeVersion(on); }},
        {"What's New", "sparkles.square.filled.on.square", [](ASCSyncSheetModel &model, bool on) { model.setIncludeWhatsNew(on); }},
    };
    for (const auto &row : groupRows) {
        auto *box = new QCheckBox(QString::fromUtf8(row.text), m_targets);
        box->setIcon(SymbolIcon::icon(QString::fromLatin1(row.symbol)));
        // Copies the function pointer, since the table and the row reference are gone once build()
        // returns while the connection lives on.
        const auto set = row.set;
        connect(box, &QCheckBox::toggled, this, [this, set](bool on) { set(*m_model, on); });
        groups->addWidget(box);
        m_groups.append(box);
    }
    groups->addStretch(1);
    targets->addLayout(groups);

    targets->addWidget(divider(m_targets));

    // Locales.
    auto *localeList = new QVBoxLayout;
    localeList->setSpacing(8);
    m_localesHeader = new QLabel(m_targets);
    m_localesHeader->setFont(SyncSheetStyle::semibold(TextStyle::subheadline()));
    localeList->addWidget(m_localesHeader);
    auto *scroll = new QScrollArea(m_targets);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMaximumHeight(240);
    scroll->viewport()->setAutoFillBackground(false);
    m_rowArea = new SheetPanel(scroll);
    m_rowLayout = new QVBoxLayout(m_rowArea);
    m_rowLayout->setContentsMargins(8, 8, 8, 8);
    m_rowLayout->setSpacing(4);
    scroll->setWidget(m_rowArea);
    localeList->addWidget(scroll);
    targets->addLayout(localeList, 1);

    m_status = new SymbolLabel(QStringLiteral("info.circle"), {}, this);
    m_status->setTextFont(TextStyle::callout());
    m_status->setColor(TextStyle::secondary(palette()));
    m_status->setOutcomeLine();
    column->addWidget(m_status);

    auto *buttons = new QHBoxLayout;
    m_submitWait = new OutcomeText(QString(), this);
    m_submitWait->setFont(TextStyle::caption());
    TextStyle::makeSecondary(m_submitWait);
    buttons->addWidget(m_submitWait, 1);
    buttons->addStretch(0);
    m_close = new QPushButton(QStringLiteral("Close"), this);
    // Keeps Return from pressing Close when the focus is on it, as a dialog's buttons otherwise do
    // by default.
    m_close->setAutoDefault(false);
    connect(m_close, &QPushButton::clicked, this, &ASCSyncSheet::reject);
    buttons->addWidget(m_close);
    m_submit = symbolButton(QStringLiteral("paperplane.fill"), QStringLiteral("Submit for review"), this);
    m_submit->setObjectName(QStringLiteral("submitButton"));
    connect(m_submit, &QPushButton::clicked, this, &ASCSyncSheet::confirmSubmission);
    buttons->addWidget(m_submit);
    m_push = symbolButton(QStringLiteral("arrow.up.to.line"), QStringLiteral("Push metadata"), this);
    m_push->setObjectName(QStringLiteral("pushButton"));
    makeProminent(m_push);
    connect(m_push, &QPushButton::clicked, this, [this] { QCoro::connect(m_model->push(), this, [] {}); });
    buttons->addWidget(m_push);
    column->addLayout(buttons);
}

// An index outside the list gives null, because value() returns a default instead of failing.
QCheckBox *ASCSyncSheet::groupBox(int index) const { return m_groups.value(index); }
// The readers from here on test isHidden() rather than isVisible(): it tells whether the widget
// itself was hidden by sync(), so the answer is right even before the sheet is on screen.
bool ASCSyncSheet::credentialsNoticeShown() const { return !m_credentialsNotice->isHidden(); }
QString ASCSyncSheet::editableCaption() const { return m_editableCaption->isHidden() ? QString() : m_editableCaption->text(); }
QString ASCSyncSheet::warningText() const { return m_warning->isHidden() ? QString() : m_warning->text(); }
QString ASCSyncSheet::localesHeader() const { return m_localesHeader->text(); }
QList<ASCSyncSheet::RowTexts> ASCSyncSheet::rows() const { return m_rowTexts; }
QString ASCSyncSheet::statusText() const { return m_status->isHidden() ? QString() : m_status->text(); }
QString ASCSyncSheet::submitWaitText() const { return m_submitWait->isHidden() ? QString() : m_submitWait->text(); }

// Escape and the Close button both end here. Disabling the button alone would still let Escape
// close the sheet in the middle of a write.
void ASCSyncSheet::reject() {
    if (isBusy()) return;
    QDialog::reject();
}

// The window frame's close control comes this way; the event has to be ignored explicitly, or the
// window would go while a request runs.
void ASCSyncSheet::closeEvent(QCloseEvent *event) {
    if (isBusy()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// First half of a submission. It sends nothing for review itself: it starts the read and, only if
// that reports ready, goes on to askToSubmit().
void ASCSyncSheet::confirmSubmission() {
    if (m_confirmation || !m_model->canSubmit()) return;
    // What the open review submission holds is read first: the question names
    // what would go with the version, or the line says why it can't go.
    QCoro::connect(m_model->prepareSubmission(), this, [this](bool ready) {
        if (ready) askToSubmit();
    });
}

void ASCSyncSheet::askToSubmit() {
    // Tested again because time has passed since confirmSubmission() tested it: during the read
    // the model may have changed, or another press may have opened the question already.
    if (m_confirmation || !m_model->canSubmit()) return;
    auto *box = new QMessageBox(this);
    // The box deletes itself when closed, and the QPointer in m_confirmation then turns null,
    // which is what allows the next question.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Submit for review"));
    box->setTextFormat(Qt::PlainText);
    box->setText(QStringLiteral("Submit this version for App Store review?"));
    const QString message = m_model->submissionMessage();
    if (!message.isEmpty()) {
        box->setInformativeText(message);
        // It may name an in-app event as App Store Connect holds it: shown as it is (a long name fitted), never as markup.
        QuestionBox::fit(box);
    }
    auto *submit = box->addButton(QStringLiteral("Submit for review"), QMessageBox::DestructiveRole);
    auto *cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Return and Escape both mean Cancel, so submitting takes a deliberate press. The escape
    // button is also the answer when the box is closed from code, as happens when the account
    // changes.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    connect(box, &QMessageBox::buttonClicked, this, [this, submit](QAbstractButton *button) {
        // Nothing needs undoing on Cancel, since only the submit button leads to a write.
        if (button != submit) return;
        OutcomeLine::expect(this);   // the focus waits in the sheet for the line
        QCoro::connect(m_model->submitForReview(), this, [] {});
    });
    m_confirmation = box;
    // open() returns at once instead of running a nested event loop, so the sheet keeps following
    // the model behind the question. The answer arrives through buttonClicked.
    box->open();
}

// Refills both lists from the model on every sync and finds the selection again by id, so two apps
// of the same name stay distinct and a reordered list keeps its choice.
void ASCSyncSheet::syncPickers() {
    const auto &model = *m_model;
    {
        // Clearing and refilling moves the current index several times; the blocker keeps those
        // passing states from being signalled. Its scope ends before the version list gets its
        // own.
        QSignalBlocker blocker(m_appPicker);
        m_appPicker->clear();
        m_appPicker->addItem(QStringLiteral("Select app\u2026"), QString());
        for (const auto &app : model.apps()) m_appPicker->addItem(app.name, app.id);
        // With nothing selected, or an id no longer in the list, findData() may give -1; qMax
        // turns that into 0, the placeholder row.
        m_appPicker->setCurrentIndex(qMax(0, m_appPicker->findData(model.selectedAppID().value_or(QString()))));
    }
    {
        QSignalBlocker blocker(m_versionPicker);
        m_versionPicker->clear();
        m_versionPicker->addItem(QStringLiteral("Select version\u2026"), QString());
        for (const auto &version : model.versions())
            m_versionPicker->addItem(QStringLiteral("v") + version.versionString + QStringLiteral(" \u00B7 ") +
                                         ASCSyncSheetModel::stateWords(version.state),
                                     version.id);
        m_versionPicker->setCurrentIndex(qMax(0, m_versionPicker->findData(model.selectedVersionID().value_or(QString()))));
        // With no versions the list holds just the placeholder, so there is nothing to choose.
        m_versionPicker->setEnabled(!model.versions().isEmpty());
    }
}

// Works in two stages: the row widgets are rebuilt only when the locales or names differ from the
// last build, while the reports are written onto the existing rows on each call. A push can thus
// update its results without recreating the list.
void ASCSyncSheet::syncRows() {
    const auto rows = m_model->buildRows();
    m_localesHeader->setText(QStringLiteral("Locales (") + CountText::of(rows.size()) + QLatin1Char(')'));

    QString key;
    // The line breaks keep the fields apart: locale "en-US" with name "Notes" gives
    // "en-US\nNotes\n". An emptied name or a changed order alters the key too, and no rows at all
    // give an empty key, which equals the initial one.
    for (const auto &row : rows) key += row.locale + QLatin1Char('\n') + row.name + QLatin1Char('\n');
    if (key != m_rowsBuiltFor) {
        m_rowsBuiltFor = key;
        // Taking an item out of the layout deletes neither it nor its widget, so both are released
        // here. The stretch at the end has no widget. deleteLater() leaves the old rows alive
        // until control is back in the event loop.
        while (auto *item = m_rowLayout->takeAt(0)) {
            if (auto *widget = item->widget()) widget->deleteLater();
            delete item;
        }
        // Must be emptied together with the rows, or the report loop below would write to labels
        // about to be deleted.
        m_reportLabels.clear();
        m_rowTexts.clear();
        for (const auto &row : rows) {
            auto *line = new QWidget(m_rowArea);
            auto *layout = new QHBoxLayout(line);
            layout->setContentsMargins(0, 3, 0, 3);
            auto *locale = new QLabel(flagEmoji(row.locale) + QLatin1Char(' ') + row.locale, line);
            locale->setTextFormat(Qt::PlainText);
            locale->setFont(SyncSheetStyle::semibold(TextStyle::callout()));
            locale->setFixedWidth(110);
            layout->addWidget(locale);
            auto *name = new ElidingLabel(Qt::ElideRight, line);
            name->setFont(TextStyle::caption());
            TextStyle::makeSecondary(name);
            name->setFullText(row.name.isEmpty() ? QStringLiteral("\u2014") : row.name);
            layout->addWidget(name, 1);
            // A long failure (a server's answer) is cut to the row; its whole text is the tooltip.
            auto *report = new ElidingLabel(Qt::ElideRight, line);
            report->setFont(TextStyle::caption());
            report->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            layout->addWidget(report, 2);
            m_rowLayout->addWidget(line);
            m_reportLabels.append({row.locale, report});
            // Appended in step with m_reportLabels: the loop below uses one index for both lists.
            // The report and its colour start empty and are filled there.
            m_rowTexts.append({locale->text(), name->fullText(), {}, {}});
        }
        // Takes up the spare height so that a few rows stay at the top instead of spreading out.
        m_rowLayout->addStretch(1);
    }

    const auto &report = m_model->report();
    for (int i = 0; i < m_reportLabels.size(); ++i) {
        const auto &[code, label] = m_reportLabels[i];
        const bool has = report.contains(code);
        const QString text = report.value(code);
        // Every write accepted reads green, some of them orange, none red; a
        // write whose outcome isn't known reads orange too.
        const bool accepted = text.contains(check), refused = text.contains(cross) || text.contains(stopped);
        const bool unknown = text.contains(unsure);
        // Worked through: a check mark alone gives green; a check mark and a cross give orange; a
        // cross alone gives red. The unsure mark is tested first and gives orange whatever stands
        // beside it, so a write without an answer never passes for a success or a plain refusal.
        const QColor colour = unknown || (accepted && refused) ? ListingColors::orange(palette())
                              : accepted                       ? ListingColors::green(palette())
                                                               : ListingColors::red(palette());
        label->setVisible(has);
        // The row has one line, so "a\nb" is shown as "a b"; the tooltip and m_rowTexts keep the
        // line breaks.
        label->setFullText(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        label->setToolTip(text);
        TextStyle::setForeground(label, colour);
        m_rowTexts[i].report = has ? text : QString();
        m_rowTexts[i].reportColour = has ? colour : QColor();
    }
}

// The one place that turns state into widgets. It can run at any time and any number of times,
// since it changes neither the model nor the draft.
void ASCSyncSheet::sync() {
    const auto &model = *m_model;
    // Saved credentials whose key the keyring is still reading show the targets loading, not the notice.
    using State = CredentialsWatch::State;
    const State state = m_watch->state();
    m_credentialsNotice->setVisible(state == State::missing);
    // Only missing credentials hide the targets. With an unreadable keyring they stay, and the
    // status line below carries the error.
    m_targets->setVisible(state != State::missing);

    syncPickers();
    m_loading->setVisible(state == State::reading || model.isLoading());
    const auto version = model.selectedVersion();
    m_editableCaption->setVisible(version.has_value());
    // A version App Store Connect takes no changes to is offered neither Push nor Submit; this says why.
    const QString note = model.versionStateNote();
    m_warning->setVisible(!note.isEmpty());
    m_warning->setText(note);

    const bool values[] = {model.includeAppInfo(), model.includeVersion(), model.includeWhatsNew()};
    for (int i = 0; i < m_groups.size(); ++i) {
        // Unlike activated, toggled also fires for changes made in code; unblocked, setChecked()
        // would call the model's setter from within sync().
        QSignalBlocker blocker(m_groups[i]);
        m_groups[i]->setChecked(values[i]);
    }

    syncRows();

    // A keyring error takes the place of the model's message while it lasts.
    const auto status = state == State::unreadable ? std::optional(m_watch->keyringError()) : model.statusMessage();
    // Worked out before the label changes, because it compares with what is still shown. The same
    // message on a second sync isn't news, but it is again after the line was hidden in between.
    // This keeps unrelated changes from pulling the focus to the line.
    const bool news = isVisible() && status && (m_status->isHidden() || *status != m_status->text());
    m_status->setVisible(status.has_value());
    m_status->setText(status.value_or(QString()));

    // A button pressed keeps the focus while its request runs (Qt would hand it
    // on down the sheet); the outcome line takes it when it tells how it ended.
    ScreenColumn::setEnabledKeepingPlace(m_close, !isBusy());
    m_submit->setVisible(model.canOfferSubmission());
    // A press that only reads (and may ask) says so; once its write goes, it says the write's word.
    m_submit->setText(model.isReadingBeforeSubmit() ? UnansweredWrite::readingLabel()
                      : model.isSubmitting()        ? QStringLiteral("Submitting\u2026")
                                                    : QStringLiteral("Submit for review"));
    // Offered while a push runs, but sent only once every write of it is answered.
    ScreenColumn::setEnabledKeepingPlace(m_submit, model.canSubmit());
    const auto wait = model.submissionWait();
    m_submit->setToolTip(wait);
    // The reason stands beside the button as well as in its tooltip, so it can be read without
    // hovering.
    m_submitWait->setText(wait);
    m_submitWait->setVisible(!wait.isEmpty());
    m_push->setText(model.isReadingBeforePush() ? UnansweredWrite::readingLabel()
                    : model.isSyncing()         ? QStringLiteral("Pushing\u2026")
                                                : QStringLiteral("Push metadata"));
    ScreenColumn::setEnabledKeepingPlace(m_push, model.canPush());
    // Left to the end, when the rows and buttons already show the new state and the status label
    // is visible with its new text.
    if (news) OutcomeLine::reveal(m_status, m_status->textLabel(), this);
}
