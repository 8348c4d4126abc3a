#pragma once

#include "studio/StoredImageCache.h"
#include "store/PromoGraphicProject.h"
#include "studio/PromoCanvas.h"
#include "studio/StudioProjectModel.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class ObjectStore;
class QColor;

// The promo graphics screen's state: the projects ("Promo 1", …; a duplicate
// keeps every stored field) with the chosen one and the status line, and the
// export flag.
class PromoGraphicsModel final : public StudioProjectModel<PromoGraphicProject> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PromoGraphicsModel)
public:
    explicit PromoGraphicsModel(ObjectStore &store, QObject *parent = nullptr);

    // ---- Edits of the shown project ----------------------------------------------------
    void setPreset(PromoPreset preset);
    void setConcept(const QString &text);
    void setHeadline(const QString &text);
    void setSubheadline(const QString &text);
    void setAlignment(HeadlineAlignment alignment);
    void setTextColor(const QColor &color);
    void choosePalette(const QString &paletteID);

    // ---- Artwork ----------------------------------------------------------------------------
    // Reads the picture at `path` (size-capped, see ImageImport) into the
    // shown project. A file that isn't a readable image, or is too large,
    // changes nothing and says so on the status line.
    bool importArtwork(const QString &path);
    // A drop on the preview: the first address only, a local file; false
    // (the drop is refused) when there is none or it isn't a readable image.
    bool acceptDrop(const QList<QUrl> &urls);
    void removeArtwork();
    // The shown project's artwork, decoded once per stored picture.
    std::optional<QImage> artwork(const PromoGraphicProject &project) const;

    // ---- Preview and export -------------------------------------------------------------
    std::optional<PromoCanvas> previewCanvas() const;
    // "<name>-<preset>.png": spaces of the name and spaces and slashes of the
    // preset become "-", then the whole is made one safe file name.
    static QString exportFileName(const PromoGraphicProject &project);
    static QString presetFilePart(PromoPreset preset);   // "Open-Graph", "X---Twitter-post", …
    // The shown project at its preset's full size as PNG bytes; nothing (and
    // "Couldn't render." on the status line) when that fails.
    std::optional<QByteArray> renderExport();
    // Writes the bytes atomically to `path`: "Saved <file name>" or
    // "Save failed: <reason>" on the status line.
    bool saveExport(const QByteArray &png, const QString &path);
    bool isExporting() const { return m_exporting; }
    void setExporting(bool exporting);

Q_SIGNALS:
    void busyChanged();

private:
    void copyContent(const PromoGraphicProject &source, PromoGraphicProject &copy) const override;
    bool setArtworkImage(const QImage &image);

    bool m_exporting = false;

    // The last decoded artwork and the stored picture it came from.
    StoredImageCache m_images;
};
