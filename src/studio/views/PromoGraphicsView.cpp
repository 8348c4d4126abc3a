/*
 * Shows the selected promo project as a preview beside a scrolling column of editor cards, and
 * turns the user's edits into calls on the model. Data runs in a circle: a widget handler calls a
 * model setter, and when the model signals a change, sync() copies its state back into the
 * widgets. Handlers must not echo what sync() writes, so they compare texts first or listen to
 * signals Qt sends only for user actions. The widgets must exist before the first sync(), which
 * uses them without null checks. Import and export get their path from two replaceable choosers
 * and leave the file work to the model.
 */
#include "studio/views/PromoGraphicsView.h"

#include "store/ObjectStore.h"
#include "studio/views/CanvasPreview.h"
#include "studio/views/StudioWidgets.h"
#include "ui/FeatureHeader.h"
#include "ui/GlassCard.h"
#include "ui/ProjectPickerBar.h"
#include "ui/ShellRegistry.h"
#include "ui/StatusLine.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QVBoxLayout>

using namespace StudioWidgets;

namespace {

// Width left for the cards. The scroll area around them is made 14 wider, so change the width here
// and not there.
constexpr int editorWidth = 340;
constexpr int cardPadding = 20;      // GlassCard's content margins
// Serves as the minimum in the column count and as the width swatches are created and repainted
// at, so these uses have to share one value.
constexpr int swatchMinWidth = 56;
constexpr int swatchSpacing = 8;
constexpr int swatchHeight = 44;

QString picturesFolder() { return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation); }

// Builds the line under the preset box: a preset of 1200 by 630 pixels would read "1200 × 630 px".
QString pixelSizeText(PromoPreset preset) {
    const QSize size = pixelSize(preset);
    return QString::number(size.width()) + QStringLiteral(" × ") + QString::number(size.height()) + QStringLiteral(" px");
}

// Wraps by default, because the hints are longer than a card is wide. The pixel size line turns
// wrapping off again.
QLabel *caption(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setFont(TextStyle::caption());
    label->setWordWrap(true);
    TextStyle::makeSecondary(label);
    return label;
}

}

// Dereferences the environment's store at once, so that pointer must not be null.
PromoGraphicsView::PromoGraphicsView(const ScreenEnvironment &environment, QWidget *parent)
    : PromoGraphicsView(*environment.store, parent) {}

// The order matters: build() creates the widgets, then the signals are connected, then a project
// is selected. The closing sync() fills the widgets even if ensureSelection() had nothing to
// change and sent no signal.
PromoGraphicsView::PromoGraphicsView(ObjectStore &store, QWidget *parent)
    : BackgroundGradient(parent), m_model(std::make_unique<PromoGraphicsModel>(store)) {
    setObjectName(QStringLiteral("promoGraphics"));
    m_chooseSave = [this](const QString &suggested) {
        // A name typed without an extension still gets ".png" (and the
        // overwrite question is asked about that name).
        QFileDialog dialog(this, QStringLiteral("Export PNG"));
        // QFileDialog opens files unless told otherwise. Save mode is also what makes it ask
        // before overwriting.
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilter(QStringLiteral("PNG image (*.png)"));
        dialog.setDefaultSuffix(QStringLiteral("png"));
        // Splits the suggestion for the dialog: "/pics/promo.png" opens the folder "/pics" with
        // "promo.png" filled in as the name.
        dialog.setDirectory(QFileInfo(suggested).absolutePath());
        dialog.selectFile(QFileInfo(suggested).fileName());
        // Cancelling and an empty selection both give an empty string, which exportPNG() takes as
        // "don't save".
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
        return dialog.selectedFiles().first();
    };
    m_chooseOpen = [this](const QString &folder) {
        return QFileDialog::getOpenFileName(this, QStringLiteral("Import image"), folder,
                                            QStringLiteral("Images (*.png *.jpg *.jpeg *.heic *.heif *.tif *.tiff *.webp *.bmp *.gif);;All files (*)"));
    };
    build();
    connect(m_model.get(), &PromoGraphicsModel::projectsChanged, this, &PromoGraphicsView::sync);
    connect(m_model.get(), &PromoGraphicsModel::busyChanged, this, &PromoGraphicsView::sync);
    connect(m_model.get(), &PromoGraphicsModel::statusChanged, this, &PromoGraphicsView::sync);
    m_model->ensureSelection();
    sync();
}

// The model is a member and dies before the QWidget base does. Cutting its connections to this
// view first means that no signal sent while it is torn down can run sync() on a half-destroyed
// view.
PromoGraphicsView::~PromoGraphicsView() { m_model->disconnect(this); }

// Checks the selection each time the view is shown, since the projects may have changed while it
// was hidden.
void PromoGraphicsView::showEvent(QShowEvent *event) {
    BackgroundGradient::showEvent(event);
    m_model->ensureSelection();
}

// Puts the work area and the empty state into the same column. Both are created here once, and
// sync() then shows one and hides the other, so the editor widgets survive when the last project
// goes.
void PromoGraphicsView::build() {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);
    column->addWidget(new FeatureHeader(
        QStringLiteral("Promo Graphics"),
        QStringLiteral("Import hero art, compose it with your headline, export press-ready."),
        QStringLiteral("rectangle.3.group.fill"), this));
    m_picker = new ProjectPickerBar(QStringLiteral("Promo"), this);
    column->addWidget(m_picker);
    connectProjectBar(m_picker, m_model.get());
    m_work = buildWorkArea();
    column->addWidget(m_work, 1);
    m_empty = buildEmptyState();
    column->addWidget(m_empty);
    column->addStretch(0);
}

// Lays out the preview, which takes the spare width, beside a fixed-width scroll area holding the
// cards, the export button and the status line. The cards become children of the editor widget
// when its layout takes them.
QWidget *PromoGraphicsView::buildWorkArea() {
    auto *work = new QWidget(this);
    auto *row = new QHBoxLayout(work);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    m_preview = new CanvasPreview(work);
    // The handler passes the model's answer on to the preview, so the model decides whether a drop
    // is taken.
    m_preview->setUrlDropHandler([this](const QList<QUrl> &urls) { return m_model->acceptDrop(urls); });
    row->addWidget(m_preview, 1);

    auto *scroll = new QScrollArea(work);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Room for the vertical scroll bar, used twice: the area is 340 + 14 = 354 wide, and the
    // editor's right margin of 14 brings the cards back to 340.
    const int scrollBar = 14;
    scroll->setFixedWidth(editorWidth + scrollBar);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *editor = new QWidget(scroll);
    editor->setAutoFillBackground(false);
    auto *editorColumn = new QVBoxLayout(editor);
    editorColumn->setContentsMargins(0, 0, scrollBar, 0);
    editorColumn->setSpacing(14);
    editorColumn->addWidget(buildArtworkCard());
    editorColumn->addWidget(buildCanvasCard());
    editorColumn->addWidget(buildBackgroundCard());
    editorColumn->addWidget(buildHeadlineCard());
    m_export = wideButton(QStringLiteral("square.and.arrow.up"), QStringLiteral("Export PNG"), editor);
    m_export->setMinimumHeight(36);
    m_export->setDefault(true);
    connect(m_export, &QPushButton::clicked, this, &PromoGraphicsView::exportPNG);
    editorColumn->addWidget(m_export);
    m_status = new StatusLine(editor);
    editorColumn->addWidget(m_status);
    editorColumn->addStretch(1);
    scroll->setWidget(editor);
    row->addWidget(scroll);
    return work;
}

GlassCard *PromoGraphicsView::buildArtworkCard() {
    auto *glass = card(this, 10);
    auto *column = glass->contentLayout();
    auto *title = new QHBoxLayout;
    title->setSpacing(8);
    auto *symbol = new QLabel(glass);
    symbol->setPixmap(SymbolIcon::icon(QStringLiteral("sparkles"), TextStyle::accent(palette())).pixmap(16, 16));
    title->addWidget(symbol);
    title->addWidget(cardTitle(QStringLiteral("Image generation"), glass));
    title->addStretch(1);
    column->addLayout(title);
    column->addWidget(caption(QStringLiteral("Describe the hero art you want. The description is kept with this graphic for image generation."), glass));

    m_concept = new GrowingTextEdit(QStringLiteral("e.g. a glowing rocket over a grid of app icons"), 2, 4, glass);
    // Writes to the model only when the text differs from the stored one. When syncCards() puts
    // the stored text into the field, the two are equal, so the update stops here instead of going
    // round again.
    connect(m_concept, &QPlainTextEdit::textChanged, this, [this] {
        const auto project = m_model->currentProject();
        if (project && m_concept->toPlainText() != project->conceptText) m_model->setConcept(m_concept->toPlainText());
    });
    column->addWidget(m_concept);
    m_generate = imageGenerationButton(QStringLiteral("wand.and.stars"), QStringLiteral("Generate hero art"), glass);
    m_generate->setMinimumHeight(36);
    column->addWidget(m_generate);
    auto *warning = imageGenerationWarning(glass);
    auto *warningRow = new QHBoxLayout;
    auto *warningSymbol = new QLabel(glass);
    warningSymbol->setPixmap(
        SymbolIcon::icon(QStringLiteral("exclamationmark.triangle.fill"), TextStyle::warning(palette())).pixmap(14, 14));
    warningRow->addWidget(warningSymbol, 0, Qt::AlignTop);
    warningRow->addWidget(warning, 1);
    column->addLayout(warningRow);

    // The canvas says the artwork is missing; this line says which file and where.
    m_missingArtwork = new StatusLine(glass);
    column->addWidget(m_missingArtwork);
    auto *actions = new QHBoxLayout;
    auto *import = new QPushButton(QStringLiteral("Import image\u2026"), glass);
    connect(import, &QPushButton::clicked, this, &PromoGraphicsView::importArtwork);
    actions->addWidget(import);
    m_removeArtwork = new QPushButton(SymbolIcon::icon(QStringLiteral("trash")), QStringLiteral("Remove"), glass);
    connect(m_removeArtwork, &QPushButton::clicked, m_model.get(), &PromoGraphicsModel::removeArtwork);
    actions->addWidget(m_removeArtwork);
    actions->addStretch(1);
    column->addLayout(actions);
    return glass;
}

GlassCard *PromoGraphicsView::buildCanvasCard() {
    auto *glass = card(this, 10);
    auto *column = glass->contentLayout();
    column->addWidget(cardTitle(QStringLiteral("Canvas"), glass));
    auto *row = new QHBoxLayout;
    auto *label = new QLabel(QStringLiteral("Preset"), glass);
    row->addWidget(label);
    m_preset = new QComboBox(glass);
    label->setBuddy(m_preset);
    // Keeps the enum value as item data, so neither this handler nor syncCards() relies on the row
    // number matching the enum.
    for (const auto preset : allCases<PromoPreset>()) m_preset->addItem(rawValue(preset), int(preset));
    // activated is sent for a user's choice but not for setCurrentIndex(), so syncCards() can move
    // the selection without writing the preset back.
    connect(m_preset, &QComboBox::activated, this,
            [this](int index) { m_model->setPreset(PromoPreset(m_preset->itemData(index).toInt())); });
    row->addWidget(m_preset, 1);
    column->addLayout(row);
    m_pixelSize = caption(QString(), glass);
    m_pixelSize->setWordWrap(false);
    column->addWidget(m_pixelSize);
    return glass;
}

GlassCard *PromoGraphicsView::buildBackgroundCard() {
    auto *glass = card(this, 10);
    auto *column = glass->contentLayout();
    column->addWidget(cardTitle(QStringLiteral("Background"), glass));
    // As many columns of at least 56 as the card's width holds.
    const int contentWidth = editorWidth - 2 * cardPadding;
    // n columns need 56n + 8(n - 1) pixels, which is why one gap is added to the width before
    // dividing. Here the content is 340 - 40 = 300 wide and 308 / 64 gives 4 columns: four take
    // 248, five would need 312. The max keeps the divisor below from becoming zero on a very
    // narrow card.
    const int columns = std::max(1, (contentWidth + swatchSpacing) / (swatchMinWidth + swatchSpacing));
    auto *grid = new QGridLayout;
    grid->setSpacing(swatchSpacing);
    int index = 0;
    for (const auto &palette : BackgroundPalette::all()) {
        auto *swatch = paletteSwatch(palette, swatchMinWidth, swatchHeight, glass);
        // Copied so that the click handler owns its id and doesn't refer to the loop variable.
        const QString id = palette.id;
        connect(swatch, &QPushButton::clicked, this, [this, id] { m_model->choosePalette(id); });
        // Fills row by row: with 4 columns, index 5 lands in row 1, column 1.
        grid->addWidget(swatch, index / columns, index % columns);
        // The list keeps the order of BackgroundPalette::all(), and syncCards() relies on it to
        // match swatch and palette by index.
        m_swatches.append(swatch);
        ++index;
    }
    column->addLayout(grid);
    return glass;
}

GlassCard *PromoGraphicsView::buildHeadlineCard() {
    auto *glass = card(this, 10);
    auto *column = glass->contentLayout();
    column->addWidget(cardTitle(QStringLiteral("Headline"), glass));
    m_headline = new GrowingTextEdit(QStringLiteral("Headline"), 2, 3, glass);
    m_subheadline = new GrowingTextEdit(QStringLiteral("Subheadline"), 1, 3, glass);
    // Both text handlers follow the rule of the concept field: an unchanged text is not written
    // back.
    connect(m_headline, &QPlainTextEdit::textChanged, this, [this] {
        const auto project = m_model->currentProject();
        if (project && m_headline->toPlainText() != project->headline) m_model->setHeadline(m_headline->toPlainText());
    });
    connect(m_subheadline, &QPlainTextEdit::textChanged, this, [this] {
        const auto project = m_model->currentProject();
        if (project && m_subheadline->toPlainText() != project->subheadline)
            m_model->setSubheadline(m_subheadline->toPlainText());
    });
    column->addWidget(m_headline);
    column->addWidget(m_subheadline);

    auto *alignRow = new QHBoxLayout;
    alignRow->addWidget(new QLabel(QStringLiteral("Align"), glass));
    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    m_alignment = new QButtonGroup(glass);
    for (const auto alignment : allCases<HeadlineAlignment>()) {
        QString label = rawValue(alignment);
        // Capitalises the raw value for display, which needs at least one character in it.
        label[0] = label[0].toUpper();
        auto *segment = new QPushButton(label, glass);
        segment->setCheckable(true);
        // The enum value is the button's id, so a click can be cast back to an alignment and
        // syncCards() can find the button again.
        m_alignment->addButton(segment, int(alignment));
        segments->addWidget(segment);
    }
    connect(m_alignment, &QButtonGroup::idClicked, this, [this](int id) { m_model->setAlignment(HeadlineAlignment(id)); });
    alignRow->addLayout(segments, 1);
    column->addLayout(alignRow);

    // colourRow() sets m_colour through the pointer, so the connect has to come after it.
    column->addLayout(colourRow(&m_colour, glass));
    connect(m_colour, &QPushButton::clicked, this, &PromoGraphicsView::chooseTextColor);
    return glass;
}

QWidget *PromoGraphicsView::buildEmptyState() {
    QPushButton *create = nullptr;
    // emptyState() hands its button back through the pointer, and create is null until then.
    auto *glass = emptyState(QStringLiteral("rectangle.3.group"), QStringLiteral("No promo graphics yet"), &create, this);
    connect(create, &QPushButton::clicked, m_model.get(), &PromoGraphicsModel::createProject);
    return glass;
}

// A cancelled dialog returns an invalid color, which leaves the project as it was.
void PromoGraphicsView::chooseTextColor() {
    const auto project = m_model->currentProject();
    if (!project) return;
    QColor chosen = QColorDialog::getColor(project->textColor().toQColor(), this, QStringLiteral("Text color"));
    if (!chosen.isValid()) return;
    chosen.setAlphaF(1);   // the picker offers no opacity
    m_model->setTextColor(chosen);
}

// Runs after every model signal connected in the constructor and refreshes everything from the
// model's present state, so it doesn't need to know what changed. The cards are filled only when
// there is a project; otherwise they keep their old contents, hidden with the work area.
void PromoGraphicsView::sync() {
    m_picker->setProjects(m_model->projects());
    const auto project = m_model->currentProject();
    m_picker->setSelectedID(project ? std::optional(project->id) : std::nullopt);
    m_work->setVisible(project.has_value());
    m_empty->setVisible(!project.has_value());
    if (const auto message = m_model->statusMessage())
        m_status->setStatus(*message, m_model->statusKind() == PromoGraphicsModel::StatusKind::failure ? StatusLine::Kind::failure
                                                                                                     : StatusLine::Kind::success);
    else
        m_status->clear();
    m_export->setEnabled(!m_model->isExporting());
    m_export->setText(m_model->isExporting() ? QStringLiteral("Exporting\u2026") : QStringLiteral("Export PNG"));
    if (project) syncCards(*project);
}

void PromoGraphicsView::syncCards(const PromoGraphicProject &project) {
    const auto canvas = m_model->previewCanvas();
    // The renderer holds its own copy of the canvas handle, because the preview may call it after
    // this method has returned. Without a canvas it yields a null image.
    m_preview->setRenderer([canvas](QSize pixels) { return canvas ? canvas->render(pixels) : QImage(); },
                           pixelSize(project.preset()));

    // Missing artwork counts as no artwork, so Remove is hidden, and the warning line then tells a
    // lost file from a project that never had one.
    const bool hasArtwork = canvas && canvas->hasArtwork();
    m_generate->setText(hasArtwork ? QStringLiteral("Regenerate hero art") : QStringLiteral("Generate hero art"));
    m_removeArtwork->setVisible(hasArtwork);
    if (!hasArtwork && project.artworkData.isMissing())
        m_missingArtwork->setStatus(project.artworkData.missingText(), StatusLine::Kind::warning);
    else m_missingArtwork->clear();
    setPlainText(m_concept, project.conceptText);

    // findData() gives -1 for a value not in the list, which leaves the box with no selection.
    m_preset->setCurrentIndex(m_preset->findData(int(project.preset())));
    m_pixelSize->setText(pixelSizeText(project.preset()));

    const QColor accent = TextStyle::accent(palette());
    for (int i = 0; i < m_swatches.size(); ++i) {
        const auto &swatchPalette = BackgroundPalette::all().at(i);
        // An invalid color stands for "not chosen", so only the project's palette gets the accent.
        paintSwatch(m_swatches.at(i), swatchPalette, swatchMinWidth, swatchHeight,
                    project.palette() == swatchPalette ? accent : QColor());
    }

    setPlainText(m_headline, project.headline);
    setPlainText(m_subheadline, project.subheadline);
    // The group is exclusive, so checking one segment unchecks the others. idClicked isn't sent
    // for this, so the alignment is not written back.
    if (auto *segment = m_alignment->button(int(project.alignment()))) segment->setChecked(true);
    paintColourButton(m_colour, project.textColor().toQColor());
}

void PromoGraphicsView::exportPNG() {
    const auto project = m_model->currentProject();
    if (!project || m_model->isExporting()) return;
    // Set before the save dialog opens, because the dialog runs its own event loop: the flag
    // disables the button through sync() and makes a second call return at the top.
    m_model->setExporting(true);
    // Rendered first: a picture that can't be made never asks for a place.
    if (const auto png = m_model->renderExport()) {
        const QString suggested = QDir(picturesFolder()).filePath(PromoGraphicsModel::exportFileName(*project));
        const QString path = m_chooseSave(suggested);
        if (!path.isEmpty()) m_model->saveExport(*png, path);
    }
    // Reached after a save, a cancelled dialog and a failed render alike, so the button comes back
    // in each case.
    m_model->setExporting(false);
}

// Without a project there is nothing to attach the image to, so the dialog isn't even opened.
void PromoGraphicsView::importArtwork() {
    if (!m_model->currentProject()) return;
    const QString path = m_chooseOpen(picturesFolder());
    if (!path.isEmpty()) m_model->importArtwork(path);
}
