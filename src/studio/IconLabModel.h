#pragma once

#include "platform/GeneratedFolder.h"
#include "studio/StoredImageCache.h"
#include "store/IconProject.h"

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

// The icon lab's state: the icon projects (newest edited first), the chosen
// one, whether the macOS sizes are included, the concept text and the one
// status line. Every edit reads the shown project afresh from the store by
// its identifier, changes it, stamps updatedAt and saves it.
class IconLabModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IconLabModel)
public:
    enum class StatusKind { success, failure };

    explicit IconLabModel(ObjectStore &store, QObject *parent = nullptr);

    // ---- Projects -------------------------------------------------------------------
    const QList<IconProject> &projects() const { return m_projects; }
    std::optional<PersistentId> selectedID() const { return m_selectedID; }
    // The chosen project, or the newest when the choice names none; none without projects.
    std::optional<IconProject> currentProject() const;
    void select(const PersistentId &id);
    // Runs when the screen appears: creates "Icon 1" in an empty store, else
    // chooses the newest project when nothing is chosen.
    void ensureProject();
    void createProject();      // "Icon " + (count + 1)
    void duplicateProject();   // "<name> copy" with the master and the tint
    void renameProject(const QString &name);
    void deleteProject();

    // ---- Master image -------------------------------------------------------------------
    // The open panel's file. A file that isn't a readable image changes
    // nothing and says why on the status line.
    bool chooseMaster(const QString &path);
    // A drop of files: the first one only; false (refused) when it isn't an image.
    bool acceptDroppedFiles(const QList<QUrl> &urls);
    // A drop of image data: the first item only; false when it isn't an image.
    bool acceptDroppedData(const QList<QByteArray> &items);
    // An image generator's result; "Generated icon loaded — …" on the status line.
    bool acceptGeneratedImage(const QString &path);
    void removeMaster();
    // The shown project's master, decoded once per stored picture.
    std::optional<QImage> master(const IconProject &project) const;
    std::optional<QImage> currentMaster() const;

    void setTint(const QColor &color);

    bool includeMac() const { return m_includeMac; }
    void setIncludeMac(bool include);
    QString conceptPrompt() const { return m_concept; }
    void setConceptPrompt(const QString &text) { m_concept = text; }

    // ---- Export -------------------------------------------------------------------------
    // The chosen path with ".appiconset" added when it has no such ending.
    static QString exportPath(const QString &chosen);
    // What is at the export path now; a foreign target needs the user's yes.
    static GeneratedFolder::Target exportTarget(const QString &path);
    // Writes the shown project's master as an icon set at `path`, built
    // beside it and swapped in. Our own earlier icon set there is replaced;
    // anything else only with `replaceForeign` (it goes to the trash).
    // "Saved <name> — …" or "Export failed: <reason>" on the status line.
    bool exportIconSet(const QString &path, bool replaceForeign);
    static constexpr const char *iconSetKind = "icon set";

    // ---- Status ---------------------------------------------------------------------------
    std::optional<QString> statusMessage() const { return m_status; }
    StatusKind statusKind() const { return m_statusKind; }

Q_SIGNALS:
    void projectsChanged();   // the list, the choice or the shown project's fields
    void statusChanged();

private:
    void reload();
    bool editCurrent(const std::function<void(IconProject &)> &change);
    bool setMasterImage(const QImage &image);
    void setSelectedID(std::optional<PersistentId> id);
    void setStatus(const QString &message, StatusKind kind);

    ObjectStore &m_store;
    QList<IconProject> m_projects;
    std::optional<PersistentId> m_selectedID;
    bool m_includeMac = true;
    QString m_concept;
    std::optional<QString> m_status;
    StatusKind m_statusKind = StatusKind::success;

    StoredImageCache m_images;
};
