#pragma once

#include "studio/StoredImageCache.h"
#include "store/PromoGraphicProject.h"
#include "studio/PromoCanvas.h"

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

// The promo graphics screen's state: the projects (newest edited first), the
// chosen one, the export flag and the one status line. Every edit reads the
// shown project afresh from the store by its identifier, changes it, stamps
// updatedAt and saves it. The status line keeps its message until a newer
// one replaces it, across projects.
class PromoGraphicsModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PromoGraphicsModel)
public:
    enum class StatusKind { success, failure };

    explicit PromoGraphicsModel(ObjectStore &store, QObject *parent = nullptr);

    // ---- Projects -------------------------------------------------------------------
    const QList<PromoGraphicProject> &projects() const { return m_projects; }
    std::optional<PersistentId> selectedID() const { return m_selectedID; }
    // The chosen project, or the newest when the choice names none; none without projects.
    std::optional<PromoGraphicProject> currentProject() const;
    void select(const PersistentId &id);
    // Runs each time the screen is shown: creates "Promo 1" in an empty
    // store, else chooses the newest project when nothing is chosen.
    void ensureSelection();
    void createProject();
    void duplicateProject();
    void renameProject(const QString &name);
    void deleteProject();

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

    // ---- Status ------------------------------------------------------------------------------
    std::optional<QString> statusMessage() const { return m_status; }
    StatusKind statusKind() const { return m_statusKind; }

Q_SIGNALS:
    void projectsChanged();   // the list, the choice or the shown project's fields
    void busyChanged();
    void statusChanged();

private:
    void reload();
    bool editCurrent(const std::function<void(PromoGraphicProject &)> &change);
    bool setArtworkImage(const QImage &image);
    void setSelectedID(std::optional<PersistentId> id);
    void setStatus(const QString &message, StatusKind kind);

    ObjectStore &m_store;
    QList<PromoGraphicProject> m_projects;
    std::optional<PersistentId> m_selectedID;
    bool m_exporting = false;
    std::optional<QString> m_status;
    StatusKind m_statusKind = StatusKind::success;

    // The last decoded artwork and the stored picture it came from.
    StoredImageCache m_images;
};
