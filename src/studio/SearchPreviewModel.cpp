/*
 * Keeps the state behind a mock App Store search result and paints it, on screen and as a share
 * card. The model reads drafts, icon projects and screenshot projects from the store when built
 * and after each change to one of those types, and works out then which images can be shown.
 * tileContent() gathers the current choice into a plain value, and the SearchTile functions draw
 * from that value alone, without touching the model or the store. Both drawings go through
 * paintCard() with a different Style, while contentHeight() computes the height separately and has
 * to keep in step with the painting.
 */
#include "studio/SearchPreviewModel.h"

#include "platform/TextUnits.h"
#include "store/ObjectStore.h"
#include "studio/CanvasDrawing.h"
#include "ui/SidebarSelectionStore.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>

// ---- Meters ---------------------------------------------------------------------------------

QList<FieldMeter> FieldMeter::of(const MetadataDraft &draft) {
    return {
        {QStringLiteral("App name"), TextUnits::graphemeCount(draft.appName), 30,
         QStringLiteral("Apple truncates after ~17 chars on small phones \u2014 keep the brand and a high-rank keyword inside the first 17.")},
        {QStringLiteral("Subtitle"), TextUnits::graphemeCount(draft.subtitle), 30,
         QStringLiteral("Indexes for search just like the name. Best when it complements the name (not repeats it).")},
        {QStringLiteral("Keywords field"), TextUnits::graphemeCount(draft.keywords), 100,
         QStringLiteral("Comma-separated. Don't waste it on words already in name/subtitle (the duplicate checker flags them).")},
    };
}

// ---- Model ------------------------------------------------------------------------------------

SearchPreviewModel::SearchPreviewModel(ObjectStore &store, QObject *parent) : QObject(parent), m_store(store) {
    // These are the three types reload() fetches; changes to others are passed over.
    connect(&m_store, &ObjectStore::changed, this, [this](ModelType type) {
        if (type == ModelType::MetadataDraft || type == ModelType::IconProject || type == ModelType::ScreenshotProject) reload();
    });
    reload();
}

// Replaces the lists but leaves m_draftID and m_iconID alone, so a choice survives edits to the
// store. An id whose record is gone stays set too, and selectedDraft() and selectedIcon() then
// fall back as if nothing were chosen.
void SearchPreviewModel::reload() {
    m_drafts = m_store.fetch(Query<MetadataDraft>().orderBy(&MetadataDraft::updatedAt, SortOrder::Descending));
    m_icons = m_store.fetch(Query<IconProject>().orderBy(&IconProject::updatedAt, SortOrder::Descending));
    m_screenshots = m_store.fetch(Query<ScreenshotProject>().orderBy(&ScreenshotProject::updatedAt, SortOrder::Descending));
    // Whether an icon reads is decided from its header; only the shown one is decoded.
    m_readableIcons.clear();
    for (const auto &icon : m_icons) {
        if (!icon.masterImageData) continue;
        // QBuffer works on this array through a pointer, so the bytes need a local that outlives
        // both the buffer and the reader.
        QByteArray bytes = icon.masterImageData.bytes();
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        // A recognised format isn't enough: the size is invalid when the header yields no
        // dimensions.
        if (reader.canRead() && reader.size().isValid()) m_readableIcons.append(icon.id);
    }
    // Only as many screenshots are decoded as the preview shows.
    m_previewShots.clear();
    for (const auto &project : m_screenshots) {
        if (m_previewShots.size() == 3) break;
        if (!project.screenshotData) continue;
        // A project whose picture doesn't decode leaves its place to the next one: with five
        // projects and the second unreadable, the shots come from the first, third and fourth.
        if (auto image = project.screenshotImage()) m_previewShots.append(*image);
    }
    Q_EMIT changed();
}

// Goes by the picker's selection, not by the icon drawn. With nothing chosen, a newest project B
// without an image and an older readable A, the text names B while selectedIcon() gives A.
QString SearchPreviewModel::unlistedIconText() const {
    const auto shown = iconPickerSelection();
    if (!shown || m_readableIcons.contains(*shown)) return {};
    if (m_readableIcons.isEmpty()) return QStringLiteral("No icon has a master image yet");
    for (const auto &icon : m_icons)
        if (icon.id == *shown) return QStringLiteral("\u201C%1\u201D has no master image").arg(icon.name);
    return {};
}

QList<IconProject> SearchPreviewModel::readableIcons() const {
    QList<IconProject> icons;
    for (const auto &icon : m_icons)
        if (m_readableIcons.contains(icon.id)) icons.append(icon);
    return icons;
}

std::optional<MetadataDraft> SearchPreviewModel::selectedDraft() const {
    if (m_drafts.isEmpty()) return std::nullopt;
    if (m_draftID)
        for (const auto &draft : m_drafts)
            if (draft.id == *m_draftID) return draft;
    return m_drafts.first();
}

std::optional<IconProject> SearchPreviewModel::selectedIcon() const {
    // A chosen icon is returned even when its image doesn't read, and the tile paints its
    // placeholder if no picture comes of it. Readability counts only for the automatic pick below.
    if (m_iconID)
        for (const auto &icon : m_icons)
            if (icon.id == *m_iconID) return icon;
    for (const auto &icon : m_icons)
        if (m_readableIcons.contains(icon.id)) return icon;
    return std::nullopt;
}

std::optional<PersistentId> SearchPreviewModel::iconPickerSelection() const {
    if (m_iconID) return m_iconID;
    if (m_icons.isEmpty()) return std::nullopt;
    return m_icons.first().id;
}

QList<QImage> SearchPreviewModel::previewScreenshots() const { return m_previewShots; }

void SearchPreviewModel::selectDraft(std::optional<PersistentId> id) {
    m_draftID = std::move(id);
    Q_EMIT changed();
}

void SearchPreviewModel::selectIcon(std::optional<PersistentId> id) {
    m_iconID = std::move(id);
    Q_EMIT changed();
}

void SearchPreviewModel::setSearchTerm(const QString &term) {
    // Setting the same text again sends nothing, so a field that writes its text back on the
    // signal doesn't go round in a loop.
    if (term == m_searchTerm) return;
    m_searchTerm = term;
    Q_EMIT searchTermChanged();
}

void SearchPreviewModel::applyDefaultSelection(SidebarSelectionStore &navigation) {
    // A pending request replaces even an existing choice. Otherwise a choice is kept, and the
    // newest draft is taken only if there is none. Storing its id pins it: the preview stays on it
    // when another draft is edited and moves to the front.
    if (const auto pending = navigation.resolvePendingDraft(m_drafts))
        selectDraft(*pending);
    else if (!m_draftID && !m_drafts.isEmpty())
        selectDraft(m_drafts.first().id);
}

QString SearchPreviewModel::draftLabel(const MetadataDraft &draft) {
    return draft.appName.isEmpty() ? draft.name : draft.appName + QStringLiteral(" (") + draft.name + u')';
}

QString SearchPreviewModel::displayName(const MetadataDraft &draft) {
    return draft.appName.isEmpty() ? draft.name : draft.appName;
}

QString SearchPreviewModel::shareFileName(const MetadataDraft &draft) {
    return QStringLiteral("App Store Preview ") + displayName(draft) + QStringLiteral(".png");
}

SearchTileContent SearchPreviewModel::tileContent(const QColor &accent) const {
    SearchTileContent content;
    if (const auto draft = selectedDraft()) {
        content.displayName = displayName(*draft);
        content.subtitle = draft->subtitle;
    }
    content.searchTerm = m_searchTerm;
    // The cache holds one picture, keyed by the icon and its stored file or bytes, so a new search
    // term repaints without decoding again.
    if (const auto icon = selectedIcon()) content.icon = m_iconImages.image(icon->id, icon->masterImageData);
    content.screenshots = m_previewShots;
    content.accent = accent;
    return content;
}

// ---- Drawing ------------------------------------------------------------------------------------

namespace SearchTile {

namespace {

constexpr double padding = 18;
constexpr double iconSide = 70;
constexpr double gap = 14;
constexpr double cellHeight = 200;
const QColor getBlue = QColor::fromRgbF(0, 0.47f, 1);
const QColor secondary(60, 60, 67, 153);   // black's secondary and tertiary greys
const QColor tertiary(60, 60, 67, 76);

struct Style {
    double barFontSize;
    QColor cancel;
    bool fixedCells;   // the share card: three cells of w × 16/9 w
};

// One text line plus the 10 above and below that paintSearchBar() takes off again: size 13 gives
// 36.9, size 15 gives 39.5.
double barHeight(double fontSize) { return fontSize * 1.3 + 20; }

void rounded(QPainter &painter, const QRectF &rect, double radius, const QBrush &brush) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, brush);
}

void text(QPainter &painter, const QRectF &rect, const QString &value, double size, QFont::Weight weight, const QColor &colour,
          int maxLines, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
    const QFont font = CanvasDrawing::roundedFont(size, weight, painter.device());
    painter.setFont(font);
    painter.setPen(colour);
    const QFontMetricsF metrics(font, painter.device());
    // A single line is placed by the alignment; the wrapped lines below ignore it and start at the
    // top left of the rectangle.
    if (maxLines <= 1) {
        painter.drawText(rect, int(alignment), metrics.elidedText(value, Qt::ElideRight, rect.width()));
        return;
    }
    // Wrapped lines; the last one that fits ends with an ellipsis when text is left.
    QTextLayout layout(value, font, painter.device());
    layout.beginLayout();
    QStringList lines;
    for (int i = 0; i < maxLines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(rect.width());
        QString piece = value.mid(line.textStart(), line.textLength());
        // The last line is elided from all the text still left, not just its own piece, or the
        // rest would vanish without an ellipsis. With two lines over 60 characters and the second
        // covering 25 to 50, the text from 25 on is elided.
        if (i == maxLines - 1 && line.textStart() + line.textLength() < value.size())
            piece = metrics.elidedText(value.mid(line.textStart()), Qt::ElideRight, rect.width());
        lines.append(piece.trimmed().isEmpty() ? piece : piece.trimmed());
    }
    layout.endLayout();
    double y = rect.top();
    for (const QString &line : lines) {
        painter.drawText(QRectF(rect.left(), y, rect.width(), metrics.height()), int(Qt::AlignLeft | Qt::AlignTop), line);
        y += metrics.height();
    }
}

// Uses only the area's left, top and width; paintCard() passes a height of 0. Returns how far to
// move down, the bar plus a gap of 14: 50.9 at size 13.
double paintSearchBar(QPainter &painter, const QRectF &area, const SearchTileContent &content, const Style &style) {
    const QRectF bar(area.left(), area.top(), area.width(), barHeight(style.barFontSize));
    rounded(painter, bar, 10, QColor::fromRgbF(0.92f, 0.92f, 0.92f));
    const QRectF inner = bar.adjusted(14, 10, -14, -10);
    // The magnifying glass.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double glass = style.barFontSize * 0.8;
    const QPointF c(inner.left() + glass * 0.42, inner.center().y() - glass * 0.08);
    painter.setPen(QPen(secondary, std::max(1.0, glass * 0.12), Qt::SolidLine, Qt::RoundCap));
    painter.drawEllipse(c, glass * 0.34, glass * 0.34);
    painter.drawLine(c + QPointF(glass * 0.25, glass * 0.25), c + QPointF(glass * 0.5, glass * 0.5));
    painter.restore();
    const QFont font = CanvasDrawing::roundedFont(style.barFontSize, QFont::Normal, painter.device());
    const double cancelWidth = QFontMetricsF(font, painter.device()).horizontalAdvance(QStringLiteral("Cancel"));
    const double termLeft = inner.left() + glass + 8;
    text(painter, QRectF(termLeft, inner.top(), inner.right() - cancelWidth - 8 - termLeft, inner.height()), content.searchTerm,
         style.barFontSize, QFont::Normal, Qt::black, 1);
    text(painter, QRectF(inner.right() - cancelWidth, inner.top(), cancelWidth, inner.height()), QStringLiteral("Cancel"),
         style.barFontSize, QFont::Normal, style.cancel, 1);
    return bar.height() + 14;
}

double paintResultRow(QPainter &painter, const QRectF &area, const SearchTileContent &content) {
    const QRectF iconRect(area.left(), area.top(), iconSide, iconSide);
    QPainterPath iconShape;
    iconShape.addRoundedRect(iconRect, 16, 16);
    if (content.icon) {
        // Without the restore the clip would also cut away the capsule and the texts, which lie
        // outside the icon.
        painter.save();
        painter.setClipPath(iconShape);
        painter.drawImage(iconRect, *content.icon);
        painter.restore();
    } else {
        QColor tint = content.accent;
        tint.setAlphaF(0.3f);
        painter.fillPath(iconShape, tint);
        text(painter, iconRect, QStringLiteral("Icon"), 11, QFont::Normal, secondary, 1, Qt::AlignCenter);
    }
    // The "GET" capsule.
    const QFont getFont = CanvasDrawing::roundedFont(14, QFont::Bold, painter.device());
    // The 36 leaves 18 on each side of the word. The height is 29.5, so half of it as radius gives
    // round ends, and the capsule sits 20.25 below the icon's top.
    const QSizeF getSize(QFontMetricsF(getFont, painter.device()).horizontalAdvance(QStringLiteral("GET")) + 36, 14 * 1.25 + 12);
    const QRectF getRect(area.right() - getSize.width(), area.top() + (iconSide - getSize.height()) / 2, getSize.width(),
                         getSize.height());
    rounded(painter, getRect, getSize.height() / 2, getBlue);
    text(painter, getRect, QStringLiteral("GET"), 14, QFont::Bold, Qt::white, 1, Qt::AlignCenter);

    const double left = iconRect.right() + 14;
    const double width = std::max(10.0, getRect.left() - 8 - left);
    const double nameHeight = 17 * 1.25, subtitleLine = 14 * 1.2, categoryHeight = 12 * 1.25;
    const QString subtitle = content.subtitle.isEmpty() ? QStringLiteral(" ") : content.subtitle;
    const QFont subtitleFont = CanvasDrawing::roundedFont(14, QFont::Normal, painter.device());
    // Measured before drawing because the line count decides where the block starts. One line
    // makes 57.05 in all, centred 6.475 below the icon's top; two make 73.85, more than the icon's
    // 70, and start level with it.
    const int subtitleLines = QFontMetricsF(subtitleFont, painter.device()).horizontalAdvance(subtitle) > width ? 2 : 1;
    const double textHeight = nameHeight + 2 + subtitleLines * subtitleLine + 2 + categoryHeight;
    double y = area.top() + std::max(0.0, (iconSide - textHeight) / 2);
    text(painter, QRectF(left, y, width, nameHeight), content.displayName, 17, QFont::DemiBold, Qt::black, 1);
    y += nameHeight + 2;
    text(painter, QRectF(left, y, width, subtitleLines * subtitleLine), subtitle, 14, QFont::Normal, secondary, 2);
    y += subtitleLines * subtitleLine + 2;
    text(painter, QRectF(left, y, width, categoryHeight), QStringLiteral("Productivity"), 12, QFont::Normal, tertiary, 1);
    return std::max(iconSide, textHeight);
}

void paintCell(QPainter &painter, const QRectF &cell, const QImage *image) {
    QPainterPath shape;
    shape.addRoundedRect(cell, 12, 12);
    if (image) {
        painter.save();
        painter.setClipPath(shape);
        CanvasDrawing::drawCovering(painter, *image, cell);
        painter.restore();
        return;
    }
    painter.fillPath(shape, QColor::fromRgbF(0.9f, 0.9f, 0.9f));
    text(painter, cell, QStringLiteral("Screenshot"), 11, QFont::Normal, tertiary, 1, Qt::AlignCenter);
}

// The 16 is the two gaps of 8 in paintStrip(), so a fixed cell comes out 9 by 16: an inner width
// of 484 gives cells of 156 by about 277.3.
double stripHeight(double innerWidth, bool fixedCells) {
    return fixedCells ? (innerWidth - 16) / 3 * 16.0 / 9.0 : cellHeight;
}

void paintStrip(QPainter &painter, const QRectF &area, const SearchTileContent &content, bool fixedCells) {
    const QList<QImage> &shots = content.screenshots;
    // The share card and an empty list get three cells, those without a shot painted as
    // placeholders. On screen, one or two shots share the whole width: two in a width of 404 are
    // 198 wide each.
    const int cells = fixedCells || shots.isEmpty() ? 3 : int(std::min<qsizetype>(3, shots.size()));
    const double width = (area.width() - 8 * (cells - 1)) / cells;
    const double height = stripHeight(area.width(), fixedCells);
    for (int i = 0; i < cells; ++i) {
        const QRectF cell(area.left() + i * (width + 8), area.top(), width, height);
        paintCell(painter, cell, i < shots.size() ? &shots.at(i) : nullptr);
    }
}

// Adds up the pieces paintCard() lays out, with the result row counted as iconSide, so a gap or
// height changed there must change here too. An on-screen width of 440 gives 370.9.
double contentHeight(double width, const Style &style) {
    return padding + barHeight(style.barFontSize) + 14 + iconSide + gap + stripHeight(width - 2 * padding, style.fixedCells) + padding;
}

void paintCard(QPainter &painter, const QRectF &rect, const SearchTileContent &content, const Style &style) {
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    shape.addRoundedRect(rect, 18, 18);
    CanvasDrawing::drawShadow(painter, shape, 24, QPointF(0, 8), 0.18);
    painter.fillPath(shape, Qt::white);
    const QRectF inner = rect.adjusted(padding, padding, -padding, -padding);
    double y = inner.top();
    y += paintSearchBar(painter, QRectF(inner.left(), y, inner.width(), 0), content, style);
    y += paintResultRow(painter, QRectF(inner.left(), y, inner.width(), iconSide), content) + gap;
    paintStrip(painter, QRectF(inner.left(), y, inner.width(), 0), content, style.fixedCells);
    painter.restore();
}

}

// The colour can stay empty because only the font size and the cell mode affect the height; both
// must match the Style in paintTile().
double tileHeight(double width) { return contentHeight(width, {13, {}, false}); }

void paintTile(QPainter &painter, const QRectF &rect, const SearchTileContent &content) {
    paintCard(painter, QRectF(rect.topLeft(), QSizeF(rect.width(), tileHeight(rect.width()))), content,
              {13, content.accent, false});
}

QImage renderShareCard(const SearchTileContent &content, double scale) {
    QImage image((QSizeF(shareCardSize) * scale).toSize(), QImage::Format_RGB32);
    image.fill(QColor::fromRgbF(0.98f, 0.98f, 0.98f));
    QPainter painter(&image);
    painter.scale(scale, scale);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const double left = 40;
    double y = 40;
    QFont caption = CanvasDrawing::roundedFont(12, QFont::Bold, &image);
    caption.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    painter.setFont(caption);
    painter.setPen(secondary);
    painter.drawText(QRectF(left, y, 520, 16), int(Qt::AlignLeft | Qt::AlignVCenter), QStringLiteral("App Store \u00B7 search"));
    y += 16 + 18;
    // With this style the card is about 450.8 high. It starts at 74 and ends near 524.8, above the
    // footer at 766.
    const Style style{15, getBlue, true};
    paintCard(painter, QRectF(left, y, 520, contentHeight(520, style)), content, style);
    // The footer sits on the bottom edge.
    const QRectF footer(left, shareCardSize.height() - 40 - 14, 520, 14);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(content.accent);
    painter.drawRoundedRect(QRectF(footer.left(), footer.top() + 1, 12, 12), 2, 2);   // the box symbol
    painter.restore();
    text(painter, footer.adjusted(18, 0, 0, 0), QStringLiteral("Generated by Tolvaren \u00B7 tolvaren.app"), 11, QFont::Normal,
         secondary, 1);
    // Finishes the painting before the image is handed out; otherwise the painter would still be
    // active on it while the return value is formed.
    painter.end();
    return image;
}

}
