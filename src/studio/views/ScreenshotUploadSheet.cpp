/*
 * Shows the form that uploads one project's rendered screenshot, drawing its state from a
 * ScreenshotUploadModel and handing the user's choices back to it. Control runs in a loop: a
 * picker, the checkbox or a button calls the model, the model emits changed, and sync rewrites the
 * widgets from it. A CredentialsWatch feeds the same loop, telling the sheet when to load the apps
 * and when to drop what belongs to an earlier account. Deleting existing screenshots goes through
 * a modal question, asked either before the upload starts or when the model calls for it later.
 * Since the lines shown come and go, sync ends by fitting the sheet's height to them.
 */
#include "studio/views/ScreenshotUploadSheet.h"

#include "connect/ASCService.h"
#include "studio/ScreenshotCanvas.h"
#include "studio/ScreenshotUploadModel.h"
#include "studio/views/StudioWidgets.h"
#include "ui/CredentialsStore.h"
#include "ui/CredentialsWatch.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"
#include "ui/views/AppPickerComboBox.h"
#include "ui/views/OutcomeLine.h"
#include "ui/views/OutcomeText.h"
#include "ui/views/SheetFit.h"
#include "ui/views/PlainLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <cmath>

namespace {

// The width is fixed, and fitHeight also wraps the content at it when measuring. The height is a
// starting point: the sheet grows past it for longer content and drops below it on a low screen.
constexpr int sheetWidth = 620;
constexpr int sheetHeight = 620;
// Kept free above and below the sheet on its screen: the window's frame and title.
constexpr int screenAllowance = 60;

// Plain text format shows names and messages as written, even if they contain something like a
// tag. Word wrap makes the label's height depend on its width, which is why fitHeight measures by
// width.
QLabel *plainLabel(QWidget *parent, const QFont &font) {
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    return label;
}

QFrame *divider(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Fills a picker with "Select…" and the entries, keeping the selection.
void fillPicker(QComboBox *picker, const QList<std::pair<QString, QString>> &entries, const std::optional<QString> &selected) {
    // Clearing and refilling moves the current index several times; blocked, none of those steps
    // reaches a listener as a change of selection.
    const QSignalBlocker blocker(picker);
    picker->clear();
    picker->addItem(QStringLiteral("Select\u2026"), QString());
    for (const auto &[label, value] : entries) picker->addItem(label, value);
    // Row 0 is "Select…", so entries start at row 1: with entries a and b and b selected, findData
    // gives 2. A selection no longer among the entries gives -1, which the max below turns into
    // row 0, the same as having no selection.
    const int index = selected ? picker->findData(*selected) : 0;
    picker->setCurrentIndex(std::max(0, index));
}

}

// Builds the model on the shared credentials store and passes it on without a parent; the
// constructor below takes ownership of it.
ScreenshotUploadSheet::ScreenshotUploadSheet(ObjectStore &store, const PersistentId &project, QWidget *parent)
    : ScreenshotUploadSheet(new ScreenshotUploadModel(store, project, CredentialsStore::shared(), new ASCService), parent) {}

// Takes ownership of the model, which is then deleted with the sheet. The watch is built from the
// parameter rather than from m_model, so it doesn't depend on the order in which the members are
// initialised.
ScreenshotUploadSheet::ScreenshotUploadSheet(ScreenshotUploadModel *model, QWidget *parent)
    : QDialog(parent), m_model(model), m_watch(new CredentialsWatch(model->credentialsStore(), this)) {
    m_model->setParent(this);
    setWindowTitle(QStringLiteral("Upload to App Store Connect"));
    setFixedSize(sheetWidth, sheetHeight);
    // Has to run before the connections and the first sync, which use the widgets it creates
    // without checking for null.
    build();
    connect(m_model, &ScreenshotUploadModel::changed, this, &ScreenshotUploadSheet::sync);
    // The model can find out during a run that screenshots would be deleted, and then asks here.
    // Consent is recorded first and a new upload() started; a refusal starts nothing. The empty
    // continuation is enough because results arrive through changed.
    connect(m_model, &ScreenshotUploadModel::confirmationNeeded, this, [this] {
        if (confirm(m_model->pendingDeleteCount())) {
            m_model->confirmDeletes();
            QCoro::connect(m_model->upload(), this, [] {});
        }
    });
    connect(m_watch, &CredentialsWatch::changed, this, &ScreenshotUploadSheet::sync);
    connect(m_watch, &CredentialsWatch::dropDue, this, [this] {
        // The question names screenshots of the old account: it goes unanswered.
        if (m_question) m_question->reject();
        // Rejecting the question doesn't return from confirm() at once: its event loop ends after
        // this handler does. The model is therefore already cleared when confirm() returns false,
        // and its caller starts no upload.
        m_model->clear();
    });
    // The constructor doesn't load the apps itself; loading waits for the watch to say that it is
    // due.
    connect(m_watch, &CredentialsWatch::loadDue, this, [this] { QCoro::connect(m_model->loadApps(), this, [] {}); });
    sync();
}

// Escape, the window's close button and Cancel all end up here. Ignoring them during an upload
// keeps the sheet, and the model it owns, in place until the run has finished.
void ScreenshotUploadSheet::reject() {
    if (!m_model->isUploading()) QDialog::reject();
}

// The wording follows the order of the work: a full set is emptied first, otherwise the old
// screenshots go afterwards. Below capacity, a count of 1 gives "Delete 1 existing screenshot
// after uploading?", and 2 gives "screenshots".
QString ScreenshotUploadSheet::confirmationTitle(int count) {
    const QString plural = count == 1 ? QString() : QStringLiteral("s");
    if (count >= ScreenshotUploadModel::setCapacity)
        return QStringLiteral("Delete %1 existing screenshot%2 first?").arg(count).arg(plural);
    return QStringLiteral("Delete %1 existing screenshot%2 after uploading?").arg(count).arg(plural);
}

// Uses the same capacity test as the title and as the button in confirm(). The three have to
// change together, or the question would promise one order and its button another.
QString ScreenshotUploadSheet::confirmationText(int count, const QString &displayType) {
    if (count >= ScreenshotUploadModel::setCapacity)
        return QStringLiteral("The set is full, so every %1 screenshot for the selected locale on this version is permanently "
                              "removed before the new one is uploaded.")
            .arg(displayType);
    return QStringLiteral("Once the new screenshot is uploaded, every %1 screenshot that was there for the selected locale on "
                          "this version is permanently removed.")
        .arg(displayType);
}

void ScreenshotUploadSheet::build() {
    // Everything above the buttons scrolls when the screen is lower than the
    // sheet would be: Cancel and Upload stay in view.
    auto *outer = new QVBoxLayout(this);
    // No side margins here, so the scroll bar sits at the sheet's edge; the scrolled column and
    // the button row each bring their own 20.
    outer->setContentsMargins(0, 0, 0, 20);
    outer->setSpacing(0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("uploadSheetScroll"));
    // The content follows the viewport's width, so long lines wrap instead of running out of
    // sight, where no horizontal scroll bar could reach them.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(m_scroll);
    auto *column = new QVBoxLayout(content);
    // Kept for fitHeight, which needs the full height of the content and not the part the scroll
    // area shows.
    m_column = column;
    column->setContentsMargins(20, 20, 20, 14);
    column->setSpacing(14);
    m_scroll->setWidget(content);
    outer->addWidget(m_scroll, 1);
    auto *title = new QLabel(QStringLiteral("Upload to App Store Connect"), this);
    title->setFont(TextStyle::title2());
    column->addWidget(title);
    auto *help = plainLabel(this, TextStyle::callout());
    help->setText(QStringLiteral("Renders the current project at full preset resolution and uploads it as an app screenshot for "
                                 "the locale you pick. The screenshot is added to your version's gallery \u2014 Tolvaren deletes "
                                 "existing screenshots only when you turn on Replace existing screenshots."));
    TextStyle::makeSecondary(help);
    column->addWidget(help);

    // Shown in place of m_form, not along with it: sync makes exactly one of the two visible.
    m_noCredentials = plainLabel(this, TextStyle::body());
    m_noCredentials->setText(QStringLiteral("Add App Store Connect credentials in Settings first."));
    TextStyle::setForeground(m_noCredentials, TextStyle::warning(palette()));
    column->addWidget(m_noCredentials);

    m_form = new QWidget(this);
    auto *form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(14);
    auto *header = new QHBoxLayout;
    header->setSpacing(14);
    m_thumbnail = new QLabel(m_form);
    header->addWidget(m_thumbnail, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_preset = plainLabel(m_form, TextStyle::headline());
    m_size = plainLabel(m_form, TextStyle::caption());
    m_type = new QLabel(m_form);
    m_type->setFont(TextStyle::caption());
    // Rich text because sync puts the display type in bold tags; whatever is inserted into this
    // label is read as markup.
    m_type->setTextFormat(Qt::RichText);
    TextStyle::makeSecondary(m_size);
    TextStyle::makeSecondary(m_type);
    texts->addWidget(m_preset);
    texts->addWidget(m_size);
    texts->addWidget(m_type);
    texts->addStretch(1);
    header->addLayout(texts, 1);
    form->addLayout(header);
    form->addWidget(divider(m_form));

    // Adds a row to the form and returns it with its end still open, so the caller can append to
    // it: the App row takes the loading label before its stretch, the others just the stretch. The
    // fixed label width lines the pickers up.
    auto pickerRow = [&](const QString &name, QComboBox *picker) {
        auto *row = new QHBoxLayout;
        auto *label = new QLabel(name, m_form);
        label->setFixedWidth(70);
        row->addWidget(label);
        picker->setMinimumWidth(260);
        row->addWidget(picker);
        form->addLayout(row);
        return row;
    };
    // However many apps the account has, the app is chosen from the filterable list.
    m_app = new AppPickerComboBox(QStringLiteral("App"), m_form);
    m_version = new QComboBox(m_form);
    m_locale = new QComboBox(m_form);
    auto *appRow = pickerRow(QStringLiteral("App"), m_app);
    m_loading = new QLabel(QStringLiteral("Loading\u2026"), m_form);
    m_loading->setFont(TextStyle::caption());
    appRow->addWidget(m_loading);
    appRow->addStretch(1);
    pickerRow(QStringLiteral("Version"), m_version)->addStretch(1);
    pickerRow(QStringLiteral("Locale"), m_locale)->addStretch(1);
    // activated fires when the user picks a row, not when code sets the index, so refilling the
    // pickers in sync doesn't send a choice back to the model. What is passed on is the row's
    // data, an ID or a locale, and not its label.
    connect(m_app, &QComboBox::activated, this,
            [this] { QCoro::connect(m_model->chooseApp(m_app->currentData().toString()), this, [] {}); });
    connect(m_version, &QComboBox::activated, this,
            [this] { QCoro::connect(m_model->chooseVersion(m_version->currentData().toString()), this, [] {}); });
    connect(m_locale, &QComboBox::activated, this,
            [this] { QCoro::connect(m_model->chooseLocale(m_locale->currentData().toString()), this, [] {}); });
    form->addWidget(divider(m_form));

    m_textCut = StudioWidgets::warningLabel(ScreenshotCanvas::cutTextWarning(), m_form);
    form->addWidget(m_textCut);
    m_count = plainLabel(m_form, TextStyle::caption());
    TextStyle::makeSecondary(m_count);
    form->addWidget(m_count);
    m_replace = new QCheckBox(QStringLiteral("Replace existing screenshots"), m_form);
    // toggled also fires when code changes the tick, unlike activated on the pickers, so sync has
    // to block it.
    connect(m_replace, &QCheckBox::toggled, m_model, &ScreenshotUploadModel::setReplaceExisting);
    form->addWidget(m_replace);
    auto *replaceNote = plainLabel(m_form, TextStyle::caption());
    replaceNote->setText(QStringLiteral("Once the new screenshot is uploaded, deletes every screenshot that was already in "
                                        "this display type for the selected locale. A full set of %1 is emptied before "
                                        "uploading, to make room. Destructive \u2014 can't be undone.")
                             .arg(ScreenshotUploadModel::setCapacity));
    TextStyle::makeSecondary(replaceNote);
    form->addWidget(replaceNote);
    auto *states = plainLabel(m_form, TextStyle::caption());
    states->setText(QStringLiteral("Editable version states: Prepare for Submission, Rejected, Metadata Rejected, Developer "
                                   "Rejected, Waiting for Review."));
    TextStyle::makeSecondary(states);
    form->addWidget(states);
    column->addWidget(m_form);

    m_progress = plainLabel(this, TextStyle::body());
    TextStyle::setForeground(m_progress, TextStyle::accent(palette()));
    column->addWidget(m_progress);
    // The result quotes App Store Connect, whose words may hold runs without a place to wrap.
    m_status = new OutcomeText(QString(), this);
    m_status->setFont(TextStyle::body());
    column->addWidget(m_status);
    // An upload that succeeded but left old screenshots behind: said apart,
    // with a button that deletes only those.
    auto *cleanupRow = new QHBoxLayout;
    m_cleanup = new OutcomeText(QString(), this);
    m_cleanup->setFont(TextStyle::body());
    TextStyle::setForeground(m_cleanup, TextStyle::warning(palette()));
    cleanupRow->addWidget(m_cleanup, 1);
    m_retryCleanup = new QPushButton(QStringLiteral("Delete them now"), this);
    connect(m_retryCleanup, &QPushButton::clicked, this, [this] { QCoro::connect(m_model->retryCleanup(), this, [] {}); });
    cleanupRow->addWidget(m_retryCleanup, 0, Qt::AlignTop);
    column->addLayout(cleanupRow);
    column->addStretch(1);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(20, 6, 20, 0);
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(m_cancel, &QPushButton::clicked, this, &ScreenshotUploadSheet::reject);
    buttons->addWidget(m_cancel);
    m_upload = new QPushButton(SymbolIcon::icon(QStringLiteral("icloud.and.arrow.up.fill")), QStringLiteral("Upload screenshot"), this);
    // Return in the sheet starts the upload as a click would, as long as sync has left the button
    // enabled.
    m_upload->setDefault(true);
    connect(m_upload, &QPushButton::clicked, this, &ScreenshotUploadSheet::startUpload);
    buttons->addWidget(m_upload);
    // The button row must stay the second item of this layout: fitHeight reads its height through
    // itemAt(1).
    outer->addLayout(buttons);
}

// Asks the question and waits in a nested event loop, so the model and the watch can still send
// signals meanwhile. True comes back only for a click on the delete button; Cancel, Escape and a
// rejection from outside all count as no.
bool ScreenshotUploadSheet::confirm(int count) {
    const auto project = m_model->project();
    const QString type = project ? ScreenshotUploadModel::ascDisplayType(project->preset()) : QString();
    // The question leads; window managers may hide the window title.
    QMessageBox box(QMessageBox::Warning, confirmationTitle(count), confirmationTitle(count), QMessageBox::NoButton, this);
    m_question = &box;
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(confirmationText(count, type));
    // A button reads "&" as a mnemonic: doubled, the "&" shows as written.
    auto *go = box.addButton(count >= ScreenshotUploadModel::setCapacity ? QStringLiteral("Delete && upload")
                                                                         : QStringLiteral("Upload && delete"),
                             QMessageBox::DestructiveRole);
    box.addButton(QMessageBox::Cancel);
    box.exec();
    // The box lives on the stack. Clearing the pointer before returning keeps the dropDue handler
    // from reaching a box that is gone.
    m_question = nullptr;
    return box.clickedButton() == go;
}

// A question that can be foreseen is asked here, with the count already known. One that turns up
// during the run comes through confirmationNeeded, with the count of deletions then pending.
void ScreenshotUploadSheet::startUpload() {
    if (!m_model->canUpload()) return;
    if (m_model->needsConfirmation()) {
        if (!confirm(m_model->existingCount())) return;
        OutcomeLine::expect(this);   // the focus waits in the sheet for the upload's line
        m_model->confirmDeletes();
    }
    QCoro::connect(m_model->upload(), this, [] {});
}

// Scales the preset to 110 wide and keeps its proportions: 1290 × 2796 pixels gives 110 × 2796 /
// 1290 = 238.4, so 110 × 238. These are logical pixels; sync multiplies them by the screen's ratio
// to draw.
QSize ScreenshotUploadSheet::thumbnailSize(CanvasPreset preset) {
    const QSize pixels = pixelSize(preset);
    return {110, int(std::lround(110.0 * pixels.height() / pixels.width()))};
}

// Rewrites every widget from the model and the watch, whatever it was that changed, so it can run
// at any time after build(). Without a project, the thumbnail and the labels taken from it keep
// what they last showed.
void ScreenshotUploadSheet::sync() {
    // Saved credentials whose key the keyring is still reading show the form loading, not the notice.
    using State = CredentialsWatch::State;
    const State state = m_watch->state();
    m_noCredentials->setVisible(state == State::missing);
    m_form->setVisible(state != State::missing);
    const auto project = m_model->project();
    if (project) {
        const CanvasPreset preset = project->preset();
        const QSize pixels = pixelSize(preset);
        const QSize thumb = thumbnailSize(preset);
        // sync runs on every change, so the canvas is rendered again only if there is no picture
        // yet or the preset differs from the one noted on the label. The preset alone is compared:
        // other edits to the project don't redraw it.
        if (m_thumbnail->property("presetRaw").toString() != project->presetRaw || m_thumbnail->pixmap().isNull()) {
            // Drawn at the screen's pixels, so it stays sharp at any scale factor.
            const qreal ratio = m_thumbnail->devicePixelRatioF();
            // At a ratio of 2, a thumbnail of 110 × 238 is rendered at 220 × 476 with corners of
            // 16 pixels, then shown at 110 × 238 again through the pixel ratio set below.
            const QImage image = ScreenshotCanvas(*project).render((QSizeF(thumb) * ratio).toSize());
            QImage rounded(image.size(), QImage::Format_ARGB32_Premultiplied);
            rounded.fill(Qt::transparent);
            QPainter painter(&rounded);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath clip;
            clip.addRoundedRect(QRectF(rounded.rect()), 8 * ratio, 8 * ratio);
            painter.setClipPath(clip);
            painter.drawImage(0, 0, image);
            painter.end();
            // Set after painting: on an image that already had this ratio, the painter would take
            // the coordinates as logical ones and scale the drawing a second time.
            rounded.setDevicePixelRatio(ratio);
            m_thumbnail->setPixmap(QPixmap::fromImage(rounded));
            m_thumbnail->setFixedSize(thumb);   // the layout makes room for all of it
            m_thumbnail->setProperty("presetRaw", project->presetRaw);
        }
        m_preset->setText(rawValue(preset));
        m_size->setText(QStringLiteral("Renders at %1 \u00D7 %2 px").arg(pixels.width()).arg(pixels.height()));
        const QString type = ScreenshotUploadModel::ascDisplayType(preset);
        m_type->setText(QStringLiteral("Maps to ASC display type: <b>%1</b>").arg(type));
        const int count = m_model->existingCount();
        m_count->setVisible(count >= 1);
        m_count->setText(QStringLiteral("This locale already has %1 screenshot%2 for %3.")
                             .arg(count)
                             .arg(count == 1 ? QString() : QStringLiteral("s"))
                             .arg(type));
    }
    QList<std::pair<QString, QString>> apps, versions, locales;
    for (const auto &app : m_model->apps()) apps.append({app.name, app.id});
    for (const auto &version : m_model->versions()) versions.append({ScreenshotUploadModel::versionLabel(version), version.id});
    for (const auto &localization : m_model->localizations())
        locales.append({ScreenshotUploadModel::localeLabel(localization.locale), localization.locale});
    // Filled before the tooltips are set, because clearing the picker drops them along with its
    // rows.
    fillPicker(m_app, apps, m_model->selectedAppID());
    // The bundle ID is the row's tooltip, and the list's filter matches it too.
    for (const auto &app : m_model->apps()) m_app->setItemData(m_app->findData(app.id), app.bundleId, Qt::ToolTipRole);
    fillPicker(m_version, versions, m_model->selectedVersionID());
    fillPicker(m_locale, locales, m_model->selectedLocale());
    const bool uploading = m_model->isUploading();
    // The choices stay put while an upload runs, so it can't land somewhere else.
    m_app->setEnabled(!uploading);
    // Version and locale stay disabled until there is something to choose from.
    m_version->setEnabled(!versions.isEmpty() && !uploading);
    m_locale->setEnabled(!locales.isEmpty() && !uploading);
    m_loading->setVisible(state == State::reading || m_model->isLoading());
    {
        // Unblocked, setChecked would emit toggled and so call setReplaceExisting from within
        // sync.
        const QSignalBlocker blocker(m_replace);
        m_replace->setChecked(m_model->replaceExisting());
    }
    // With nothing there to replace, the box can't be changed, but it still shows the model's
    // setting.
    m_replace->setEnabled(m_model->existingCount() > 0);
    const auto locale = m_model->selectedLocale();
    // Whether the text is cut is asked for one locale, so there is no warning before a locale is
    // chosen.
    m_textCut->setVisible(locale && m_model->cutsText(*locale));

    m_progress->setVisible(m_model->progressText().has_value());
    m_progress->setText(m_model->progressText().value_or(QString()));
    // A keyring that can't be read takes over the status line: its error replaces the model's
    // message and is coloured as a failure, whatever kind the model reports.
    const bool unreadable = state == State::unreadable;
    const auto status = unreadable ? std::optional(m_watch->keyringError()) : m_model->statusMessage();
    // A new result is brought into view: the lines above it may fill the sheet.
    const bool news = isVisible() && status && (m_status->isHidden() || *status != m_status->text());
    m_status->setVisible(status.has_value());
    m_status->setText(status.value_or(QString()));
    switch (unreadable ? ScreenshotUploadModel::StatusKind::failure : m_model->statusKind()) {
    case ScreenshotUploadModel::StatusKind::failure: TextStyle::setForeground(m_status, TextStyle::failure(palette())); break;
    case ScreenshotUploadModel::StatusKind::success: TextStyle::setForeground(m_status, TextStyle::success(palette())); break;
    case ScreenshotUploadModel::StatusKind::neutral: TextStyle::makeSecondary(m_status); break;
    }
    m_cleanup->setVisible(m_model->cleanupMessage().has_value());
    m_cleanup->setText(m_model->cleanupMessage().value_or(QString()));
    // The button depends on there being left-overs to delete, not on the message beside it, so the
    // message can also stand alone.
    m_retryCleanup->setVisible(m_model->hasLeftOvers());
    m_retryCleanup->setEnabled(!uploading);
    // Matches reject(), which ignores the request while an upload runs.
    m_cancel->setEnabled(!uploading);
    // A run that only reads (and may ask) before it sends a write again says so.
    m_upload->setText(m_model->isReadingFirst() ? UnansweredWrite::readingLabel()
                      : uploading               ? QStringLiteral("Uploading\u2026")
                                                : QStringLiteral("Upload screenshot"));
    m_upload->setEnabled(m_model->canUpload());
    // Runs once every line has its text and visibility, since both count towards the height. The
    // reveal comes after it, because where the line lies depends on the new size.
    fitHeight();
    if (news) OutcomeLine::reveal(m_status, m_status, this);
}

// Fitted again on showing, as the first pass ran in the constructor, before the sheet had been
// placed on a screen.
void ScreenshotUploadSheet::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    fitHeight();
}

void ScreenshotUploadSheet::fitHeight() {
    // 620 high, or as high as the lines now shown need (a result, a cleanup
    // line), so nothing is squeezed over anything else; but no higher than
    // the screen and its window have room for, its frame included: the lines
    // above the buttons then scroll. Grown after it was placed, it moves up
    // as far as it takes to stay inside its window (SheetFit).
    m_column->activate();
    // Wrapped labels get taller as they get narrower, so the height is asked for at the sheet's
    // real width. The total includes the column's own margins.
    const int contentHeight = m_column->hasHeightForWidth() ? m_column->totalHeightForWidth(sheetWidth)
                                                            : m_column->totalSizeHint().height();
    const QMargins margins = layout()->contentsMargins();
    // With 700 of content, a button row of 38 and margins of 0 and 20, 758 is needed, which beats
    // 620. If SheetFit has room for 800 but the screen offers 768, the last limit is 768 - 60 =
    // 708, and the content scrolls.
    const int needed = contentHeight + layout()->itemAt(1)->sizeHint().height() + margins.top() + margins.bottom();
    int height = std::min(std::max(sheetHeight, needed), SheetFit::room(this).height());
    const QWidget *anchor = parentWidget() ? parentWidget()->window() : this;
    // The parent's window decides which screen counts, and the sheet itself does when it has no
    // parent. Without a screen, the limit from SheetFit stands alone.
    if (const QScreen *screen = anchor->screen()) height = std::min(height, screen->availableGeometry().height() - screenAllowance);
    setFixedSize(sheetWidth, height);
}
