/*
 * Draws the listing of one looked-up app and the smaller widgets of the same screen: result rows,
 * screenshot strips and one-line labels. The detail view builds its cards once, in its
 * constructor, from the AppDetail it is given, and the build methods also record tile, section and
 * metadata texts for the accessors. Pictures are drawn with whatever the shared
 * CompetitorSpyImages can supply at that moment, a placeholder otherwise, and drawn again when it
 * signals loaded. That object is held through a QPointer, so each use first checks that it still
 * exists. Names and long texts pass through CompetitorSpyTexts::shown before they reach a label.
 */
#include "competitors/views/CompetitorSpyDetailView.h"

#include "competitors/CompetitorSpyImages.h"
#include "competitors/CompetitorSpyTexts.h"
#include "search/Tint.h"
#include "search/views/ArtworkLoader.h"
#include "search/views/ViewHelpers.h"
#include "ui/views/ToolTips.h"

#include <QDesktopServices>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>

using namespace SearchViews;

namespace {

// The canvas is allocated in device pixels and then given the ratio, so the painter works in
// logical units and edges stay sharp on dense screens. At ratio 2, a size of 166 by 360 becomes
// 332 by 720 pixels, while the rectangle is still drawn as 166 by 360.
QPixmap roundedPlaceholder(QSize size, qreal radius, const QColor &fill, qreal ratio) {
    QPixmap canvas(size * ratio);
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
    return canvas;
}

// Stretches the image over the whole of `size` without keeping its proportions, so the caller must
// pass a size that already has the right shape. The corners are cut by the clip path, which has to
// be set before the image is drawn.
QPixmap roundedPicture(const QImage &image, QSize size, qreal radius, qreal ratio) {
    QPixmap canvas(size * ratio);
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
    painter.setClipPath(clip);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), image);
    return canvas;
}

// Taken from the widget's palette at each call, so a placeholder drawn later follows the palette
// of that moment.
QColor placeholderColour(const QWidget *widget) { return withAlpha(widget->palette().color(QPalette::Mid), 0.35); }

// A label with a leading symbol, both in one colour.
QWidget *symbolLabel(const QString &symbol, const QString &text, const QFont &font, const QColor &tint, QWidget *parent) {
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // The symbol is as high as a line of the text, so the two match at whichever font size is
    // passed.
    const int side = QFontMetrics(font).height();
    layout->addWidget(iconLabel(symbol, tint, side, row));
    auto *label = textLabel(text, font, row);
    // An invalid tint leaves the text in the label's own colour; the symbol gets the tint either
    // way.
    if (tint.isValid()) TextStyle::setForeground(label, tint);
    layout->addWidget(label);
    // Maximum keeps the row from growing past its size hint, so symbol and text stay together when
    // the surrounding layout has width to spare.
    row->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    return row;
}

// For long outside text that the user may want to copy: it wraps, and can be selected with mouse
// or keyboard but not edited.
QLabel *selectableText(const QString &text, const QFont &font, QWidget *parent) {
    auto *label = textLabel(CompetitorSpyTexts::shown(text), font, parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

// The title line of a card: the title, flexible space, a secondary figure.
QWidget *titleLine(const QString &title, const QString &figure, QWidget *parent) {
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(textLabel(title, TextStyle::headline(), row));
    layout->addStretch();
    if (!figure.isEmpty()) layout->addWidget(secondaryLabel(figure, monospacedDigits(TextStyle::caption()), row));
    return row;
}

}

// Empty text returns an empty string, which Qt treats as no tooltip, instead of passing it on to
// be wrapped.
QString spyToolTip(const QString &text) {
    if (text.isEmpty()) return {};
    return ToolTips::wrapped(text);
}

// SpyOneLineLabel

SpyOneLineLabel::SpyOneLineLabel(const QString &text, const QFont &font, QWidget *parent) : ElidingLabel(Qt::ElideRight, parent) {
    setFont(font);
    setMinimumWidth(1);
    // Ignored makes the layout disregard the text's natural width. Without it a long name would
    // widen the whole column instead of being cut.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setFullText(text);   // cut with "…", whole in the tooltip
}

// Tries sizes from the full one downwards in half-point steps and returns the first whose text
// fits the contents width. A 12 point font is tried at 12, 11.5 and so on to 9; a 13 point font
// stops at 10, since 9.5 is below the limit of 9.75. If none fits, the smallest size tried is
// returned and paintEvent cuts the text at that size.
QFont SpyOneLineLabel::fittedFont() const {
    QFont fitted = font();
    if (!m_shrinks) return fitted;
    const int room = contentsRect().width();
    const qreal full = fitted.pointSizeF() > 0 ? fitted.pointSizeF() : 0;
    // A font set in pixels reports a point size of -1, so there is nothing to scale and it is
    // returned as it is.
    if (full <= 0) return fitted;
    for (qreal size = full; size >= full * 0.75; size -= 0.5) {
        fitted.setPointSizeF(size);
        if (QFontMetrics(fitted).horizontalAdvance(fullText()) <= room) return fitted;
    }
    return fitted;
}

// Draws the text itself, because the cut has to be measured in the fitted font and not in font().
// Measuring with the larger font would shorten text that fits once it has shrunk.
void SpyOneLineLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const QFont drawn = fittedFont();
    painter.setFont(drawn);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    const QRect box = contentsRect();
    painter.drawText(box, int(alignment() | Qt::TextSingleLine), QFontMetrics(drawn).elidedText(fullText(), Qt::ElideRight, box.width()));
}

// SpySelectableRow

SpySelectableRow::SpySelectableRow(qreal radius, qreal opacity, bool isSelected, QWidget *parent)
    : QWidget(parent), m_radius(radius), m_opacity(opacity), m_selected(isSelected) {
    // StrongFocus takes focus by click as well as by Tab, so the keyboard carries on from the row
    // that was last clicked.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

// Changes only the look and emits nothing, so an owner can call it in answer to activated()
// without starting a loop.
void SpySelectableRow::setSelected(bool selected) {
    if (selected == m_selected) return;
    m_selected = selected;
    update();
}

void SpySelectableRow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(TextStyle::accent(palette()), m_opacity));
        painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
    }
    // Focus is drawn apart from selection, so a row can show either or both. The one-pixel inset
    // leaves room for the outer half of the 1.5 wide pen, 0.75, which the widget's edge would
    // otherwise clip.
    if (hasFocus()) {
        painter.setPen(QPen(TextStyle::accent(palette()), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), m_radius, m_radius);
    }
}

// The release has to lie inside the row, so a press that is dragged off it and let go elsewhere
// does nothing.
void SpySelectableRow::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Q_EMIT activated();
}

void SpySelectableRow::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Q_EMIT activated();
        return;
    }
    // Other keys go to the base class, which ignores them so that they travel on to the parent
    // widget.
    QWidget::keyPressEvent(event);
}

// ResultRow

ResultRow::ResultRow(AppResult app, bool isSelected, CompetitorSpyImages *images, QWidget *parent)
    : SpySelectableRow(10, 0.18, isSelected, parent), m_app(std::move(app)), m_images(images), m_icon(new QLabel(this)) {
    setAccessibleName(m_app.trackName);
    // Turns the base row's plain activated() into a signal that carries the app's id, for mouse
    // and keyboard alike.
    connect(this, &SpySelectableRow::activated, this, [this] { Q_EMIT clicked(m_app.id); });
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(10);
    m_icon->setFixedSize(42, 42);
    layout->addWidget(m_icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = new SpyOneLineLabel(CompetitorSpyTexts::shown(m_app.trackName, CompetitorSpyTexts::nameLimit), semibold(TextStyle::callout()), this);
    auto *seller = new SpyOneLineLabel(CompetitorSpyTexts::shown(m_app.sellerName, CompetitorSpyTexts::nameLimit), TextStyle::caption(), this);
    TextStyle::makeSecondary(seller);
    // The tooltips hold the names whole, also past the length the labels show.
    name->setToolTip(spyToolTip(m_app.trackName));
    seller->setToolTip(spyToolTip(m_app.sellerName));
    texts->addWidget(name);
    texts->addWidget(seller);
    layout->addLayout(texts, 1);
    showIcon();
    // The loader is shared and reports each picture by its URL, so the row redraws only for its
    // own. With `this` as context the connection ends when the row is destroyed.
    if (m_images) connect(m_images, &CompetitorSpyImages::loaded, this, [this](const QUrl &url) {
        if (m_app.artworkURL && url == *m_app.artworkURL) showIcon();
    });
}

// Called once while the row is built and again when the artwork arrives. Without an artwork URL, a
// loader or a loaded picture, `picture` stays empty and the icon is made with the placeholder
// colour.
void ResultRow::showIcon() {
    std::optional<QImage> picture;
    if (m_app.artworkURL && m_images) picture = m_images->image(*m_app.artworkURL);
    m_icon->setPixmap(ArtworkLoader::roundedIcon(picture, 42, 9, placeholderColour(this), devicePixelRatioF()));
}

// SpyScreenshotStrip

SpyScreenshotStrip::SpyScreenshotStrip(const QList<QUrl> &urls, CompetitorSpyImages *images, QWidget *parent)
    : QScrollArea(parent), m_images(images) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content keeps its own width instead of being fitted to the viewport; that is what lets
    // the strip scroll. In return adjustSize() must be called whenever a thumbnail may have
    // changed its width.
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(4, 4, 12, 22);   // room for each thumbnail's shadow
    row->setSpacing(12);
    for (const auto &url : urls.mid(0, maxThumbnails)) {
        auto *thumbnail = new QLabel(content);
        // Each thumbnail needs a shadow of its own, because a graphics effect can belong to only
        // one widget at a time.
        auto *shadow = new QGraphicsDropShadowEffect(thumbnail);
        shadow->setColor(QColor(0, 0, 0, 46));
        shadow->setBlurRadius(24);
        shadow->setOffset(0, 6);
        thumbnail->setGraphicsEffect(shadow);
        row->addWidget(thumbnail);
        // Must come before showImage(), which finds the label by searching this list.
        m_thumbnails.append({url, thumbnail});
        showImage(url);
    }
    row->addStretch();
    setWidget(content);
    content->setAutoFillBackground(false);   // setWidget turns it on
    content->adjustSize();
    // The height can be fixed once because thumbnails have the same height with or without a
    // picture: 360 plus margins of 4 and 22 gives 386, and the scroll bar's height is added so
    // that it does not cover the shadows.
    setFixedHeight(content->sizeHint().height() + horizontalScrollBar()->sizeHint().height());
    // A URL that is not in this strip matches no thumbnail, so pictures loaded for other widgets
    // change nothing here.
    if (m_images) connect(m_images, &CompetitorSpyImages::loaded, this, [this](const QUrl &url) {
        showImage(url);
        widget()->adjustSize();
    });
}

// Updates every thumbnail with this URL; the loop does not stop at the first match, so a URL
// listed twice is filled in both places.
void SpyScreenshotStrip::showImage(const QUrl &url) {
    for (const auto &[address, label] : m_thumbnails) {
        if (address != url) continue;
        const auto picture = m_images ? m_images->image(url) : std::nullopt;
        const qreal ratio = devicePixelRatioF();
        // A picture without height is treated as missing, which also keeps the division below from
        // dividing by zero.
        if (picture && picture->height() > 0) {
            // The width follows the picture's proportions: 1290 by 2796 gives 360 * 1290 / 2796,
            // cut to 166, the same as the placeholder, so nothing moves when such a picture
            // arrives. The clamp bounds extreme shapes: 4000 by 1000 would be 1440 wide and is
            // squeezed to 1200.
            const int width = std::clamp(int(thumbnailHeight * qreal(picture->width()) / picture->height()), 40, 1200);
            label->setPixmap(roundedPicture(*picture, QSize(width, thumbnailHeight), 14, ratio));
            label->setFixedSize(width, thumbnailHeight);
        } else {
            label->setPixmap(roundedPlaceholder(QSize(166, thumbnailHeight), 14, placeholderColour(this), ratio));
            label->setFixedSize(166, thumbnailHeight);
        }
    }
}

// CompetitorDetailView

CompetitorDetailView::CompetitorDetailView(AppDetail detail, CompetitorSpyImages *images, QDateTime now, QWidget *parent)
    : QWidget(parent), m_detail(std::move(detail)), m_images(images), m_now(std::move(now)) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    column->addWidget(buildHeader());
    column->addWidget(buildTiles());
    column->addWidget(buildScreenshots(QStringLiteral("iPhone screenshots"), m_detail.screenshotURLs));
    if (!m_detail.ipadScreenshotURLs.isEmpty())
        column->addWidget(buildScreenshots(QStringLiteral("iPad screenshots"), m_detail.ipadScreenshotURLs));
    column->addWidget(buildDescription());
    if (!m_detail.releaseNotes.isEmpty()) column->addWidget(buildWhatsNew());
    column->addWidget(buildMetadata());
    column->addStretch();
    // Redraws the icon for any loaded picture without comparing URLs. The handler needs m_icon,
    // which buildHeader() has set by this point.
    if (m_images) connect(m_images, &CompetitorSpyImages::loaded, this, [this] { showIcon(); });
}

QStringList CompetitorDetailView::tileTexts() const { return m_tiles; }
QStringList CompetitorDetailView::sectionTitles() const { return m_sections; }
QStringList CompetitorDetailView::metadataRows() const { return m_metadata; }

// Prefers the 512 artwork and falls back to the basic one only when the listing has no such URL.
// If the larger picture has a URL but is not available, the placeholder is shown, not the smaller
// picture.
void CompetitorDetailView::showIcon() {
    const auto url = m_detail.artworkURL512 ? m_detail.artworkURL512 : m_detail.base.artworkURL;
    std::optional<QImage> picture;
    if (url && m_images) picture = m_images->image(*url);
    m_icon->setPixmap(ArtworkLoader::roundedIcon(picture, 96, 18, placeholderColour(this), devicePixelRatioF()));
}

QWidget *CompetitorDetailView::buildHeader() {
    auto *card = spacedCard(20, 0, this);
    auto *line = new QHBoxLayout;
    line->setSpacing(16);
    m_icon = new QLabel(card);
    m_icon->setFixedSize(96, 96);
    line->addWidget(m_icon, 0, Qt::AlignTop);
    // Has to follow the creation of m_icon, which showIcon() uses without a check.
    showIcon();

    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    QFont titleFont = TextStyle::title2();
    titleFont.setBold(true);
    auto *name = textLabel(CompetitorSpyTexts::shown(m_detail.base.trackName, CompetitorSpyTexts::nameLimit), titleFont, card);
    name->setWordWrap(true);
    texts->addWidget(name);
    auto *seller = secondaryLabel(CompetitorSpyTexts::shown(m_detail.base.sellerName, CompetitorSpyTexts::nameLimit), TextStyle::body(), card);
    seller->setWordWrap(true);
    texts->addWidget(seller);
    auto *labels = new QHBoxLayout;
    labels->setSpacing(10);
    const QFont caption = TextStyle::caption();
    const QColor plain = palette().color(QPalette::WindowText);
    labels->addWidget(symbolLabel(QStringLiteral("tag.fill"), CompetitorSpyTexts::shown(m_detail.base.primaryGenre, CompetitorSpyTexts::nameLimit), caption, plain, card));
    labels->addWidget(symbolLabel(QStringLiteral("person.fill"), CompetitorSpyTexts::shown(m_detail.contentRating, CompetitorSpyTexts::nameLimit), caption, plain, card));
    // A price of exactly zero counts as free and gets the green seal; a price above it gets the
    // dollar symbol in the normal text colour.
    const bool paid = m_detail.base.price > 0;
    labels->addWidget(symbolLabel(paid ? QStringLiteral("dollarsign.circle.fill") : QStringLiteral("checkmark.seal.fill"),
                                  CompetitorSpyTexts::price(m_detail.base.price), caption,
                                  paid ? plain : tintColor(Tint::Green, palette()), card));
    labels->addStretch();
    texts->addLayout(labels);
    line->addLayout(texts, 1);

    // Without a store page no button is made and m_open stays null, so users of openButton() must
    // check it.
    if (const auto page = CompetitorSpyTexts::storePage(m_detail.base)) {
        m_open = new QPushButton(SymbolIcon::icon(QStringLiteral("arrow.up.forward.app.fill"), TextStyle::accent(palette())),
                                 QStringLiteral("Open"), card);
        m_open->setToolTip(spyToolTip(page->toString()));
        // The lambda keeps its own copy, because `page` is gone by the time the button is clicked.
        const QUrl url = *page;
        connect(m_open, &QPushButton::clicked, this, [url] { QDesktopServices::openUrl(url); });
        line->addWidget(m_open, 0, Qt::AlignTop);
    }
    card->contentLayout()->addLayout(line);
    return card;
}

// The tiles are described in a table first, so adding one takes a single entry; the loop gives
// each the same layout and records it in m_tiles.
QWidget *CompetitorDetailView::buildTiles() {
    struct Tile {
        QString title;
        QString symbol;
        Tint tint;
        QString value;
    };
    const QList<Tile> tiles{
        {QStringLiteral("Rating"), QStringLiteral("star.fill"), Tint::Yellow, CompetitorSpyTexts::rating(m_detail.base.averageRating)},
        {QStringLiteral("Ratings"), QStringLiteral("person.2.fill"), Tint::Blue, CompetitorSpyTexts::ratingCount(m_detail.base.ratingCount)},
        {QStringLiteral("Version"), QStringLiteral("shippingbox.fill"), Tint::Purple, CompetitorSpyTexts::shown(m_detail.version, CompetitorSpyTexts::nameLimit)},
        {QStringLiteral("Updated"), QStringLiteral("clock.fill"), Tint::Orange, CompetitorSpyTexts::updated(m_detail.currentVersionReleaseDate, m_now)},
        {QStringLiteral("Size"), QStringLiteral("internaldrive.fill"), Tint::Secondary, CompetitorSpyTexts::fileSize(m_detail.fileSizeBytes)},
    };
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    for (const auto &tile : tiles) {
        auto *card = spacedCard(14, 4, row);
        const QColor tint = tintColor(tile.tint, palette());
        card->contentLayout()->addWidget(symbolLabel(tile.symbol, tile.title.toUpper(), semibold(caption2()), tint, card), 0, Qt::AlignLeft);
        auto *value = new SpyOneLineLabel(tile.value, semibold(TextStyle::callout()), card);
        // Values such as dates shrink before they are cut; the tooltip holds the whole value if
        // even the smallest size is too wide.
        value->setShrinksToFit(true);
        value->setToolTip(spyToolTip(tile.value));
        card->contentLayout()->addWidget(value);
        layout->addWidget(card, 1);
        // Records the whole value, whatever the label has room for. The title is in capitals, as
        // on screen, so lookups must use "RATING" and not "Rating".
        m_tiles.append(tile.title.toUpper() + QLatin1Char('|') + tile.value);
    }
    return row;
}

QWidget *CompetitorDetailView::buildScreenshots(const QString &title, const QList<QUrl> &urls) {
    auto *card = spacedCard(20, 10, this);
    m_sections.append(title);
    // Counts all the URLs in the listing, not the thumbnails made: with 45 URLs the figure reads
    // 45 while the strip stops at 40.
    card->contentLayout()->addWidget(titleLine(title, QString::number(urls.size()), card));
    if (urls.isEmpty()) {
        auto *message = symbolLabel(QStringLiteral("photo.on.rectangle.slash"),
                                    QStringLiteral("iTunes Search didn't return screenshots for this listing (common for Mac-only apps)."),
                                    TextStyle::callout(), TextStyle::secondary(palette()), card);
        message->setMinimumHeight(80);
        card->contentLayout()->addWidget(message, 0, Qt::AlignLeft);
    } else {
        card->contentLayout()->addWidget(new SpyScreenshotStrip(urls, m_images, card));
    }
    return card;
}

QWidget *CompetitorDetailView::buildDescription() {
    auto *card = spacedCard(20, 8, this);
    m_sections.append(QStringLiteral("Description"));
    // The figure counts the description as received, while the text below it goes through shown()
    // first.
    card->contentLayout()->addWidget(
        titleLine(QStringLiteral("Description"), CompetitorSpyTexts::characterCount(m_detail.base.description), card));
    card->contentLayout()->addWidget(selectableText(m_detail.base.description, TextStyle::callout(), card));
    return card;
}

// Called only when there are release notes, so it has no empty state. The heading is a wrapping
// label rather than a titleLine(), because the version in it is outside text and can be long.
QWidget *CompetitorDetailView::buildWhatsNew() {
    auto *card = spacedCard(20, 8, this);
    const QString header = QStringLiteral("What's new in ") + CompetitorSpyTexts::shown(m_detail.version, CompetitorSpyTexts::nameLimit);
    m_sections.append(header);
    auto *title = textLabel(header, TextStyle::headline(), card);
    title->setWordWrap(true);
    card->contentLayout()->addWidget(title);
    card->contentLayout()->addWidget(selectableText(m_detail.releaseNotes, TextStyle::callout(), card));
    return card;
}

QWidget *CompetitorDetailView::buildMetadata() {
    auto *card = spacedCard(20, 10, this);
    m_sections.append(QStringLiteral("Metadata"));
    card->contentLayout()->addWidget(textLabel(QStringLiteral("Metadata"), TextStyle::headline(), card));
    // These two rows appear even when their value is empty; the ones added below appear only when
    // the listing has the data.
    QList<std::pair<QString, QString>> rows{{QStringLiteral("Bundle ID"), m_detail.base.bundleId},
                                            {QStringLiteral("Min OS"), m_detail.minimumOSVersion}};
    // The date is taken after conversion to local time, so it can differ from the stored day:
    // 23:30 UTC falls on the next day for a user two hours ahead.
    if (m_detail.originalReleaseDate)
        rows.append({QStringLiteral("First released"), CompetitorSpyTexts::abbreviatedDate(m_detail.originalReleaseDate->toLocalTime().date())});
    if (!m_detail.languages.isEmpty()) rows.append({QStringLiteral("Languages"), CompetitorSpyTexts::languages(m_detail.languages)});
    if (!m_detail.supportedDevices.isEmpty()) rows.append({QStringLiteral("Devices"), CompetitorSpyTexts::devices(m_detail.supportedDevices)});
    for (const auto &[label, value] : rows) {
        auto *line = new QHBoxLayout;
        auto *name = secondaryLabel(label, TextStyle::caption(), card);
        // Each row is a layout of its own, so a fixed label width is what lines the values up in
        // one column.
        name->setFixedWidth(120);
        line->addWidget(name, 0, Qt::AlignTop);
        line->addWidget(selectableText(value, TextStyle::callout(), card), 1);
        card->contentLayout()->addLayout(line);
        // Keeps the value as received, while the label shows it after shown(), so the two can
        // differ for unusual text.
        m_metadata.append(label + QLatin1Char('|') + value);
    }
    return card;
}
