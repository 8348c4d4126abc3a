#pragma once

#include "store/IconProject.h"
#include "store/MetadataDraft.h"
#include "store/ScreenshotProject.h"
#include "studio/StoredImageCache.h"

#include <QColor>
#include <QImage>
#include <QObject>

#include <optional>

class ObjectStore;
class SidebarSelectionStore;

// One meter row under the result tile: a listing field's length against the
// store's limit, counted in user-perceived characters as stored.
struct FieldMeter {
    QString label;
    int count = 0;
    int limit = 0;
    QString hint;
    bool ok() const { return count >= 1 && count <= limit; }
    QString counter() const { return QString::number(count) + u'/' + QString::number(limit); }

    static QList<FieldMeter> of(const MetadataDraft &draft);
};

// What the result tile and the share card draw: the draft's display name and
// subtitle, the search term, the icon and up to three screenshots.
struct SearchTileContent {
    QString displayName;
    QString subtitle;
    QString searchTerm;
    std::optional<QImage> icon;
    QList<QImage> screenshots;
    QColor accent = QColor(0, 120, 255);
};

// The search preview's state: drafts, icon projects and screenshot projects
// newest edited first, the chosen draft and icon, and the search term. It
// only reads the store.
class SearchPreviewModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SearchPreviewModel)
public:
    explicit SearchPreviewModel(ObjectStore &store, QObject *parent = nullptr);

    const QList<MetadataDraft> &drafts() const { return m_drafts; }
    // Icon projects whose master image reads, newest first (the picker's entries after "— Auto —").
    QList<IconProject> readableIcons() const;
    std::optional<PersistentId> selectedDraftID() const { return m_draftID; }
    std::optional<PersistentId> selectedIconID() const { return m_iconID; }
    // Why the icon picker shows no entry: its selection (iconPickerSelection)
    // is a project without a readable master image. Empty while it shows one.
    QString unlistedIconText() const;
    QString searchTerm() const { return m_searchTerm; }

    // The chosen draft, else the newest; none without drafts.
    std::optional<MetadataDraft> selectedDraft() const;
    // The chosen icon, else the newest icon project whose image reads.
    std::optional<IconProject> selectedIcon() const;
    // The first three screenshot projects (newest first) whose image reads.
    QList<QImage> previewScreenshots() const;
    // What the picker shows: the chosen icon, else the newest icon project (readable or not).
    std::optional<PersistentId> iconPickerSelection() const;

    void selectDraft(std::optional<PersistentId> id);
    void selectIcon(std::optional<PersistentId> id);
    void setSearchTerm(const QString &term);
    // Each time the screen comes into view: the draft another tool asked for, else the newest.
    void applyDefaultSelection(SidebarSelectionStore &navigation);

    static QString draftLabel(const MetadataDraft &draft);   // "<app name> (<name>)" or the name
    static QString displayName(const MetadataDraft &draft);  // app name, else the name
    // "App Store Preview <display name>.png"
    static QString shareFileName(const MetadataDraft &draft);

    SearchTileContent tileContent(const QColor &accent) const;

Q_SIGNALS:
    void changed();
    // Only the search term changed: the tile, nothing else.
    void searchTermChanged();

private:
    void reload();

    ObjectStore &m_store;
    QList<MetadataDraft> m_drafts;
    QList<IconProject> m_icons;
    QList<ScreenshotProject> m_screenshots;
    std::optional<PersistentId> m_draftID;
    std::optional<PersistentId> m_iconID;
    QString m_searchTerm = QStringLiteral("todo");
    // Found once per reload: the icons whose image reads, and the first three screenshots.
    QList<PersistentId> m_readableIcons;
    QList<QImage> m_previewShots;
    StoredImageCache m_iconImages;   // the shown icon, decoded once per stored picture
};

// Draws the mock App Store search result and the share card in fixed light
// colours (only the accent follows the system).
namespace SearchTile {
// The on-screen tile at width `width` (at most 440); its height follows.
double tileHeight(double width);
void paintTile(QPainter &painter, const QRectF &rect, const SearchTileContent &content);
// The share card: 600 × 820 points rendered at `scale` (2 gives 1200 × 1640 pixels).
QImage renderShareCard(const SearchTileContent &content, double scale = 2);
constexpr QSize shareCardSize{600, 820};
}
