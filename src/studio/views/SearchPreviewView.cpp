/*
 * Builds the screen that shows a metadata draft as an App Store search result and exports it as an
 * image. The constructor makes the widgets once, connects the model's signals, applies a default
 * selection and then fills everything through sync(). Picks and typing go to the model first; its
 * changed signal brings them back through sync(), while a new search term takes a shorter path to
 * the field and the tile. Saving and copying both render their picture through shareCardImage(),
 * and both do nothing without a selected draft.
 */
#include "studio/views/SearchPreviewView.h"

#include "studio/views/StudioWidgets.h"
#include "ui/views/ElidingComboBox.h"

#include "listing/views/ASCPullSheet.h"
#include "listing/views/PullFromASCButton.h"
#include "platform/SafePath.h"
#include "studio/ScreenshotCanvas.h"
#include "ui/FeatureHeader.h"
#include "ui/GlassCard.h"
#include "ui/ShellRegistry.h"
#include "ui/SidebarSelectionStore.h"
#include "ui/StatusLine.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"

#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

// A symbol followed by a text, like a label with an icon.
QWidget *symbolRow(const QString &symbol, const QString &text, const QFont &font, QWidget *parent) {
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *icon = new QLabel(row);
    // The symbol is as tall as a line of the given font, so it keeps its proportion to the text in
    // both the headline and the smaller share row.
    const int side = QFontMetrics(font).height();
    icon->setPixmap(SymbolIcon::icon(symbol).pixmap(side, side));
    layout->addWidget(icon);
    auto *label = new QLabel(text, row);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    layout->addWidget(label);
    // Takes up the spare width, so symbol and text stay together at the left of a wide row.
    layout->addStretch(1);
    return row;
}

// The fixed width makes the draft picker, the icon picker and the search field start at the same
// x, although each sits in a row layout of its own.
QLabel *inputCaption(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setFixedWidth(130);
    return label;
}

}

// ---- Tile -------------------------------------------------------------------------------------

SearchTileWidget::SearchTileWidget(QWidget *parent) : QWidget(parent) {
    // Takes whatever width the layout offers but no spare height: the height follows from the
    // width through heightForWidth().
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SearchTileWidget::setContent(SearchTileContent content) {
    m_content = std::move(content);
    updateGeometry();
    // Only schedules a repaint, so several contents set in one pass of the event loop cost a
    // single drawing, that of the last one.
    update();
}

// Widths above 440 give the height for 440, because paintEvent() draws the tile no wider than
// that. Rounding up keeps a fractional height from losing its last pixel row. Of the 34 extra
// pixels 4 go above the tile, where painting starts, and the rest stay below it. Keep these
// numbers in step with paintEvent().
int SearchTileWidget::heightForWidth(int width) const {
    // The shadow needs room below the tile.
    return int(std::ceil(SearchTile::tileHeight(std::min(440, width)))) + 34;
}

QSize SearchTileWidget::sizeHint() const { return {440, heightForWidth(440)}; }

void SearchTileWidget::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const double width = std::min(440, this->width());
    // Centres the tile: in a widget 600 wide it is 440 wide and starts at x = 80, in one 300 wide
    // it fills the width from x = 0. The rectangle's height is 0, so it conveys just the position
    // and the width.
    SearchTile::paintTile(painter, QRectF((this->width() - width) / 2, 4, width, 0), m_content);
}

// ---- Screen ----------------------------------------------------------------------------------

SearchPreviewView::SearchPreviewView(const ScreenEnvironment &environment, QWidget *parent)
    : SearchPreviewView(*environment.store, SidebarSelectionStore::shared(), *environment.clock, parent) {}

SearchPreviewView::SearchPreviewView(ObjectStore &store, SidebarSelectionStore &navigation, const Clock &clock, QWidget *parent)
    : BackgroundGradient(parent), m_store(store), m_clock(clock), m_navigation(navigation),
      m_model(std::make_unique<SearchPreviewModel>(store)) {
    setObjectName(QStringLiteral("searchPreview"));
    // The file dialog sits behind a replaceable function, so setSaveChooser() can supply a path
    // without opening a dialog. An empty string means the user cancelled.
    m_chooseSave = [this](const QString &suggested) {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Save image"), suggested, QStringLiteral("PNG image (*.png)"));
    };
    // Has to come before the connections and the first selection, since sync() uses the widgets
    // made here without checking them for null.
    build();
    connect(m_model.get(), &SearchPreviewModel::changed, this, &SearchPreviewView::sync);
    connect(m_model.get(), &SearchPreviewModel::searchTermChanged, this, [this] {
        // The comparison leaves the field alone while the user types in it: setText() would move
        // the cursor to the end, which disturbs typing in the middle of a word.
        if (m_term->text() != m_model->searchTerm()) m_term->setText(m_model->searchTerm());
        if (m_model->selectedDraft()) m_tile->setContent(m_model->tileContent(TextStyle::accent(palette())));
    });
    m_model->applyDefaultSelection(m_navigation);
    // Called directly too, so the widgets are filled whether or not the default selection made the
    // model announce a change.
    sync();
}

void SearchPreviewView::showEvent(QShowEvent *event) {
    BackgroundGradient::showEvent(event);
    // Runs on each show and not just the first, as the navigation store may hold another selection
    // by then. There is no sync() here: a changed selection reaches the widgets through the
    // model's signal.
    m_model->applyDefaultSelection(m_navigation);
}

// Creates the widgets and their connections but leaves their contents, and which rows and cards
// are visible, to sync(). The cards stand in the column in the order they are added, and the
// stretch at the end keeps them at the top of a tall window.
void SearchPreviewView::build() {
    auto *column = StudioWidgets::scrollingColumn(this, 16);
    // The widget that carries the column, and not the view itself, is the parent of the cards, so
    // they scroll with it.
    auto *content = column->parentWidget();
    column->addWidget(new FeatureHeader(QStringLiteral("Search Preview"),
                                        QStringLiteral("See exactly how your app looks in the App Store search results \u2014 name, "
                                                       "subtitle, icon, screenshots, all as Apple renders them."),
                                        QStringLiteral("iphone.gen3"), content));

    // Inputs.
    auto *inputs = new GlassCard(20, content);
    auto *inputColumn = inputs->contentLayout();
    inputColumn->setSpacing(10);
    inputColumn->addWidget(symbolRow(QStringLiteral("tray.fill"), QStringLiteral("Preview inputs"), TextStyle::headline(), inputs));
    // Shared by both pull buttons, the one in the empty row and the one beside the picker, so a
    // pulled draft becomes the selected one either way.
    auto pullCallback = [this](const PersistentId &draft) { m_model->selectDraft(draft); };
    m_emptyRow = new QWidget(inputs);
    auto *emptyRow = new QHBoxLayout(m_emptyRow);
    emptyRow->setContentsMargins(0, 0, 0, 0);
    auto *emptyText = new QLabel(QStringLiteral("No drafts yet \u2014 pull a live App Store listing to preview, or create one in "
                                                "<b>Metadata Editor</b>."),
                                 m_emptyRow);
    emptyText->setWordWrap(true);
    emptyText->setFont(TextStyle::callout());
    TextStyle::makeSecondary(emptyText);
    emptyRow->addWidget(emptyText, 1);
    emptyRow->addWidget(new PullFromASCButton(m_store, m_clock, QStringLiteral("Pull from App Store Connect"), false, pullCallback, m_emptyRow));
    inputColumn->addWidget(m_emptyRow);

    // One widget around all three rows lets sync() swap them for the empty row with a single call.
    m_inputRows = new QWidget(inputs);
    auto *rows = new QVBoxLayout(m_inputRows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    auto *draftRow = new QHBoxLayout;
    draftRow->addWidget(inputCaption(QStringLiteral("Metadata draft"), m_inputRows));
    m_draft = new ElidingComboBox(m_inputRows);
    // The preferred width comes from the 24 characters set below and not from the longest entry,
    // so a long draft name can't push the card wider.
    m_draft->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_draft->setMinimumContentsLength(24);
    // activated is sent for a choice by the user and not for an index set in code, so refilling
    // the list in sync() doesn't select a draft. An entry whose data doesn't parse as an id is
    // ignored.
    connect(m_draft, &QComboBox::activated, this, [this](int index) {
        if (const auto id = PersistentId::fromString(m_draft->itemData(index).toString())) m_model->selectDraft(*id);
    });
    draftRow->addWidget(m_draft, 1);
    draftRow->addWidget(new PullFromASCButton(m_store, m_clock, QStringLiteral("Pull from App Store Connect"), true, pullCallback, m_inputRows));
    rows->addLayout(draftRow);
    auto *iconRow = new QHBoxLayout;
    iconRow->addWidget(inputCaption(QStringLiteral("Icon"), m_inputRows));
    m_icon = new ElidingComboBox(m_inputRows);
    connect(m_icon, &QComboBox::activated, this, [this](int index) {
        const QString text = m_icon->itemData(index).toString();
        // The Auto entry stores an empty string, which becomes "no icon chosen" here; the other
        // entries store the id of their icon.
        m_model->selectIcon(text.isEmpty() ? std::nullopt : PersistentId::fromString(text));
    });
    iconRow->addWidget(m_icon, 1);
    rows->addLayout(iconRow);
    auto *termRow = new QHBoxLayout;
    termRow->addWidget(inputCaption(QStringLiteral("Search term"), m_inputRows));
    m_term = new QLineEdit(m_inputRows);
    m_term->setPlaceholderText(QStringLiteral("Search term shown above the result"));
    m_term->setText(m_model->searchTerm());
    // textEdited, unlike textChanged, stays silent on setText(). A term copied from the model into
    // the field therefore isn't sent back to the model.
    connect(m_term, &QLineEdit::textEdited, m_model.get(), &SearchPreviewModel::setSearchTerm);
    termRow->addWidget(m_term, 1);
    rows->addLayout(termRow);
    inputColumn->addWidget(m_inputRows);
    column->addWidget(inputs);

    // Preview.
    auto *preview = new GlassCard(20, content);
    auto *previewColumn = preview->contentLayout();
    previewColumn->setSpacing(14);
    auto *header = new QHBoxLayout;
    header->addWidget(symbolRow(QStringLiteral("iphone"), QStringLiteral("How users see your listing"), TextStyle::headline(), preview));
    header->addStretch(1);
    auto *kind = new QLabel(QStringLiteral("App Store result tile \u00B7 iPhone"), preview);
    kind->setFont(TextStyle::caption());
    TextStyle::makeSecondary(kind);
    header->addWidget(kind);
    previewColumn->addLayout(header);
    m_tile = new SearchTileWidget(preview);
    previewColumn->addWidget(m_tile);
    auto *meters = new QWidget(preview);
    meters->setObjectName(QStringLiteral("fieldMeters"));
    meters->setAttribute(Qt::WA_StyledBackground);
    // The rule names the panel by its object name, so the background and the rounded corners don't
    // spread to the labels inside it.
    meters->setStyleSheet(QStringLiteral("#fieldMeters { background: rgba(128,128,128,28); border-radius: 10px; }"));
    m_meters = new QVBoxLayout(meters);
    m_meters->setContentsMargins(10, 10, 10, 10);
    m_meters->setSpacing(6);
    previewColumn->addWidget(meters);
    m_previewCard = preview;
    column->addWidget(preview);

    // Share row.
    auto *share = new GlassCard(20, content);
    auto *shareRow = new QHBoxLayout;
    shareRow->setSpacing(10);
    QFont shareFont = TextStyle::subheadline();
    shareFont.setWeight(QFont::DemiBold);
    shareRow->addWidget(symbolRow(QStringLiteral("square.and.arrow.up.fill"), QStringLiteral("Share this preview"), shareFont, share));
    shareRow->addStretch(1);
    auto *save = new QPushButton(SymbolIcon::icon(QStringLiteral("photo.fill")), QStringLiteral("Save image\u2026"), share);
    connect(save, &QPushButton::clicked, this, &SearchPreviewView::saveCardImage);
    shareRow->addWidget(save);
    auto *copy = new QPushButton(SymbolIcon::icon(QStringLiteral("square.and.arrow.up")), QStringLiteral("Share\u2026"), share);
    copy->setToolTip(QStringLiteral("Copies the preview image, ready to paste into any app"));
    copy->setDefault(true);
    connect(copy, &QPushButton::clicked, this, &SearchPreviewView::shareCardToClipboard);
    shareRow->addWidget(copy);
    share->contentLayout()->addLayout(shareRow);
    m_shareStatus = new StatusLine(share);
    share->contentLayout()->addWidget(m_shareStatus);
    m_shareCard = share;
    column->addWidget(share);
    column->addStretch(1);
}

// Takes the whole state from the model again, so no caller has to say what changed. The input rows
// depend on whether there are drafts, the preview and share cards on whether one is selected.
void SearchPreviewView::sync() {
    const auto &drafts = m_model->drafts();
    const auto draft = m_model->selectedDraft();
    m_emptyRow->setVisible(drafts.isEmpty());
    m_inputRows->setVisible(!drafts.isEmpty());
    m_previewCard->setVisible(draft.has_value());
    m_shareCard->setVisible(draft.has_value());
    {
        // Clearing and refilling moves the current index several times; the blocker keeps these
        // passing states from going out as signals. It ends with the braces, before the icon
        // picker is filled.
        const QSignalBlocker blocker(m_draft);
        m_draft->clear();
        for (const auto &entry : drafts) m_draft->addItem(SearchPreviewModel::draftLabel(entry), entry.id.toString());
        // Looks the draft up by id and not by label, so two drafts with the same label can't be
        // confused.
        if (draft) m_draft->setCurrentIndex(m_draft->findData(draft->id.toString()));
    }
    {
        const QSignalBlocker blocker(m_icon);
        m_icon->clear();
        m_icon->addItem(QStringLiteral("\u2014 Auto \u2014"), QString());
        for (const auto &icon : m_model->readableIcons()) m_icon->addItem(icon.name, icon.id.toString());
        const auto shown = m_model->iconPickerSelection();
        // The newest project may have no image and so no entry: nothing is
        // shown as chosen then, and the empty picker says why.
        const QString unlisted = m_model->unlistedIconText();
        m_icon->setPlaceholderText(unlisted);
        m_icon->setToolTip(unlisted);
        // With two icons listed, Auto is row 0 and the icons are rows 1 and 2. No id gives row 0
        // and the second icon's id gives row 2. An id that isn't listed makes findData() return
        // -1, which clears the choice and lets the placeholder show.
        m_icon->setCurrentIndex(shown ? m_icon->findData(shown->toString()) : 0);
    }
    if (m_term->text() != m_model->searchTerm()) m_term->setText(m_model->searchTerm());
    // Without a draft the tile and the meters keep their old contents, which nobody sees because
    // their card was hidden above.
    if (!draft) return;
    m_tile->setContent(m_model->tileContent(TextStyle::accent(palette())));
    rebuildMeters();
}

// takeAt() hands over the layout item but doesn't delete the widget it stands for, so both are
// released here. It returns null once the layout is empty, which ends the loop.
void SearchPreviewView::rebuildMeters() {
    while (auto *item = m_meters->takeAt(0)) {
        if (auto *widget = item->widget()) widget->deleteLater();
        delete item;
    }
    const auto draft = m_model->selectedDraft();
    if (!draft) return;
    for (const auto &meter : FieldMeter::of(*draft)) {
        // Made without a parent; adding it to m_meters at the end of the loop gives it to the
        // panel that owns the layout.
        auto *row = new QWidget;
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        auto *symbol = new QLabel(row);
        // Zero is tested first, so an empty field gets the neutral dashed circle whatever ok()
        // says. The tint below tests in the same order, which keeps shape and colour in agreement.
        const QString name = meter.count == 0 ? QStringLiteral("circle.dashed")
                             : meter.ok()     ? QStringLiteral("checkmark.circle.fill")
                                              : QStringLiteral("exclamationmark.triangle.fill");
        const QColor tint = meter.count == 0 ? TextStyle::secondary(palette())
                            : meter.ok()     ? TextStyle::success(palette())
                                             : TextStyle::failure(palette());
        symbol->setPixmap(SymbolIcon::icon(name, tint).pixmap(14, 14));
        // Aligned to the top, so the symbol stays beside the label when the hint wraps onto more
        // lines.
        layout->addWidget(symbol, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto *labelLine = new QHBoxLayout;
        auto *label = new QLabel(meter.label, row);
        QFont labelFont = TextStyle::callout();
        labelFont.setWeight(QFont::DemiBold);
        label->setFont(labelFont);
        labelLine->addWidget(label);
        auto *counter = new QLabel(meter.counter(), row);
        counter->setFont(TextStyle::caption());
        counter->setObjectName(QStringLiteral("counter"));
        // The counter goes by ok() alone: an empty field that isn't ok has a counter in the
        // failure colour next to its neutral symbol.
        if (meter.ok())
            TextStyle::makeSecondary(counter);
        else
            TextStyle::setForeground(counter, TextStyle::failure(palette()));
        labelLine->addWidget(counter);
        labelLine->addStretch(1);
        texts->addLayout(labelLine);
        auto *hint = new QLabel(meter.hint, row);
        hint->setWordWrap(true);
        hint->setFont(TextStyle::caption());
        TextStyle::makeSecondary(hint);
        texts->addWidget(hint);
        layout->addLayout(texts, 1);
        m_meters->addWidget(row);
    }
}

// Doesn't check for a selected draft; saveCardImage() and shareCardToClipboard() do that before
// they call it. The factor 2 belongs with the device pixel ratio set for the clipboard, so change
// both together.
QImage SearchPreviewView::shareCardImage() const {
    return SearchTile::renderShareCard(m_model->tileContent(TextStyle::accent(palette())), 2);
}

void SearchPreviewView::saveCardImage() {
    const auto draft = m_model->selectedDraft();
    if (!draft) return;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // The file name is derived from the draft, so it goes through SafePath::component() before it
    // is joined to the folder. It is just a suggestion: the image goes to the path the chooser
    // returns.
    const QString path = m_chooseSave(folder + u'/' + SafePath::component(SearchPreviewModel::shareFileName(*draft)));
    if (path.isEmpty()) return;   // cancelled: nothing to say
    // Encoded before the file is opened, so a failure here leaves an existing file at that path
    // untouched.
    const auto png = encodePNG(shareCardImage());
    if (!png) {
        m_shareStatus->setStatus(QStringLiteral("Save failed: the image couldn't be encoded."), StatusLine::Kind::failure);
        return;
    }
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target in commit(). If opening or
    // writing fails, or fewer bytes are written than the image has, commit() isn't reached and an
    // earlier image at that path survives.
    if (!file.open(QIODevice::WriteOnly) || file.write(*png) != png->size() || !file.commit()) {
        m_shareStatus->setStatus(QStringLiteral("Save failed: ") + file.errorString(), StatusLine::Kind::failure);
        return;
    }
    m_shareStatus->setStatus(QStringLiteral("Saved ") + QFileInfo(path).fileName(), StatusLine::Kind::success);
}

void SearchPreviewView::shareCardToClipboard() {
    if (!m_model->selectedDraft()) return;
    QImage image = shareCardImage();
    // Changes no pixels, only how large they count: 1200 × 1640 pixels are taken as 600 × 820
    // points.
    image.setDevicePixelRatio(2);   // 600 × 820 points
    if (auto *clipboard = QGuiApplication::clipboard()) clipboard->setImage(image);
}
