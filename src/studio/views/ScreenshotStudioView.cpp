/*
 * Lets the user edit one screenshot project: a locale bar on top, a canvas preview in the middle
 * and a column of cards with export and upload beside it. Widgets call the model, and the model's
 * four change signals lead to sync(), which copies the state back and has syncLocales() rebuild
 * the chips when they differ. The widgets have to be built before the first sync(). Longer tasks,
 * such as adding a locale, translating and uploading, open as window-modal sheets, one at a time,
 * through presentSheet(). The view deletes an open sheet before its model goes away.
 */
#include "studio/views/ScreenshotStudioView.h"

#include "store/AppStoreLocale.h"
#include "platform/SafePath.h"
#include "store/ObjectStore.h"
#include "studio/views/CanvasPreview.h"
#include "studio/views/StudioSheets.h"
#include "studio/views/StudioWidgets.h"
#include "studio/views/ScreenshotUploadSheet.h"
#include "ui/FeatureHeader.h"
#include "ui/GlassCard.h"
#include "ui/ProjectPickerBar.h"
#include "ui/ShellRegistry.h"
#include "ui/StatusLine.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace {

using StudioWidgets::card;
using StudioWidgets::cardTitle;
using StudioWidgets::gradientIcon;
using StudioWidgets::setPlainText;
using StudioWidgets::wideButton;

// Maps the model's status to the line's look. Progress has no look of its own and is shown as
// neutral.
StatusLine::Kind lineKind(ScreenshotStudioModel::StatusKind kind) {
    switch (kind) {
    case ScreenshotStudioModel::StatusKind::success: return StatusLine::Kind::success;
    case ScreenshotStudioModel::StatusKind::failure: return StatusLine::Kind::failure;
    case ScreenshotStudioModel::StatusKind::progress: return StatusLine::Kind::neutral;
    }
    // Covers a value outside the listed cases, for which the switch falls through.
    return StatusLine::Kind::neutral;
}

}

// Uses the standard tools, while the other constructor lets the caller supply its own. The
// environment's store pointer must not be null.
ScreenshotStudioView::ScreenshotStudioView(const ScreenEnvironment &environment, QWidget *parent)
    : ScreenshotStudioView(*environment.store, ScreenshotStudioModel::Tools::standard(), parent) {}

// The store goes to the model and is also kept in m_store, because the translate and upload sheets
// are opened on the store and not on the model.
ScreenshotStudioView::ScreenshotStudioView(ObjectStore &store, ScreenshotStudioModel::Tools tools, QWidget *parent)
    : BackgroundGradient(parent), m_store(store), m_model(std::make_unique<ScreenshotStudioModel>(store, std::move(tools))) {
    setObjectName(QStringLiteral("screenshotStudio"));
    // Comes before the connections and screenShown(), since a signal from the model runs sync(),
    // which uses the widgets unchecked.
    build();
    connect(m_model.get(), &ScreenshotStudioModel::projectsChanged, this, &ScreenshotStudioView::sync);
    connect(m_model.get(), &ScreenshotStudioModel::activeLocaleChanged, this, &ScreenshotStudioView::sync);
    connect(m_model.get(), &ScreenshotStudioModel::busyChanged, this, &ScreenshotStudioView::sync);
    connect(m_model.get(), &ScreenshotStudioModel::statusChanged, this, &ScreenshotStudioView::sync);
    m_model->screenShown();
    // Fills the widgets for the first time, whether or not screenShown() sent a signal.
    sync();
}

// Both steps have to happen before the members are destroyed. Disconnecting keeps late model
// signals from reaching sync().
ScreenshotStudioView::~ScreenshotStudioView() {
    m_model->disconnect(this);
    // The locale sheet holds a reference to the model. Left to Qt, it would be deleted as a child
    // of this view, after the model member is gone. Deleting a null pointer does nothing, so
    // having no open sheet is fine.
    delete m_sheet;
}

// Tells the model about every showing, not just the first, so it can catch up with changes made
// while the view was hidden.
void ScreenshotStudioView::showEvent(QShowEvent *event) {
    BackgroundGradient::showEvent(event);
    m_model->screenShown();
}

// Builds the whole page once. m_work holds everything that needs a project and m_empty the
// invitation to create one; sync() switches between them by visibility, so no widget is recreated
// when the project changes.
void ScreenshotStudioView::build() {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);
    column->addWidget(new FeatureHeader(QStringLiteral("Screenshot Studio"),
                                        QStringLiteral("Drop a screenshot, frame it, headline it, export App Store-ready."),
                                        QStringLiteral("photo.on.rectangle.angled"), this));
    m_picker = new ProjectPickerBar(QStringLiteral("Project"), this);
    column->addWidget(m_picker);
    StudioWidgets::connectProjectBar(m_picker, m_model.get());

    // Has to exist before buildLocaleBar(), which uses it as the parent of the bar.
    m_work = new QWidget(this);
    auto *workColumn = new QVBoxLayout(m_work);
    workColumn->setContentsMargins(0, 0, 0, 0);
    workColumn->setSpacing(14);
    workColumn->addWidget(buildLocaleBar());
    auto *row = new QHBoxLayout;
    row->setSpacing(16);
    m_preview = new CanvasPreview(m_work);
    // Receives a decoded image, not a file path, and returns the model's answer to the preview.
    m_preview->setDropHandler([this](const QImage &image) { return m_model->setScreenshot(image); });
    row->addWidget(m_preview, 1);

    auto *scroll = new QScrollArea(m_work);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // 320 for the cards and 14 for the vertical scroll bar. The same 14 is the editor's right
    // margin below, so the two numbers have to change together.
    scroll->setFixedWidth(320 + 14);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *editor = new QWidget(scroll);
    editor->setAutoFillBackground(false);
    auto *editorColumn = new QVBoxLayout(editor);
    editorColumn->setContentsMargins(0, 0, 14, 0);
    editorColumn->setSpacing(14);
    editorColumn->addWidget(buildSourceCard());
    editorColumn->addWidget(buildCanvasCard());
    editorColumn->addWidget(buildBackgroundCard());
    editorColumn->addWidget(buildCopyCard());
    m_export = wideButton(QStringLiteral("square.and.arrow.up"), QStringLiteral("Export PNG"), editor);
    m_export->setDefault(true);
    connect(m_export, &QPushButton::clicked, this, &ScreenshotStudioView::exportPNG);
    editorColumn->addWidget(m_export);
    m_upload = wideButton(QStringLiteral("icloud.and.arrow.up.fill"), QStringLiteral("Upload to App Store Connect"), editor);
    connect(m_upload, &QPushButton::clicked, this, &ScreenshotStudioView::showUpload);
    editorColumn->addWidget(m_upload);
    m_status = new StatusLine(editor);
    editorColumn->addWidget(m_status);
    editorColumn->addStretch(1);
    scroll->setWidget(editor);
    row->addWidget(scroll);
    workColumn->addLayout(row, 1);
    column->addWidget(m_work, 1);

    m_empty = buildEmptyState();
    column->addWidget(m_empty);
    column->addStretch(0);
}

// Creates the bar with an empty row for the chips. syncLocales() fills that row and also decides
// whether Translate is enabled.
QWidget *ScreenshotStudioView::buildLocaleBar() {
    auto *bar = new GlassCard(14, m_work);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    bar->contentLayout()->addLayout(row);
    auto *title = new QLabel(QStringLiteral("Locales"), bar);
    QFont font = TextStyle::subheadline();
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    auto *globe = new QLabel(bar);
    globe->setPixmap(SymbolIcon::icon(QStringLiteral("globe")).pixmap(16, 16));
    row->addWidget(globe);
    row->addWidget(title);
    auto *chipScroll = new QScrollArea(bar);
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setWidgetResizable(true);
    // Both scroll bars are off because the area is only 38 high, and a bar would cover part of the
    // chips.
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->viewport()->setAutoFillBackground(false);
    chipScroll->setFixedHeight(38);
    auto *chips = new QWidget(chipScroll);
    // m_chips is the layout inside the scrolled widget, so a chip added to it becomes a child of
    // that widget.
    m_chips = new QHBoxLayout(chips);
    m_chips->setContentsMargins(0, 0, 0, 0);
    m_chips->setSpacing(6);
    chipScroll->setWidget(chips);
    chips->setAutoFillBackground(false);   // setWidget turns it on: the card shows through behind the chips
    row->addWidget(chipScroll, 1);
    auto *add = new QPushButton(SymbolIcon::icon(QStringLiteral("plus")), QStringLiteral("Add locale"), bar);
    connect(add, &QPushButton::clicked, this, &ScreenshotStudioView::showAddLocale);
    row->addWidget(add);
    m_translate = new QPushButton(SymbolIcon::icon(QStringLiteral("sparkles")), QStringLiteral("Translate with AI"), bar);
    m_translate->setDefault(true);
    connect(m_translate, &QPushButton::clicked, this, &ScreenshotStudioView::showTranslate);
    row->addWidget(m_translate);
    m_localeBar = bar;
    return bar;
}

GlassCard *ScreenshotStudioView::buildSourceCard() {
    auto *glass = card(this);
    auto *column = glass->contentLayout();
    column->addWidget(cardTitle(QStringLiteral("Source"), glass));
    // The canvas says the image is missing; this line, readable at any preview size, says which file and where.
    m_missingScreenshot = new StatusLine(glass);
    column->addWidget(m_missingScreenshot);
    m_choose = wideButton(QStringLiteral("square.and.arrow.down"), QStringLiteral("Choose screenshot\u2026"), glass);
    m_choose->setMinimumHeight(36);
    connect(m_choose, &QPushButton::clicked, this, &ScreenshotStudioView::chooseScreenshot);
    column->addWidget(m_choose);
    // Groups the three actions that need a screenshot, so sync() can show or hide them with one
    // call.
    m_sourceActions = new QWidget(glass);
    auto *actions = new QVBoxLayout(m_sourceActions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(12);
    m_removeBackground = wideButton(QStringLiteral("person.crop.rectangle"), QStringLiteral("Remove background"), glass);
    // removeBackground() returns a task that may finish later. The callback is empty because
    // nothing is needed from the result: the button's text and state follow isProcessing() when
    // the model's signals run sync().
    connect(m_removeBackground, &QPushButton::clicked, this, [this] { QCoro::connect(m_model->removeBackground(), this, [] {}); });
    actions->addWidget(m_removeBackground);
    auto *extract = wideButton(QStringLiteral("eyedropper.halffull"), QStringLiteral("Extract palette from screenshot"), glass);
    connect(extract, &QPushButton::clicked, m_model.get(), &ScreenshotStudioModel::extractPalette);
    actions->addWidget(extract);
    auto *remove = wideButton(QStringLiteral("trash"), QStringLiteral("Remove screenshot"), glass);
    connect(remove, &QPushButton::clicked, m_model.get(), &ScreenshotStudioModel::removeScreenshot);
    actions->addWidget(remove);
    column->addWidget(m_sourceActions);
    auto *hint = new QLabel(QStringLiteral("Or drag any image onto the canvas."), glass);
    hint->setFont(TextStyle::caption());
    TextStyle::makeSecondary(hint);
    column->addWidget(hint);
    return glass;
}

GlassCard *ScreenshotStudioView::buildCanvasCard() {
    auto *glass = card(this);
    auto *column = glass->contentLayout();
    column->addWidget(cardTitle(QStringLiteral("Canvas"), glass));
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Size"), glass));
    m_size = new QComboBox(glass);
    // Stores the enum value with each row. The handler reads it back from there and sync() looks
    // it up with findData(), so the order of rows is free to change.
    for (const auto preset : allCases<CanvasPreset>()) m_size->addItem(rawValue(preset), int(preset));
    // activated reports user choices only, so the setCurrentIndex() in sync() doesn't write the
    // preset back.
    connect(m_size, &QComboBox::activated, this,
            [this](int index) { m_model->setPreset(CanvasPreset(m_size->itemData(index).toInt())); });
    row->addWidget(m_size, 1);
    column->addLayout(row);
    m_frame = new QCheckBox(QStringLiteral("Device frame"), glass);
    // clicked carries the new checked state straight to the model. It isn't sent by setChecked(),
    // so sync() can set the box without causing another edit.
    connect(m_frame, &QCheckBox::clicked, m_model.get(), &ScreenshotStudioModel::setDeviceFrame);
    column->addWidget(m_frame);
    return glass;
}

// Offers the ready-made palettes, a row for the palette taken from the screenshot, and background
// art. The custom row and the Reset button are shown only while the project uses its custom
// palette.
GlassCard *ScreenshotStudioView::buildBackgroundCard() {
    auto *glass = card(this);
    auto *column = glass->contentLayout();
    auto *header = new QHBoxLayout;
    header->addWidget(cardTitle(QStringLiteral("Background"), glass));
    header->addStretch(1);
    m_reset = new QPushButton(QStringLiteral("Reset"), glass);
    m_reset->setFlat(true);
    m_reset->setFont(TextStyle::caption());
    connect(m_reset, &QPushButton::clicked, m_model.get(), &ScreenshotStudioModel::resetCustomPalette);
    header->addWidget(m_reset);
    column->addLayout(header);

    auto *grid = new QGridLayout;
    grid->setSpacing(8);
    int index = 0;
    for (const auto &palette : BackgroundPalette::all()) {
        // The size 56 by 48 is repeated in sync(), where the swatches are repainted; the two
        // places have to agree.
        auto *swatch = StudioWidgets::paletteSwatch(palette, 56, 48, glass);
        // The handler keeps its own copy of the id, as the loop variable is gone by the time of a
        // click.
        const QString id = palette.id;
        connect(swatch, &QPushButton::clicked, this, [this, id] { m_model->choosePalette(id); });
        // Four to a row: index 6 goes to row 1, column 2.
        grid->addWidget(swatch, index / 4, index % 4);
        // Kept in the order of BackgroundPalette::all(), which sync() uses to pair each swatch
        // with its palette.
        m_swatches.append(swatch);
        ++index;
    }
    column->addLayout(grid);

    m_customRow = new QWidget(glass);
    auto *custom = new QHBoxLayout(m_customRow);
    custom->setContentsMargins(0, 0, 0, 0);
    custom->setSpacing(8);
    m_customBar = new QLabel(m_customRow);
    custom->addWidget(m_customBar);
    auto *customText = new QLabel(QStringLiteral("Custom palette from screenshot"), m_customRow);
    customText->setFont(TextStyle::caption());
    TextStyle::makeSecondary(customText);
    custom->addWidget(customText, 1);
    column->addWidget(m_customRow);

    auto *divider = new QFrame(glass);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);

    // No image generator runs on this computer: the button stays off and says
    // why; art can still be imported from a file.
    m_art = StudioWidgets::imageGenerationButton(QStringLiteral("sparkles"), QStringLiteral("Generate background art"), glass);
    column->addWidget(m_art);
    auto *import = wideButton(QStringLiteral("photo"), QStringLiteral("Import background art\u2026"), glass);
    connect(import, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Import background art"), QString(),
                                                          QStringLiteral("Images (*.png *.jpg *.jpeg *.heic *.tif *.tiff *.webp *.bmp)"));
        // The path is empty when the dialog was cancelled, and the present art then stays.
        if (!path.isEmpty()) m_model->importBackgroundArt(path);
    });
    column->addWidget(import);
    m_removeArt = wideButton(QStringLiteral("trash"), QStringLiteral("Remove background art"), glass);
    connect(m_removeArt, &QPushButton::clicked, m_model.get(), &ScreenshotStudioModel::removeBackgroundArt);
    column->addWidget(m_removeArt);
    column->addWidget(StudioWidgets::imageGenerationWarning(glass));
    return glass;
}

// The text fields show the model's headline and subheadline instead of reading the project
// directly, and sync() also runs when the active locale changes, so the fields are refilled on a
// switch of locale.
GlassCard *ScreenshotStudioView::buildCopyCard() {
    auto *glass = card(this);
    auto *column = glass->contentLayout();
    auto *header = new QHBoxLayout;
    header->addWidget(cardTitle(QStringLiteral("Copy"), glass));
    header->addStretch(1);
    m_suggest = new QPushButton(SymbolIcon::icon(QStringLiteral("wand.and.stars")), QStringLiteral("Suggest from screenshot"), glass);
    m_suggest->setToolTip(QStringLiteral("OCR the source screenshot, then ask the on-device model for a headline"));
    // Runs as a task like the background removal. While it is under way, sync() disables the
    // button through isSuggestingHeadline().
    connect(m_suggest, &QPushButton::clicked, this, [this] { QCoro::connect(m_model->suggestHeadline(), this, [] {}); });
    header->addWidget(m_suggest);
    column->addLayout(header);

    // Makes a field of fixed height, so a longer text scrolls inside it instead of pushing the
    // cards down.
    auto field = [&](const QString &placeholder, int lines) {
        auto *edit = new QPlainTextEdit(glass);
        edit->setPlaceholderText(placeholder);
        // Tab moves on to the next control, so a tab character can't be typed into a headline.
        edit->setTabChangesFocus(true);
        const int line = edit->fontMetrics().lineSpacing();
        // With a line spacing of 17, three lines give 17 * 3 + 14 = 65 pixels; the 14 leaves room
        // around the text.
        edit->setFixedHeight(line * lines + 14);
        return edit;
    };
    m_headline = field(QStringLiteral("Headline"), 3);
    m_subheadline = field(QStringLiteral("Subheadline"), 3);
    // The comparison ends the circle: text that sync() has just put into the field equals the
    // model's and isn't stored again. Without it, each refresh could count as an edit.
    connect(m_headline, &QPlainTextEdit::textChanged, this, [this] {
        if (m_headline->toPlainText() != m_model->headline()) m_model->setHeadline(m_headline->toPlainText());
    });
    connect(m_subheadline, &QPlainTextEdit::textChanged, this, [this] {
        if (m_subheadline->toPlainText() != m_model->subheadline()) m_model->setSubheadline(m_subheadline->toPlainText());
    });
    column->addWidget(m_headline);
    column->addWidget(m_subheadline);
    // Created once and shown by sync() only while the canvas reports that it cuts the text.
    m_textCut = StudioWidgets::warningLabel(ScreenshotCanvas::cutTextWarning(), glass);
    column->addWidget(m_textCut);

    auto *positionRow = new QHBoxLayout;
    positionRow->addWidget(new QLabel(QStringLiteral("Position"), glass));
    m_position = new QButtonGroup(glass);
    for (const auto position : allCases<HeadlinePosition>()) {
        QString label = rawValue(position);
        // Shows the raw value with a capital first letter, so it must not be empty.
        label[0] = label[0].toUpper();
        auto *segment = new QPushButton(label, glass);
        segment->setCheckable(true);
        // The id is the enum value: the click handler casts it back, and sync() uses it to find
        // the segment to check.
        m_position->addButton(segment, int(position));
        positionRow->addWidget(segment);
    }
    connect(m_position, &QButtonGroup::idClicked, this,
            [this](int id) { m_model->setHeadlinePosition(HeadlinePosition(id)); });
    column->addLayout(positionRow);

    // Sets m_colour through the pointer, so it has to run before the connect on the next line.
    column->addLayout(StudioWidgets::colourRow(&m_colour, glass));
    connect(m_colour, &QPushButton::clicked, this, [this] {
        const auto project = m_model->selectedProject();
        if (!project) return;
        const QColor chosen = QColorDialog::getColor(project->textColor().toQColor(), this, QStringLiteral("Text color"));
        // A cancelled color dialog returns an invalid color, and the text keeps the one it has.
        if (chosen.isValid()) m_model->setTextColor(chosen);
    });
    return glass;
}

QWidget *ScreenshotStudioView::buildEmptyState() {
    QPushButton *create = nullptr;
    // The button comes back through the pointer, so it can be connected only after this call.
    auto *glass = StudioWidgets::emptyState(QStringLiteral("photo.stack"), QStringLiteral("No screenshot projects yet"), &create, this);
    connect(create, &QPushButton::clicked, m_model.get(), &ScreenshotStudioModel::createProject);
    return glass;
}

// Brings every widget in line with the model. It runs for each of the connected signals, whatever
// the change was, so it must stay free of edits to the model.
void ScreenshotStudioView::sync() {
    m_picker->setProjects(m_model->projects());
    const auto project = m_model->selectedProject();
    m_picker->setSelectedID(project ? std::optional(project->id) : std::nullopt);
    m_work->setVisible(project.has_value());
    m_empty->setVisible(!project.has_value());
    if (const auto message = m_model->statusMessage())
        m_status->setStatus(*message, lineKind(m_model->statusKind()));
    else
        m_status->clear();
    // Everything below needs a project. The editor keeps its last values when there is none, which
    // doesn't show because m_work is hidden.
    if (!project) return;

    syncLocales();
    const auto canvas = m_model->previewCanvas();
    m_textCut->setVisible(canvas && canvas->cutsText());
    m_preview->setCanvas(canvas, pixelSize(project->preset()));

    // False also when the project names an image file that isn't there. The warning below then
    // appears, and the actions that need pixels stay hidden.
    const bool hasScreenshot = canvas && canvas->screenshot().has_value();
    m_choose->setText(hasScreenshot ? QStringLiteral("Replace screenshot") : QStringLiteral("Choose screenshot\u2026"));
    m_sourceActions->setVisible(hasScreenshot);
    if (!hasScreenshot && project->screenshotData.isMissing())
        m_missingScreenshot->setStatus(project->screenshotData.missingText(), StatusLine::Kind::warning);
    else m_missingScreenshot->clear();
    m_removeBackground->setText(m_model->isProcessing() ? QStringLiteral("Removing\u2026") : QStringLiteral("Remove background"));
    // Keeps a second removal from being started while the first is running.
    m_removeBackground->setEnabled(!m_model->isProcessing());

    m_size->setCurrentIndex(m_size->findData(int(project->preset())));
    m_frame->setChecked(project->deviceFrame);

    m_reset->setVisible(project->useCustomPalette);
    m_customRow->setVisible(project->useCustomPalette);
    const QColor accent = TextStyle::accent(palette());
    for (int i = 0; i < m_swatches.size(); ++i) {
        const auto &palette = BackgroundPalette::all().at(i);
        // With a custom palette in use no swatch is marked, even if the project's stored palette
        // matches one of them.
        const bool chosen = !project->useCustomPalette && project->palette() == palette;
        StudioWidgets::paintSwatch(m_swatches.at(i), palette, 56, 48, chosen ? accent : QColor());
    }
    if (project->useCustomPalette)
        m_customBar->setPixmap(gradientIcon(project->topColor().toQColor(), project->bottomColor().toQColor(), QSize(120, 30), 8, {})
                                   .pixmap(120, 30));
    const bool hasArt = bool(project->backgroundImageData);
    m_art->setText(hasArt ? QStringLiteral("Regenerate background art") : QStringLiteral("Generate background art"));
    m_removeArt->setVisible(hasArt);

    m_suggest->setVisible(hasScreenshot);
    m_suggest->setEnabled(!m_model->isSuggestingHeadline());
    m_suggest->setText(m_model->isSuggestingHeadline() ? QStringLiteral("Suggesting\u2026") : QStringLiteral("Suggest from screenshot"));
    setPlainText(m_headline, m_model->headline());
    setPlainText(m_subheadline, m_model->subheadline());
    // Checking one segment unchecks the others, as a button group is exclusive by default.
    // idClicked isn't sent for setChecked(), so the position is not written back.
    if (auto *segment = m_position->button(int(project->headlinePosition()))) segment->setChecked(true);
    StudioWidgets::paintColourButton(m_colour, project->textColor().toQColor());

    m_export->setEnabled(!m_model->isExporting());
    m_export->setText(m_model->isExporting() ? QStringLiteral("Exporting\u2026") : QStringLiteral("Export PNG"));
    // Uploading needs a screenshot, while exporting is held back only by an export already under
    // way.
    m_upload->setEnabled(hasScreenshot);
}

// Rebuilds the chips from scratch, but only when a list of strings describing them has changed.
// That avoids flicker and lost focus while the user types a headline, when sync() may run again
// and again.
void ScreenshotStudioView::syncLocales() {
    const auto project = m_model->selectedProject();
    const auto entries = project ? m_model->localeEntries() : QList<ScreenshotLocaleEntry>();
    // The chips change only with the project, its locales or the active one: an edit of a text keeps them.
    QStringList shown;
    // For a project with primary locale en-US, one added de-DE and de-DE active, the list holds
    // the project id, "en-US", "de-DE", the entry's id and "de-DE". Choosing en-US changes the
    // third string, so the chips are rebuilt; editing a headline changes none of the five.
    // Anything new that a chip displays has to be added to this list.
    if (project) shown << project->id.toString() << project->primaryLocale << m_model->resolvedActiveCode();
    for (const auto &entry : entries) shown << entry.id.toString() << entry.locale;
    // The count makes sure that an empty row is never taken for an up-to-date one.
    if (shown == m_shownChips && m_chips->count() > 0) return;
    m_shownChips = shown;
    // Rebuilt from a click inside them: the old rows go once that click is over.
    while (auto *item = m_chips->takeAt(0)) {
        if (auto *widget = item->widget()) {
            // Hidden right away, because deleteLater() leaves the old chip alive until control
            // returns to the event loop and it would show among the new ones.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt() hands the item over to the caller, and deleting it does not delete the widget.
        // The stretch at the end has no widget, so for it this is all there is to do.
        delete item;
    }
    if (!project) return;
    const QString active = m_model->resolvedActiveCode();
    // Makes one chip. An empty entryID marks the primary locale, which gets the word "primary" and
    // no remove button; the other locales pass their entry's id, which is what removal works by.
    auto addChip = [&](const QString &code, std::optional<PersistentId> entryID) {
        // Created without a parent; adding it to m_chips at the end gives it one, and with that an
        // owner.
        auto *chip = new QWidget;
        auto *row = new QHBoxLayout(chip);
        row->setContentsMargins(10, 2, 6, 2);
        row->setSpacing(4);
        QString label = flagEmoji(code) + u' ' + code;
        if (!entryID) label += QStringLiteral("  primary");
        auto *main = new QToolButton(chip);
        main->setText(label);
        main->setCheckable(true);
        main->setChecked(code == active);
        main->setAutoRaise(true);
        main->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // The code is captured by value, because the reference passed in doesn't outlive this
        // method. The same goes for the id below.
        connect(main, &QToolButton::clicked, this, [this, code] { m_model->setActiveLocale(code); });
        row->addWidget(main);
        if (entryID) {
            auto *remove = new QToolButton(chip);
            remove->setIcon(SymbolIcon::icon(QStringLiteral("xmark.circle.fill")));
            remove->setAutoRaise(true);
            remove->setToolTip(QStringLiteral("Remove ") + code);
            const PersistentId id = *entryID;
            connect(remove, &QToolButton::clicked, this, [this, id] { m_model->removeLocale(id); });
            row->addWidget(remove);
        }
        const QColor accent = TextStyle::accent(palette());
        // The style sheet selects by this name, so the background and border apply to the chip
        // itself and not to the buttons inside it.
        chip->setObjectName(QStringLiteral("localeChip"));
        // The active chip gets the accent at an alpha of 46 out of 255, about 18 percent, with a
        // solid accent border. The others get a fainter grey and no border.
        chip->setStyleSheet(code == active ? QStringLiteral("#localeChip { background: rgba(%1,%2,%3,46); border: 1.5px solid %4; border-radius: 14px; }")
                                                 .arg(accent.red()).arg(accent.green()).arg(accent.blue()).arg(accent.name())
                                           : QStringLiteral("#localeChip { background: rgba(128,128,128,20); border-radius: 14px; }"));
        // Asks Qt to paint the style sheet's background on this plain container widget.
        chip->setAttribute(Qt::WA_StyledBackground);
        m_chips->addWidget(chip);
    };
    addChip(project->primaryLocale, std::nullopt);
    for (const auto &entry : entries) addChip(entry.locale, entry.id);
    // Takes the spare width, so the chips stay together at the left.
    m_chips->addStretch(1);
    // Translating needs at least one locale besides the primary one. Setting this after the early
    // return is enough, because the entries are part of the compared list.
    m_translate->setEnabled(!entries.isEmpty());
}

// The model gets the path and does the loading. A cancelled dialog gives an empty path and changes
// nothing.
void ScreenshotStudioView::chooseScreenshot() {
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Choose screenshot"),
                                                      QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                                                      QStringLiteral("Images (*.png *.jpg *.jpeg *.heic *.tif *.tiff *.webp *.bmp);;All files (*)"));
    if (!path.isEmpty()) m_model->setScreenshotFromFile(path);
}

void ScreenshotStudioView::exportPNG() {
    const auto project = m_model->selectedProject();
    // The dialog below runs its own event loop, so this method could be entered again while it is
    // open. The flag set on the next line makes such a call return here.
    if (!project || m_model->isExporting()) return;
    m_model->setExporting(true);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // The path is asked for first, and the model exports only once there is one.
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export PNG"),
                                                      folder + u'/' + SafePath::component(ScreenshotStudioModel::exportFileName(*project)),
                                                      QStringLiteral("PNG image (*.png)"));
    if (!path.isEmpty()) m_model->exportPNG(path);
    // Also reached when the dialog was cancelled, so the button doesn't stay on "Exporting…".
    m_model->setExporting(false);
}

// Takes over a sheet made with new and shows it without blocking: show() returns at once, and the
// sheet lives on after this method.
void ScreenshotStudioView::presentSheet(QDialog *sheet) {
    // Only one sheet is open at a time. As sheets delete themselves on close, m_sheet has to read
    // as null by then, or this would delete the same sheet twice.
    delete m_sheet;
    m_sheet = sheet;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Blocks the window the sheet belongs to, so the project can't be edited beneath it, while
    // other windows stay usable.
    sheet->setWindowModality(Qt::WindowModal);
    sheet->show();
}

// This sheet works on the view's own model, so it must not outlive it; the destructor sees to
// that.
void ScreenshotStudioView::showAddLocale() {
    if (!m_model->selectedProject()) return;
    presentSheet(new AddScreenshotLocaleSheet(*m_model, this));
}

// Passes the store and the project's id, so the sheet stays with this project even if the
// selection in the model changes later.
void ScreenshotStudioView::showTranslate() {
    const auto project = m_model->selectedProject();
    if (!project) return;
    presentSheet(new TranslateScreenshotHeadlinesSheet(m_store, project->id, this));
}

// Tied to the project by id like the translate sheet. The button is off without a screenshot, but
// the project is checked here too, because the id is read from it.
void ScreenshotStudioView::showUpload() {
    const auto project = m_model->selectedProject();
    if (!project) return;
    presentSheet(new ScreenshotUploadSheet(m_store, project->id, this));
}
