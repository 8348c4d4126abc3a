/*
 * Builds one scrolling page for an icon project and keeps it in step with IconLabModel. The
 * constructor makes every card once; afterwards sync() shows or hides them and refills them from
 * the model. User actions go the other way: buttons, drops and the switch call the model, whose
 * projectsChanged and statusChanged signals lead back to sync(). The preview widgets hold their
 * own scaled pictures, and syncEditor() compares image keys, tint and the macOS choice with the
 * last ones seen so that scaling is repeated only when needed. File, replace and tint questions
 * are asked here, before the model is told to act.
 */
#include "studio/views/IconLabView.h"
#include "ui/views/QuestionBox.h"

#include "store/ObjectStore.h"
#include "studio/IconPreviews.h"
#include "studio/IconSpec.h"
#include "studio/views/StudioWidgets.h"
#include "ui/FeatureHeader.h"
#include "ui/FlowLayout.h"
#include "ui/GlassCard.h"
#include "ui/ProjectPickerBar.h"
#include "ui/ShellRegistry.h"
#include "ui/StatusLine.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"
#include "ui/ToggleSwitch.h"
#include "ui/views/ScreenColumn.h"

#include <QColorDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QVBoxLayout>

using namespace StudioWidgets;

namespace {

// Logical sizes shared by layout and painting. The master card's width less 40 gives the preview's
// base side, 280, and a size cell is 20 wider than its box so that the id has some room.
constexpr int masterCardWidth = 320;
constexpr int tileSide = 120;
constexpr int cellWidth = 130;
constexpr int cellBox = 110;

QLabel *secondaryText(const QString &text, const QFont &font, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    label->setWordWrap(true);
    TextStyle::makeSecondary(label);
    return label;
}

// Needs a font sized in points: pointSizeF() is -1 for one sized in pixels, and scaling that gives
// no usable size.
QFont smaller(QFont font, double factor) {
    font.setPointSizeF(font.pointSizeF() * factor);
    return font;
}

// The tint is baked into the pixmap here, so a label made this way keeps its colour when the
// palette changes later.
QLabel *symbolLabel(const QString &symbol, const QColor &tint, int side, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setPixmap(SymbolIcon::icon(symbol, tint).pixmap(side, side));
    return label;
}

QString documentsFolder() { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }

}

// The master over the checkerboard, whole and centred, clipped to 16-point corners.
class MasterPreview final : public QWidget {
public:
    // The minimum height is 280, the height of a square picture in a preview 280 wide. A wide
    // picture leaves the lower part of the widget empty.
    explicit MasterPreview(QWidget *parent) : QWidget(parent) { setMinimumHeight(masterCardWidth - 40); }
    // Keeps the full picture for its proportions and a copy for drawing, so that a repaint doesn't
    // scale a large master each time. The copy fits a 560 square, twice the 280 side, to stay
    // sharp on a double-density screen: 1024 × 1024 becomes 560 × 560, 1024 × 512 becomes 560 ×
    // 280. A null image empties both.
    void setImage(const QImage &image) {
        m_image = image;
        const int side = masterCardWidth - 40;
        m_scaled = image.isNull() ? QImage() : image.scaled(side * 2, side * 2, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (m_image.isNull()) return;
        // As wide as the card allows, the height following the picture's aspect.
        const QSizeF fitted = QSizeF(m_image.size()).scaled(QSizeF(width(), height()), Qt::KeepAspectRatio);
        // The checkerboard spans the full width but only the picture's height. In a 280 × 280
        // widget a 2:1 picture is fitted to 280 × 140 and the area is the same; a 1:2 picture is
        // fitted to 140 × 280, the area is 280 × 280 and the picture starts at x = 70.
        const QRectF area(0, 0, width(), fitted.height());
        QPainterPath clip;
        clip.addRoundedRect(area, 16, 16);
        painter.setClipPath(clip);
        painter.translate(area.topLeft());
        // The checkerboard is given a size and no position, so the painter's translation places
        // it. The clip set before stays where it is when the transform is reset.
        IconPreviews::drawCheckerboard(painter, area.size(), palette().color(QPalette::Mid));
        painter.resetTransform();
        const QRectF target((width() - fitted.width()) / 2, 0, fitted.width(), fitted.height());
        painter.drawImage(target, m_scaled);
    }
    // Without a picture the preview asks for a square. The lower bound of 1 matters for extreme
    // shapes: a 2000 × 1 picture at width 280 gives 0.14, which would be cut to a height of 0.
    int heightForWidth(int width) const override {
        if (m_image.isNull() || m_image.width() == 0) return width;
        return std::max(1, int(width * double(m_image.height()) / m_image.width()));
    }
    // Without this the layout would not ask for heightForWidth() at all.
    bool hasHeightForWidth() const override { return true; }

private:
    QImage m_image;
    QImage m_scaled;
};

// One home-screen tile: 120 square, corners 28, a soft shadow below.
class VariantTile final : public QWidget {
public:
    // The effect casts its shadow from what the tile paints, so the rounded clip in paintEvent()
    // shapes the shadow too. The alpha comes to 51 of 255. setGraphicsEffect() hands ownership to
    // the tile.
    VariantTile(IconPreviews::Variant variant, QWidget *parent) : QWidget(parent), m_variant(variant) {
        setFixedSize(tileSide, tileSide);
        auto *shadow = new QGraphicsDropShadowEffect(this);
        shadow->setColor(QColor(0, 0, 0, int(0.2 * 255)));
        shadow->setBlurRadius(16);
        shadow->setOffset(0, 4);
        setGraphicsEffect(shadow);
    }
    // The tile is rendered here and only drawn in paintEvent(), so this must be called again
    // whenever the master or the tint changes. It is asked for at 240, twice the shown side, to
    // stay sharp on a double-density screen.
    void set(const QImage &master, const QColor &tint) {
        m_tile = IconPreviews::variantTile(master, m_variant, tint, tileSide * 2);
        update();
    }

protected:
    // Before the first set() the image is null and nothing is drawn.
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 28, 28);
        painter.setClipPath(clip);
        painter.drawImage(QRectF(rect()), m_tile);
    }

private:
    // Fixed for the tile's life; only the master and the tint vary.
    IconPreviews::Variant m_variant;
    QImage m_tile;
};

// One entry of the size grid: the master in a d × d square with the entry's
// corners, centred in a 110 box, its id and its pixel count below.
class SizeCell final : public QWidget {
public:
    // A cell has no setter: its picture is scaled once, here, and a different master or list of
    // entries means new cells, made by rebuildSizeGrid().
    SizeCell(const IconSpec &entry, const QImage &master, QWidget *parent) : QWidget(parent), m_entry(entry), m_pixels(entry.pixelSize()) {
        setFixedWidth(cellWidth);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        m_box = new QWidget(this);
        m_box->setFixedSize(cellBox, cellBox);
        column->addWidget(m_box, 0, Qt::AlignHCenter);
        auto *id = secondaryText(entry.id, smaller(TextStyle::caption(), 0.9), this);
        // An id is kept on one line, undoing the wrapping that secondaryText() turns on, so that
        // the pixel counts below line up from cell to cell.
        id->setWordWrap(false);
        id->setAlignment(Qt::AlignHCenter);
        column->addWidget(id);
        auto *pixels = new QLabel(QString::number(m_pixels) + QStringLiteral("px"), this);
        QFont digits = smaller(TextStyle::caption(), 0.9);
        digits.setStyleHint(QFont::Monospace);
        digits.setFamily(QStringLiteral("DejaVu Sans Mono"));
        pixels->setFont(digits);
        pixels->setAlignment(Qt::AlignHCenter);
        column->addWidget(pixels);
        // Twice the side it is shown at, for double-density screens. Aspect is kept, so a master
        // that isn't square fills only one direction of that square.
        const int side = IconPreviews::previewSide(m_pixels) * 2;
        m_preview = master.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // The box is a plain QWidget without a paintEvent() of its own; the filter lets the cell
        // paint it without a further class.
        m_box->installEventFilter(this);
    }

protected:
    // Paints the box in place of its own handler. A painter may be opened on m_box here because
    // its paint event is being delivered; returning true ends that delivery, while false lets
    // other events through untouched.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched != m_box || event->type() != QEvent::Paint) return false;
        QPainter painter(m_box);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setPen(Qt::NoPen);
        // A faint wash of the text colour, so the backing stands out a little on both light and
        // dark palettes.
        QColor tertiary = palette().color(QPalette::Text);
        tertiary.setAlphaF(0.06);
        painter.setBrush(tertiary);
        painter.drawRoundedRect(QRectF(m_box->rect()), 12, 12);
        const double d = IconPreviews::previewSide(m_pixels);
        const QSizeF fitted = QSizeF(m_preview.size()).scaled(QSizeF(d, d), Qt::KeepAspectRatio);
        // Centres the picture in the box both ways. If d were 60, a 2:1 master would be fitted to
        // 60 × 30 and placed at x = 25, y = 40.
        const QRectF target((cellBox - fitted.width()) / 2, (cellBox - fitted.height()) / 2, fitted.width(), fitted.height());
        QPainterPath clip;
        // The radius follows the picture's shorter side, not d, so the corners stay in proportion
        // when the master isn't square: 30 in the case of a 60 × 30 picture.
        const double radius = IconPreviews::previewCornerRadius(m_entry, std::min(fitted.width(), fitted.height()));
        clip.addRoundedRect(target, radius, radius);
        painter.setClipPath(clip);
        painter.drawImage(target, m_preview);
        return true;
    }

private:
    IconSpec m_entry;
    // The entry's real pixel count, used for the label and to derive the preview side. The preview
    // side has to come from the same value in the constructor and in eventFilter(), or the picture
    // would be scaled to one size and drawn at another.
    int m_pixels;
    QWidget *m_box;
    QImage m_preview;
};

// The drop zone's card: takes file drops and image data, with no highlight.
class IconDropZone final : public GlassCard {
public:
    // Widgets refuse drops by default, and without this neither handler below would be called.
    IconDropZone(IconLabModel *model, QWidget *parent) : GlassCard(20, parent), m_model(model) { setAcceptDrops(true); }

protected:
    // Looks only at the kind of data; whether the content is usable is settled on the drop. A drag
    // not accepted here never gets as far as dropEvent().
    void dragEnterEvent(QDragEnterEvent *event) override {
        if (event->mimeData()->hasUrls() || event->mimeData()->hasImage()) event->acceptProposedAction();
    }
    // URLs win over image data when a drag carries both, and there is no second try with the image
    // if the model turns the files down. The drop is accepted only if the model took it, so the
    // source learns of a refusal.
    void dropEvent(QDropEvent *event) override {
        const QMimeData *data = event->mimeData();
        bool taken = false;
        if (data->hasUrls()) {
            taken = m_model->acceptDroppedFiles(data->urls());
        } else if (data->hasImage()) {
            // PNG bytes are passed on as they came, which avoids decoding and encoding again.
            // Otherwise the image is encoded here; if that fails the bytes stay empty and the
            // model still gets them and decides.
            QByteArray bytes = data->data(QStringLiteral("image/png"));
            if (bytes.isEmpty()) {
                if (const auto png = ImageCoding::encodePng(qvariant_cast<QImage>(data->imageData()))) bytes = *png;
            }
            taken = m_model->acceptDroppedData({bytes});
        }
        if (taken) event->acceptProposedAction();
        else event->ignore();
    }

private:
    // Not owned. The view's members are destroyed before its child widgets, so the model is
    // already gone when this card is destroyed and must not be used in a destructor here.
    IconLabModel *m_model;
};

// The environment's store must not be null, as it is dereferenced before anything else happens.
IconLabView::IconLabView(const ScreenEnvironment &environment, QWidget *parent) : IconLabView(*environment.store, parent) {}

// The order matters. The choosers come before any button can be pressed, build() comes before the
// connections because sync() uses every widget, and the connections come before ensureSelection()
// so that its changes are heard. The closing sync() fills the page even if no signal was sent.
IconLabView::IconLabView(ObjectStore &store, QWidget *parent)
    : BackgroundGradient(parent), m_model(std::make_unique<IconLabModel>(store)) {
    setObjectName(QStringLiteral("iconLab"));
    m_chooseOpen = [this](const QString &folder) {
        return QFileDialog::getOpenFileName(
            this, QStringLiteral("Choose master image"), folder,
            QStringLiteral("Images (*.png *.jpg *.jpeg *.heic *.heif *.tif *.tiff *.webp *.bmp *.gif);;All files (*)"));
    };
    // Returns an empty string on cancel, which exportIconSet() takes as the end of the action. The
    // suggestion is split because the dialog takes folder and name separately; AnyFile allows a
    // name that doesn't exist yet.
    m_chooseSave = [this](const QString &suggested) {
        QFileDialog dialog(this, QStringLiteral("Export icon set"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilter(QStringLiteral("Icon set (*.appiconset)"));
        // The question about an existing folder is the screen's own.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        dialog.setDirectory(QFileInfo(suggested).absolutePath());
        dialog.selectFile(QFileInfo(suggested).fileName());
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
        return dialog.selectedFiles().first();
    };
    m_askReplace = [this](const QString &text) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Replace?"), text, QMessageBox::Yes | QMessageBox::Cancel, this);
        QuestionBox::fit(&box);   // the text names a folder the user chose
        // Cancel is the default, so pressing Return by habit doesn't replace a folder. Closing the
        // box without an answer also counts as no.
        box.setDefaultButton(QMessageBox::Cancel);
        return box.exec() == QMessageBox::Yes;
    };
    build();
    connect(m_model.get(), &IconLabModel::projectsChanged, this, &IconLabView::sync);
    connect(m_model.get(), &IconLabModel::statusChanged, this, &IconLabView::sync);
    m_model->ensureSelection();
    sync();
}

// The model is a member and is destroyed while the view is half taken down. Cutting its signals to
// this view first keeps sync() from running on members that are already gone.
IconLabView::~IconLabView() { m_model->disconnect(this); }

// The selection made in the constructor may no longer stand when the view is shown again, so the
// model is asked each time.
void IconLabView::showEvent(QShowEvent *event) {
    BackgroundGradient::showEvent(event);
    m_model->ensureSelection();
}

// Runs once. The order of the calls is the order on the page, and cards that exclude each other
// stand side by side in the column, with sync() choosing which are visible. The closing stretch
// keeps a short page at the top.
void IconLabView::build() {
    auto *column = StudioWidgets::scrollingColumn(this, 16);
    auto *content = column->parentWidget();

    column->addWidget(new FeatureHeader(QStringLiteral("Icon Lab"),
                                        QStringLiteral("Drop a 1024 master. Preview every variant. Export a ready-to-drag .appiconset."),
                                        QStringLiteral("app.gift.fill"), content));
    m_picker = new ProjectPickerBar(QStringLiteral("Icon"), content);
    connectProjectBar(m_picker, m_model.get());
    column->addWidget(m_picker);

    // Filled in by emptyState(), so the connection has to come after that call.
    QPushButton *create = nullptr;
    m_empty = emptyState(QStringLiteral("app.gift"), QStringLiteral("No icons yet"), &create, content);
    connect(create, &QPushButton::clicked, m_model.get(), &IconLabModel::createProject);
    column->addWidget(m_empty);
    m_concept = buildConceptCard(content);
    column->addWidget(m_concept);
    m_dropZone = buildDropZone(content);
    column->addWidget(m_dropZone);
    m_editor = buildEditor(content);
    column->addWidget(m_editor);
    m_status = new StatusLine(content);
    column->addWidget(m_status);
    column->addStretch(1);
}

// The prompt flows one way, from the field to the model. Nothing here writes it back, so a sync()
// in the middle of typing can't move the cursor or replace the text.
GlassCard *IconLabView::buildConceptCard(QWidget *parent) {
    auto *glass = new GlassCard(18, parent);
    auto *column = glass->contentLayout();
    column->setSpacing(10);
    auto *title = new QHBoxLayout;
    title->addWidget(symbolLabel(QStringLiteral("sparkles"), TextStyle::accent(palette()), 16, glass));
    title->addWidget(cardTitle(QStringLiteral("Generate with image generation"), glass));
    title->addStretch(1);
    auto *conceptNote = secondaryText(QStringLiteral("Concept · then refine in Icon Lab"), smaller(TextStyle::caption(), 0.9), glass);
    conceptNote->setWordWrap(false);
    title->addWidget(conceptNote);
    column->addLayout(title);
    column->addWidget(secondaryText(QStringLiteral("Describe the icon — bold subject, simple background. Image generation produces an "
                                                   "illustration you can use as a starting point."),
                                    TextStyle::caption(), glass));
    m_conceptField = new GrowingTextEdit(QStringLiteral("e.g. a friendly robot holding a wrench, vivid blue background"), 2, 3, glass);
    connect(m_conceptField, &QPlainTextEdit::textChanged, this, [this] { m_model->setConceptPrompt(m_conceptField->toPlainText()); });
    column->addWidget(m_conceptField);
    auto *actions = new QHBoxLayout;
    m_generate = imageGenerationButton(QStringLiteral("wand.and.stars"), QStringLiteral("Generate icon"), glass);
    // Holds the button to its natural width, leaving the rest of the row to the warning, which has
    // the stretch.
    m_generate->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    actions->addWidget(m_generate);
    actions->addWidget(symbolLabel(QStringLiteral("exclamationmark.triangle.fill"), TextStyle::warning(palette()), 14, glass));
    actions->addWidget(imageGenerationWarning(glass), 1);
    column->addLayout(actions);
    column->addWidget(secondaryText(QStringLiteral("Heads up: image generation excels at illustrations, not icon-style symbols. Expect to "
                                                   "crop / mask the result in another tool for production icons."),
                                    smaller(TextStyle::caption(), 0.9), glass));
    return glass;
}

// The stretches at both ends keep the contents centred in a card at least 360 high. The model must
// exist already, because the card keeps a pointer to it for drops.
GlassCard *IconLabView::buildDropZone(QWidget *parent) {
    auto *glass = new IconDropZone(m_model.get(), parent);
    glass->setMinimumHeight(360);
    auto *column = glass->contentLayout();
    column->setSpacing(16);
    column->addStretch(1);
    // A master the project names whose file isn't there: which file, and where it was expected.
    m_missingMaster = new StatusLine(glass);
    column->addWidget(m_missingMaster);
    auto *symbol = symbolLabel(QStringLiteral("square.and.arrow.down.on.square"), TextStyle::accent(palette()), 64, glass);
    symbol->setAlignment(Qt::AlignCenter);
    column->addWidget(symbol);
    auto *title = new QLabel(QStringLiteral("Drop a 1024 × 1024 PNG"), glass);
    QFont title3 = TextStyle::title2();
    title3.setPointSizeF(title3.pointSizeF() * 0.9);
    title3.setWeight(QFont::DemiBold);
    title->setFont(title3);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto *hint = secondaryText(QStringLiteral("or click below. Square is best — anything else gets center-cropped."), TextStyle::callout(), glass);
    hint->setAlignment(Qt::AlignCenter);
    column->addWidget(hint);
    auto *choose = new QPushButton(QStringLiteral("Choose master image…"), glass);
    choose->setDefault(true);
    choose->setMinimumHeight(36);
    connect(choose, &QPushButton::clicked, this, &IconLabView::chooseMaster);
    column->addWidget(choose, 0, Qt::AlignCenter);
    column->addStretch(1);
    return glass;
}

// The four cards share one parent widget so that sync() can show or hide them with a single call.
QWidget *IconLabView::buildEditor(QWidget *parent) {
    auto *editor = new QWidget(parent);
    auto *column = new QVBoxLayout(editor);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto *row = new QHBoxLayout;
    row->setSpacing(16);
    // Top alignment lets each card keep its own height instead of being stretched to its
    // neighbour's. The master card has a fixed width, so the variants card takes all the remaining
    // width.
    row->addWidget(buildMasterCard(editor), 0, Qt::AlignTop);
    row->addWidget(buildVariantsCard(editor), 1, Qt::AlignTop);
    column->addLayout(row);
    column->addWidget(buildSizesCard(editor));
    column->addWidget(buildExportCard(editor));
    return editor;
}

GlassCard *IconLabView::buildMasterCard(QWidget *parent) {
    auto *glass = new GlassCard(20, parent);
    glass->setFixedWidth(masterCardWidth);
    auto *column = glass->contentLayout();
    column->setSpacing(12);
    column->addWidget(cardTitle(QStringLiteral("Master"), glass));
    m_masterPreview = new MasterPreview(glass);
    column->addWidget(m_masterPreview);
    m_masterSize = secondaryText(QString(), TextStyle::caption(), glass);
    column->addWidget(m_masterSize);
    m_masterWarning = new QLabel(glass);
    m_masterWarning->setFont(TextStyle::caption());
    m_masterWarning->setWordWrap(true);
    // Plain text, so nothing in the warning can be read as markup.
    m_masterWarning->setTextFormat(Qt::PlainText);
    TextStyle::setForeground(m_masterWarning, TextStyle::warning(palette()));
    column->addWidget(m_masterWarning);
    auto *buttons = new QHBoxLayout;
    auto *replace = new QPushButton(QStringLiteral("Replace…"), glass);
    connect(replace, &QPushButton::clicked, this, &IconLabView::chooseMaster);
    buttons->addWidget(replace);
    auto *remove = new QPushButton(SymbolIcon::icon(QStringLiteral("trash"), TextStyle::failure(palette())), QString(), glass);
    remove->setToolTip(QStringLiteral("Remove the master image"));
    remove->setAccessibleName(QStringLiteral("Remove master image"));
    connect(remove, &QPushButton::clicked, m_model.get(), &IconLabModel::removeMaster);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    column->addLayout(buttons);
    return glass;
}

// Makes the tiles without pictures; syncEditor() fills them through m_tiles when there is a
// master. The list only points at them, their cells own them.
GlassCard *IconLabView::buildVariantsCard(QWidget *parent) {
    auto *glass = new GlassCard(20, parent);
    auto *column = glass->contentLayout();
    column->setSpacing(12);
    auto *title = new QHBoxLayout;
    title->addWidget(cardTitle(QStringLiteral("Variants"), glass));
    title->addStretch(1);
    m_tint = new QPushButton(glass);
    m_tint->setToolTip(QStringLiteral("Tint"));
    m_tint->setAccessibleName(QStringLiteral("Tint"));
    m_tint->setFixedSize(44, 24);
    connect(m_tint, &QPushButton::clicked, this, &IconLabView::chooseTint);
    title->addWidget(m_tint);
    column->addLayout(title);
    column->addWidget(secondaryText(QStringLiteral("Approximations of iOS 18 light / dark / tinted home-screen variants."),
                                    TextStyle::caption(), glass));
    // The tiles stand in one centred row where the card has room for them, and
    // wrap into further rows beside the master card in a narrow window.
    auto *tileRow = new QWidget(glass);
    auto *flow = new FlowLayout(tileRow, 16);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const auto variant : {IconPreviews::Variant::light, IconPreviews::Variant::dark, IconPreviews::Variant::tinted}) {
        auto *cell = new QWidget(tileRow);
        auto *stack = new QVBoxLayout(cell);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(8);
        auto *tile = new VariantTile(variant, cell);
        m_tiles.append(tile);
        stack->addWidget(tile, 0, Qt::AlignHCenter);
        auto *label = new QLabel(IconPreviews::variantLabel(variant), cell);
        QFont font = TextStyle::caption();
        font.setWeight(QFont::DemiBold);
        label->setFont(font);
        label->setAlignment(Qt::AlignHCenter);
        stack->addWidget(label);
        flow->addWidget(cell);
    }
    auto *tiles = new QHBoxLayout;
    // Equal stretches on both sides centre the row of tiles.
    tiles->addStretch(1);
    tiles->addWidget(tileRow);
    tiles->addStretch(1);
    column->addLayout(tiles);
    column->addStretch(1);
    return glass;
}

// The switch reports to the model and the grid starts empty. Cells appear when the model's signal
// reaches sync() and syncEditor() finds that the master or the macOS choice differs from the last
// grid.
GlassCard *IconLabView::buildSizesCard(QWidget *parent) {
    auto *glass = new GlassCard(20, parent);
    auto *column = glass->contentLayout();
    column->setSpacing(12);
    auto *title = new QHBoxLayout;
    title->addWidget(cardTitle(QStringLiteral("All sizes"), glass));
    title->addStretch(1);
    auto *label = new QLabel(QStringLiteral("Include macOS"), glass);
    title->addWidget(label);
    m_includeMac = new ToggleSwitch(glass);
    m_includeMac->setAccessibleName(QStringLiteral("Include macOS"));
    label->setBuddy(m_includeMac);
    connect(m_includeMac, &QAbstractButton::toggled, m_model.get(), &IconLabModel::setIncludeMac);
    title->addWidget(m_includeMac);
    column->addLayout(title);
    m_grid = new QWidget(glass);
    m_gridLayout = new FlowLayout(m_grid, 14);
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_grid);
    return glass;
}

GlassCard *IconLabView::buildExportCard(QWidget *parent) {
    auto *glass = new GlassCard(20, parent);
    auto *column = glass->contentLayout();
    column->setSpacing(12);
    column->addWidget(cardTitle(QStringLiteral("Export"), glass));
    auto *text = secondaryText(QStringLiteral("Saves a folder ending in <code>.appiconset</code> you can drag straight into your Xcode "
                                              "asset catalog."),
                               TextStyle::callout(), glass);
    // Sets the format outright, so the code tag is rendered without relying on Qt to detect rich
    // text.
    text->setTextFormat(Qt::RichText);
    column->addWidget(text);
    // Said before the export: the App Store icon of a master with transparency is refused at upload.
    m_transparency = new StatusLine(glass);
    column->addWidget(m_transparency);
    auto *button = wideButton(QStringLiteral("square.and.arrow.up.on.square"), QStringLiteral("Export .appiconset"), glass);
    button->setMinimumHeight(36);
    button->setDefault(true);
    connect(button, &QPushButton::clicked, this, &IconLabView::exportIconSet);
    column->addWidget(button);
    return glass;
}

// Safe to run at any time after build(), as it derives everything from the model. Without a
// project only the empty state shows; a project without a master shows the concept card and the
// drop zone; with a master the editor takes the drop zone's place.
void IconLabView::sync() {
    m_picker->setProjects(m_model->projects());
    const auto project = m_model->currentProject();
    m_picker->setSelectedID(project ? std::optional(project->id) : std::nullopt);
    const auto master = project ? m_model->master(*project) : std::nullopt;
    m_empty->setVisible(!project);
    m_concept->setVisible(project.has_value());
    m_dropZone->setVisible(project && !master);
    // No master can mean none was chosen or that the named file is missing. Only the second gets a
    // warning in the drop zone; in other cases an old warning is cleared.
    if (project && !master && project->masterImageData.isMissing())
        m_missingMaster->setStatus(project->masterImageData.missingText(), StatusLine::Kind::warning);
    else m_missingMaster->clear();
    m_editor->setVisible(master.has_value());
    m_generate->setText(master ? QStringLiteral("Regenerate icon") : QStringLiteral("Generate icon"));
    if (project && master) syncEditor(*project, *master);
    if (const auto message = m_model->statusMessage())
        m_status->setStatus(*message, m_model->statusKind() == IconLabModel::StatusKind::failure ? StatusLine::Kind::failure
                                                                                               : StatusLine::Kind::success);
    else
        m_status->clear();
}

// Called only with a master, from each sync(), so also when nothing but the status message
// changed. The stored keys keep those calls cheap.
void IconLabView::syncEditor(const IconProject &project, const QImage &master) {
    // The pictures are scaled again only when the master or the tint changed.
    const QColor tint = project.tint().toQColor();
    // The key is shared by copies of one QImage and differs for separately decoded ones, even with
    // equal pixels. The comparison therefore costs nothing, but a master decoded afresh counts as
    // new.
    const bool newMaster = m_previewKey != master.cacheKey();
    if (newMaster) {
        m_previewKey = master.cacheKey();
        m_masterPreview->setImage(master);
        m_masterSize->setText(IconPreviews::sizeText(master.size()));
        const QString warning = IconPreviews::upscaleWarning(master.size());
        m_masterWarning->setText(warning);
        m_masterWarning->setVisible(!warning.isEmpty());
        m_transparency->setStatus(IconPreviews::transparencyWarning(master), StatusLine::Kind::warning);
    }
    // The tiles depend on the tint as well as the master, unlike the preview and the texts above,
    // so they have a condition of their own.
    if (newMaster || m_tileTint != tint) {
        m_tileTint = tint;
        paintColourButton(m_tint, tint);
        for (auto *tile : m_tiles) tile->set(master, tint);
    }
    {
        // Without the blocker, setting the switch from the model would emit toggled() and call
        // setIncludeMac() from inside the update.
        const QSignalBlocker blocker(m_includeMac);
        m_includeMac->setChecked(m_model->includeMac());
    }
    if (m_gridKey != master.cacheKey() || m_gridMac != m_model->includeMac()) rebuildSizeGrid(master);
}

// Throws away every cell and makes new ones. The master and the choice are recorded first, so the
// next syncEditor() with the same two leaves the grid alone.
void IconLabView::rebuildSizeGrid(const QImage &master) {
    m_gridKey = master.cacheKey();
    m_gridMac = m_model->includeMac();
    while (auto *item = m_gridLayout->takeAt(0)) {
        // A layout item doesn't own its widget, so both are deleted, the widget first because it
        // is reached through the item.
        delete item->widget();
        delete item;
    }
    // Every cell draws from one copy no larger than the largest preview needs.
    const int largest = 2 * IconPreviews::previewSide(IconSpec::largestPixelSize);
    const QImage small = std::max(master.width(), master.height()) > largest
                             ? master.scaled(largest, largest, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                             : master;
    for (const auto &entry : IconSpec::specs(m_gridMac)) m_gridLayout->addWidget(new SizeCell(entry, small, m_grid));
}

// The layout holds nothing but size cells, so its count is theirs.
int IconLabView::sizeCellCount() const { return m_gridLayout->count(); }

// Serves both the drop zone's button and Replace. Does nothing without a project or when the
// chooser returns an empty path.
void IconLabView::chooseMaster() {
    if (!m_model->currentProject()) return;
    const QString path = m_chooseOpen(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    if (!path.isEmpty()) m_model->chooseMaster(path);
}

// A cancelled dialog returns an invalid colour, and the project's tint is then left alone.
void IconLabView::chooseTint() {
    const auto project = m_model->currentProject();
    if (!project) return;
    QColor chosen = QColorDialog::getColor(project->tint().toQColor(), this, QStringLiteral("Tint"));
    if (!chosen.isValid()) return;
    chosen.setAlphaF(1);   // the well offers no opacity
    m_model->setTint(chosen);
}

// Each early return leaves the model untouched: no master, no path chosen, or a no to the replace
// question.
void IconLabView::exportIconSet() {
    if (!m_model->currentMaster()) return;
    const QString chosen = m_chooseSave(QDir(documentsFolder()).filePath(QStringLiteral("AppIcon.appiconset")));
    if (chosen.isEmpty()) return;
    // The target check, the question and the export all use this one path rather than the raw
    // choice, so the user is asked about the very folder that will be written.
    const QString path = IconLabModel::exportPath(chosen);
    bool replaceForeign = false;
    // Only a foreign target needs consent. Any other goes straight to the export with
    // replaceForeign false, so the model is told of a replacement only after a yes.
    if (IconLabModel::exportTarget(path) == GeneratedFolder::Target::foreign) {
        const QString question = QStringLiteral("\"%1\" already exists and wasn't made by Tolvaren. Replace it? It will be moved to the trash.")
                                     .arg(QFileInfo(path).fileName());
        if (!m_askReplace(question)) return;
        replaceForeign = true;
    }
    m_model->exportIconSet(path, replaceForeign);
    // The line with the outcome sits below the export card, at the end of the page.
    if (m_status->isVisibleTo(this)) ScreenColumn::scrollIntoView(m_status);
}
