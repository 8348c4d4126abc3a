/*
 * Shows the drafts as a foldable grid of tiles that ends in a tile for pulling another app, or an
 * empty state when there are none. Model changes and the stored fold setting both lead to sync(),
 * which updates the header at once and queues one rebuild of the body. That rebuild either starts
 * afresh and adds tiles in batches or, when just drafts changed and the grid is complete, reuses
 * the tiles that still match. m_tiles follows the order of the model's drafts. Tiles pass clicks
 * and keys to the model's navigation and resolve their icons on the first paint.
 */
#include "dashboard/views/AppsGridCard.h"

#include "platform/Clock.h"

#include "dashboard/AppsGridLogic.h"
#include "dashboard/AppsGridModel.h"
#include "dashboard/DashboardKeys.h"
#include "dashboard/views/CardWidgets.h"
#include "listing/views/ASCPullSheet.h"
#include "listing/views/ListingWidgets.h"
#include "listing/views/SyncSheetWidgets.h"
#include "platform/Defaults.h"
#include "platform/RelativeDate.h"
#include "platform/TextUnits.h"
#include "store/ObjectStore.h"
#include "ui/SymbolIcon.h"
#include "ui/views/ElidingLabel.h"
#include "ui/views/FlowLayout.h"
#include "ui/views/GlassCard.h"
#include "ui/views/PlainLabel.h"
#include "ui/views/TextStyle.h"
#include "platform/CountText.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace {

constexpr int minColumn = 240;
constexpr int maxColumn = 320;
constexpr int gridSpacing = 14;
// Used by the layout as the lowest row height and by the tiles as their own minimum, so the two
// stay in step through this constant.
constexpr int tileMinHeight = 200;
constexpr int foldMs = 220;   // the card folding or unfolding
// Tiles are built a batch per pass of the event loop, so a long grid paints
// its first rows at once and the window stays responsive meanwhile.
constexpr qsizetype firstBatch = 24;
// Counts tiles, not rows: 100 drafts are built as 24, then 48, then the last 28.
constexpr qsizetype laterBatch = 48;

// Both strings are read through QLatin1String, so they have to stay within Latin-1.
struct Chip {
    const char *title;
    const char *symbol;
    SidebarItem tool;
};

const Chip chips[] = {
    {"Audit", "checklist.checked", SidebarItem::asoAudit},
    {"Preview", "iphone.gen3", SidebarItem::searchPreview},
    {"Edit", "text.alignleft", SidebarItem::metadataEditor},
    {"Gaps", "sparkle.magnifyingglass", SidebarItem::keywordOpportunity},
};

// Columns of 240 to 320 wide, 14 apart, as many as fit; rows 14 apart, each
// as tall as its tallest cell and at least 200. The columns sit centred.
class AdaptiveGridLayout final : public QLayout {
public:
    explicit AdaptiveGridLayout(QWidget *parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }
    ~AdaptiveGridLayout() override {
        while (auto *item = takeAt(0)) delete item;
    }
    void addItem(QLayoutItem *item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    // Hands the item over to the caller and gives null past the end, which is what stops the
    // takeAt(0) loops here and in AppsGridCard. Deleting a widget's item leaves the widget alive,
    // since that belongs to its parent.
    QLayoutItem *takeAt(int index) override { return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr; }
    // Asks for two columns at full width, 320 + 14 + 320 = 654, with the height worked out for
    // that width.
    QSize sizeHint() const override { return {maxColumn * 2 + gridSpacing, heightForWidth(maxColumn * 2 + gridSpacing)}; }
    QSize minimumSize() const override { return {minColumn, 0}; }   // the height follows the width
    bool hasHeightForWidth() const override { return true; }
    // A dry run of arrange(): the same sums as the real placement with no item moved, so the
    // height announced matches the height used.
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect &rect) override {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }

private:
    // Adding one gap to the width accounts for the last column having none after it: 494 gives 508
    // / 254 = 2 columns, 493 gives 1. A grid narrower than one column still gets one.
    static int columns(int width) { return std::max(1, (width + gridSpacing) / (minColumn + gridSpacing)); }

    // Goes through the items row by row, placing them when `place` is true, and returns the height
    // they take.
    int arrange(const QRect &rect, bool place) const {
        if (m_items.isEmpty()) return 0;
        // Columns are capped at the number of items, so a few tiles are centred as a group. At
        // 1000 wide, two items get columns of 320, use 654 and start 173 in; at 800 wide, three or
        // more items get three columns of 257.
        const int cols = std::min<int>(columns(rect.width()), int(m_items.size()));
        const int columnWidth = std::min(maxColumn, std::max(1, (rect.width() - gridSpacing * (cols - 1)) / cols));
        const int used = columnWidth * cols + gridSpacing * (cols - 1);
        const int left = rect.x() + std::max(0, (rect.width() - used) / 2);
        int y = rect.y();
        for (qsizetype start = 0; start < m_items.size(); start += cols) {
            int rowHeight = tileMinHeight;
            const qsizetype end = std::min<qsizetype>(start + cols, m_items.size());
            for (qsizetype i = start; i < end; ++i) {
                const auto *item = m_items[i];
                // Wrapping text and chips make a cell's height depend on its width, so
                // heightForWidth() is asked where the item has one. The tallest answer becomes the
                // height of the whole row.
                rowHeight = std::max(rowHeight, item->hasHeightForWidth() ? item->heightForWidth(columnWidth) : item->sizeHint().height());
            }
            if (place) {
                for (qsizetype i = start; i < end; ++i)
                    m_items[i]->setGeometry(QRect(left + int(i - start) * (columnWidth + gridSpacing), y, columnWidth, rowHeight));
            }
            y += rowHeight + gridSpacing;
        }
        // Takes off the gap added after the last row: two rows of 200 come to 414.
        return y - gridSpacing - rect.y();
    }

    QList<QLayoutItem *> m_items;
};

// The 50-point icon: the image fitted into a rounded square, or the initial
// on a purple-to-pink square.
class TileIcon final : public QWidget {
public:
    TileIcon(QString initial, QWidget *parent) : QWidget(parent), m_initial(std::move(initial)) { setFixedSize(50, 50); }
    // No image, or a null one, brings the initial back.
    void setImage(const std::optional<QImage> &image) {
        m_image = image ? *image : QImage();
        update();
    }
    bool hasImage() const { return !m_image.isNull(); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 11, 11);
        painter.setClipPath(shape);
        if (!m_image.isNull()) {
            // A 100 by 50 image becomes 50 by 25 and sits 12 pixels down; the strips above and
            // below it stay unpainted.
            const QSize fitted = m_image.size().scaled(size(), Qt::KeepAspectRatio);
            painter.drawImage(QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted), m_image);
            return;
        }
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0, QColor(175, 82, 222, 217));
        gradient.setColorAt(1, QColor(255, 45, 85, 217));
        painter.fillPath(shape, gradient);
        QFont font = TextStyle::body();
        font.setPixelSize(22);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, m_initial);
    }

private:
    QString m_initial;
    QImage m_image;
};

// The name's first user-perceived character in upper case: an accent written
// as a combining mark, or a flag, stays whole.
QString initialOf(const QString &name) {
    // A draft without a name still gets a mark to draw.
    if (name.isEmpty()) return QStringLiteral("•");
    return TextUnits::graphemePrefix(name, 1).toUpper();
}

}

// One draft's tile. Its icon is resolved, and its artwork looked up, when it
// is first drawn, so a long grid only does that work for tiles in view.
class AppTile final : public RoundedPanel {
public:
    // The tile keeps its own copy of the draft, which shows() later compares with the model's. The
    // model is held by reference and must outlive the tile.
    AppTile(const MetadataDraft &draft, AppsGridModel &model, QWidget *parent)
        : RoundedPanel(16, parent), m_draft(draft), m_model(model) {
        setEdge(separator(palette()));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        const QString name = AppsGridLogic::displayName(draft);
        setAccessibleName(name);
        setToolTip(QStringLiteral("Open %1 in the Metadata Editor").arg(name.isEmpty() ? QStringLiteral("this draft") : name));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(14, 14, 14, 14);
        column->setSpacing(12);

        auto *top = new QHBoxLayout;
        top->setSpacing(12);
        m_icon = new TileIcon(initialOf(name), this);
        top->addWidget(m_icon, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *title = new ElidingLabel(Qt::ElideRight, this);
        title->setFont(withWeight(TextStyle::callout(), QFont::DemiBold));
        title->setFullText(name);
        texts->addWidget(title);
        if (!draft.subtitle.isEmpty()) {
            auto *subtitle = PlainLabel::eliding(draft.subtitle, TextStyle::caption(), this);   // two lines at most, then "…"
            subtitle->setMaximumLines(2);
            // The ignored width keeps a long subtitle from widening the tile, so it wraps within
            // the column the layout gives it.
            subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            TextStyle::makeSecondary(subtitle);
            texts->addWidget(subtitle);
        }
        // No line is added when there is no ID to show. The answer depends on the linked site as
        // well as the draft, which is why a change beyond the drafts makes the card build its
        // tiles anew.
        if (const auto bundle = AppsGridLogic::shownBundleID(draft, AppsGridLogic::linkedSite(draft, model.sites()))) {
            QFont mono = caption2Font();
            mono.setFamily(QStringLiteral("monospace"));
            mono.setStyleHint(QFont::Monospace);
            // Cut in the middle, so both ends of a long bundle ID stay readable.
            auto *line = new ElidingLabel(Qt::ElideMiddle, this);
            line->setFont(mono);
            line->setFullText(*bundle);
            QColor tertiary = TextStyle::secondary(palette());
            tertiary.setAlphaF(0.7f);
            TextStyle::setForeground(line, tertiary);
            texts->addWidget(line);
        }
        texts->addStretch();
        top->addLayout(texts, 1);
        column->addLayout(top);

        // The chips wrap onto a second row in a narrow tile rather than cutting their words.
        auto *chipHost = new QWidget(this);
        auto *chipRow = new FlowLayout(chipHost, 6);
        const QColor tint = TextStyle::accent(palette());
        for (const auto &chip : chips) {
            auto *button = new QPushButton(SymbolIcon::icon(QLatin1String(chip.symbol), tint), QLatin1String(chip.title), this);
            button->setIconSize(QSize(11, 11));
            button->setAutoDefault(false);
            button->setFont(withWeight(caption2Font(), QFont::DemiBold));
            button->setCursor(Qt::PointingHandCursor);
            // Matched by the style sheet that AppsGridCard::rebuildAll() sets on the grid; without
            // the property the chip loses its colours and padding.
            button->setProperty("chip", true);
            button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            const SidebarItem tool = chip.tool;
            QObject::connect(button, &QPushButton::clicked, this, [this, tool] { open(tool); });
            chipRow->addWidget(button);
        }
        column->addWidget(chipHost);

        auto *divider = new QFrame(this);
        divider->setFrameShape(QFrame::HLine);
        divider->setFixedHeight(1);
        divider->setProperty("tileDivider", true);
        column->addWidget(divider);

        auto *footer = new QHBoxLayout;
        footer->setSpacing(8);
        auto *clock = new QLabel(this);
        clock->setPixmap(SymbolIcon::icon(QStringLiteral("clock.arrow.circlepath"), TextStyle::secondary(palette())).pixmap(11, 11));
        footer->addWidget(clock);
        m_updated = PlainLabel::make(updatedText(), caption2Font(), this);
        TextStyle::makeSecondary(m_updated);
        m_updated->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);   // its wording changes as time passes
        footer->addWidget(m_updated, 1);
        auto *openText = PlainLabel::make(QStringLiteral("Open →"), withWeight(caption2Font(), QFont::DemiBold), this);
        TextStyle::setForeground(openText, tint);
        footer->addWidget(openText);
        column->addLayout(footer);
        column->addStretch();
        setMinimumHeight(tileMinHeight);
    }

    const MetadataDraft &draft() const { return m_draft; }
    // Whether the tile already shows this state of its draft.
    bool shows(const MetadataDraft &draft) const {
        // Icon data is compared by whether there is any and by its file path, not by its pixels. A
        // field the tile starts to draw has to be added here, or rebuildBody() will keep a tile
        // that shows the old value.
        return draft.id == m_draft.id && draft.name == m_draft.name && draft.appName == m_draft.appName &&
               draft.subtitle == m_draft.subtitle && draft.updatedAt == m_draft.updatedAt && draft.cachedBundleID == m_draft.cachedBundleID &&
               draft.cachedIconData.isNull() == m_draft.cachedIconData.isNull() &&
               draft.cachedIconData.filePath() == m_draft.cachedIconData.filePath();
    }
    bool hasIcon() const { return m_icon->hasImage(); }
    void refreshIcon() {
        // Before the first paint there is nothing to refresh: paintEvent() resolves the icon then,
        // with what the model has by that time.
        if (m_shown) m_icon->setImage(m_model.resolveIcon(m_draft));
    }
    void open(SidebarItem tool) {
        const MetadataDraft draft = m_draft;   // the tile may go with what the navigation sets off
        m_model.navigate(tool, draft);
    }

protected:
    QString updatedText() const { return QStringLiteral("Updated ") + RelativeDate::phrase(m_draft.updatedAt, QDateTime::currentDateTimeUtc()); }   // drafts are stamped with the real time

    // Brings the tile up to date before drawing it. The age text is set just when its wording
    // differs, because setting it asks for another paint.
    void paintEvent(QPaintEvent *event) override {
        // The time is worded as of the drawing.
        if (const QString updated = updatedText(); updated != m_updated->text()) m_updated->setText(updated);
        if (!m_shown) {
            // Set before the lookup starts, so later paints don't start another.
            m_shown = true;
            m_icon->setImage(m_model.resolveIcon(m_draft));
            // The model, not the tile, is the context of the lookup, so it doesn't depend on a
            // tile that may be replaced meanwhile. Artwork that is found reaches the tiles through
            // the card's artworkFound handler and refreshIcon().
            if (!m_icon->hasImage()) QCoro::connect(m_model.lookupArtwork(m_draft.id), &m_model, [] {});
        }
        RoundedPanel::paintEvent(event);
        // The ring waits until the user has moved the focus by keyboard, which is when Qt sets
        // this attribute on the window.
        if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(TextStyle::accent(palette()), 1.5));
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 16, 16);
        }
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // Letting go of the button outside the tile cancels the click, as on an ordinary button.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) open(SidebarItem::metadataEditor);
    }
    void keyPressEvent(QKeyEvent *event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
            open(SidebarItem::metadataEditor);
            return;
        }
        RoundedPanel::keyPressEvent(event);
    }

private:
    MetadataDraft m_draft;
    AppsGridModel &m_model;
    TileIcon *m_icon;
    QLabel *m_updated;
    // True from the first paint on; until then no icon has been resolved and no lookup started.
    bool m_shown = false;
};

AppsGridCard::AppsGridCard(ObjectStore &store, QWidget *parent) : AppsGridCard(store, Options{}, parent) {}

// The model's options are read from m_options, since the parameter has been moved from. Members
// are initialised in the order the class declares them, so m_options must be declared before
// m_model.
AppsGridCard::AppsGridCard(ObjectStore &store, Options options, QWidget *parent)
    : QWidget(parent), m_store(store), m_options(std::move(options)),
      m_model(new AppsGridModel(store, AppsGridModel::Options{m_options.lookupBase, m_options.sidebar}, this)) {
    // Comes first because sync(), which the handlers and the last line call, uses the widgets made
    // here.
    build();
    connect(m_model, &AppsGridModel::changed, this, [this](bool onlyDrafts) {
        // More than the drafts changed, and tiles draw on the sites too, so none is reused. The
        // mark stays set, also while the card is folded, until rebuildAll() clears it.
        if (!onlyDrafts) m_tilesStale = true;
        sync();
    });
    connect(m_model, &AppsGridModel::artworkFound, this, [this](const QString &bundleID) {
        // Drafts can share a lookup key, so the loop goes on after a match.
        for (auto *tile : std::as_const(m_tiles)) {
            if (AppsGridLogic::lookupKey(tile->draft(), m_model->sites()) == bundleID) tile->refreshIcon();
        }
    });
    // Folding is driven by the stored setting: pressFold() just writes it, and the card follows
    // here, as it does when the setting is changed elsewhere.
    connect(&defaults(), &Defaults::changed, this, [this](const QString &key) {
        if (key == DashboardKeys::yourAppsCollapsed.name) sync();
    });
    sync();
}

AppsGridCard::~AppsGridCard() = default;

Defaults &AppsGridCard::defaults() const { return m_options.defaults ? *m_options.defaults : Defaults::shared(); }

void AppsGridCard::build() {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    m_toggle = new HeaderToggle(QStringLiteral("Your apps"), QStringLiteral("rectangle.3.group.fill"), this);
    connect(m_toggle, &QAbstractButton::clicked, this, &AppsGridCard::pressFold);
    header->addWidget(m_toggle);
    header->addStretch();
    m_count = PlainLabel::make(QString(), TextStyle::caption(), this);
    TextStyle::makeSecondary(m_count);
    m_count->setToolTip(QStringLiteral(
        "One card per imported or drafted app listing. Push to App Store Connect from the Metadata Editor when you're ready."));
    header->addWidget(m_count);
    m_pull = new QToolButton(this);
    m_pull->setText(QStringLiteral("Pull app"));
    m_pull->setIcon(SymbolIcon::icon(QStringLiteral("square.and.arrow.down"), TextStyle::accent(palette())));
    m_pull->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_pull->setAutoRaise(true);
    m_pull->setFont(withWeight(TextStyle::caption(), QFont::DemiBold));
    m_pull->setToolTip(QStringLiteral("Pull another app from App Store Connect"));
    connect(m_pull, &QToolButton::clicked, this, &AppsGridCard::pressPull);
    header->addWidget(m_pull);
    layout->addLayout(header);

    m_body = new QWidget(this);
    auto *bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout = bodyLayout;
    layout->addWidget(m_body);
}

// Updates the header at once and leaves the tiles to a queued rebuild, so several calls in one
// pass of the event loop end in a single rebuild.
void AppsGridCard::sync() {
    const bool collapsed = defaults().read(DashboardKeys::yourAppsCollapsed);
    const qsizetype drafts = m_model->drafts().size();
    m_toggle->setFolded(collapsed);
    m_toggle->setToolTip(collapsed ? QStringLiteral("Show your apps") : QStringLiteral("Hide your apps"));
    m_count->setText(countText());
    m_count->setVisible(drafts > 0);
    // Stands in for the pull tile while the fold hides it. With no drafts it stays hidden.
    m_pull->setVisible(drafts > 0 && collapsed);
    revealAnimated(m_body, !collapsed, foldMs);
    // Rebuilt on the next pass of the event loop: the click that set this off
    // may come from a tile being replaced.
    if (collapsed || m_rebuildQueued) return;
    m_rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared first, so a change that arrives during the rebuild can queue the next one. The
        // fold setting is read again because it may have changed since the timer was set;
        // unfolding calls sync(), which queues the rebuild skipped here.
        m_rebuildQueued = false;
        if (!defaults().read(DashboardKeys::yourAppsCollapsed)) rebuildBody();
    });
}

void AppsGridCard::rebuildBody() {
    const auto &drafts = m_model->drafts();
    // Reuse needs a finished grid. Without drafts the empty state is due, without a grid there is
    // nothing to reuse, stale tiles may show old site data, and a half-built grid has batches
    // pending that count on m_tiles matching the start of the drafts.
    if (drafts.isEmpty() || !m_grid || m_tilesStale || !m_tilesComplete) {
        rebuildAll();
        return;
    }
    // Only drafts changed: tiles that still show their draft move to its new
    // place, the others are built anew.
    QHash<PersistentId, AppTile *> kept;
    // Tiles are set aside by draft ID; emptying the layout then leaves them alive as children of
    // m_grid. With tiles A, B, C and drafts C, A renamed, D, tile C moves to the front, A is built
    // anew, D is added and B is deleted at the end.
    for (auto *tile : std::as_const(m_tiles)) kept.insert(tile->draft().id, tile);
    while (auto *item = m_gridLayout->takeAt(0)) delete item;
    m_tiles.clear();
    for (const auto &draft : drafts) {
        // Gives null for a draft that has no tile yet. Taking the tile out of the hash also spares
        // it from the deletion after the loop.
        AppTile *tile = kept.take(draft.id);
        if (tile && !tile->shows(draft)) {
            delete tile;
            tile = nullptr;
        }
        if (!tile) tile = new AppTile(draft, *m_model, m_grid);
        m_tiles.append(tile);
        m_gridLayout->addWidget(tile);
    }
    // What is left in the hash belongs to drafts the model no longer has.
    qDeleteAll(kept);
    // The pull tile left the layout with the others and goes back as the last cell.
    m_gridLayout->addWidget(m_pullTile);
    // New tiles are made under a parent that may already be on screen, where Qt doesn't show a
    // child by itself.
    for (auto *tile : std::as_const(m_tiles)) tile->show();
}

// Throws the whole body away and starts again, with the empty state or with a new grid and its
// first batch.
void AppsGridCard::rebuildAll() {
    m_tilesStale = false;
    while (auto *item = m_bodyLayout->takeAt(0)) {
        // Deleting the grid widget takes its layout, the tiles and the pull tile with it, so the
        // pointers are reset below without deleting anything more.
        delete item->widget();
        delete item;
    }
    m_tiles.clear();
    m_grid = nullptr;
    m_gridLayout = nullptr;
    m_pullTile = nullptr;
    // m_grid stays null beside the empty state, which sends the next rebuildBody() back here.
    if (m_model->drafts().isEmpty()) {
        m_bodyLayout->addWidget(buildEmptyState());
        return;
    }
    m_grid = new QWidget(m_body);
    // One style sheet for every tile's chips and divider: hundreds of sheets of their own would each be parsed.
    const QColor tint = TextStyle::accent(palette());
    QColor chip = tint;
    chip.setAlphaF(0.12f);
    // The selectors rely on the properties AppTile sets on its chips and divider. The chip fill
    // and the divider are written as HexArgb because a plain name() would drop their alpha.
    m_grid->setStyleSheet(QStringLiteral("QPushButton[chip=\"true\"] { color: %1; background: %2; border: none; border-radius: 7px;"
                                         " padding: 3px 8px; } QPushButton[chip=\"true\"]:focus { border: 1px solid %1; }"
                                         " QFrame[tileDivider=\"true\"] { border: none; background: %3; }")
                              .arg(tint.name(), chip.name(QColor::HexArgb), RoundedPanel::separator(palette()).name(QColor::HexArgb)));
    m_gridLayout = new AdaptiveGridLayout(m_grid);
    m_pullTile = buildPullTile();
    m_pullTile->setParent(m_grid);
    m_gridLayout->addWidget(m_pullTile);
    m_bodyLayout->addWidget(m_grid);
    // A batch still queued for the previous grid sees a different number and stops, so it can't
    // add tiles to the new grid beside that grid's own batches.
    ++m_buildGeneration;
    appendTiles();
}

void AppsGridCard::appendTiles() {
    const auto &drafts = m_model->drafts();
    // The number of tiles built so far is also the index of the next draft, so m_tiles has to
    // match the start of the drafts, in the same order.
    const qsizetype end = std::min(drafts.size(), m_tiles.size() + (m_tiles.isEmpty() ? firstBatch : laterBatch));
    // Taken out and put back after the batch, so it stays the last cell while the grid grows.
    m_gridLayout->removeWidget(m_pullTile);
    for (qsizetype i = m_tiles.size(); i < end; ++i) {
        auto *tile = new AppTile(drafts[i], *m_model, m_grid);
        m_tiles.append(tile);
        m_gridLayout->addWidget(tile);
        tile->show();
    }
    m_gridLayout->addWidget(m_pullTile);
    // Until this is true, rebuildBody() starts over instead of reusing tiles.
    m_tilesComplete = m_tiles.size() == drafts.size();
    if (m_tilesComplete) return;
    QTimer::singleShot(0, this, [this, generation = m_buildGeneration] {
        // Both checks are needed: the number goes up when a new grid is built, not when the grid
        // gives way to the empty state, and then m_grid is null.
        if (generation == m_buildGeneration && m_grid) appendTiles();
    });
}

QWidget *AppsGridCard::buildEmptyState() {
    auto *card = new GlassCard(16, m_body);
    card->contentLayout()->setContentsMargins(12, 12, 12, 12);
    auto *row = new QHBoxLayout;
    row->setSpacing(16);
    auto *symbol = new QLabel(card);
    symbol->setPixmap(SymbolIcon::icon(QStringLiteral("tray.and.arrow.down"), TextStyle::accent(palette())).pixmap(36, 36));
    row->addWidget(symbol);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    // Both lines wrap, so the card shrinks with a narrow window instead of widening the column.
    auto *headline = PlainLabel::make(QStringLiteral("Pull your live App Store listings to start"), TextStyle::headline(), card);
    headline->setWordWrap(true);
    texts->addWidget(headline);
    auto *detail = PlainLabel::make(QStringLiteral("One click imports a real app's name, subtitle, description, keywords, what's new, marketing icon and "
                                                   "screenshots into a Tolvaren draft. Every tool below then works on it instantly."),
                                    TextStyle::callout(), card);
    detail->setWordWrap(true);
    TextStyle::makeSecondary(detail);
    texts->addWidget(detail);
    row->addLayout(texts, 1);
    auto *pull = new QPushButton(QStringLiteral("Pull from App Store Connect"), card);
    pull->setProperty("symbol", QStringLiteral("square.and.arrow.down"));
    makeProminent(pull);
    pull->setDefault(true);
    connect(pull, &QPushButton::clicked, this, &AppsGridCard::pressPull);
    row->addWidget(pull);
    card->contentLayout()->addLayout(row);
    return card;
}

namespace {

// The grid's last cell: the whole tile is one button that opens the import sheet.
class PullTile final : public RoundedPanel {
public:
    PullTile(std::function<void()> onPress, QWidget *parent) : RoundedPanel(16, parent), m_onPress(std::move(onPress)) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(QStringLiteral("Pull another app"));
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) m_onPress();
    }
    void keyPressEvent(QKeyEvent *event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
            m_onPress();
            return;
        }
        RoundedPanel::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent *event) override {
        RoundedPanel::paintEvent(event);
        if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(TextStyle::accent(palette()), 1.5));
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 16, 16);
        }
    }

private:
    std::function<void()> m_onPress;
};

}

// Made with the body as parent and moved into the grid by rebuildAll(), so it is deleted along
// with the grid. Its handler captures the card, which owns both.
QWidget *AppsGridCard::buildPullTile() {
    auto *tile = new PullTile([this] { pressPull(); }, m_body);
    QColor tint = TextStyle::accent(palette());
    QColor fill = tint;
    // Fill and edge are the accent colour at 8 and 35 percent, taken from the palette when the
    // tile is built.
    fill.setAlphaF(0.08f);
    QColor edge = tint;
    edge.setAlphaF(0.35f);
    tile->setFill(fill);
    tile->setEdge(edge, 1.5, true);
    tile->setMinimumHeight(tileMinHeight);
    auto *column = new QVBoxLayout(tile);
    column->setSpacing(8);
    // The stretches above and below keep the content in the middle when a taller neighbour sets
    // the row's height.
    column->addStretch();
    auto *plus = new QLabel(tile);
    plus->setPixmap(SymbolIcon::icon(QStringLiteral("plus.circle.fill"), tint).pixmap(30, 30));
    column->addWidget(plus, 0, Qt::AlignHCenter);
    auto *title = PlainLabel::make(QStringLiteral("Pull another app"), withWeight(TextStyle::callout(), QFont::DemiBold), tile);
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto *hint = PlainLabel::make(QStringLiteral("Import a live App Store listing"), caption2Font(), tile);
    TextStyle::makeSecondary(hint);
    column->addWidget(hint, 0, Qt::AlignHCenter);
    column->addStretch();
    return tile;
}

void AppsGridCard::openPullSheet() {
    // A handler given in the options replaces the sheet altogether.
    if (m_options.openPullSheet) {
        m_options.openPullSheet(this);
        return;
    }
    // The sheet's own import adds the draft; the grid shows it as it arrives.
    auto *sheet = new ASCPullSheet(m_store, {}, m_options.clock ? *m_options.clock : Clock::system(), window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once and the sheet deletes itself on closing, so nothing here waits for a
    // result.
    sheet->open();
}

// Counts drafts rather than tiles, so the number is complete while batches are still being added.
// It gives "1 app", "2 apps" and an empty text for none.
QString AppsGridCard::countText() const {
    const qsizetype n = m_model->drafts().size();
    if (n == 0) return {};
    return CountText::of(n) + QStringLiteral(" app") + (n == 1 ? QString() : QStringLiteral("s"));
}

// isHidden() reads the widget's own state, so the answer holds even when the card isn't on screen,
// where isVisible() would be false.
bool AppsGridCard::showsPullButton() const { return !m_pull->isHidden(); }
bool AppsGridCard::showsBody() const { return !m_body->isHidden(); }
bool AppsGridCard::showsEmptyState() const { return showsBody() && m_model->drafts().isEmpty(); }

// Read from the drafts in grid order, so names are listed even when the card is folded or their
// tiles aren't built yet. tileCount() counts built tiles and can be lower.
QStringList AppsGridCard::tileTitles() const {
    QStringList titles;
    for (const auto &draft : m_model->drafts()) titles.append(AppsGridLogic::displayName(draft));
    return titles;
}

int AppsGridCard::tileCount() const { return int(m_tiles.size()); }

void AppsGridCard::pressFold() { defaults().setValue(DashboardKeys::yourAppsCollapsed, !defaults().read(DashboardKeys::yourAppsCollapsed)); }
void AppsGridCard::pressPull() { openPullSheet(); }

// An index with no built tile is ignored, which covers a card that started folded and tiles of a
// later batch.
void AppsGridCard::pressChip(int tile, SidebarItem tool) {
    if (tile >= 0 && tile < m_tiles.size()) m_tiles[tile]->open(tool);
}

// Opens the same tool as a mouse click on the tile outside its chips.
void AppsGridCard::clickTile(int tile) { pressChip(tile, SidebarItem::metadataEditor); }
